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

// Marks hot (1) and cold (2) photosites of a host CV_16UC1 mosaic by the same
// rule in a mask of its size (reallocated unless it already is a CV_8UC1 of
// that size, then cleared); the image is not changed. Not a host matrix:
// "not supported.", −2; not a continuous CV_16UC1: "data type not
// supported", −3.
Status DefectPixelDetection(cv::InputArray raw, cv::OutputArray mask, int strength);

// Replaces the photosites a mask marks (bit 0 hot, else bit 1 cold) with the
// replacement values of the strength form, the neighbourhoods read from the
// mosaic as it was before the call. Not a host matrix: "not supported.", −2;
// not a continuous CV_16UC1: "data type not supported", −3; a mask that is
// not a CV_8UC1 of the raw's size: −10. The image is untouched on failure.
Status DefectPixelCorrection(cv::InputOutputArray raw, cv::InputArray mask);

}  // namespace rir::isp
