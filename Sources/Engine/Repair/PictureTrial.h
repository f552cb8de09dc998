#pragma once

#include "MP4MdatWalker.h"
#include "MP4RepairReference.h"

class QIODevice;

// Whether the reference's decoder configuration decodes the first recovered pictures: a
// reference of another camera or codec gives parameter sets these pictures cannot use.
// The pictures are read from file; one that cannot be read counts as one that does not decode.
bool picturesDecodeWithReference(const MP4RepairReference &reference, QIODevice &file,
                                 const std::vector<MP4RecoveredSample> &samples);
