// Turned panorama points a row at a time: the closed-form direction of a
// template point (its longitude and colatitude on the W × H grid, not a
// sample of the direction map) turned by a rotation and mapped back to the
// grid, with an arc tangent of our own.
//
// The direction of a grid point factors into a column part and a row part,
// so the rotation goes into per-column tables once and a row costs three
// products and sums per point, then two arc tangents (longitude, and the
// colatitude as atan2(hypot(X, Y), Z), which keeps its precision near the
// poles where acos loses it).
//
// The arc tangent is within 3e-7 rad of the true one (the grid's points:
// about 1/3600 pixel at 5760 wide). An AVX2 row loop (eight points a step)
// and the scalar one give the same bits: both do the same single-precision
// operations in the same order.
#pragma once

#include <vector>

namespace cor {

// atan2(y, x) in [−π, π], the scalar twin of the row loop's.
float turnedAtan2(float y, float x);

class TurnedRows {
 public:
  // The panorama points (j·xStep, i·yStep) of an output grid `cols` wide on
  // a W × H template, turned by the row-major 3 × 3 rotation R.
  void prepare(const float* R, int cols, float xStep, float yStep, int W, int H);
  void clear() { a_.clear(); b_.clear(); e_.clear(); cols_ = 0; }
  bool empty() const { return a_.empty(); }
  // The turned points of output row i: x in (0, W], y in [0, H − 1].
  void row(int i, float* x, float* y, bool vector) const;
  // Point j of row i alone: the bits row() gives it.
  void point(int i, int j, float& x, float& y) const;
  // The n points of row i at the columns listed, in their order: the bits
  // row() gives each.
  void points(int i, const int* cols, int n, float* x, float* y, bool vector) const;

 private:
  void rowAngle(int i, float& st, float& ct) const;

  std::vector<float> a_, b_, e_;  // per column: R · (cos φ, sin φ, 0)
  float r2_ = 0, r5_ = 0, r8_ = 0;  // R's last column
  float yStep_ = 0, rowAngle_ = 0;
  float W_ = 0, yScale_ = 0;
  int cols_ = 0;
};

}  // namespace cor
