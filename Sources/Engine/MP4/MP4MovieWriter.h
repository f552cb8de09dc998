#pragma once

#include "MP4MdatWalker.h"
#include "MP4RepairReference.h"

#include <QByteArray>

// Writes the movie box (moov) that indexes recovered samples: the reference's sample
// descriptions, time scales and frame durations, and sample tables for what was found.
class MP4MovieWriter
{
public:
    // The samples lie one after the other from mediaStart in the new file, in the walk's order;
    // each run of one track's samples is a chunk. pictureOffsets, when not empty, gives for each
    // picture how many frame durations after its decode time it is shown (ctts), and
    // pictureDelay how many the edit list skips so that the first picture shown starts the movie.
    static QByteArray movie(const MP4RepairReference &reference, const std::vector<MP4RecoveredSample> &samples,
                            quint64 mediaStart, const std::vector<qint32> &pictureOffsets = {},
                            qint32 pictureDelay = 0);
};
