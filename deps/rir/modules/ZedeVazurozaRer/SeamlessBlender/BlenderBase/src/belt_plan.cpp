#include "SeamlessBlender/belt_plan.h"

#include <algorithm>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include <opencv2/core/utility.hpp>

#include "maps/bilinear_core.h"
#include "maps/row_bands.h"
#include "TemplateBlender/blend_plan.h"

namespace cor {

namespace {
using bilinear::Border;
using bilinear::Coords;
}  // namespace

void BeltPlan::clear() {
  ready_ = false;
  factor_ = 1;
  slotCols_ = 0;
  taps_.clear();
  positions_.clear();
  empty_.clear();
}

BeltPlan::Tap BeltPlan::tapAt(float x, float y, uint32_t at) const {
  // The remap's sampler: positions by the image size, both axes clamped.
  const bilinear::AxisCell cx =
      bilinear::resolveAxis<Border::Clamp>(bilinear::applyCoords<Coords::UnitBySize>(x, cols_), cols_);
  const bilinear::AxisCell cy =
      bilinear::resolveAxis<Border::Clamp>(bilinear::applyCoords<Coords::UnitBySize>(y, rows_), rows_);
  Tap t;
  t.offset = static_cast<int32_t>(static_cast<size_t>(cy.i0) * step_ + static_cast<size_t>(cx.i0));
  t.at = at | (cx.i1 == cx.i0 ? kFlatColumn : 0u) | (cy.i1 == cy.i0 ? kFlatRow : 0u);
  t.ax = cx.a;
  t.ay = cy.a;
  return t;
}

bool BeltPlan::start(const cv::Mat& beltMap, int cols, int rows, size_t step) {
  clear();
  if (beltMap.type() != CV_32FC2 || beltMap.empty() || cols < 1 || rows < 1 ||
      beltMap.total() > kPixel || static_cast<double>(step) * rows > 2147483647.0)
    return false;
  cols_ = cols;
  rows_ = rows;
  step_ = step;
  beltCols_ = beltMap.cols;
  beltRows_ = beltMap.rows;
  lastWord_ = static_cast<int64_t>(rows - 1) * static_cast<int64_t>(step) + cols - 4;
  return true;
}

void BeltPlan::build(const cv::Mat& map, int cols, int rows, size_t step) {
  if (!start(map, cols, rows, step)) return;
  taps_.reserve(map.total());
  for (int i = 0; i < map.rows; ++i) {
    const float* m = map.ptr<float>(i);
    for (int j = 0; j < map.cols; ++j) {
      const float x = m[2 * j], y = m[2 * j + 1];
      if (x == 0.0f && y == 0.0f) continue;
      taps_.push_back(tapAt(x, y, static_cast<uint32_t>(i * map.cols + j)));
    }
  }
  std::sort(taps_.begin(), taps_.end(),
            [](const Tap& a, const Tap& b) { return a.offset < b.offset; });
  ready_ = true;
}

void BeltPlan::buildReduced(const cv::Mat& fullPositions, const cv::Mat& workingMap, int factor,
                            int cols, int rows, size_t step) {
  if (!start(workingMap, cols, rows, step) || fullPositions.type() != CV_32FC2 || factor < 2 ||
      factor > 16 || fullPositions.cols != factor * workingMap.cols ||
      fullPositions.rows != factor * workingMap.rows)
    return;
  slotCols_ = (beltCols_ + 7) / 8 * 8;
  positions_.reserve(2 * static_cast<size_t>(beltRows_) * static_cast<size_t>(factor * factor) *
                     static_cast<size_t>(slotCols_));
  for (int r = 0; r < beltRows_; ++r) {
    for (int i = r * factor; i < (r + 1) * factor; ++i) {
      const float* m = fullPositions.ptr<float>(i);
      for (int d = 0; d < factor; ++d) {
        for (int j = 0; j < slotCols_; ++j) {
          const int c = j * factor + d;
          positions_.push_back(j < beltCols_ ? m[2 * c] : 0.0f);
          positions_.push_back(j < beltCols_ ? m[2 * c + 1] : 0.0f);
        }
      }
    }
  }
  empty_.assign(workingMap.total(), 0);
  for (int i = 0; i < beltRows_; ++i) {
    const float* e = workingMap.ptr<float>(i);
    for (int j = 0; j < beltCols_; ++j)
      empty_[static_cast<size_t>(i * beltCols_ + j)] = e[2 * j] == 0.0f && e[2 * j + 1] == 0.0f;
  }
  factor_ = factor;
  ready_ = true;
}

bool BeltPlan::fits(const cv::Mat& lens, const cv::Mat& belt) const {
  return ready_ && lens.type() == CV_8UC1 && lens.cols == cols_ && lens.rows == rows_ &&
         lens.step[0] == step_ && belt.type() == CV_8UC1 && belt.cols == beltCols_ &&
         belt.rows == beltRows_ && belt.isContinuous();
}

inline uint8_t BeltPlan::tapValue(const uint8_t* base, ptrdiff_t step, const Tap& t) {
  const uint8_t* p = base + t.offset;
  const ptrdiff_t dx = (t.at & kFlatColumn) ? 0 : 1;
  const ptrdiff_t dy = (t.at & kFlatRow) ? 0 : step;
  const bilinear::Weights w = bilinear::cornerWeights(t.ax, t.ay);
  const float v = bilinear::combine<bilinear::Sum::TopRightFirst>(
      static_cast<float>(p[0]), static_cast<float>(p[dx]), static_cast<float>(p[dy]),
      static_cast<float>(p[dy + dx]), w);
  return bilinear::storeValue<uint8_t>(v);
}

// The same eight-lane rows the blend plan takes, on the same processors.
bool BeltPlan::vectorAvailable() { return BlendPlan::vectorRowsAvailable(); }

#if defined(__x86_64__)
namespace {

#define COR_AVX2_INLINE __attribute__((target("avx2"), always_inline)) inline

// tapValue of eight cells, a lane each: their first corners' offsets, those
// of their second rows, where they have a second column (all bits set) and
// their weights; the values as 32-bit integers.
COR_AVX2_INLINE __m256i cornerValues8(const uint8_t* base, __m256i offset, __m256i lower,
                                      __m256i twoColumns, __m256 ax, __m256 ay) {
  const __m256i top = _mm256_i32gather_epi32(reinterpret_cast<const int*>(base), offset, 1);
  const __m256i bottom = _mm256_i32gather_epi32(reinterpret_cast<const int*>(base), lower, 1);
  const __m256i byte = _mm256_set1_epi32(0xff);
  const __m256i tlI = _mm256_and_si256(top, byte), blI = _mm256_and_si256(bottom, byte);
  const __m256i trI = _mm256_blendv_epi8(tlI, _mm256_and_si256(_mm256_srli_epi32(top, 8), byte), twoColumns);
  const __m256i brI =
      _mm256_blendv_epi8(blI, _mm256_and_si256(_mm256_srli_epi32(bottom, 8), byte), twoColumns);
  // cornerWeights, then combine<TopRightFirst>: ((tr·wtr + tl·wtl) + bl·wbl) + br·wbr.
  const __m256 wtl = _mm256_mul_ps(ax, ay);
  const __m256 wtr = _mm256_sub_ps(ay, wtl);
  const __m256 wbl = _mm256_sub_ps(ax, wtl);
  const __m256 wbr = _mm256_add_ps(_mm256_sub_ps(_mm256_sub_ps(_mm256_set1_ps(1.0f), ax), ay), wtl);
  __m256 v = _mm256_add_ps(_mm256_mul_ps(_mm256_cvtepi32_ps(trI), wtr), _mm256_mul_ps(_mm256_cvtepi32_ps(tlI), wtl));
  v = _mm256_add_ps(v, _mm256_mul_ps(_mm256_cvtepi32_ps(blI), wbl));
  v = _mm256_add_ps(v, _mm256_mul_ps(_mm256_cvtepi32_ps(brI), wbr));
  // storeValue<uint8_t>: truncated to int, then its low byte.
  return _mm256_and_si256(_mm256_cvttps_epi32(v), byte);
}

// resolveAxis<Clamp> of applyCoords<UnitBySize>(u, n) for eight positions:
// v < last ? v : last, then v > 0 ? v : 0 (a position that is not a number
// ends at the last index); the cell's first index, whether it has a second
// (all bits set) and the first's weight (1 − v) + i0.
struct Axis8 {
  __m256i i0, two;
  __m256 a;
};
COR_AVX2_INLINE Axis8 clampedAxis8(__m256 u, int n) {
  const __m256 v = _mm256_max_ps(
      _mm256_min_ps(_mm256_mul_ps(u, _mm256_set1_ps(static_cast<float>(n))), _mm256_set1_ps(static_cast<float>(n - 1))),
      _mm256_setzero_ps());
  Axis8 c;
  c.i0 = _mm256_cvttps_epi32(v);
  c.two = _mm256_cmpgt_epi32(_mm256_set1_epi32(n - 1), c.i0);
  c.a = _mm256_add_ps(_mm256_sub_ps(_mm256_set1_ps(1.0f), v), _mm256_cvtepi32_ps(c.i0));
  return c;
}

#undef COR_AVX2_INLINE

}  // namespace

__attribute__((target("avx2"))) bool BeltPlan::eightValues(const uint8_t* base, ptrdiff_t step,
                                                           size_t k, size_t end, int32_t* at,
                                                           int32_t* value) const {
  // Eight taps of 16 bytes, two a register, turned into their four fields
  // (lanes in the order 0 2 4 6 1 3 5 7).
  const __m256i* p = reinterpret_cast<const __m256i*>(taps_.data() + k);
  const __m256i r0 = _mm256_loadu_si256(p), r1 = _mm256_loadu_si256(p + 1);
  const __m256i r2 = _mm256_loadu_si256(p + 2), r3 = _mm256_loadu_si256(p + 3);
  const __m256i t0 = _mm256_unpacklo_epi32(r0, r1), t1 = _mm256_unpackhi_epi32(r0, r1);
  const __m256i t2 = _mm256_unpacklo_epi32(r2, r3), t3 = _mm256_unpackhi_epi32(r2, r3);
  const __m256i offset = _mm256_unpacklo_epi64(t0, t2);
  const __m256i flags = _mm256_unpackhi_epi64(t0, t2);
  const __m256 ax = _mm256_castsi256_ps(_mm256_unpacklo_epi64(t1, t3));
  const __m256 ay = _mm256_castsi256_ps(_mm256_unpackhi_epi64(t1, t3));
  // The second row is `step` on but on a flat row; its four bytes from
  // there must lie in the image.
  const __m256i zero = _mm256_setzero_si256();
  const __m256i twoRows = _mm256_cmpeq_epi32(
      _mm256_and_si256(flags, _mm256_set1_epi32(static_cast<int32_t>(kFlatRow))), zero);
  const __m256i lower =
      _mm256_add_epi32(offset, _mm256_and_si256(twoRows, _mm256_set1_epi32(static_cast<int32_t>(step))));
  if (_mm256_movemask_epi8(_mm256_cmpgt_epi32(lower, _mm256_set1_epi32(static_cast<int32_t>(lastWord_)))) != 0)
    return false;
  // The corners of the taps some taps ahead are asked for early: the reads
  // wait on memory far more than on the sums.
  constexpr size_t kAhead = 24;
  if (k + 8 + kAhead <= end) {
    for (size_t l = 0; l < 8; ++l) {
      const uint8_t* q = base + taps_[k + kAhead + l].offset;
      __builtin_prefetch(q);
      __builtin_prefetch(q + step);
    }
  }
  const __m256i twoColumns = _mm256_cmpeq_epi32(
      _mm256_and_si256(flags, _mm256_set1_epi32(static_cast<int32_t>(kFlatColumn))), zero);
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(value), cornerValues8(base, offset, lower, twoColumns, ax, ay));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(at),
                      _mm256_and_si256(flags, _mm256_set1_epi32(static_cast<int32_t>(kPixel))));
  return true;
}

