#pragma once

#include <QString>

class QIODevice;

// How long a recording file runs, in seconds, from its index alone (an MP4's sample tables and
// fragments, an AVI's main header): 0 when the file cannot tell.
// A plainly made MP4's length is read from its video track's time-to-sample table alone, which
// gives the same figure as its full index; any other file goes through the index.
double recordingSeconds(const QString &path);
// The same length, always from the full index: of a file, and of an MP4 held by a device.
double indexedRecordingSeconds(const QString &path);
double indexedMp4Seconds(QIODevice &device);
