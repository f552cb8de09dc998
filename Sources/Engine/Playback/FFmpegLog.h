#pragma once

#include <QLoggingCategory>
#include <QString>

// What FFmpeg and the codecs it drives (libx264 among them) say themselves: "tandem.ffmpeg",
// off unless QT_LOGGING_RULES turns it on, like every category of Tandem's.
Q_DECLARE_LOGGING_CATEGORY(lcFFmpeg)

// Sends FFmpeg's messages to "tandem.ffmpeg" instead of standard error. Every user of FFmpeg
// calls it before its first FFmpeg call; only the first call does anything.
void routeFFmpegLog();

// Keeps the last error FFmpeg reports on the constructing thread while it lives, so that a
// failure can give FFmpeg's reason in its one line even with the category off. Watches nest.
class FFmpegErrorWatch {
public:
    FFmpegErrorWatch();
    ~FFmpegErrorWatch();
    FFmpegErrorWatch(const FFmpegErrorWatch &) = delete;
    FFmpegErrorWatch &operator=(const FFmpegErrorWatch &) = delete;

    // "libx264: width not divisible by 2 (1279x720)"; empty when FFmpeg reported no error.
    QString lastError() const { return _lastError; }

private:
    friend void noteFFmpegError(const QString &text);
    FFmpegErrorWatch *_outer;
    QString _lastError;
};
