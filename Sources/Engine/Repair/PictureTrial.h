#pragma once

#include "MP4MdatWalker.h"
#include "MP4RepairReference.h"

// Whether the reference's decoder configuration decodes the first recovered pictures: a
// reference of another camera or codec gives parameter sets these pictures cannot use.
bool picturesDecodeWithReference(const MP4RepairReference &reference, const uchar *data,
                                 const std::vector<MP4RecoveredSample> &samples);
