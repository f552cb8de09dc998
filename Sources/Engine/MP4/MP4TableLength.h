#pragma once

#include <QString>

#include <optional>

class QIODevice;

// How long a plainly made MP4 recording runs, from its video track's time-to-sample table alone:
// the figure MP4Reader's index gives (the stts total over the track's time scale), read without
// the other sample tables, the telemetry or the media. A full card asks this of thousands of files.
//
// None for any file that is not plainly made, which is left to the full reader: no ftyp first,
// no moov or more than one, movie fragments, a movie header without a time scale or a length,
// a video track without its tables, a table cut short, a box out of shape, or a tree larger or
// deeper than a recording's.
std::optional<double> mp4TableSeconds(QIODevice &device);
std::optional<double> mp4TableSeconds(const QString &path);
