#pragma once

#include <QLoggingCategory>
#include <QString>

Q_DECLARE_LOGGING_CATEGORY(lcExport)

// Sends FFmpeg's remarks while a span is copied to the export's log rather than standard error.
void routeFFmpegLogToExport();

// FFmpeg's words for one of its error codes, for the one line an export reports.
QString ffmpegErrorText(int code);
