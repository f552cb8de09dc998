#pragma once

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcRepair)

// Sends FFmpeg's remarks (trial decoding makes many) to the repair's log rather than standard
// error; the decoder's log still gets them when it is switched on.
void routeFFmpegLogToRepair();
