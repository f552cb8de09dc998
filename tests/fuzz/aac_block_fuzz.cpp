// Where an AAC raw data block ends, told from its bitstream alone.
// Input: a byte choosing the stream's configuration, then the bytes of the block and what follows.
// A whole block lies within the bytes given, and measuring only its own bytes finds it again.

#include "AacRawBlock.h"
#include "FuzzSupport.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

// Mono 48 kHz as cameras write it, stereo 44.1 kHz, a high-efficiency stream's 24 kHz stereo
// core, 8 kHz and 96 kHz.
const char *const kConfigs[] = {"1188", "1210", "2b1188", "1588", "1010"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    static const std::vector<AacRawBlock> blocks = [] {
        std::vector<AacRawBlock> made;
        for (const char *config : kConfigs)
            made.emplace_back(QByteArray::fromHex(config));
        return made;
    }();
    const AacRawBlock &block = blocks[data[0] % blocks.size()];
    fuzz::check(block.isValid(), "a configuration the reader walks was refused");
    const qint64 available = qint64(size) - 1;
    const AacRawBlock::Result result = block.measure(data + 1, available);
    if (result.outcome != AacRawBlock::Outcome::Whole)
        return 0;
    fuzz::check(result.length > 0 && result.length <= available, "a block outside the bytes given");
    const AacRawBlock::Result again = block.measure(data + 1, result.length);
    fuzz::check(again.outcome == AacRawBlock::Outcome::Whole && again.length == result.length,
                "a block that needs bytes past its end");
    return 0;
}
