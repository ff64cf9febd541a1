// The template blender's blend plan: its build and partial rebuild, and the
// dirty tiles and rewrite zone they follow (the build turned in closed form
// is in blend_plan_turn_*.cpp, the row loops in blend_plan_rows.cpp).
#include "TemplateBlender/blend_plan.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <type_traits>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include <opencv2/core/utility.hpp>

#include "TemplateBlender/SeamFinder.h"
#include "TemplateBlender/TemplateBlenderImpl.h"
#include "TemplateBlender/template_samplers.h"
#include "maps/row_bands.h"
#include "blend_plan_shared.h"
#include "template_cells.h"

namespace cor {

using namespace blend_plan_shared;

// ---------------------------------------------------------------------------
// Dirty tiles

void TemplateDirtyTiles::reset(int rows, int cols) {
  rows_ = std::max(rows, 0);
  cols_ = std::max(cols, 0);
  tiles_ = (cols_ + kTileCols - 1) / kTileCols;
  marks_.assign(static_cast<size_t>(rows_) * tiles_, 0);
  rowMark_.assign(static_cast<size_t>(rows_), 0);
  any_ = all_ = false;
}

void TemplateDirtyTiles::mark(int row, int first, int end) {
  if (row < 0 || row >= rows_) return;
  first = std::max(first, 0);
  end = std::min(end, cols_);
  if (first >= end) return;
  uint8_t* m = marks_.data() + static_cast<size_t>(row) * tiles_;
  for (int t = first / kTileCols; t <= (end - 1) / kTileCols; ++t) m[t] = 1;
  rowMark_[static_cast<size_t>(row)] = 1;
  any_ = true;
}

void TemplateDirtyTiles::markAll() { any_ = all_ = true; }

void TemplateRewriteZone::reset(int rows, int cols) {
  rows_ = std::max(rows, 0);
  cols_ = std::max(cols, 0);
  words_ = (static_cast<size_t>(cols_) + 63) / 64;
  bits_.assign(static_cast<size_t>(rows_) * words_, 0);
}

void TemplateRewriteZone::mark(int row, int first, int end) {
  if (row < 0 || row >= rows_) return;
  first = std::max(first, 0);
  end = std::min(end, cols_);
  uint64_t* r = bits_.data() + static_cast<size_t>(row) * words_;
  for (int c = first; c < end; ++c) r[c >> 6] |= uint64_t{1} << (c & 63);
}

void TemplateDirtyTiles::clear() {
  if (!any_) return;
  for (int r = 0; r < rows_; ++r) {
    if (!rowMark_[static_cast<size_t>(r)]) continue;
    std::memset(marks_.data() + static_cast<size_t>(r) * tiles_, 0, static_cast<size_t>(tiles_));
    rowMark_[static_cast<size_t>(r)] = 0;
  }
  any_ = all_ = false;
}

const uint8_t* TemplateDirtyTiles::row(int r) const {
  if (r < 0 || r >= rows_ || !rowMark_[static_cast<size_t>(r)]) return nullptr;
  return marks_.data() + static_cast<size_t>(r) * tiles_;
}

// ---------------------------------------------------------------------------
// Build

namespace {

// Rows a worker takes at a time when the plan is built or updated.
constexpr int kStripRows = 8;
// A build turned in closed form works out a strip's first and last rows
// (and every few between) in full: taller strips, fewer of them.
constexpr int kTurnedStripRows = 32;


}  // namespace

bool BlendPlan::usable(const BlendPlanInputs& in) {
  if (in.count < 1 || in.count > BlendPlanInputs::kMaxLenses || in.W < 2 || in.H < 2 || in.outRows < 1 || in.outCols < 1)
    return false;
  if (in.layout != 0 && !(in.layout == 1 && in.outCols >= 3)) return false;
  if (in.rotated() &&
      (in.rotation.rows != 3 || in.rotation.cols != 3 || in.rotation.type() != CV_32F ||
       !in.rotation.isContinuous() || in.directions.rows() != in.H ||
       in.directions.cols() != in.W))
    return false;
  for (int k = 0; k < in.count; ++k) {
    const BlendPlanInputs::Lens& L = in.lens[k];
    if (L.cols < 2 || L.rows < 2 || L.elemSize < 1) return false;
    const size_t bytes = static_cast<size_t>(L.rows - 1) * L.step +
                         static_cast<size_t>(L.cols) * static_cast<size_t>(L.elemSize);
    if (bytes + 8 >= (size_t{1} << 31)) return false;
  }
  return true;
}

bool BlendPlan::fits(const BlendPlanInputs& in) const {
  if (!fitsAnyRotation(in)) return false;
  return !in.rotated() ||
         std::memcmp(rotation_, in.rotation.ptr<float>(0), sizeof(rotation_)) == 0;
}

bool BlendPlan::fitsAnyRotation(const BlendPlanInputs& in) const {
  return ready_ && sameLayout(in_, in);
}

bool BlendPlan::sameLayout(const BlendPlanInputs& a, const BlendPlanInputs& in) {
  if (a.rotated() != in.rotated() || a.directions.identity() != in.directions.identity() ||
      a.layout != in.layout)
    return false;
  if (a.W != in.W || a.H != in.H || a.count != in.count || a.outRows != in.outRows ||
      a.outCols != in.outCols || a.maps.data != in.maps.data || a.maps.step != in.maps.step ||
      a.weights.data != in.weights.data || a.coverage.data != in.coverage.data ||
      a.rewriteZone != in.rewriteZone)
    return false;
  for (int k = 0; k < in.count; ++k)
    if (!(a.lens[k] == in.lens[k])) return false;
  return true;
}

// The sampler's position in a lens image at unit coordinates, both axes
// clamped, and the flags of its cell.
void BlendPlan::setTap(int lens, const float* p, float& x, float& y, uint8_t edgeBit,
                       uint8_t& kind) const {
  const BlendPlanInputs::Lens& L = in_.lens[lens];
  auto clamped = [](float v, int n) {
    const float last = static_cast<float>(n - 1);
    if (!(v < last)) v = last;
    if (!(v > 0.0f)) v = 0.0f;
    return v;
  };
  x = clamped(bilinear::applyCoords<bilinear::Coords::UnitBySize>(p[0], L.cols), L.cols);
  y = clamped(bilinear::applyCoords<bilinear::Coords::UnitBySize>(p[1], L.rows), L.rows);
  const AxisCell ex = bilinear::resolveAxis<Border::Clamp>(x, L.cols);
  const AxisCell ey = bilinear::resolveAxis<Border::Clamp>(y, L.rows);
  const size_t o = static_cast<size_t>(ey.i0) * L.step + static_cast<size_t>(ex.i0) * L.elemSize;
  const bool edge = ex.i1 == ex.i0 || ey.i1 == ey.i0;
  if (edge) kind |= edgeBit;
  // The vector loops read eight bytes at the left corner of both rows.
  const size_t last = o + L.step + 8;
  if (!edge && last > imageBytes_[lens]) kind |= kNoVector;
}

// A fixed plan's position: the sampler's clamp, then the position rounded to
// 1/128 pixel. A position on the last column (row) is the cell before it at
// a fraction of one, so the four corners of every cell lie in the image.
void BlendPlan::setFixedTap(int lens, const float* p, int32_t& offset, uint16_t& frac,
                            uint8_t& kind) const {
  const BlendPlanInputs::Lens& L = in_.lens[lens];
  constexpr int kOne = 1 << kPositionBits;
  auto axis = [](float u, int n, int& i0) {
    float v = bilinear::applyCoords<bilinear::Coords::UnitBySize>(u, n);
    const float last = static_cast<float>(n - 1);
    if (!(v < last)) v = last;
    if (!(v > 0.0f)) v = 0.0f;
    // v·128 is exact (a power of two) and below 2^22: adding 1.5·2^23 and
    // taking it away again rounds it to an integer, half to even (lrint's
    // rounding, without the call).
    constexpr float kRound = 12582912.0f;
    const int q = static_cast<int>((v * static_cast<float>(kOne) + kRound) - kRound);
    i0 = std::min(q >> kPositionBits, n - 2);
    return q - i0 * kOne;  // 0 .. 128
  };
  int x0, y0;
  const int fx = axis(p[0], L.cols, x0);
  const int fy = axis(p[1], L.rows, y0);
  const size_t o = static_cast<size_t>(y0) * L.step + static_cast<size_t>(x0) * L.elemSize;
  offset = static_cast<int32_t>(o);
  frac = static_cast<uint16_t>(fx | fy << 8);
  // The vector loops read four bytes at the left corner of both rows.
  if (o + L.step + 4 > imageBytes_[lens]) kind |= kNoVector;
}

void BlendPlan::setTapAt(int lens, const float* p, size_t idx, int j, bool second, SecondRow& row,
                         uint8_t& kind) {
  if (arithmetic_ == Arithmetic::Fixed) {
    if (second)
      setFixedTap(lens, p, row.o[static_cast<size_t>(j)], row.f[static_cast<size_t>(j)], kind);
    else
      setFixedTap(lens, p, oA_[idx], fA_[idx], kind);
    return;
  }
  if (second)
    setTap(lens, p, xB_[idx], yB_[idx], kEdgeB, kind);
  else
    setTap(lens, p, xA_[idx], yA_[idx], kEdgeA, kind);
}

// After a rewrite of the maps alone: the weights and the coverage, and with
// them which lenses a pixel mixes, stay; its positions follow the maps.
void BlendPlan::movePixel(int i, int j, const AxisCell& cy, uint8_t* kindRow, SecondRow& second) {
  uint8_t kind = kindRow[j];
  const uint8_t k = kind & kKindMask;
  if (k == kZero) return;
  const AxisCell& cx = columns_[static_cast<size_t>(j)];
  const bilinear::Weights cw = bilinear::cornerWeights(cx.a, cy.a);
  const size_t idx = static_cast<size_t>(i) * static_cast<size_t>(in_.outCols) + j;
  kind &= static_cast<uint8_t>(~(kEdgeA | kEdgeB | kNoVector));
  float uv[2];
  if (k == kMany) {
    // The same lenses and shares, their cells moved (a tap list has no
    // vector loads).
    Tap* t = taps_[static_cast<size_t>(i)].data() + oA_[idx];
    uint8_t unused = 0;
    for (int n = 0; n < fA_[idx]; ++n) {
      template_cells::atCell(mapViews_[t[n].lens], cx, cy, cw, uv, 2);
      setFixedTap(t[n].lens, uv, t[n].offset, t[n].frac, unused);
    }
    return;
  }
  const uint8_t pair = pair_[idx];
  const int a = pair & 15;
  template_cells::atCell(mapViews_[a], cx, cy, cw, uv, 2);
  setTapAt(a, uv, idx, j, false, second, kind);
  if (k == kTwo) {
    const int b = pair >> 4;
    template_cells::atCell(mapViews_[b], cx, cy, cw, uv, 2);
    setTapAt(b, uv, idx, j, true, second, kind);
  }
  kindRow[j] = kind;
}

void BlendPlan::buildPixel(int i, int j, const AxisCell& cx, const AxisCell& cy, unsigned bits,
                           uint8_t* kindRow, SecondRow& second, bool& tooMany, PixelTaps* taps) {
  constexpr int kMax = BlendPlanInputs::kMaxLenses;
  int lensOf[kMax] = {};
  float w[kMax] = {};
  float uv[kMax][2] = {};
  const int n = lensesAt(cx, cy, bits, lensOf, w, uv);
  const size_t idx = static_cast<size_t>(i) * static_cast<size_t>(in_.outCols) + j;
  uint8_t kind = kZero;
  pair_[idx] = 0;
  if (n > 2) {
    // The float plan replays the two-lens formula alone.
    if (arithmetic_ != Arithmetic::Fixed) {
      tooMany = true;
      return;
    }
    // Every lens's share w_k / Σw, rounded to 15 bits (in double, weights
    // of any size keeping their ratio); the largest takes what the roundings
    // left over, so that the shares sum to one exactly and a flat grey
    // stays its level.
    double sum = 0.0;
    for (int t = 0; t < n; ++t) sum += std::min<double>(w[t], 3.4e38);
    std::vector<Tap>& row = taps_[static_cast<size_t>(i)];
    oA_[idx] = static_cast<int32_t>(row.size());
    fA_[idx] = static_cast<uint16_t>(n);
    int total = 0, largest = 0;
    for (int t = 0; t < n; ++t) {
      Tap tap{};
      tap.lens = static_cast<uint8_t>(lensOf[t]);
      uint8_t unused = 0;
      setFixedTap(lensOf[t], uv[t], tap.offset, tap.frac, unused);
      const double r = std::min<double>(w[t], 3.4e38) / sum;
      tap.share = static_cast<uint16_t>(std::lrint(r * (1 << kWeightBits)));
      total += tap.share;
      if (w[t] > w[largest]) largest = t;
      row.push_back(tap);
    }
    Tap& big = row[row.size() - static_cast<size_t>(n) + static_cast<size_t>(largest)];
    big.share = static_cast<uint16_t>(big.share + ((1 << kWeightBits) - total));
    kindRow[j] = kMany;
    return;
  }
  if (n == 1 && plainWeight(w[0])) {
    kind = kOne;
    pair_[idx] = static_cast<uint8_t>(lensOf[0]);
    setTapAt(lensOf[0], uv[0], idx, j, false, second, kind);
    if (taps) {
      taps->a[0] = uv[0][0];
      taps->a[1] = uv[0][1];
    }
  } else if (n >= 1) {
    // Two lenses, or one with a weight of extreme size through the full mix
    // (its second term is zero).
    const int b = n == 2 ? 1 : 0;
    kind = kTwo;
    pair_[idx] = static_cast<uint8_t>(lensOf[0] | lensOf[b] << 4);
    setTapAt(lensOf[0], uv[0], idx, j, false, second, kind);
    setTapAt(lensOf[b], uv[b], idx, j, true, second, kind);
    if (arithmetic_ == Arithmetic::Fixed) {
      // The first lens's share w0 / (w0 + w1), rounded to 15 bits (in
      // double, so that weights of any size keep their ratio).
      const double w0 = w[0], w1 = n == 2 ? w[1] : 0.0;
      double r = w0 / (w0 + w1);
      if (!(r >= 0.0 && r <= 1.0)) r = w0 >= w1 ? 1.0 : 0.0;  // infinite weights
      second.share[static_cast<size_t>(j)] = static_cast<uint16_t>(std::lrint(r * (1 << kWeightBits)));
      if (taps) {
        taps->a[0] = uv[0][0];
        taps->a[1] = uv[0][1];
        taps->b[0] = uv[b][0];
        taps->b[1] = uv[b][1];
        taps->share = static_cast<float>(r);
      }
    } else {
      // The blend's weight sum, 0 + w0 (+ w1), is w0 + w1 in float (w0 is
      // positive and the missing second weight is 0): the row loops add it.
      wA_[idx] = w[0];
      wB_[idx] = n == 2 ? w[1] : 0.0f;
    }
  }
  kindRow[j] = kind;
}

namespace {

// The end of the run of pixels of kind `kind` and lenses `lenses` from
// column `from` on (at most `cols`).
int runEnd(const uint8_t* k, const uint8_t* l, int from, int cols, uint8_t kind, uint8_t lenses);

#if defined(__x86_64__)
__attribute__((target("avx2"))) int runEndVector(const uint8_t* k, const uint8_t* l, int from,
                                                 int cols, uint8_t kind, uint8_t lenses) {
  const __m256i vk = _mm256_set1_epi8(static_cast<char>(kind));
  const __m256i vl = _mm256_set1_epi8(static_cast<char>(lenses));
  int e = from;
  for (; e + 32 <= cols; e += 32) {
    const __m256i same =
        _mm256_and_si256(_mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(k + e)), vk),
                         _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(l + e)), vl));
    const unsigned other = ~static_cast<unsigned>(_mm256_movemask_epi8(same));
    if (other) return e + __builtin_ctz(other);
  }
  while (e < cols && k[e] == kind && l[e] == lenses) ++e;
  return e;
}
#endif

