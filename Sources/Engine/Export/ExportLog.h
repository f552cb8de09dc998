#pragma once

#include <QLoggingCategory>
#include <QString>

Q_DECLARE_LOGGING_CATEGORY(lcExport)

// FFmpeg's words for one of its error codes, for the one line an export reports.
QString ffmpegErrorText(int code);
