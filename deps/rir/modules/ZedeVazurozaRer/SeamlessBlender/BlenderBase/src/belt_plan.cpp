#include "SeamlessBlender/belt_plan.h"

#include <algorithm>
#include <cstring>

#include "maps/bilinear_core.h"
#include "maps/row_bands.h"

namespace cor {

namespace {
using bilinear::Border;
using bilinear::Coords;
}  // namespace

void BeltPlan::clear() {
  ready_ = false;
  taps_.clear();
}

void BeltPlan::build(const cv::Mat& map, int cols, int rows, size_t step) {
  clear();
  if (map.type() != CV_32FC2 || map.empty() || cols < 1 || rows < 1 ||
      map.total() > kPixel || static_cast<double>(step) * rows > 2147483647.0)
    return;
  cols_ = cols;
  rows_ = rows;
  step_ = step;
  beltCols_ = map.cols;
  beltRows_ = map.rows;
  taps_.reserve(map.total());
  for (int i = 0; i < map.rows; ++i) {
    const float* m = map.ptr<float>(i);
    for (int j = 0; j < map.cols; ++j) {
      const float x = m[2 * j], y = m[2 * j + 1];
      if (x == 0.0f && y == 0.0f) continue;
      // The remap's sampler: positions by the image size, both axes clamped.
      const bilinear::AxisCell cx =
          bilinear::resolveAxis<Border::Clamp>(bilinear::applyCoords<Coords::UnitBySize>(x, cols), cols);
      const bilinear::AxisCell cy =
          bilinear::resolveAxis<Border::Clamp>(bilinear::applyCoords<Coords::UnitBySize>(y, rows), rows);
      Tap t;
      t.offset = static_cast<int32_t>(static_cast<size_t>(cy.i0) * step + static_cast<size_t>(cx.i0));
      t.at = static_cast<uint32_t>(i * map.cols + j) | (cx.i1 == cx.i0 ? kFlatColumn : 0u) |
             (cy.i1 == cy.i0 ? kFlatRow : 0u);
      t.ax = cx.a;
      t.ay = cy.a;
      taps_.push_back(t);
    }
  }
  std::sort(taps_.begin(), taps_.end(),
            [](const Tap& a, const Tap& b) { return a.offset < b.offset; });
  ready_ = true;
}

bool BeltPlan::fits(const cv::Mat& lens, const cv::Mat& belt) const {
  return ready_ && lens.type() == CV_8UC1 && lens.cols == cols_ && lens.rows == rows_ &&
         lens.step[0] == step_ && belt.type() == CV_8UC1 && belt.cols == beltCols_ &&
         belt.rows == beltRows_ && belt.isContinuous();
}

void BeltPlan::sample(const cv::Mat& lens, cv::Mat& belt, uint8_t fill, ThreadPool& pool,
                      int bands) const {
  std::memset(belt.data, fill, belt.total());
  const uint8_t* base = lens.data;
  uint8_t* out = belt.data;
  const ptrdiff_t step = static_cast<ptrdiff_t>(step_);
  // The corners of a tap some taps ahead are asked for early: the reads
  // wait on memory far more than on the sums.
  constexpr size_t kAhead = 24;
  auto part = [&](size_t first, size_t end) {
    for (size_t k = first; k < end; ++k) {
      if (k + kAhead < end) {
        const uint8_t* q = base + taps_[k + kAhead].offset;
        __builtin_prefetch(q);
        __builtin_prefetch(q + step);
      }
      const Tap& t = taps_[k];
      const uint8_t* p = base + t.offset;
      const ptrdiff_t dx = (t.at & kFlatColumn) ? 0 : 1;
      const ptrdiff_t dy = (t.at & kFlatRow) ? 0 : step;
      const bilinear::Weights w = bilinear::cornerWeights(t.ax, t.ay);
      const float v = bilinear::combine<bilinear::Sum::TopRightFirst>(
          static_cast<float>(p[0]), static_cast<float>(p[dx]), static_cast<float>(p[dy]),
          static_cast<float>(p[dy + dx]), w);
      out[t.at & kPixel] = bilinear::storeValue<uint8_t>(v);
    }
  };
  const int count = static_cast<int>(taps_.size());
  if (bands <= 1) {
    part(0, taps_.size());
    return;
  }
  runRowBandsOnPool(pool, RowSplit::Ceiling, bands, count, [&](int first, int end) {
    part(static_cast<size_t>(first), static_cast<size_t>(std::min(end, count)));
  });
}

}  // namespace cor