int runEnd(const uint8_t* k, const uint8_t* l, int from, int cols, uint8_t kind, uint8_t lenses) {
#if defined(__x86_64__)
  if (BlendPlan::vectorRowsAllowed()) return runEndVector(k, l, from, cols, kind, lenses);
#endif
  int e = from;
  while (e < cols && k[e] == kind && l[e] == lenses) ++e;
  return e;
}

}  // namespace

void BlendPlan::SecondRow::resize(size_t cols) {
  o.resize(cols);
  f.resize(cols);
  share.resize(cols);
}

BlendPlan::SecondRow& BlendPlan::secondRowOfThisThread(size_t cols) {
  thread_local SecondRow row;
  row.resize(cols);
  return row;
}

void BlendPlan::PackedSecond::reserve(size_t n) {
  if (n <= capacity) return;
  // (Some room over: the zone's pixels of a row change a little with each
  // rotation the plan is built again for.)
  capacity = n + n / 4 + 16;
  store.reset(new uint8_t[capacity * (sizeof(int32_t) + 2 * sizeof(uint16_t))]);
  o = reinterpret_cast<int32_t*>(store.get());
  f = reinterpret_cast<uint16_t*>(o + capacity);
  share = f + capacity;
}

void BlendPlan::packSecond(int i, const SecondRow& second) {
  if (arithmetic_ != Arithmetic::Fixed) return;
  std::vector<Run>& runs = runs_[static_cast<size_t>(i)];
  // (Switched off: every column's, a run's at its own columns.)
  const bool packed = packedSecondAllowed();
  size_t n = 0;
  for (const Run& r : runs)
    if ((r.kind & kKindMask) == kTwo) n += static_cast<size_t>(r.end - r.first);
  PackedSecond& p = second_[static_cast<size_t>(i)];
  p.size = packed ? n : static_cast<size_t>(in_.outCols);
  p.reserve(p.size);
  int at = 0;
  for (Run& r : runs) {
    if ((r.kind & kKindMask) != kTwo) continue;
    if (!packed) at = r.first;
    r.packed = at;
    const size_t len = static_cast<size_t>(r.end - r.first);
    std::memcpy(p.o + at, second.o.data() + r.first, len * sizeof(int32_t));
    std::memcpy(p.f + at, second.f.data() + r.first, len * sizeof(uint16_t));
    std::memcpy(p.share + at, second.share.data() + r.first, len * sizeof(uint16_t));
    at += static_cast<int>(len);
  }
}

