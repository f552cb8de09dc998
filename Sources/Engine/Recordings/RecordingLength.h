#pragma once

#include <QString>

// How long a recording file runs, in seconds, from its index alone (an MP4's sample tables and
// fragments, an AVI's main header): 0 when the file cannot tell.
double recordingSeconds(const QString &path);
