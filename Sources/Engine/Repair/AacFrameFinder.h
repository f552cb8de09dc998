#pragma once

#include "AacRawBlock.h"
#include "MP4AudioFrameFinder.h"

#include <QByteArray>

#include <memory>
#include <optional>

class AacDecodingFrameFinder;

// Finds AAC frame boundaries from the bitstream where AacRawBlock knows the stream's kind, and
// hands the rest of the file to a decoder from the first block it does not.
class AacFrameFinder : public MP4AudioFrameFinder
{
public:
    // config is the AudioSpecificConfig of the reference's sound track.
    explicit AacFrameFinder(const QByteArray &config);
    ~AacFrameFinder() override;
    AacFrameFinder(const AacFrameFinder &) = delete;
    AacFrameFinder &operator=(const AacFrameFinder &) = delete;

    bool isValid();

    void start(const uchar *data, qint64 available) override;
    Frame next() override;
    qint64 measure(const uchar *data, qint64 available) override;

    // Whether every frame so far was found from the bitstream alone.
    bool walkedAlone() const { return !_decoder; }

private:
    AacDecodingFrameFinder *decoder();
    // The length of the block at data from its bitstream (0 when it is not one); none when the
    // decoder has to tell, for this block and every one after it.
    std::optional<qint64> walk(const uchar *data, qint64 available);

    QByteArray _config;
    AacRawBlock _raw;
    std::unique_ptr<AacDecodingFrameFinder> _decoder;
    bool _decoderFailed = false;
    const uchar *_data = nullptr;
    qint64 _available = 0;
    qint64 _at = 0;
};
