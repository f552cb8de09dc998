#include "ExportLog.h"

extern "C" {
#include <libavutil/error.h>
#include <libavutil/log.h>
}

#include <cstdarg>
#include <mutex>

Q_LOGGING_CATEGORY(lcExport, "tandem.export")

namespace {

void logFromFFmpeg(void *object, int level, const char *format, va_list arguments)
{
    if (level > AV_LOG_WARNING || !lcExport().isDebugEnabled())
        return;
    char line[1024];
    int printPrefix = 1;
    av_log_format_line2(object, level, format, arguments, line, sizeof line, &printPrefix);
    qCDebug(lcExport).noquote() << QByteArray(line).trimmed();
}

}  // namespace

void routeFFmpegLogToExport()
{
    static std::once_flag once;
    std::call_once(once, [] { av_log_set_callback(logFromFFmpeg); });
}

QString ffmpegErrorText(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return QString::fromUtf8(text);
}
