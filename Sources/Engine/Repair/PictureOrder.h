#pragma once

#include "MP4MdatWalker.h"
#include "MP4RepairReference.h"

#include <vector>

class QIODevice;

// The order in which recovered pictures are shown, where a camera stores them in decode order
// (pictures that refer to later ones, B-frames): the picture order count of each picture's first
// slice, read by FFmpeg's parser with the reference's parameter sets, ranked between one
// instantaneous decoder refresh and the next.
struct PictureOrder {
    // For each picture in decode order, how many frame durations after its decode time it is
    // shown, less the delay; empty when every picture is shown in decode order.
    std::vector<qint32> offsets;
    // How many frame durations the first picture shown waits: what the edit list skips.
    qint32 delay = 0;

    // samples is the walk of the media data, pictures and sound; the pictures are read from file.
    static PictureOrder of(const MP4RepairReference &reference, QIODevice &file,
                           const std::vector<MP4RecoveredSample> &samples);
};
