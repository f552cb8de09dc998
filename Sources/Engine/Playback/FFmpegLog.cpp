/*
 * Turns FFmpeg's log calls into Qt log messages and, on a thread that holds an FFmpegErrorWatch,
 * into a remembered error text. A message passes a level filter, is formatted and given its
 * speaker's name, is stored in the watches if it is an error, and then goes to the category. The
 * watches form a linked stack per thread, so an error logged on another thread does not reach
 * them.
 */
#include "FFmpegLog.h"

extern "C" {
#include <libavutil/log.h>
}

#include <cstdarg>
#include <mutex>

Q_LOGGING_CATEGORY(lcFFmpeg, "tandem.ffmpeg")

void noteFFmpegError(const QString &text);

namespace {

thread_local FFmpegErrorWatch *currentWatch = nullptr;

QtMsgType messageType(int level)
{
    // FFmpeg's levels fall as severity rises (error 16, warning 24), so errors and worse become
    // warnings here too.
    if (level <= AV_LOG_WARNING)
        return QtWarningMsg;
    return level <= AV_LOG_INFO ? QtInfoMsg : QtDebugMsg;
}

// The name FFmpeg gives the object that speaks ("libx264", "mov,mp4,m4a,3gp,3g2,mj2"), without
// the address that its own prefix carries.
QString speakerOf(void *object)
{
    if (!object)
        return {};
    const AVClass *avClass = *static_cast<AVClass **>(object);
    if (!avClass || !avClass->item_name)
        return {};
    return QString::fromUtf8(avClass->item_name(object));
}

void logFromFFmpeg(void *object, int level, const char *format, va_list arguments)
{
    // Debug and trace levels describe every packet: too much even for a diagnosis.
    if (level > AV_LOG_VERBOSE)
        return;
    const QtMsgType type = messageType(level);
    // An error is formatted even with the category off if a watch wants it.
    const bool watched = level <= AV_LOG_ERROR && currentWatch;
    if (!watched && !lcFFmpeg().isEnabled(type))
        return;
    char line[1024];
    // Zero keeps FFmpeg's own prefix, with its address, out of the line.
    int printPrefix = 0;
    av_log_format_line2(object, level, format, arguments, line, sizeof line, &printPrefix);
    const QString text = QString::fromUtf8(line).trimmed();
    if (text.isEmpty())
        return;
    const QString speaker = speakerOf(object);
    const QString message = speaker.isEmpty() ? text : speaker + QStringLiteral(": ") + text;
    if (watched)
        noteFFmpegError(message);
    switch (type) {
    case QtWarningMsg:
        qCWarning(lcFFmpeg).noquote() << message;
        break;
    case QtInfoMsg:
        qCInfo(lcFFmpeg).noquote() << message;
        break;
    default:
        qCDebug(lcFFmpeg).noquote() << message;
        break;
    }
}

}  // namespace

void noteFFmpegError(const QString &text)
{
    for (FFmpegErrorWatch *watch = currentWatch; watch; watch = watch->_outer)
        watch->_lastError = text;
}

void routeFFmpegLog()
{
    static std::once_flag once;
    std::call_once(once, [] { av_log_set_callback(logFromFFmpeg); });
}

FFmpegErrorWatch::FFmpegErrorWatch()
    : _outer(currentWatch)
{
    routeFFmpegLog();
    currentWatch = this;
}

FFmpegErrorWatch::~FFmpegErrorWatch()
{
    // Watches must end in the reverse order of their making, on the same thread, as local
    // variables do.
    currentWatch = _outer;
}
