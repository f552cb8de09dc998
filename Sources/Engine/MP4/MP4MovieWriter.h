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
    // each run of one track's samples is a chunk.
    static QByteArray movie(const MP4RepairReference &reference,
                            const std::vector<MP4RecoveredSample> &samples, quint64 mediaStart);
};
