#pragma once

#include "MP4AudioFrameFinder.h"

#include <QByteArray>

struct AVCodecContext;
struct AVFrame;
struct AVPacket;

// Finds AAC frame boundaries by decoding, for the blocks AacRawBlock does not walk: raw AAC frames
// carry no length, but the decoder consumes exactly one frame per call, and the size left in the
// packet when each frame begins gives where the one before it ended.
class AacDecodingFrameFinder : public MP4AudioFrameFinder
{
public:
    // config is the AudioSpecificConfig of the reference's sound track.
    explicit AacDecodingFrameFinder(const QByteArray &config);
    ~AacDecodingFrameFinder() override;
    AacDecodingFrameFinder(const AacDecodingFrameFinder &) = delete;
    AacDecodingFrameFinder &operator=(const AacDecodingFrameFinder &) = delete;

    bool isValid() const { return _context != nullptr; }

    void start(const uchar *data, qint64 available) override;
    Frame next() override;
    qint64 measure(const uchar *data, qint64 available) override;

private:
    // Feeds the decoder the bytes from the current frame's start on, at most one window.
    void feed();
    // The size left in the packet when the next decoded frame began; -1 when none decoded,
    // 0 when the packet was used up exactly.
    qint64 decodeOne();

    AVCodecContext *_context = nullptr;
    AVPacket *_packet = nullptr;
    AVFrame *_frame = nullptr;
    const uchar *_data = nullptr;
    qint64 _available = 0;
    // Offsets from _data: where the packet fed to the decoder starts and how long it is.
    qint64 _packetStart = 0;
    qint64 _packetSize = 0;
    // Where the frame next() reports starts, and what the decoder said when it began.
    qint64 _frameStart = 0;
    qint64 _frameLeft = -1;
};
