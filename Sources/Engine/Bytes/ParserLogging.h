#pragma once

#include <QLoggingCategory>

// Diagnostics of the MP4 parsers ("tandem.mp4") and of the byte helpers ("tandem.bytes").
Q_DECLARE_LOGGING_CATEGORY(lcMp4)
Q_DECLARE_LOGGING_CATEGORY(lcBytes)
