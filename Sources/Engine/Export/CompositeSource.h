#pragma once

#include <QSize>
#include <QString>

#include <functional>

extern "C" {
#include <libavutil/rational.h>
}

struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVPacket;

// One recording file read for a composite: its pictures and, for the front, its sound, decoded
// in file order from a seek on. Times are seconds from the file's start.
class CompositeSource
{
public:
    CompositeSource() = default;
    CompositeSource(const CompositeSource &) = delete;
    CompositeSource &operator=(const CompositeSource &) = delete;
    ~CompositeSource();

    // Empty when the file is open, else a one-line reason.
    QString open(const QString &path, bool withSound);
    QString seek(double seconds);

    // 1 with the next picture in frame, 0 at the end, -1 on a read error (error() says which).
    // Sound decoded on the way is handed to onSound, in order.
    int nextPicture(AVFrame *frame, const std::function<void(AVFrame *)> &onSound);

    double pictureSeconds(const AVFrame *frame) const;
    double soundSeconds(const AVFrame *frame) const;

    QSize pictureSize() const;
    AVRational pictureTimeBase() const;
    AVRational frameRate() const;
    int64_t pictureStartTicks() const;  // the file's start in pictureTimeBase
    const AVCodecContext *picture() const { return _video; }
    const AVCodecContext *sound() const { return _audio; }  // null without sound
    QString error() const { return _error; }

private:
    void drainSound(const std::function<void(AVFrame *)> &onSound);
    QString fail(const QString &what, int code);

    QString _path;
    QString _error;
    AVFormatContext *_format = nullptr;
    AVCodecContext *_video = nullptr;
    AVCodecContext *_audio = nullptr;
    AVPacket *_packet = nullptr;
    AVFrame *_soundFrame = nullptr;
    int _videoIndex = -1;
    int _audioIndex = -1;
};