void BlendPlan::unpackSecond(int i, SecondRow& second) const {
  if (arithmetic_ != Arithmetic::Fixed) return;
  const PackedSecond& p = second_[static_cast<size_t>(i)];
  for (const Run& r : runs_[static_cast<size_t>(i)]) {
    if ((r.kind & kKindMask) != kTwo) continue;
    const size_t len = static_cast<size_t>(r.end - r.first);
    std::memcpy(second.o.data() + r.first, p.o + r.packed, len * sizeof(int32_t));
    std::memcpy(second.f.data() + r.first, p.f + r.packed, len * sizeof(uint16_t));
    std::memcpy(second.share.data() + r.first, p.share + r.packed, len * sizeof(uint16_t));
  }
}

BlendPlan::SecondAt BlendPlan::secondOf(int i, const Run& r) const {
  if ((r.kind & kKindMask) != kTwo || arithmetic_ != Arithmetic::Fixed) return {};
  const PackedSecond& p = second_[static_cast<size_t>(i)];
  const ptrdiff_t shift = static_cast<ptrdiff_t>(r.packed) - r.first;
  return {p.o + shift, p.f + shift, p.share + shift};
}

void BlendPlan::cutRuns(int i, const SecondRow& second) {
  std::vector<Run>& runs = runs_[static_cast<size_t>(i)];
  runs.clear();
  const size_t at = static_cast<size_t>(i) * static_cast<size_t>(in_.outCols);
  const uint8_t* k = kind_.get() + at;
  const uint8_t* l = pair_.get() + at;
  int j = 0;
  const int cols = in_.outCols;
  while (j < cols) {
    const uint8_t kind = k[j], lenses = l[j];
    const int e = runEnd(k, l, j + 1, cols, kind, lenses);
    runs.push_back({j, e, kind, lenses});
    j = e;
  }
  packSecond(i, second);
}

