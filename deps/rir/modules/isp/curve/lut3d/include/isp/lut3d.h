// A 3-D colour look-up table over 8-bit three-channel images, with trilinear
// integer interpolation between its grid points.
//
// The table holds grid × grid × grid entries of three bytes: the entry of
// grid point (i0, i1, i2) sits at row i0 · grid + i1, column i2 of `table`
// (CV_8UC3, grid × grid rows, grid columns), its bytes in the order of the
// image's channels. Grid points lie `step` input levels apart along every
// axis; grid = (levels + step − 2) / step + 1. A default table is empty:
// no table data and every integer 0.
#pragma once

#include <cstdint>
#include <string>

#include <opencv2/core.hpp>

#include "rir/status.h"

namespace rir {

template <class T>
class LUT3d {
 public:
  cv::Mat table = cv::Mat(0, 0, CV_MAKETYPE(cv::DataDepth<T>::value, 3));
  int32_t levels = 0;     // input levels the table covers
  int32_t step = 0;       // input levels between two grid points
  int32_t stepCubed = 0;  // step³, the divisor of the interpolation
  int32_t grid = 0;       // grid points per axis

  // Takes `data` (shared, not copied) as the table of `levels` input levels
  // with grid points `step` apart, and derives stepCubed and grid. −10 and
  // the table unchanged when data is not CV_8UC3 of grid² × grid, when
  // levels or step is below 1, or when the grid does not reach the highest
  // input level 255.
  Status SetTable(const cv::Mat& data, int32_t levels, int32_t step);

  // Reads a table file: three little-endian int32 (element type, which must
  // be 16 = CV_8UC3; levels; step), then grid³ entries of three bytes, i0
  // slowest and i2 fastest. The header is checked before anything is
  // allocated: 1 ≤ step ≤ 256, 1 ≤ levels ≤ 65536, a grid that reaches level
  // 255, and grid³ × 3 entry bytes present in the file. Every refusal (file
  // missing, another element type, a bad header, a short file) returns −10
  // and leaves an empty table; −4 on an exception. The storage of a table of
  // the same shape is reused.
  Status LoadFromFile(const std::string& path);

  // No table data and a grid of 0.
  bool IsEmpty() const;

  // Every pixel of a CV_8UC3 host image through the table, in place, rows in
  // parallel. −5 for an empty table and −10 ("data type not match") for
  // another image; −10 as well for a table whose fields disagree (the
  // matrix's shape against the grid, a step below 1, stepCubed not step³,
  // or a grid that stops short of level 255), so no pixel reads past the
  // table. The image is untouched after a failure. One table may serve
  // several images at once.
  Status Apply(cv::InputOutputArray image) const;

  // The three output bytes of one input: the table entry itself for step 1;
  // otherwise per channel the eight surrounding entries weighted by
  // (step − f) or f on each axis (f = x mod step; the upper neighbour is
  // limited to the last grid point), summed, divided by stepCubed in double
  // precision, rounded to nearest (ties to even) and saturated. The table
  // must be one Apply accepts.
  cv::Vec<T, 3> Lookup(T x0, T x1, T x2) const;

  // The field checks of Apply, without an image.
  bool IsConsistent() const;
};

extern template class LUT3d<uint8_t>;

}  // namespace rir
