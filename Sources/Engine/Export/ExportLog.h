#pragma once

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcExport)

// Sends FFmpeg's remarks while a span is copied to the export's log rather than standard error.
void routeFFmpegLogToExport();
