// The box walk of an MP4 recording, in memory and from a device, then the frame index.
// Both walks promise the same properties for the same bytes; any difference is a finding. The
// length read from the tables alone, where they are read, must be the index's to the last bit.

#include "FuzzSupport.h"
#include "MP4Reader.h"
#include "MP4TableLength.h"
#include "RecordingLength.h"

#include <QBuffer>

#include <cstddef>
#include <cstdint>

namespace {

// Sample-to-chunk maps, composition times and fragment frames are compared by count alone, so a
// match does not prove equal entries. A property added to MP4Reader is compared only once it is
// listed here.
bool sameProperties(const MP4Reader &a, const MP4Reader &b)
{
    return a.startsWithFtyp == b.startsWithFtyp && a.GPSRBytes == b.GPSRBytes && a.SENSBytes == b.SENSBytes
        && a.mdatOffset == b.mdatOffset && a.moovOffset == b.moovOffset && a.udatOffset == b.udatOffset
        && a.hasVideo == b.hasVideo && a.hasAudio == b.hasAudio && a.videoTimeScale == b.videoTimeScale
        && a.audioTimeScale == b.audioTimeScale && a.videoCodecId == b.videoCodecId
        && a.audioCodecId == b.audioCodecId && a.avcProfile == b.avcProfile && a.avcLevel == b.avcLevel
        && a.videoDecoderBytes == b.videoDecoderBytes && a.audioDecoderBytes == b.audioDecoderBytes
        && a.audioChannels == b.audioChannels && a.audioCodecType == b.audioCodecType
        && a.videoSampleDuration == b.videoSampleDuration && a.audioSampleDuration == b.audioSampleDuration
        && a.videoChunkOffsets == b.videoChunkOffsets && a.audioChunkOffsets == b.audioChunkOffsets
        && a.videoSamples == b.videoSamples && a.audioSamples == b.audioSamples
        && a.videoSampleCount == b.videoSampleCount && a.syncSamples == b.syncSamples
        && a.videoSamplesToChunks.size() == b.videoSamplesToChunks.size()
        && a.audioSamplesToChunks.size() == b.audioSamplesToChunks.size()
        && a.compositionTimes.size() == b.compositionTimes.size()
        && a.fragmentFrames.size() == b.fragmentFrames.size() && a.hasSyncSamples == b.hasSyncSamples
        && a.hevcProfile == b.hevcProfile && a.hevcLevel == b.hevcLevel;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // libFuzzer calls this once before the first input, and the handler stays installed for the
    // whole process.
    fuzz::quietParsers();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Not copied, so a read past the input's end is caught by AddressSanitizer.
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), int(size));

    MP4Reader inMemory;
    IFBytesData cursor(bytes);
    const int inMemoryResult = inMemory.readData(cursor);
    const std::vector<MP4Frame> &frames = inMemory.readFrames();
    // Each frame must be backed by a sample from the tables or a fragment, so 3 video, 2 audio and
    // 4 fragment samples allow at most 9 frames.
    fuzz::check(frames.size() <= inMemory.videoSamples.size() + inMemory.audioSamples.size()
                    + inMemory.fragmentFrames.size(),
                "more frames than samples");
    // Keeps a large sample count declared in a few bytes from growing the list: a 100-byte input
    // may yield at most 100 fragment samples.
    fuzz::check(inMemory.fragmentFrames.size() <= size, "more fragment samples than bytes");

    QBuffer device;
    // The data has to be set before opening, since QBuffer ignores setData while it is open.
    device.setData(bytes);
    device.open(QIODevice::ReadOnly);
    MP4Reader fromDevice;
    const int result = fromDevice.readFile(device);
    fuzz::check(result != -1, "readFile failed on a readable device");
    // As the device result was just shown not to be -1, equality here rules out -1 for the walk in
    // memory too.
    fuzz::check(result == inMemoryResult, "the walks give different results");
    fuzz::check(fromDevice.startsWithFtyp == inMemory.startsWithFtyp, "the walks disagree on the first box");
    fuzz::check(sameProperties(inMemory, fromDevice), "the walks found different properties");
    // Only the number of frames is compared, not their contents.
    fuzz::check(fromDevice.readFrames().size() == frames.size(), "the walks give different frame indexes");

    QBuffer tablesDevice;
    tablesDevice.setData(bytes);
    tablesDevice.open(QIODevice::ReadOnly);
    // No value means the length could not be taken from the tables, which is accepted; only a
    // length that is given must match.
    if (const std::optional<double> tables = mp4TableSeconds(tablesDevice)) {
        // A fresh buffer starts at position 0, whatever the table reading did to its own device.
        QBuffer indexDevice;
        indexDevice.setData(bytes);
        indexDevice.open(QIODevice::ReadOnly);
        // The doubles are compared exactly, without a tolerance, so both ways must round alike.
        fuzz::check(*tables == indexedMp4Seconds(indexDevice), "the tables' length is not the index's");
    }
    return 0;
}