__attribute__((target("avx2"))) bool BeltPlan::addEightPositions(const uint8_t* base, ptrdiff_t step,
                                                                 size_t k, int32_t* sums) const {
  // Eight (x, y) pairs, split into x and y (lanes in the order 0 1 4 5 2 3 6 7).
  const float* q = positions_.data() + 2 * k;
  const __m256 p0 = _mm256_loadu_ps(q), p1 = _mm256_loadu_ps(q + 8);
  const __m256 x = _mm256_shuffle_ps(p0, p1, _MM_SHUFFLE(2, 0, 2, 0));
  const __m256 y = _mm256_shuffle_ps(p0, p1, _MM_SHUFFLE(3, 1, 3, 1));
  const __m256 zero = _mm256_setzero_ps();
  const __m256i source = _mm256_castps_si256(
      _mm256_or_ps(_mm256_cmp_ps(x, zero, _CMP_NEQ_UQ), _mm256_cmp_ps(y, zero, _CMP_NEQ_UQ)));
  const Axis8 cx = clampedAxis8(x, cols_), cy = clampedAxis8(y, rows_);
  const __m256i vstep = _mm256_set1_epi32(static_cast<int32_t>(step));
  const __m256i offset = _mm256_add_epi32(_mm256_mullo_epi32(cy.i0, vstep), cx.i0);
  const __m256i lower = _mm256_add_epi32(offset, _mm256_and_si256(cy.two, vstep));
  if (_mm256_movemask_epi8(_mm256_cmpgt_epi32(lower, _mm256_set1_epi32(static_cast<int32_t>(lastWord_)))) != 0)
    return false;
  const __m256i values = _mm256_and_si256(cornerValues8(base, offset, lower, cx.two, cx.a, cy.a), source);
  __m256i* out = reinterpret_cast<__m256i*>(sums);
  _mm256_storeu_si256(out, _mm256_add_epi32(_mm256_loadu_si256(out),
                                            _mm256_permute4x64_epi64(values, _MM_SHUFFLE(3, 1, 2, 0))));
  return true;
}
#else
bool BeltPlan::eightValues(const uint8_t*, ptrdiff_t, size_t, size_t, int32_t*, int32_t*) const {
  return false;
}
bool BeltPlan::addEightPositions(const uint8_t*, ptrdiff_t, size_t, int32_t*) const { return false; }
#endif