void BlendPlan::turnedPoints(int i, const float*& x, const float*& y) const {
  const size_t cols = static_cast<size_t>(in_.outCols);
  if (turnedRows_.empty()) {
    x = tx_.get() + static_cast<size_t>(i) * cols;
    y = ty_.get() + static_cast<size_t>(i) * cols;
    return;
  }
  thread_local std::vector<float> xs, ys;
  xs.resize(cols);
  ys.resize(cols);
  turnedRows_.row(i, xs.data(), ys.data(), vectorRowsAllowed());
  x = xs.data();
  y = ys.data();
}

float BlendPlan::xStep() const {
  return static_cast<float>(in_.W) / static_cast<float>(in_.outCols);
}

float BlendPlan::yStep() const {
  return in_.outRows > 1 ? static_cast<float>(in_.H - 1) / static_cast<float>(in_.outRows - 1)
                         : 0.0f;
}

void BlendPlan::pointOf(int i, int j, float& x, float& y) const {
  if (!turnedRows_.empty()) {
    turnedRows_.point(i, j, x, y);
    return;
  }
  if (in_.turned()) {
    const size_t idx = static_cast<size_t>(i) * static_cast<size_t>(in_.outCols) + j;
    x = tx_[idx];
    y = ty_[idx];
    return;
  }
  x = static_cast<float>(j) * xStep();
  y = static_cast<float>(i) * yStep();
}

void BlendPlan::buildRows(int first, int end, bool& tooMany) {
  if (onGrid_) {
    buildRowsOnLargerGrid(first, end, tooMany);
    return;
  }
  if (!turnedRows_.empty()) {
    buildTurnedRows(first, end, tooMany);
    return;
  }
  // The cube mapping's rotation: the plan's copy.
  const cv::Mat rotation =
      in_.rotated() ? cv::Mat(3, 3, CV_32F, const_cast<float*>(rotation_)) : cv::Mat();
  SecondRow& second = secondRowOfThisThread(static_cast<size_t>(in_.outCols));
  for (int i = first; i < end && !tooMany; ++i) {
    const size_t at = static_cast<size_t>(i) * static_cast<size_t>(in_.outCols);
    uint8_t* kindRow = kind_.get() + at;
    taps_[static_cast<size_t>(i)].clear();
    clearZoneRow(i);
    if (in_.turned()) {
      // The turned points of the row, as the per-pixel blend turns them (or
      // maps the cube faces): their cells and coverage come from the point
      // itself.
      const float xs = xStep(), ys = yStep();
      for (int j = 0; j < in_.outCols; ++j) {
        float x, y;
        if (in_.layout == 1) {
          TemplateBlenderImpl::cubeFaceToTemplatePoint(static_cast<float>(j),
                                                       static_cast<float>(i), in_.outCols / 3,
                                                       in_.W, in_.H, rotation, x, y);
        } else {
          x = static_cast<float>(j) * xs;
          y = static_cast<float>(i) * ys;
          rotatePanoramaPoint(x, y, rotation_, in_.directions, in_.W, in_.H);
        }
        tx_[at + j] = x;
        ty_[at + j] = y;
        const AxisCell cx = bilinear::resolveAxis<Border::Wrap>(x, in_.W);
        const AxisCell cy = bilinear::resolveAxis<Border::Clamp>(y, in_.H);
        buildPixel(i, j, cx, cy, template_cells::coverageBits(coverageView_, x, y), kindRow,
                   second, tooMany);
        if (zone_ && zone_->touches(cx, cy)) markZonePixel(i, j);
      }
    } else {
      const AxisCell& cy = rowCells_[static_cast<size_t>(i)];
      for (int j = 0; j < in_.outCols; ++j) {
        const AxisCell& cx = columns_[static_cast<size_t>(j)];
        buildPixel(i, j, cx, cy, template_cells::cellBits(coverageView_, cx, cy), kindRow,
                   second, tooMany);
      }
    }
    cutRuns(i, second);
  }
  if (rowsBuilt_ && !tooMany) (*rowsBuilt_)(first, end);
}

namespace blend_plan_shared {

#if defined(__x86_64__)
#define COR_AVX2 __attribute__((target("avx2")))
// a + (b − a)·f of eight lanes at j (lerpVector's operations).
__attribute__((target("avx2"), always_inline)) inline __m256 lerpEight(const float* a, const float* b, __m256 f,
                                                                       int j) {
  const __m256 va = _mm256_loadu_ps(a + j);
  return _mm256_add_ps(va, _mm256_mul_ps(_mm256_sub_ps(_mm256_loadu_ps(b + j), va), f));
}

// setFixedTap's position rounding for one lens, eight positions a step:
// the same single-precision operations, so the same bits. Cell offsets in
// `offset`, fractions (x | y << 8) in `frac`, and kNoVector in `kind` where
// an offset is past `lastVector` (the last one whose vector loads stay in
// the image); returns the pixels done. The positions of pixels j to j + 7
// are load(j, ux, uy).
template <class Load>
__attribute__((target("avx2"), always_inline)) inline int fixedTapsOf(const Load& load, int count, int cols,
                                                                      int rows, int step, int elemSize,
                                                                      int64_t lastVector, int32_t* offset,
                                                                      uint16_t* frac, uint8_t* kind) {
  constexpr int kOne = 1 << BlendPlan::kPositionBits;
  const __m256 nx = _mm256_set1_ps(static_cast<float>(cols));
  const __m256 ny = _mm256_set1_ps(static_cast<float>(rows));
  const __m256 lastX = _mm256_set1_ps(static_cast<float>(cols - 1));
  const __m256 lastY = _mm256_set1_ps(static_cast<float>(rows - 1));
  const __m256 zero = _mm256_setzero_ps(), one = _mm256_set1_ps(static_cast<float>(kOne));
  const __m256 round = _mm256_set1_ps(12582912.0f);
  const __m256i capX = _mm256_set1_epi32(cols - 2), capY = _mm256_set1_epi32(rows - 2);
  const __m256i vStep = _mm256_set1_epi32(step), vElem = _mm256_set1_epi32(elemSize);
  // Offsets are below 2^31: a last offset below zero flags them all.
  const __m256i vLast = _mm256_set1_epi32(static_cast<int32_t>(std::max<int64_t>(lastVector, -1)));
  int j = 0;
  for (; j + 8 <= count; j += 8) {
    __m256 ux, uy;
    load(j, ux, uy);
    // v < last ? v : last, then v > 0 ? v : 0 (a position that is not a
    // number ends at 0 through the last index, as in setFixedTap).
    __m256 vx = _mm256_max_ps(_mm256_min_ps(_mm256_mul_ps(ux, nx), lastX), zero);
    __m256 vy = _mm256_max_ps(_mm256_min_ps(_mm256_mul_ps(uy, ny), lastY), zero);
    const __m256i qx = _mm256_cvttps_epi32(_mm256_sub_ps(_mm256_add_ps(_mm256_mul_ps(vx, one), round), round));
    const __m256i qy = _mm256_cvttps_epi32(_mm256_sub_ps(_mm256_add_ps(_mm256_mul_ps(vy, one), round), round));
    const __m256i x0 = _mm256_min_epi32(_mm256_srai_epi32(qx, BlendPlan::kPositionBits), capX);
    const __m256i y0 = _mm256_min_epi32(_mm256_srai_epi32(qy, BlendPlan::kPositionBits), capY);
    const __m256i fx = _mm256_sub_epi32(qx, _mm256_slli_epi32(x0, BlendPlan::kPositionBits));
    const __m256i fy = _mm256_sub_epi32(qy, _mm256_slli_epi32(y0, BlendPlan::kPositionBits));
    const __m256i o = _mm256_add_epi32(_mm256_mullo_epi32(y0, vStep), _mm256_mullo_epi32(x0, vElem));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(offset + j), o);
    // x | y << 8 is below 2^16: packed to 16 bits in column order.
    const __m256i f = _mm256_or_si256(fx, _mm256_slli_epi32(fy, 8));
    const __m256i packed = _mm256_permute4x64_epi64(_mm256_packus_epi32(f, f), 0x08);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(frac + j), _mm256_castsi256_si128(packed));
    unsigned past = static_cast<unsigned>(_mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpgt_epi32(o, vLast))));
    for (; past; past &= past - 1) kind[j + __builtin_ctz(past)] |= BlendPlan::kNoVector;
  }
  return j;
}

