// Hot and dead photosites of a 16-bit Bayer mosaic, judged against the eight
// nearest photosites of the same colour (two rows and/or columns away), so no
// filter code is needed. The two-photosite border is never changed.
#pragma once

#include <opencv2/core.hpp>

#include "rir/status.h"

namespace rir::isp {

// In place, strength 3 in every caller: a photosite above mean6 + spread ×
// strength (the mean of the six middle neighbours, and the neighbours' spread)
// is hot, one below mean6 − spread × strength cold; either is replaced from
// the smoothest pair of opposite neighbours or the second-largest /
// second-smallest neighbour. Host matrices in place; an OpenCL matrix through
// a host copy. Not a continuous CV_16UC1: "data type not supported", −3,
// image unchanged.
//
// Rows are done in two passes, rows y with y mod 4 in {0, 1} first, then the
// others, so that no row reads the rows two above or below while they are
// written: the second pass sees the first pass's corrections; within a row a
// photosite sees the corrected one two columns to its left.
Status DefectPixelCorrection(cv::InputOutputArray raw, int strength);

}  // namespace rir::isp