void BeltPlan::sampleReducedRows(const cv::Mat& lens, cv::Mat& belt, int first, int end,
                                 bool vector) const {
  const uint8_t* base = lens.data;
  const ptrdiff_t step = static_cast<ptrdiff_t>(step_);
  const float scale = 1.0f / static_cast<float>(factor_ * factor_);
  const size_t cols = static_cast<size_t>(slotCols_);
  const size_t rowTaps = static_cast<size_t>(factor_ * factor_) * cols;
  std::vector<int32_t> sums(cols);
  vector = vector && vectorAvailable();
  end = std::min(end, beltRows_);
  for (int r = std::max(first, 0); r < end; ++r) {
    std::fill(sums.begin(), sums.end(), 0);
    const size_t row = static_cast<size_t>(r) * rowTaps, last = row + rowTaps;
    // Slot by slot, eight columns at a time (the sums are of integers: the
    // order of the adds does not matter).
    for (size_t k = row; k < last; k += 8) {
      int32_t* eight = sums.data() + (k - row) % cols;
      if (vector && addEightPositions(base, step, k, eight)) continue;
      for (size_t l = 0; l < 8; ++l) {
        const float x = positions_[2 * (k + l)], y = positions_[2 * (k + l) + 1];
        if (!(x == 0.0f && y == 0.0f)) eight[l] += tapValue(base, step, tapAt(x, y, 0));
      }
    }
    // The reduction's rounding: the block's sum times the inverse area.
    uint8_t* out = belt.ptr<uint8_t>(r);
    const uint8_t* none = empty_.data() + static_cast<size_t>(r) * static_cast<size_t>(beltCols_);
    for (int j = 0; j < beltCols_; ++j)
      out[j] = none[j] ? uint8_t{0}
                       : cv::saturate_cast<uint8_t>(static_cast<float>(sums[static_cast<size_t>(j)]) * scale);
  }
}

