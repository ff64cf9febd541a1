// The panorama template's directions: the unit vector of each template point
// (column j, row i) of a W × H equirectangular grid,
//   (cos φ_j · sin θ_i, sin φ_j · sin θ_i, cos θ_i),
//   φ_j = 2π − j·2π/W, θ_i = i·π/(H − 1),
// in single precision. The vector factors into a column part (cos φ, sin φ)
// and a row part (sin θ, cos θ), so the grid holds W + H entries of each
// instead of a W × H × 3 matrix (about 190 MiB at 5760 × 2880), and every
// read multiplies the same two floats the full matrix was filled with: the
// values are the matrix's, bit for bit.
//
// Copies share the tables (they never change once built); `identity()` tells
// two grids built apart from copies of one.
#pragma once

#include <memory>
#include <vector>

#include <opencv2/core/mat.hpp>

namespace cor {

class DirectionGrid {
 public:
  DirectionGrid() = default;
  DirectionGrid(int W, int H);

  bool empty() const { return !t_; }
  int cols() const { return t_ ? t_->W : 0; }
  int rows() const { return t_ ? t_->H : 0; }
  const void* identity() const { return t_.get(); }

  // Entry (row i, column j): d[0 .. 2].
  void at(int i, int j, float* d) const {
    const Tables& t = *t_;
    const float st = t.sinTheta[static_cast<size_t>(i)];
    d[0] = t.cosPhi[static_cast<size_t>(j)] * st;
    d[1] = t.sinPhi[static_cast<size_t>(j)] * st;
    d[2] = t.cosTheta[static_cast<size_t>(i)];
  }
  // Row i: 3·cols() floats, as the full matrix's row.
  void row(int i, float* d) const;
  // The bilinear read of the template grid's samplers (columns wrap, rows
  // clamp, corners summed top-right first) at pixel (x, y): d[0 .. 2].
  void sample(float x, float y, float* d) const;
  // The full W × H CV_32FC3 matrix, for readers that need one.
  cv::Mat toMat() const;

 private:
  struct Tables {
    int W = 0, H = 0;
    std::vector<float> cosPhi, sinPhi, sinTheta, cosTheta;
  };
  std::shared_ptr<const Tables> t_;
};

// Rows of directions for a row loop, from a grid (filled into a buffer of
// its own, one per loop or thread) or from a W × H CV_32FC3 matrix.
class DirectionRows {
 public:
  explicit DirectionRows(const DirectionGrid& g)
      : grid_(&g), buffer_(static_cast<size_t>(3 * g.cols())) {}
  explicit DirectionRows(const cv::Mat& m) : mat_(&m) {}
  // Row i: 3 floats a column; valid until the next call.
  const float* operator()(int i) {
    if (mat_) return mat_->ptr<float>(i);
    grid_->row(i, buffer_.data());
    return buffer_.data();
  }

 private:
  const DirectionGrid* grid_ = nullptr;
  const cv::Mat* mat_ = nullptr;
  std::vector<float> buffer_;
};

}  // namespace cor