// The positions of eight pixels as they stand, and on the line between
// two rows' at f.
struct PositionsAt {
  const float *ux, *uy;
  __attribute__((target("avx2"), always_inline)) void operator()(int j, __m256& x, __m256& y) const {
    x = _mm256_loadu_ps(ux + j);
    y = _mm256_loadu_ps(uy + j);
  }
};
struct PositionsBetween {
  const float *ux0, *ux1, *uy0, *uy1;
  __m256 f;
  __attribute__((target("avx2"), always_inline)) void operator()(int j, __m256& x, __m256& y) const {
    x = lerpEight(ux0, ux1, f, j);
    y = lerpEight(uy0, uy1, f, j);
  }
};

COR_AVX2 int fixedTapsVector(const float* ux, const float* uy, int count, int cols, int rows,
                             int step, int elemSize, int64_t lastVector, int32_t* offset,
                             uint16_t* frac, uint8_t* kind) {
  return fixedTapsOf(PositionsAt{ux, uy}, count, cols, rows, step, elemSize, lastVector, offset, frac,
                     kind);
}

COR_AVX2 int fixedTapsBetweenVector(const float* ux0, const float* ux1, const float* uy0, const float* uy1,
                                    float f, int count, int cols, int rows, int step, int elemSize,
                                    int64_t lastVector, int32_t* offset, uint16_t* frac, uint8_t* kind) {
  return fixedTapsOf(PositionsBetween{ux0, ux1, uy0, uy1, _mm256_set1_ps(f)}, count, cols, rows, step,
                     elemSize, lastVector, offset, frac, kind);
}

// a + (b − a)·f over [first, end) into d, eight at a time (the scalar
// twin's operations, so its bits); returns where it stopped.
COR_AVX2 int lerpVector(const float* a, const float* b, float f, int first, int end, float* d) {
  const __m256 vf = _mm256_set1_ps(f);
  int j = first;
  for (; j + 8 <= end; j += 8) _mm256_storeu_ps(d + j, lerpEight(a, b, vf, j));
  return j;
}

// The first lens's shares of 1 << kWeightBits, rounded to nearest (even):
// lrint's rounding in the default mode, eight at a time.
// The shares of eight lanes, rounded, at out.
__attribute__((target("avx2"), always_inline)) inline void putShares(__m256 share, uint16_t* out) {
  const __m256 one = _mm256_set1_ps(static_cast<float>(1 << BlendPlan::kWeightBits));
  const __m256i q = _mm256_cvtps_epi32(_mm256_mul_ps(share, one));
  const __m256i packed = _mm256_permute4x64_epi64(_mm256_packus_epi32(q, q), 0x08);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm256_castsi256_si128(packed));
}

COR_AVX2 int sharesVector(const float* share, int first, int end, uint16_t* out) {
  int j = first;
  for (; j + 8 <= end; j += 8) putShares(_mm256_loadu_ps(share + j), out + j);
  return j;
}

COR_AVX2 int sharesBetweenVector(const float* a, const float* b, float f, int first, int end, uint16_t* out) {
  const __m256 vf = _mm256_set1_ps(f);
  int j = first;
  for (; j + 8 <= end; j += 8) putShares(lerpEight(a, b, vf, j), out + j);
  return j;
}
#undef COR_AVX2
#endif

}  // namespace blend_plan_shared

void BlendPlan::setFixedTaps(int lens, bool second, size_t at, int first, int end,
                             const float* ux, const float* uy, uint8_t* kindRow, SecondRow& row) {
  const auto [offsets, fracs] = tapsOut(second, at, row);
  int j = first;
#if defined(__x86_64__)
  if (vectorRowsAllowed() && end - first >= 8) {
    const BlendPlanInputs::Lens& L = in_.lens[lens];
    j += fixedTapsVector(ux + j, uy + j, end - j, L.cols, L.rows, static_cast<int>(L.step),
                         L.elemSize, lastVectorRead(lens), offsets + j, fracs + j, kindRow + j);
  }
#endif
  for (; j < end; ++j) {
    const float uv[2] = {ux[j], uy[j]};
    setFixedTap(lens, uv, offsets[j], fracs[j], kindRow[j]);
  }
}

void BlendPlan::setKindAndPair(size_t at, int first, int end, uint8_t kind, uint8_t pair, uint8_t* kindRow) {
  const size_t len = static_cast<size_t>(end - first);
  std::memset(kindRow + first, kind, len);
  std::memset(pair_.get() + at + static_cast<size_t>(first), pair, len);
}

BlendPlan::TapsOut BlendPlan::tapsOut(bool second, size_t at, SecondRow& row) {
  // (Indexed by column.)
  return second ? TapsOut{row.o.data(), row.f.data()} : TapsOut{oA_.get() + at, fA_.get() + at};
}

int64_t BlendPlan::lastVectorRead(int lens) const {
  return static_cast<int64_t>(imageBytes_[lens]) - static_cast<int64_t>(in_.lens[lens].step) - 4;
}

