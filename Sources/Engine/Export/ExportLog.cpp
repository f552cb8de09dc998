/*
 * Turns FFmpeg's error codes into text and defines the category exports log under.
 */
#include "ExportLog.h"

extern "C" {
#include <libavutil/error.h>
}

Q_LOGGING_CATEGORY(lcExport, "tandem.export")

QString ffmpegErrorText(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return QString::fromUtf8(text);
}
