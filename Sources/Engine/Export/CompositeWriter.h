#pragma once

#include <QSize>
#include <QString>

#include <cstdint>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/rational.h>
}

struct AVAudioFifo;
struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVPacket;
struct AVStream;

// The composite's encoders and MP4 writer: H.264 pictures (libx264, veryfast, crf 20, yuv420p)
// and AAC sound, moov first. Pictures and sound are placed on one continuous time line.
class CompositeWriter
{
public:
    CompositeWriter() = default;
    CompositeWriter(const CompositeWriter &) = delete;
    CompositeWriter &operator=(const CompositeWriter &) = delete;
    ~CompositeWriter();  // frees everything; the file stays for the caller to keep or remove

    // Each returns empty on success, else a one-line reason.
    QString open(const QString &path, QSize size, AVRational frameRate, int sampleRate, const AVChannelLayout &layout);
    // A yuv420p picture of the open size, at seconds on the composite's time line.
    QString writePicture(AVFrame *picture, double seconds);
    // count samples of sound (planar float in the open rate and layout) from skip on; null: silence.
    QString writeSound(const AVFrame *sound, int skip, int count);
    QString finish();

    int sampleRate() const;
    const AVChannelLayout &channelLayout() const;
    int64_t soundSamples() const { return _soundSamples; }

private:
    QString encodeSound(bool flush);
    QString drain(AVCodecContext *codec, AVStream *stream);
    QString fail(const QString &what, int code);

    AVFormatContext *_format = nullptr;
    AVCodecContext *_video = nullptr;
    AVCodecContext *_audio = nullptr;
    AVStream *_videoStream = nullptr;
    AVStream *_audioStream = nullptr;
    AVAudioFifo *_fifo = nullptr;
    AVFrame *_soundFrame = nullptr;
    AVPacket *_packet = nullptr;
    int64_t _lastPts = -1;
    int64_t _soundSamples = 0;   // given to writeSound
    int64_t _soundEncoded = 0;   // handed to the encoder
};