void BlendPlan::allocate(size_t n) {
  // Not cleared: a pixel's entries are written before they are read, and
  // the blend-zone arrays are touched only where the zone is.
  kind_.reset(new uint8_t[n]);
  pair_.reset(new uint8_t[n]);
  second_.clear();
  if (arithmetic_ == Arithmetic::Fixed) {
    oA_.reset(new int32_t[n]);
    fA_.reset(new uint16_t[n]);
  } else {
    xA_.reset(new float[n]);
    yA_.reset(new float[n]);
    xB_.reset(new float[n]);
    yB_.reset(new float[n]);
    wA_.reset(new float[n]);
    wB_.reset(new float[n]);
  }
  tx_.reset();
  ty_.reset();
  n_ = n;
}

bool BlendPlan::build(const BlendPlanInputs& in, ThreadPool& pool, int bands, const RowsBuilt* built) {
  if (!startBuild(in)) {
    gridSource_ = nullptr;
    return false;
  }
  return buildStarted(pool, bands, built);
}

bool BlendPlan::buildStarted(ThreadPool& pool, int bands, const RowsBuilt* built) {
  settleGrid(false);
  Progress progress;
  rowsBuilt_ = built;
  runRowStripsOnPool(pool, bands, in_.outRows, buildBandRows(),
                     [&](int first, int end) { return buildBand(first, end, progress); });
  rowsBuilt_ = nullptr;
  return finishBuild(progress);
}

bool BlendPlan::buildTogether(BlendPlan& first, const RowsBuilt* firstBuilt, BlendPlan& second,
                              const RowsBuilt* secondBuilt, ThreadPool& pool, int bands) {
  // (A plan on the other's grid goes second: its bands after the other's
  // under them.)
  if (first.gridSource_ == &second && second.gridSource_ != &first)
    return buildTogether(second, secondBuilt, first, firstBuilt, pool, bands);
  first.settleGrid(false);
  second.settleGrid(second.gridSource_ == &first);
  Progress a, b;
  const int aRows = first.in_.outRows, bRows = second.in_.outRows;
  const int aBand = first.buildBandRows(), bBand = second.buildBandRows();
  const int aBands = (aRows + aBand - 1) / aBand, bBands = (bRows + bBand - 1) / bBand;
  // The band of `second` whose rows lie over the start of `first`'s band s.
  const auto under = [&](int s) {
    return std::min(bBands - 1, static_cast<int>(int64_t{s} * aBand * bRows / aRows / bBand));
  };
  first.rowsBuilt_ = firstBuilt;
  second.rowsBuilt_ = secondBuilt;
  // (A task a band of `second`, the bands of `first` over it first; a plan
  // that fails does not stop the tasks, which the other plan needs whole.)
  runRowStripsOnPool(pool, bands, bBands, 1, [&](int k, int) {
    for (int s = 0; s < aBands && under(s) <= k; ++s)
      if (under(s) == k) first.buildBand(s * aBand, std::min(aRows, (s + 1) * aBand), a);
    second.buildBand(k * bBand, std::min(bRows, (k + 1) * bBand), b);
    return true;
  });
  first.rowsBuilt_ = nullptr;
  second.rowsBuilt_ = nullptr;
  const bool firstReady = first.finishBuild(a);
  return second.finishBuild(b) && firstReady;
}

int BlendPlan::buildBandRows() const { return turnedRows_.empty() ? kStripRows : kTurnedStripRows; }

bool BlendPlan::buildBand(int first, int end, Progress& progress) {
  bool tooMany = false;
  tClosedFormPixels = 0;
  tZoneInFullPixels = 0;
  buildRows(first, end, tooMany);
  progress.closedForm += tClosedFormPixels;
  progress.zoneInFull += tZoneInFullPixels;
  if (tooMany) progress.failed = true;
  return !tooMany;
}

bool BlendPlan::startBuild(const BlendPlanInputs& in) {
  ready_ = false;
  if (!usable(in)) return false;
  in_ = in;
  if (in.rotated()) std::memcpy(rotation_, in.rotation.ptr<float>(0), sizeof(rotation_));
  coverageView_ = bilinear::viewOf<uint8_t>(in.coverage, 1);
  for (int k = 0; k < in.count; ++k) {
    const cv::Rect r(0, k * in.H, in.W, in.H);
    weightViews_[k] = bilinear::viewOf<float>(in.weights(r), 1);
    mapViews_[k] = bilinear::viewOf<float>(in.maps(r), 2);
    const BlendPlanInputs::Lens& L = in.lens[k];
    imageBytes_[k] = static_cast<size_t>(L.rows - 1) * L.step +
                     static_cast<size_t>(L.cols) * static_cast<size_t>(L.elemSize);
  }
  // The template points of the unrotated grid: (j·W/cols, i·(H − 1)/(rows − 1)).
  const float xs = xStep(), ys = yStep();
  columns_.resize(static_cast<size_t>(in.outCols));
  for (int j = 0; j < in.outCols; ++j)
    columns_[static_cast<size_t>(j)] =
        bilinear::resolveAxis<Border::Wrap>(static_cast<float>(j) * xs, in.W);
  constexpr int T = TemplateDirtyTiles::kTileCols;
  tileColumns_.assign(static_cast<size_t>((in.W + T - 1) / T), {in.outCols, 0});
  wrapColumns_.clear();
  for (int j = 0; j < in.outCols; ++j) {
    const AxisCell& cx = columns_[static_cast<size_t>(j)];
    for (int c : {cx.i0, cx.i1}) {
      if (c < cx.i0) {  // the wrap to column 0
        wrapColumns_.push_back(j);
        continue;
      }
      auto& r = tileColumns_[static_cast<size_t>(c / T)];
      r.first = std::min(r.first, j);
      r.second = std::max(r.second, j + 1);
    }
  }
  rowCells_.resize(static_cast<size_t>(in.outRows));
  for (int i = 0; i < in.outRows; ++i)
    rowCells_[static_cast<size_t>(i)] =
        bilinear::resolveAxis<Border::Clamp>(static_cast<float>(i) * ys, in.H);
  const size_t n = static_cast<size_t>(in.outRows) * static_cast<size_t>(in.outCols);
  if (n != n_) allocate(n);
  // The turn a row at a time takes each grid point's direction in closed
  // form, where the formula samples the template's direction map, and takes
  // pixels a few columns and rows apart along the line between them: both
  // hold to the plan's bound only on fine grids (a coarse template's
  // bilinear directions cut the sphere's chords, four pixels of a small
  // panorama span degrees). It is measured once per layout.
  const FastTurn fast = in.rotated() && in.layout == 0 && arithmetic_ == Arithmetic::Fixed && fastTurnsAllowed()
                            ? fastTurnHolds()
                            : FastTurn::None;
  if (fast != FastTurn::None)
    turnedRows_.prepare(rotation_, in.outCols, xs, ys, in.W, in.H);
  else
    turnedRows_.clear();
  // A turned plan of the per-pixel turn, or of the closed form that holds
  // outside the zone alone, keeps which pixels read the rewrite zone.
  zone_ = in.turned() && fast != FastTurn::Whole ? zoneOf(in) : nullptr;
  // Where it holds over the whole grid, the zone only tells which pixels
  // read it (see updateCells).
  cellsFollow_ = false;
  probeCells_ = false;
  probeSteps_ = false;
  if (fast == FastTurn::Whole && gridCellUpdatesAllowed()) {
    zone_ = zoneOf(in);
    cellsFollow_ = zone_ != nullptr;
  }
  // Where it holds outside the zone alone, the same, the zone's cells each
  // decided by its own probes (built again whole after a rewrite where grid
  // cells are not followed).
  if (fast == FastTurn::OutsideTheZone && zone_ && zoneCellsAllowed()) {
    probeCells_ = true;
    cellsFollow_ = gridCellUpdatesAllowed();
  }
  probeSteps_ = probeCells_ && turnZoneStep_ < turnGrid_.cols;
  cellRanges_.assign(cellsFollow_ ? static_cast<size_t>(in.outRows) : 0, {});
  // (Segments of the zone's step where the closed form holds outside the
  // zone alone and the zone's cells are not decided on their own.)
  zoneStep_ = zone_ && fast == FastTurn::OutsideTheZone && !probeCells_ && zoneSegmentsAllowed() ? turnZoneStep_ : 1;
  sizeZoneRows();
  // The per-pixel turn keeps every pixel's turned point; the closed form
  // works a row's out where it is read.
  if (!in.turned() || !turnedRows_.empty()) {
    tx_.reset();
    ty_.reset();
  } else if (!tx_) {
    tx_.reset(new float[n]);
    ty_.reset(new float[n]);
  }
  runs_.resize(static_cast<size_t>(in.outRows));
  taps_.resize(static_cast<size_t>(in.outRows));
  if (arithmetic_ == Arithmetic::Fixed) second_.resize(static_cast<size_t>(in.outRows));
  // (Eight pixels at a time read the template through 32-bit offsets.)
  eightAtOnce_ =
      arithmetic_ == Arithmetic::Fixed && in.count == 2 &&
      static_cast<size_t>(in.H) * std::max(in.maps.step[0], in.weights.step[0]) < (size_t{1} << 31);
  onGrid_ = false;
  startKeptGrid();
  return true;
}

