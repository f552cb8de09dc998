#include "RepairLog.h"

#include "DecoderLog.h"

extern "C" {
#include <libavutil/log.h>
}

#include <cstdarg>
#include <mutex>

Q_LOGGING_CATEGORY(lcRepair, "tandem.repair")

namespace {

void logFromFFmpeg(void *object, int level, const char *format, va_list arguments)
{
    const bool repair = lcRepair().isDebugEnabled();
    const bool decoder = lcDecoder().isDebugEnabled();
    if (level > AV_LOG_WARNING || !(repair || decoder))
        return;
    char line[1024];
    int printPrefix = 1;
    av_log_format_line2(object, level, format, arguments, line, sizeof line, &printPrefix);
    if (repair)
        qCDebug(lcRepair).noquote() << QByteArray(line).trimmed();
    if (decoder)
        qCDebug(lcDecoder).noquote() << QByteArray(line).trimmed();
}

}  // namespace

void routeFFmpegLogToRepair()
{
    static std::once_flag once;
    std::call_once(once, [] { av_log_set_callback(logFromFFmpeg); });
}
