// The belts' sampling worked out once: a belt is the lens image resampled
// through a fisheye-to-line map (normalised positions, both axes clamped,
// an entry of exactly (0, 0) giving the fill byte), as parallelRemapWithFill
// does it. A belt plan keeps, per belt pixel with a source, the byte offset
// of its cell in the lens image, the steps to the cell's second column and
// row, and the cell's two axis weights, all as that sampler works them out,
// ordered by offset so a frame reads the lens image front to back. A frame
// then only gathers the four corners and sums them in the sampler's single
// precision order: the very bytes of the remap.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include <opencv2/core/mat.hpp>

#include "knifebase/ThreadPool.h"

namespace cor {

class BeltPlan {
 public:
  // From a fisheye-to-line map (CV_32FC2, the belt's size) for lens images
  // of `cols` × `rows` 8-bit pixels, `step` bytes a row.
  void build(const cv::Mat& map, int cols, int rows, size_t step);
  void clear();
  bool ready() const { return ready_; }
  // The plan was built for lens images of this geometry and belts of this
  // size.
  bool fits(const cv::Mat& lens, const cv::Mat& belt) const;
  // The belt of `lens` (CV_8UC1, allocated by the caller), in `bands` parts
  // on `pool` (1: on the calling thread).
  void sample(const cv::Mat& lens, cv::Mat& belt, uint8_t fill, ThreadPool& pool,
              int bands) const;

 private:
  struct Tap {
    int32_t offset;  // the cell's top-left corner, bytes into the lens image
    uint32_t at;     // belt pixel (row-major) | kFlatColumn | kFlatRow
    float ax, ay;    // weights of the cell's first column and first row
  };
  // The cell's second column (row) is its first: a position on the last one.
  static constexpr uint32_t kFlatColumn = 1u << 30, kFlatRow = 1u << 31;
  static constexpr uint32_t kPixel = kFlatColumn - 1;
  bool ready_ = false;
  int cols_ = 0, rows_ = 0, beltCols_ = 0, beltRows_ = 0;
  size_t step_ = 0;
  std::vector<Tap> taps_;
};

}  // namespace cor