bool BlendPlan::finishBuild(const Progress& progress) {
  const size_t n = n_;
  // How the build turned its pixels (see turnCounts).
  turnCounts_ = TurnCounts{};
  if (!turnedRows_.empty()) {
    turnCounts_.closedForm = progress.closedForm;
    turnCounts_.zoneInFull = progress.zoneInFull;
    turnCounts_.alongTheLine = n - std::min(n, turnCounts_.closedForm);
    if (onGrid_) turnCounts_.onLargerGrid = turnCounts_.alongTheLine;
  } else if (in_.turned()) {
    turnCounts_.formula = n;
  }
  hasTaps_ = std::any_of(taps_.begin(), taps_.end(), [](const std::vector<Tap>& r) { return !r.empty(); });
  // (The source's grid is not kept past the build.)
  gridSource_ = nullptr;
  ready_ = !progress.failed;
  return ready_;
}

const TemplateRewriteZone* BlendPlan::zoneOf(const BlendPlanInputs& in) {
  const TemplateRewriteZone* z = in.rewriteZone.get();
  return z && z->rows() == in.H && z->cols() == in.W ? z : nullptr;
}

void BlendPlan::sizeZoneRows() {
  zoneWords_ = zone_ ? (static_cast<size_t>(in_.outCols) + 63) / 64 : 0;
  for (std::vector<uint64_t>* bits : {&zonePixels_, &zoneSegments_, &zoneAlong_}) {
    if (zone_) {
      bits->resize(static_cast<size_t>(in_.outRows) * zoneWords_);
    } else {
      bits->clear();
      bits->shrink_to_fit();
    }
  }
}

size_t BlendPlan::zonePixelCount() const {
  if (!ready_ || !zone_ || !in_.turned()) return 0;
  size_t n = 0;
  for (int i = 0; i < in_.outRows; ++i) {
    const float *x, *y;
    turnedPoints(i, x, y);
    for (int j = 0; j < in_.outCols; ++j)
      n += zone_->touches(bilinear::resolveAxis<Border::Wrap>(x[j], in_.W),
                          bilinear::resolveAxis<Border::Clamp>(y[j], in_.H));
  }
  return n;
}

bool BlendPlan::followsRewritesInPart() const {
  return zone_ && !hasTaps_ && turnedUpdatesInPartAllowed() && (cellsFollow_ || !probeCells_);
}

void BlendPlan::markZonePixel(int i, int j) {
  zonePixels_[static_cast<size_t>(i) * zoneWords_ + static_cast<size_t>(j >> 6)] |= uint64_t{1} << (j & 63);
}

void BlendPlan::clearZoneCols(int i, int a, int b) {
  if (!zone_) return;
  const size_t at = static_cast<size_t>(i) * zoneWords_;
  for (std::vector<uint64_t>* bits : {&zonePixels_, &zoneSegments_, &zoneAlong_}) {
    uint64_t* row = bits->data() + at;
    for (int j = a; j <= b;) {
      if ((j & 63) == 0 && j + 63 <= b) {
        row[j >> 6] = 0;
        j += 64;
        continue;
      }
      row[j >> 6] &= ~(uint64_t{1} << (j & 63));
      ++j;
    }
  }
}

void BlendPlan::clearZoneRow(int i) {
  if (!zone_) return;
  const auto from = static_cast<std::ptrdiff_t>(static_cast<size_t>(i) * zoneWords_);
  for (std::vector<uint64_t>* bits : {&zonePixels_, &zoneSegments_, &zoneAlong_})
    std::fill_n(bits->begin() + from, zoneWords_, uint64_t{0});
}

bool BlendPlan::updatesInPart(const TemplateDirtyTiles& dirty) const {
  // (The turned points of a rotated or cube plan do not follow the
  // template's columns: it is built again, unless it knows the pixels that
  // read the rewrite zone.)
  return (!in_.turned() || followsRewritesInPart()) && !dirty.all() && dirty.rows() == in_.H &&
         static_cast<size_t>(dirty.tilesPerRow()) == tileColumns_.size();
}