void BeltPlan::sample(const cv::Mat& lens, cv::Mat& belt, uint8_t fill, ThreadPool& pool,
                      int bands, bool vector) const {
  if (reduced() && bands <= 1) {
    sampleReducedRows(lens, belt, 0, beltRows_, vector);
    return;
  }
  if (reduced()) {
    runRowBandsOnPool(pool, RowSplit::Ceiling, std::max(bands, 1), beltRows_,
                      [&](int first, int end) { sampleReducedRows(lens, belt, first, end, vector); });
    return;
  }
  std::memset(belt.data, fill, belt.total());
  const uint8_t* base = lens.data;
  uint8_t* out = belt.data;
  const ptrdiff_t step = static_cast<ptrdiff_t>(step_);
  vector = vector && vectorAvailable();
  auto one = [&](size_t k, size_t end) {
    // The corners of a tap some taps ahead are asked for early: the reads
    // wait on memory far more than on the sums.
    constexpr size_t kAhead = 24;
    if (k + kAhead < end) {
      const uint8_t* q = base + taps_[k + kAhead].offset;
      __builtin_prefetch(q);
      __builtin_prefetch(q + step);
    }
    out[taps_[k].at & kPixel] = tapValue(base, step, taps_[k]);
  };
  auto part = [&](size_t first, size_t end) {
    size_t k = first;
    alignas(32) int32_t at[8], value[8];
    for (; vector && k + 8 <= end; k += 8) {
      if (eightValues(base, step, k, end, at, value)) {
        for (int l = 0; l < 8; ++l) out[at[l]] = static_cast<uint8_t>(value[l]);
      } else {
        for (size_t e = k; e < k + 8; ++e) one(e, end);
      }
    }
    for (; k < end; ++k) one(k, end);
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