void BlendPlan::update(const TemplateDirtyTiles& dirty, ThreadPool& pool, int bands) {
  if (!ready_ || !dirty.any()) {
    gridSource_ = nullptr;
    return;
  }
  if (!updatesInPart(dirty)) {
    const BlendPlanInputs in = in_;
    ++rebuiltForRewrites_;
    build(in, pool, bands);
    return;
  }
  gridSource_ = nullptr;
  ++updatesInPart_;
  // The marked rows are a few bands of the output: strips of them go to
  // whichever worker is free.
  if (cellsFollow_) {
    ++updatesByCells_;
    updateCells(dirty, pool, bands);
    return;
  }
  if (in_.turned()) {
    // The pixels that read the zone under the marked tiles, each worked out
    // in full again as the build does (their kinds follow the weights and
    // the coverage, which stay; the edge bits may change), then the zone's
    // segments with an end among them.
    runRowStripsOnPool(pool, bands, in_.outRows, kStripRows, [&](int first, int end) {
      thread_local TapRows t;
      thread_local std::vector<int> redone;
      t.resize(static_cast<size_t>(in_.outCols));
      for (int i = first; i < end; ++i) {
        uint8_t* kindRow = kind_.get() + static_cast<size_t>(i) * static_cast<size_t>(in_.outCols);
        bool touched = false, changed = false, tooMany = false;
        redone.clear();
        forZonePixelsUnder(dirty, i, [&](int j, float x, float y, const AxisCell&, const AxisCell&) {
          if (!touched) unpackSecond(i, t.second);
          touched = true;
          const uint8_t before = kindRow[j];
          fullTurnedPixel(i, j, x, y, t, tooMany);
          changed |= kindRow[j] != before;
          redone.push_back(j);
        });
        if (touched && zoneStep_ > 1) changed |= redoZoneSegments(i, redone, t, kindRow, tooMany);
        if (changed)
          cutRuns(i, t.second);
        else if (touched)
          packSecond(i, t.second);
      }
      return true;
    });
    return;
  }
  runRowStripsOnPool(pool, bands, in_.outRows, kStripRows, [&](int first, int end) {
    SecondRow& second = secondRowOfThisThread(static_cast<size_t>(in_.outCols));
    for (int i = first; i < end; ++i) {
      const AxisCell& cy = rowCells_[static_cast<size_t>(i)];
      uint8_t* kindRow = kind_.get() + static_cast<size_t>(i) * static_cast<size_t>(in_.outCols);
      bool touched = false, changed = false;
      // The output columns under the marked tiles of either cell row (the
      // row's lens-B entries by column while they move).
      forColumnsUnder(dirty, i, [&](int j) {
        if (!touched) unpackSecond(i, second);
        touched = true;
        const uint8_t before = kindRow[j];
        movePixel(i, j, cy, kindRow, second);
        changed |= kindRow[j] != before;
      });
      // Runs change only where a pixel's kind did.
      if (changed)
        cutRuns(i, second);
      else if (touched)
        packSecond(i, second);
    }
    return true;
  });
}

bool BlendPlan::samePlanAs(const BlendPlan& o) const {
  if (ready_ != o.ready_ || arithmetic_ != o.arithmetic_ || in_.outRows != o.in_.outRows ||
      in_.outCols != o.in_.outCols)
    return false;
  const bool fixed = arithmetic_ == Arithmetic::Fixed;
  auto same = [](const auto* a, const auto* b, size_t at, size_t len) {
    return std::memcmp(a + at, b + at, len * sizeof(*a)) == 0;
  };
  for (size_t i = 0; i < runs_.size(); ++i) {
    const std::vector<Run>& ra = runs_[i];
    const std::vector<Run>& rb = o.runs_[i];
    if (ra.size() != rb.size()) return false;
    for (size_t r = 0; r < ra.size(); ++r) {
      if (ra[r].first != rb[r].first || ra[r].end != rb[r].end || ra[r].kind != rb[r].kind ||
          ra[r].lenses != rb[r].lenses)
        return false;
      const size_t at = i * static_cast<size_t>(in_.outCols) + static_cast<size_t>(ra[r].first);
      const size_t len = static_cast<size_t>(ra[r].end - ra[r].first);
      const uint8_t k = ra[r].kind & kKindMask;
      if (k == kZero) continue;
      if (k == kMany) {
        // Each pixel's taps, entry by entry.
        for (size_t q = at; q < at + len; ++q) {
          if (fA_[q] != o.fA_[q]) return false;
          const Tap* ta = taps_[i].data() + oA_[q];
          const Tap* tb = o.taps_[i].data() + o.oA_[q];
          for (int n = 0; n < fA_[q]; ++n)
            if (ta[n].lens != tb[n].lens || ta[n].offset != tb[n].offset ||
                ta[n].frac != tb[n].frac || ta[n].share != tb[n].share)
              return false;
        }
        continue;
      }
      if (fixed) {
        if (!same(oA_.get(), o.oA_.get(), at, len) || !same(fA_.get(), o.fA_.get(), at, len))
          return false;
        const PackedSecond &sa = second_[i], &sb = o.second_[i];
        const size_t pa = static_cast<size_t>(ra[r].packed), pb = static_cast<size_t>(rb[r].packed);
        if (k == kTwo &&
            (std::memcmp(sa.o + pa, sb.o + pb, len * sizeof(int32_t)) != 0 ||
             std::memcmp(sa.f + pa, sb.f + pb, len * sizeof(uint16_t)) != 0 ||
             std::memcmp(sa.share + pa, sb.share + pb, len * sizeof(uint16_t)) != 0))
          return false;
        continue;
      }
      if (!same(xA_.get(), o.xA_.get(), at, len) || !same(yA_.get(), o.yA_.get(), at, len))
        return false;
      if (k == kTwo &&
          (!same(xB_.get(), o.xB_.get(), at, len) || !same(yB_.get(), o.yB_.get(), at, len) ||
           !same(wA_.get(), o.wA_.get(), at, len) ||
           !same(wB_.get(), o.wB_.get(), at, len)))
        return false;
    }
  }
  return true;
}

BlendPlan::Coverage BlendPlan::coverage() const {
  return coverage(0, static_cast<int>(runs_.size()));
}

BlendPlan::Coverage BlendPlan::coverage(int first, int end) const {
  Coverage c;
  first = std::max(first, 0);
  end = std::min(end, static_cast<int>(runs_.size()));
  for (int i = first; i < end; ++i)
    for (const Run& r : runs_[static_cast<size_t>(i)]) {
      const size_t len = static_cast<size_t>(r.end - r.first);
      const uint8_t k = r.kind & kKindMask;
      if (k == kOne) c.one += len;
      if (k == kTwo) c.two += len;
      if (k == kMany) c.many += len;
    }
  return c;
}

size_t BlendPlan::planBytesPerFrame() const {
  const bool fixed = arithmetic_ == Arithmetic::Fixed;
  size_t bytes = 0;
  for (const std::vector<Tap>& row : taps_) bytes += row.size() * sizeof(Tap);
  for (const std::vector<Run>& row : runs_) {
    bytes += row.size() * sizeof(Run);
    for (const Run& r : row) {
      const size_t len = static_cast<size_t>(r.end - r.first);
      const uint8_t k = r.kind & kKindMask;
      if (k == kOne) bytes += len * (fixed ? 6 : 8);
      if (k == kTwo) bytes += len * (fixed ? 14 : 24);
      if (k == kMany) bytes += len * 6;
    }
  }
  return bytes;
}

}  // namespace cor
