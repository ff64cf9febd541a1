// The template blender's blend plan: build, partial rebuild and row loops.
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
#include "template_cells.h"

namespace cor {

using bilinear::AxisCell;
using bilinear::Border;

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

// A one-lens pixel's output is its sample: (p·w)/w + 0.5 truncated is p for
// every weight of normal size (two roundings stay far below half a level).
bool plainWeight(float w) { return w >= 1e-30f && w <= 1e30f; }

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

__attribute__((always_inline)) inline int BlendPlan::lensesAt(const AxisCell& cx, const AxisCell& cy, unsigned bits, int* lensOf,
                        float* w, float (*uv)[2]) const {
  using template_cells::atCell;
  const bilinear::Weights cw = bilinear::cornerWeights(cx.a, cy.a);
  int n = 0;
  for (int k = 0; k < in_.count; ++k) {
    if (!((bits >> k) & 1u)) continue;
    float wk;
    atCell(weightViews_[k], cx, cy, cw, &wk, 1);
    if (!(wk > 0.0f)) continue;
    atCell(mapViews_[k], cx, cy, cw, uv[n], 2);
    lensOf[n] = k;
    w[n] = wk;
    ++n;
  }
  return n;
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

template <class Fn>
void BlendPlan::forColumnsUnder(const TemplateDirtyTiles& tiles, int i, Fn&& fn) const {
  forColumnRangesUnder(tiles, i, [&](int first, int end) {
    for (int j = first; j < end; ++j) fn(j);
  });
}

template <class Fn>
void BlendPlan::forColumnRangesUnder(const TemplateDirtyTiles& tiles, int i, Fn&& fn) const {
  if (in_.turned()) {
    // (A plan that follows rewrites in part: its pixels that read the zone.)
    int first = -1, last = -1;
    forZonePixelsUnder(tiles, i, [&](int j, float, float, const AxisCell&, const AxisCell&) {
      if (j != last + 1 || first < 0) {
        if (first >= 0) fn(first, last + 1);
        first = j;
      }
      last = j;
    });
    if (first >= 0) fn(first, last + 1);
    return;
  }
  const AxisCell& cy = rowCells_[static_cast<size_t>(i)];
  const uint8_t* r0 = tiles.row(cy.i0);
  const uint8_t* r1 = tiles.row(cy.i1);
  if (!r0 && !r1) return;
  int done = 0;
  for (int t = 0; t < tiles.tilesPerRow(); ++t) {
    if (!((r0 && r0[t]) || (r1 && r1[t]))) continue;
    const auto& range = tileColumns_[static_cast<size_t>(t)];
    const int from = std::max(range.first, done);
    if (from < range.second) fn(from, range.second);
    done = std::max(done, range.second);
  }
  if ((r0 && r0[0]) || (r1 && r1[0]))
    for (int j : wrapColumns_) fn(j, j + 1);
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
}

namespace {

#if defined(__x86_64__)
#define COR_AVX2 __attribute__((target("avx2")))
// setFixedTap's position rounding for one lens, eight positions a step:
// the same single-precision operations, so the same bits. Cell offsets in
// `offset`, fractions (x | y << 8) in `frac`, and kNoVector in `kind` where
// an offset is past `lastVector` (the last one whose vector loads stay in
// the image); returns the pixels done.
COR_AVX2 int fixedTapsVector(const float* ux, const float* uy, int count, int cols, int rows,
                             int step, int elemSize, int64_t lastVector, int32_t* offset,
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
    // v < last ? v : last, then v > 0 ? v : 0 (a position that is not a
    // number ends at 0 through the last index, as in setFixedTap).
    __m256 vx = _mm256_max_ps(_mm256_min_ps(_mm256_mul_ps(_mm256_loadu_ps(ux + j), nx), lastX), zero);
    __m256 vy = _mm256_max_ps(_mm256_min_ps(_mm256_mul_ps(_mm256_loadu_ps(uy + j), ny), lastY), zero);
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

// a + (b − a)·f over [first, end) into d, eight at a time (the scalar
// twin's operations, so its bits); returns where it stopped.
COR_AVX2 int lerpVector(const float* a, const float* b, float f, int first, int end, float* d) {
  const __m256 vf = _mm256_set1_ps(f);
  int j = first;
  for (; j + 8 <= end; j += 8) {
    const __m256 va = _mm256_loadu_ps(a + j);
    _mm256_storeu_ps(d + j, _mm256_add_ps(va, _mm256_mul_ps(_mm256_sub_ps(_mm256_loadu_ps(b + j), va), vf)));
  }
  return j;
}

// The first lens's shares of 1 << kWeightBits, rounded to nearest (even):
// lrint's rounding in the default mode, eight at a time.
COR_AVX2 int sharesVector(const float* share, int first, int end, uint16_t* out) {
  const __m256 one = _mm256_set1_ps(static_cast<float>(1 << BlendPlan::kWeightBits));
  int j = first;
  for (; j + 8 <= end; j += 8) {
    const __m256i q = _mm256_cvtps_epi32(_mm256_mul_ps(_mm256_loadu_ps(share + j), one));
    const __m256i packed = _mm256_permute4x64_epi64(_mm256_packus_epi32(q, q), 0x08);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + j), _mm256_castsi256_si128(packed));
  }
  return j;
}
#undef COR_AVX2
#endif

}  // namespace

void BlendPlan::setFixedTaps(int lens, bool second, size_t at, int first, int end,
                             const float* ux, const float* uy, uint8_t* kindRow, SecondRow& row) {
  // (Indexed by column.)
  int32_t* offsets = second ? row.o.data() : oA_.get() + at;
  uint16_t* fracs = second ? row.f.data() : fA_.get() + at;
  int j = first;
#if defined(__x86_64__)
  if (vectorRowsAllowed() && end - first >= 8) {
    const BlendPlanInputs::Lens& L = in_.lens[lens];
    // The vector loops read four bytes at the left corner of both rows.
    const int64_t lastVector = static_cast<int64_t>(imageBytes_[lens]) -
                               static_cast<int64_t>(L.step) - 4;
    j += fixedTapsVector(ux + j, uy + j, end - j, L.cols, L.rows, static_cast<int>(L.step),
                         L.elemSize, lastVector, offsets + j, fracs + j, kindRow + j);
  }
#endif
  for (; j < end; ++j) {
    const float uv[2] = {ux[j], uy[j]};
    setFixedTap(lens, uv, offsets[j], fracs[j], kindRow[j]);
  }
}

// Pixels between two worked out in full (a turn grid's columns or rows
// apart) of one kind, reading the same lens or lenses at positions near
// each other, are of that kind too, at positions (and in the blend zone a
// share of the first lens) along the line between theirs: the turn, the lens
// maps and the weights are smooth over a few pixels, so the positions are
// off by far less than the plan's rounding. Such pixels are spans of one
// kind whose positions are rounded together.
namespace {
constexpr float kNear = 16.0f;  // lens pixels apart, at most
// Pixels worked out in full whose template cells are fetched ahead.
constexpr int kPrefetchAhead = 4;
// Pixels a thread's build worked out in full from the closed-form turn
// (the strip's count: the rest of a closed-form strip went along the line).
thread_local size_t tClosedFormPixels = 0;

// Pixels of a row to work out in full (columns and turned points), handed
// on eight at a time.
class EightPixels {
 public:
  template <class Flush>
  void add(int j, float x, float y, Flush&& flush) {
    cols_[n_] = j;
    xs_[n_] = x;
    ys_[n_] = y;
    if (++n_ == 8) finish(flush);
  }
  template <class Flush>
  void finish(Flush&& flush) {
    if (n_ > 0) flush(cols_, xs_, ys_, n_);
    n_ = 0;
  }

 private:
  int cols_[8];
  float xs_[8], ys_[8];
  int n_ = 0;
};
}  // namespace

void BlendPlan::TapRows::resize(size_t cols) {
  store.resize(7 * cols);
  zone.resize(cols);
  second.resize(cols);
  float** rows[7] = {&ua, &va, &ub, &vb, &share, &x, &y};
  for (size_t k = 0; k < 7; ++k) *rows[k] = store.data() + k * cols;
}

// (Both inlined: they run for every pixel a turned plan builds.)
__attribute__((always_inline)) inline bool BlendPlan::alongTheLine(uint8_t k0, uint8_t k1, uint8_t p0, uint8_t p1, const TapRows& t0,
                             size_t j0, const TapRows& t1, size_t j1) const {
  if (k0 != k1 || p0 != p1) return false;
  const uint8_t k = k0 & kKindMask;
  if (k != kOne && k != kTwo) return false;  // no lens, or a tap list
  auto near = [&](const float* u0, const float* v0, const float* u1, const float* v1, int lens) {
    const BlendPlanInputs::Lens& L = in_.lens[lens];
    return std::fabs((u1[j1] - u0[j0]) * static_cast<float>(L.cols)) <= kNear &&
           std::fabs((v1[j1] - v0[j0]) * static_cast<float>(L.rows)) <= kNear;
  };
  if (!near(t0.ua, t0.va, t1.ua, t1.va, p0 & 15)) return false;
  return k == kOne || near(t0.ub, t0.vb, t1.ub, t1.vb, p0 >> 4);
}

void BlendPlan::setSpan(size_t at, int first, int end, uint8_t kind, uint8_t pair, TapRows& t,
                        uint8_t* kindRow) {
  const size_t len = static_cast<size_t>(end - first);
  std::memset(kindRow + first, kind, len);
  std::memset(pair_.get() + at + first, pair, len);
  SecondRow& second = t.second;
  setFixedTaps(pair & 15, false, at, first, end, t.ua, t.va, kindRow, second);
  if ((kind & kKindMask) != kTwo) return;
  setFixedTaps(pair >> 4, true, at, first, end, t.ub, t.vb, kindRow, second);
  uint16_t* share = second.share.data();
  int j = first;
#if defined(__x86_64__)
  if (vectorRowsAllowed()) j = sharesVector(t.share, first, end, share);
#endif
  for (; j < end; ++j) share[j] = static_cast<uint16_t>(std::lrint(t.share[j] * (1 << kWeightBits)));
}

void BlendPlan::prefetchCells(const TapRows& t, int j) const {
  if (j >= in_.outCols) return;
  const float x = t.x[j], y = t.y[j];
  // (The cell's corner columns and rows as resolveAxis takes them but for
  // the wrap: a fetch too few is only a slower read.)
  const int x0 = std::clamp(static_cast<int>(x), 0, in_.W - 1);
  const int y0 = std::clamp(static_cast<int>(y), 0, in_.H - 1);
  const int y1 = std::min(y0 + 1, in_.H - 1);
  // (The coverage too, and every lens's cells: reading the coverage now
  // would wait for it.)
  for (int r : {y0, y1}) __builtin_prefetch(coverageView_.pixel(x0, r));
  for (int k = 0; k < in_.count; ++k) {
    for (int r : {y0, y1}) {
      __builtin_prefetch(weightViews_[k].pixel(x0, r));
      __builtin_prefetch(mapViews_[k].pixel(x0, r));
    }
  }
}

void BlendPlan::fullTurnedPixel(int i, int j, float x, float y, TapRows& t, bool& tooMany) {
  const size_t at = static_cast<size_t>(i) * static_cast<size_t>(in_.outCols);
  const AxisCell cx = bilinear::resolveAxis<Border::Wrap>(x, in_.W);
  const AxisCell cy = bilinear::resolveAxis<Border::Clamp>(y, in_.H);
  PixelTaps taps;
  buildPixel(i, j, cx, cy, template_cells::coverageBits(coverageView_, x, y), kind_.get() + at,
             t.second, tooMany, &taps);
  const bool zone = zone_ && zone_->touches(cx, cy);
  t.zone[static_cast<size_t>(j)] = zone;
  if (zone) markZonePixel(i, j);
  t.ua[j] = taps.a[0];
  t.va[j] = taps.a[1];
  t.ub[j] = taps.b[0];
  t.vb[j] = taps.b[1];
  t.share[j] = taps.share;
}

void BlendPlan::fullTurnedPixels(int i, const int* cols, const float* xs, const float* ys, int n,
                                 TapRows& t, bool& tooMany) {
  tClosedFormPixels += static_cast<size_t>(n);
  int k = 0;
#if defined(__x86_64__)
  if (eightAtOnce_ && vectorRowsAllowed())
    for (; k + 8 <= n; k += 8) fullTurnedEight(i, cols + k, xs + k, ys + k, t);
#endif
  for (; k < n && !tooMany; ++k) fullTurnedPixel(i, cols[k], xs[k], ys[k], t, tooMany);
}

#if defined(__x86_64__)
namespace {
struct CellWeights8 {
  __m256 tl, tr, bl, br;
};
// The two floats at byte offsets o of eight lanes, a pair in one 64-bit
// read: the first and the second in the lane order 0 1 4 5 2 3 6 7.
__attribute__((target("avx2"), always_inline)) inline void floatPairs8(const float* base, __m256i o,
                                                                       __m256& first, __m256& second) {
  // (The masked form with every lane set: the plain one's undefined source
  // draws a warning from GCC 12.)
  const double* d = reinterpret_cast<const double*>(base);
  const __m256d none = _mm256_setzero_pd();
  const __m256d all = _mm256_castsi256_pd(_mm256_set1_epi64x(-1));
  const __m256 a = _mm256_castpd_ps(_mm256_mask_i32gather_pd(none, d, _mm256_castsi256_si128(o), all, 1));
  const __m256 b = _mm256_castpd_ps(_mm256_mask_i32gather_pd(none, d, _mm256_extracti128_si256(o, 1), all, 1));
  first = _mm256_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0));
  second = _mm256_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1));
}

// Lanes 0 1 2 3 4 5 6 7 to 0 1 4 5 2 3 6 7, and back.
__attribute__((target("avx2"), always_inline)) inline __m256 swapMiddlePairs(__m256 a) {
  return _mm256_castpd_ps(_mm256_permute4x64_pd(_mm256_castps_pd(a), _MM_SHUFFLE(3, 1, 2, 0)));
}

// The template sampler's sum ((tr·wtr + tl·wtl) + bl·wbl) + br·wbr of eight
// lanes in the order 0 1 4 5 2 3 6 7, put back in order.
__attribute__((target("avx2"), always_inline)) inline __m256 cornerSum8(__m256 TL, __m256 TR, __m256 BL,
                                                                        __m256 BR, const CellWeights8& w) {
  __m256 v = _mm256_add_ps(_mm256_mul_ps(TR, w.tr), _mm256_mul_ps(TL, w.tl));
  v = _mm256_add_ps(v, _mm256_mul_ps(BL, w.bl));
  return swapMiddlePairs(_mm256_add_ps(v, _mm256_mul_ps(BR, w.br)));
}

// atCell of eight cells of a one-float grid (byte offsets of their top and
// bottom left corners) with the weights in the lane order 0 1 4 5 2 3 6 7:
// a row's two corners in one read.
__attribute__((target("avx2"), always_inline)) inline __m256 cellSum8(const float* base, __m256i top,
                                                                      __m256i bottom,
                                                                      const CellWeights8& w) {
  __m256 TL, TR, BL, BR;
  floatPairs8(base, top, TL, TR);
  floatPairs8(base, bottom, BL, BR);
  return cornerSum8(TL, TR, BL, BR, w);
}

// The same of both channels of a two-float map (the right corners 8 bytes
// on): each corner's u and v in one read.
__attribute__((target("avx2"), always_inline)) inline void mapSum8(const float* base, __m256i top,
                                                                   __m256i bottom,
                                                                   const CellWeights8& w, __m256& u,
                                                                   __m256& v) {
  const __m256i right = _mm256_set1_epi32(8);
  __m256 TLu, TLv, TRu, TRv, BLu, BLv, BRu, BRv;
  floatPairs8(base, top, TLu, TLv);
  floatPairs8(base, _mm256_add_epi32(top, right), TRu, TRv);
  floatPairs8(base, bottom, BLu, BLv);
  floatPairs8(base, _mm256_add_epi32(bottom, right), BRu, BRv);
  u = cornerSum8(TLu, TRu, BLu, BRu, w);
  v = cornerSum8(TLv, TRv, BLv, BRv, w);
}

#define COR_AVX2_WB __attribute__((target("avx2"), always_inline)) inline
// Lane by lane the first where take0 is set, else the second.
COR_AVX2_WB __m256i pickLens(__m256i of0, __m256i of1, __m256i take0) {
  return _mm256_blendv_epi8(of1, of0, take0);
}
COR_AVX2_WB __m256i loadOffsets(const int32_t* o) {
  return _mm256_load_si256(reinterpret_cast<const __m256i*>(o));
}
COR_AVX2_WB __m256i loadFracs(const uint16_t* f) {
  return _mm256_cvtepu16_epi32(_mm_load_si128(reinterpret_cast<const __m128i*>(f)));
}
COR_AVX2_WB __m256i loadFlags(const uint8_t* f) {
  return _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(f)));
}
// Bit b of 32-bit word r + w of `bits`, eight lanes (in bit 0).
COR_AVX2_WB __m256i zoneBits8(const int* bits, __m256i r, __m256i w, __m256i b) {
  return _mm256_srlv_epi32(_mm256_i32gather_epi32(bits, _mm256_add_epi32(r, w), 4), b);
}
// Eight 32-bit lanes (below 2^16) as 16-bit values in order.
COR_AVX2_WB __m128i words16(__m256i v) {
  return _mm_packus_epi32(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
}
// Eight lanes (below 2^8) as bytes at d.
COR_AVX2_WB void storeBytes8(uint8_t* d, __m256i v) {
  const __m128i w = words16(v);
  _mm_storel_epi64(reinterpret_cast<__m128i*>(d), _mm_packus_epi16(w, w));
}
// Eight lanes (below 2^16) as 16-bit values at d where their mask is set;
// the others keep theirs.
COR_AVX2_WB void storeMasked16(uint16_t* d, __m256i v, __m256i mask) {
  __m128i* p = reinterpret_cast<__m128i*>(d);
  const __m128i m = _mm_packs_epi32(_mm256_castsi256_si128(mask), _mm256_extracti128_si256(mask, 1));
  _mm_storeu_si128(p, _mm_blendv_epi8(_mm_loadu_si128(p), words16(v), m));
}
// coverageBits's column (outside [0, cols) column 0) and row offset (rows
// clamp) of eight points.
COR_AVX2_WB __m256i coverageColumn8(__m256 v, int cols) {
  const __m256i i = _mm256_cvttps_epi32(v);
  return _mm256_and_si256(i, _mm256_and_si256(_mm256_cmpgt_epi32(i, _mm256_set1_epi32(-1)),
                                              _mm256_cmpgt_epi32(_mm256_set1_epi32(cols), i)));
}
COR_AVX2_WB __m256i coverageRow8(__m256 v, int rows, size_t step) {
  const __m256i i = _mm256_min_epi32(_mm256_max_epi32(_mm256_cvttps_epi32(v), _mm256_setzero_si256()),
                                     _mm256_set1_epi32(rows - 1));
  return _mm256_mullo_epi32(i, _mm256_set1_epi32(static_cast<int>(step)));
}
// template_cells::coverageBits of eight points: the four cells' offsets
// in lanes, their bytes read one by one.
COR_AVX2_WB __m256i coverageBits8(const bilinear::ImageView<uint8_t>& c, __m256 x, __m256 y) {
  const __m256 one = _mm256_set1_ps(1.0f);
  const __m256i x0 = coverageColumn8(x, c.cols), x1 = coverageColumn8(_mm256_add_ps(x, one), c.cols);
  const __m256i r0 = coverageRow8(y, c.rows, c.step);
  const __m256i r1 = coverageRow8(_mm256_add_ps(y, one), c.rows, c.step);
  alignas(32) int32_t o[4][8];
  _mm256_store_si256(reinterpret_cast<__m256i*>(o[0]), _mm256_add_epi32(r0, x0));
  _mm256_store_si256(reinterpret_cast<__m256i*>(o[1]), _mm256_add_epi32(r0, x1));
  _mm256_store_si256(reinterpret_cast<__m256i*>(o[2]), _mm256_add_epi32(r1, x0));
  _mm256_store_si256(reinterpret_cast<__m256i*>(o[3]), _mm256_add_epi32(r1, x1));
  alignas(32) int32_t bits[8];
  for (int l = 0; l < 8; ++l)
    bits[l] = c.data[o[0][l]] | c.data[o[1][l]] | c.data[o[2][l]] | c.data[o[3][l]];
  return _mm256_load_si256(reinterpret_cast<const __m256i*>(bits));
}
#undef COR_AVX2_WB
}  // namespace

// fullTurnedPixel of a two-lens plan for eight pixels, one a lane: the
// template cell (its column inside the template: the others, wrapped or not
// numbers, go through fullTurnedPixel), both lenses' weights and map
// entries, the lens or lenses the pixel reads, the first lens's share (in
// double, rounded as lrint rounds) and the fixed taps, all in the scalar
// operations and order; the coverage, the zone and the plan's entries a lane
// at a time.
__attribute__((target("avx2"))) void BlendPlan::fullTurnedEight(int i, const int* cols,
                                                                const float* xs, const float* ys,
                                                                TapRows& t) {
  const size_t at = static_cast<size_t>(i) * static_cast<size_t>(in_.outCols);
  uint8_t* kindRow = kind_.get() + at;
  const __m256 zero = _mm256_setzero_ps(), one = _mm256_set1_ps(1.0f);
  const __m256 X = _mm256_loadu_ps(xs), Y = _mm256_loadu_ps(ys);
  const __m256i ix = _mm256_cvttps_epi32(X);
  // resolveAxis<Wrap> keeps x where 0 <= x < W; its second column is the
  // next one but in the last column.
  const __m256 inside = _mm256_and_ps(
      _mm256_and_ps(_mm256_cmp_ps(X, zero, _CMP_GE_OQ),
                    _mm256_cmp_ps(X, _mm256_set1_ps(static_cast<float>(in_.W)), _CMP_LT_OQ)),
      _mm256_castsi256_ps(_mm256_cmpgt_epi32(_mm256_set1_epi32(in_.W - 1), ix)));
  const unsigned plain = static_cast<unsigned>(_mm256_movemask_ps(inside));
  // (The other lanes read cell 0 and are worked out again below.)
  const __m256 x = _mm256_and_ps(X, inside);
  const __m256i x0 = _mm256_and_si256(ix, _mm256_castps_si256(inside));
  const __m256 ax = _mm256_add_ps(_mm256_sub_ps(one, x), _mm256_cvtepi32_ps(x0));
  // resolveAxis<Clamp>: v < last ? v : last, then v > 0 ? v : 0.
  const __m256 y =
      _mm256_max_ps(_mm256_min_ps(Y, _mm256_set1_ps(static_cast<float>(in_.H - 1))), zero);
  const __m256i y0 = _mm256_cvttps_epi32(y);
  const __m256i y1 =
      _mm256_min_epi32(_mm256_add_epi32(y0, _mm256_set1_epi32(1)), _mm256_set1_epi32(in_.H - 1));
  const __m256 ay = _mm256_add_ps(_mm256_sub_ps(one, y), _mm256_cvtepi32_ps(y0));
  // cornerWeights.
  const __m256 wtl = _mm256_mul_ps(ax, ay);
  const __m256 wtr = _mm256_sub_ps(ay, wtl);
  const __m256 wbl = _mm256_sub_ps(ax, wtl);
  const __m256 wbr = _mm256_add_ps(_mm256_sub_ps(_mm256_sub_ps(one, ax), ay), wtl);
  // (In the lane order of the reads of corner pairs.)
  const CellWeights8 cwPairs{swapMiddlePairs(wtl), swapMiddlePairs(wtr), swapMiddlePairs(wbl),
                             swapMiddlePairs(wbr)};
  const __m256i bits = coverageBits8(coverageView_, X, Y);
  __m256 w[2], u[2], v[2], has[2];
  for (int k = 0; k < 2; ++k) {
    const bilinear::ImageView<float>& wv = weightViews_[k];
    const bilinear::ImageView<float>& mv = mapViews_[k];
    const __m256i ws = _mm256_set1_epi32(static_cast<int>(wv.step));
    const __m256i ms = _mm256_set1_epi32(static_cast<int>(mv.step));
    const __m256i wx = _mm256_slli_epi32(x0, 2), mx = _mm256_slli_epi32(x0, 3);
    const float* wb = reinterpret_cast<const float*>(wv.data);
    const float* mb = reinterpret_cast<const float*>(mv.data);
    w[k] = cellSum8(wb, _mm256_add_epi32(_mm256_mullo_epi32(y0, ws), wx),
                    _mm256_add_epi32(_mm256_mullo_epi32(y1, ws), wx), cwPairs);
    const __m256i mt = _mm256_add_epi32(_mm256_mullo_epi32(y0, ms), mx);
    const __m256i mbo = _mm256_add_epi32(_mm256_mullo_epi32(y1, ms), mx);
    mapSum8(mb, mt, mbo, cwPairs, u[k], v[k]);
    // The lens counts where its coverage bit is set and its weight above 0.
    const __m256i bit = _mm256_cmpgt_epi32(_mm256_and_si256(bits, _mm256_set1_epi32(1 << k)),
                                           _mm256_setzero_si256());
    has[k] = _mm256_and_ps(_mm256_castsi256_ps(bit), _mm256_cmp_ps(w[k], zero, _CMP_GT_OQ));
  }
  // The first lens the pixel reads (lens 0 where it counts), and the
  // second: lens 1 where both count, else the first again.
  const __m256 both = _mm256_and_ps(has[0], has[1]);
  const __m256 wA = _mm256_blendv_ps(w[1], w[0], has[0]);
  const __m256 uA = _mm256_blendv_ps(u[1], u[0], has[0]);
  const __m256 vA = _mm256_blendv_ps(v[1], v[0], has[0]);
  const __m256 uB = _mm256_blendv_ps(uA, u[1], both);
  const __m256 vB = _mm256_blendv_ps(vA, v[1], both);
  const __m256 wB = _mm256_and_ps(w[1], both);  // 0 where one lens counts
  const unsigned mask0 = static_cast<unsigned>(_mm256_movemask_ps(has[0]));
  const unsigned mask1 = static_cast<unsigned>(_mm256_movemask_ps(has[1]));
  const unsigned twoMask = static_cast<unsigned>(_mm256_movemask_ps(both));
  // plainWeight of the one lens.
  const __m256 plainWeight = _mm256_and_ps(_mm256_cmp_ps(wA, _mm256_set1_ps(1e-30f), _CMP_GE_OQ),
                                           _mm256_cmp_ps(wA, _mm256_set1_ps(1e30f), _CMP_LE_OQ));
  const unsigned plainW = static_cast<unsigned>(_mm256_movemask_ps(plainWeight));
  // The share w0 / (w0 + w1) in double; outside [0, 1] (infinite weights)
  // 1 where w0 >= w1, else 0.
  alignas(32) float shareF[8];
  alignas(32) int32_t shareQ[8];
  for (int h = 0; h < 2; ++h) {
    const __m256d a =
        _mm256_cvtps_pd(h ? _mm256_extractf128_ps(wA, 1) : _mm256_castps256_ps128(wA));
    const __m256d b =
        _mm256_cvtps_pd(h ? _mm256_extractf128_ps(wB, 1) : _mm256_castps256_ps128(wB));
    __m256d r = _mm256_div_pd(a, _mm256_add_pd(a, b));
    const __m256d ok = _mm256_and_pd(_mm256_cmp_pd(r, _mm256_setzero_pd(), _CMP_GE_OQ),
                                     _mm256_cmp_pd(r, _mm256_set1_pd(1.0), _CMP_LE_OQ));
    const __m256d other = _mm256_and_pd(_mm256_cmp_pd(a, b, _CMP_GE_OQ), _mm256_set1_pd(1.0));
    r = _mm256_blendv_pd(other, r, ok);
    _mm_store_ps(shareF + 4 * h, _mm256_cvtpd_ps(r));
    _mm_store_si128(reinterpret_cast<__m128i*>(shareQ + 4 * h),
                    _mm256_cvtpd_epi32(
                        _mm256_mul_pd(r, _mm256_set1_pd(static_cast<double>(1 << kWeightBits)))));
  }
  alignas(32) float ua[8], va[8], ub[8], vb[8];
  _mm256_store_ps(ua, uA);
  _mm256_store_ps(va, vA);
  _mm256_store_ps(ub, uB);
  _mm256_store_ps(vb, vB);
  // The fixed taps by each lens's geometry (one set where the lenses share it).
  alignas(32) int32_t offA[2][8], offB[2][8];
  alignas(16) uint16_t fracA[2][8], fracB[2][8];
  uint8_t flagA[2][8] = {}, flagB[2][8] = {};
  const bool sameLenses = in_.lens[0] == in_.lens[1] && imageBytes_[0] == imageBytes_[1];
  for (int k = 0; k < (sameLenses ? 1 : 2); ++k) {
    const BlendPlanInputs::Lens& L = in_.lens[k];
    const int64_t lastVector =
        static_cast<int64_t>(imageBytes_[k]) - static_cast<int64_t>(L.step) - 4;
    fixedTapsVector(ua, va, 8, L.cols, L.rows, static_cast<int>(L.step), L.elemSize, lastVector,
                    offA[k], fracA[k], flagA[k]);
    fixedTapsVector(ub, vb, 8, L.cols, L.rows, static_cast<int>(L.step), L.elemSize, lastVector,
                    offB[k], fracB[k], flagB[k]);
  }
  alignas(32) int32_t cx0[8], cy0[8], cy1[8];
  _mm256_store_si256(reinterpret_cast<__m256i*>(cx0), x0);
  _mm256_store_si256(reinterpret_cast<__m256i*>(cy0), y0);
  _mm256_store_si256(reinterpret_cast<__m256i*>(cy1), y1);
  // (The plan's arrays through locals: a byte store may alias any member,
  // so the compiler would load every pointer again after each one.)
  int32_t* const oA = oA_.get();
  uint16_t* const fA = fA_.get();
  // (Lens B's entries by column: the row's own.)
  int32_t* const oB = t.second.o.data();
  uint16_t* const fB = t.second.f.data();
  uint16_t* const shares = t.second.share.data();
  uint8_t* const pairRow = pair_.get() + at;
  float* const tUa = t.ua;
  float* const tVa = t.va;
  float* const tUb = t.ub;
  float* const tVb = t.vb;
  float* const tShare = t.share;
  uint8_t* const tZone = t.zone.data();
  const TemplateRewriteZone* const zone = zone_;
  uint64_t* const zoneRow = zone ? zonePixels_.data() + static_cast<size_t>(i) * zoneWords_ : nullptr;
  if (plain == 0xffu && cols[7] == cols[0] + 7) {
    // Eight neighbours: the entries the loop below writes, a lane each,
    // in vector stores (the plan's arrays only where it writes them).
    const __m256i one32 = _mm256_set1_epi32(1);
    const __m256i first = _mm256_castps_si256(has[0]);
    const __m256i any = _mm256_castps_si256(_mm256_or_ps(has[0], has[1]));
    const __m256i two = _mm256_castps_si256(both);
    const __m256i single = _mm256_andnot_si256(two, _mm256_castps_si256(plainWeight));
    const __m256i mixed = _mm256_andnot_si256(single, any);
    // The lens indices a and b, and each lane's fixed taps by them.
    const __m256i lensA = _mm256_andnot_si256(first, one32);
    const __m256i lensB = _mm256_or_si256(lensA, _mm256_and_si256(two, one32));
    const __m256i firstB = _mm256_andnot_si256(two, first);  // b is lens 0
    const int g1 = sameLenses ? 0 : 1;
    const __m256i offsetA = pickLens(loadOffsets(offA[0]), loadOffsets(offA[g1]), first);
    const __m256i fracA8 = pickLens(loadFracs(fracA[0]), loadFracs(fracA[g1]), first);
    const __m256i flagA8 = pickLens(loadFlags(flagA[0]), loadFlags(flagA[g1]), first);
    const __m256i offsetB = pickLens(loadOffsets(offB[0]), loadOffsets(offB[g1]), firstB);
    const __m256i fracB8 = pickLens(loadFracs(fracB[0]), loadFracs(fracB[g1]), firstB);
    const __m256i flagB8 = pickLens(loadFlags(flagB[0]), loadFlags(flagB[g1]), firstB);
    // kind: kOne or kTwo with the taps' flags (the second's where mixed),
    // kZero where no lens counts; pair: a, or a | b << 4 where mixed.
    __m256i kind8 = _mm256_blendv_epi8(_mm256_set1_epi32(kTwo), _mm256_set1_epi32(kOne), single);
    kind8 = _mm256_or_si256(_mm256_or_si256(kind8, flagA8), _mm256_and_si256(flagB8, mixed));
    kind8 = _mm256_and_si256(kind8, any);
    __m256i pair8 = _mm256_or_si256(lensA, _mm256_and_si256(_mm256_slli_epi32(lensB, 4), mixed));
    pair8 = _mm256_and_si256(pair8, any);
    // The zone's bits at the cells' four corners (bit c % 32 of 32-bit word
    // c / 32 of a row).
    __m256i inZone = _mm256_setzero_si256();
    if (zone) {
      const int* bitsOfZone = reinterpret_cast<const int*>(zone->data());
      const __m256i rowWords = _mm256_set1_epi32(static_cast<int>(2 * zone->words()));
      const __m256i x1 = _mm256_add_epi32(x0, one32);
      const __m256i r0 = _mm256_mullo_epi32(y0, rowWords), r1 = _mm256_mullo_epi32(y1, rowWords);
      const __m256i w0 = _mm256_srli_epi32(x0, 5), w1 = _mm256_srli_epi32(x1, 5);
      const __m256i b0 = _mm256_and_si256(x0, _mm256_set1_epi32(31));
      const __m256i b1 = _mm256_and_si256(x1, _mm256_set1_epi32(31));
      inZone = _mm256_and_si256(_mm256_or_si256(_mm256_or_si256(zoneBits8(bitsOfZone, r0, w0, b0),
                                                                 zoneBits8(bitsOfZone, r0, w1, b1)),
                                                 _mm256_or_si256(zoneBits8(bitsOfZone, r1, w0, b0),
                                                                 zoneBits8(bitsOfZone, r1, w1, b1))),
                                 one32);
    }
    const int j0 = cols[0];
    const size_t idx = at + static_cast<size_t>(j0);
    _mm256_maskstore_epi32(oA + idx, any, offsetA);
    storeMasked16(fA + idx, fracA8, any);
    _mm256_maskstore_epi32(oB + j0, mixed, offsetB);
    storeMasked16(fB + j0, fracB8, mixed);
    storeMasked16(shares + j0, _mm256_load_si256(reinterpret_cast<const __m256i*>(shareQ)), mixed);
    storeBytes8(pairRow + j0, pair8);
    storeBytes8(kindRow + j0, kind8);
    storeBytes8(tZone + j0, inZone);
    if (zone) {
      const uint64_t marks =
          static_cast<unsigned>(_mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpgt_epi32(inZone, _mm256_setzero_si256()))));
      const int sh = j0 & 63;
      zoneRow[j0 >> 6] |= marks << sh;
      if (sh > 56) zoneRow[(j0 >> 6) + 1] |= marks >> (64 - sh);
    }
    const __m256 anyF = _mm256_castsi256_ps(any), mixedF = _mm256_castsi256_ps(mixed);
    _mm256_storeu_ps(tUa + j0, _mm256_and_ps(uA, anyF));
    _mm256_storeu_ps(tVa + j0, _mm256_and_ps(vA, anyF));
    _mm256_storeu_ps(tUb + j0, _mm256_and_ps(uB, mixedF));
    _mm256_storeu_ps(tVb + j0, _mm256_and_ps(vB, mixedF));
    _mm256_storeu_ps(tShare + j0, _mm256_and_ps(_mm256_load_ps(shareF), mixedF));
    return;
  }
  bool tooMany = false;
  for (int l = 0; l < 8; ++l) {
    const int j = cols[l];
    if (!((plain >> l) & 1u)) {
      fullTurnedPixel(i, j, xs[l], ys[l], t, tooMany);
      continue;
    }
    const size_t idx = at + static_cast<size_t>(j);
    const bool h0 = (mask0 >> l) & 1u, h1 = (mask1 >> l) & 1u;
    const int a = h0 ? 0 : 1;
    const int ga = sameLenses ? 0 : a;
    uint8_t kind = kZero, pair = 0;
    float tua = 0.0f, tva = 0.0f, tub = 0.0f, tvb = 0.0f, tshare = 0.0f;
    if (h0 || h1) {
      const bool two = (twoMask >> l) & 1u;
      const bool single = !two && ((plainW >> l) & 1u);
      const int b = two ? 1 : a;
      const int gb = sameLenses ? 0 : b;
      kind = single ? kOne : kTwo;
      pair = static_cast<uint8_t>(single ? a : (a | b << 4));
      oA[idx] = offA[ga][l];
      fA[idx] = fracA[ga][l];
      kind |= flagA[ga][l];
      tua = ua[l];
      tva = va[l];
      if (!single) {
        oB[j] = offB[gb][l];
        fB[j] = fracB[gb][l];
        kind |= flagB[gb][l];
        shares[j] = static_cast<uint16_t>(shareQ[l]);
        tub = ub[l];
        tvb = vb[l];
        tshare = shareF[l];
      }
    }
    pairRow[j] = pair;
    kindRow[j] = kind;
    const AxisCell cx{cx0[l], cx0[l] + 1, 0.0f}, cy{cy0[l], cy1[l], 0.0f};
    const bool inZone = zone && zone->touches(cx, cy);
    tZone[j] = inZone;
    if (inZone) zoneRow[j >> 6] |= uint64_t{1} << (j & 63);
    tUa[j] = tua;
    tVa[j] = tva;
    tUb[j] = tub;
    tVb[j] = tvb;
    tShare[j] = tshare;
  }
}
#endif

void BlendPlan::buildTurnedRow(int i, TapRows& t, bool& tooMany) {
  const size_t at = static_cast<size_t>(i) * static_cast<size_t>(in_.outCols);
  uint8_t* kindRow = kind_.get() + at;
  const int cols = in_.outCols;
  const uint8_t* pairRow = pair_.get() + at;
  int spanFirst = -1;
  uint8_t spanKind = 0, spanPair = 0;
  auto close = [&](int end) {
    if (spanFirst >= 0) setSpan(at, spanFirst, end, spanKind, spanPair, t, kindRow);
    spanFirst = -1;
  };
  // The row's turned points (only rows built in full take them all).
  turnedRows_.row(i, t.x, t.y, vectorRowsAllowed());
  clearZoneRow(i);
  // The pixels the grid's step apart (and the last) in full first, then those
  // between two of them that are not on the line between theirs; eight at
  // a time.
  EightPixels full;
  auto flush = [&](const int* c, const float* xs, const float* ys, int n) {
    fullTurnedPixels(i, c, xs, ys, n, t, tooMany);
  };
  // Where one of the two reads the rewrite zone, every pixel between them
  // is worked out in full: they go with the first pass, as one run of
  // columns.
  auto readsTheZone = [&](int j) {
    return zone_ && zone_->touches(bilinear::resolveAxis<Border::Wrap>(t.x[j], in_.W),
                                   bilinear::resolveAxis<Border::Clamp>(t.y[j], in_.H));
  };
  std::vector<uint8_t>& inFull = t.inFull;
  inFull.assign(static_cast<size_t>(cols), 0);
  full.add(0, t.x[0], t.y[0], flush);
  bool zoneBefore = readsTheZone(0);
  for (int j = 0; j < cols - 1;) {
    const int j0 = j;
    j = std::min(j + turnGrid_.cols, cols - 1);
    prefetchCells(t, j + kPrefetchAhead * turnGrid_.cols);
    const bool zoneHere = readsTheZone(j);
    if (zoneBefore || zoneHere) {
      inFull[static_cast<size_t>(j0)] = 1;
      for (int m = j0 + 1; m < j; ++m) full.add(m, t.x[m], t.y[m], flush);
    }
    full.add(j, t.x[j], t.y[j], flush);
    zoneBefore = zoneHere;
  }
  full.finish(flush);
  for (int j0 = 0; j0 < cols - 1 && !tooMany;) {
    const int j1 = std::min(j0 + turnGrid_.cols, cols - 1);
    if (inFull[static_cast<size_t>(j0)]) {
      // (Taken in full above: never along the line.)
      close(j0 + 1);
      j0 = j1;
      continue;
    }
    const uint8_t k0 = static_cast<uint8_t>(kindRow[j0] & ~kNoVector);
    const uint8_t k1 = static_cast<uint8_t>(kindRow[j1] & ~kNoVector);
    const uint8_t p0 = pairRow[j0], p1 = pairRow[j1];
    // (Never along the line from a pixel that reads the rewrite zone.)
    if (!t.zone[static_cast<size_t>(j0)] && !t.zone[static_cast<size_t>(j1)] &&
        alongTheLine(k0, k1, p0, p1, t, static_cast<size_t>(j0), t, static_cast<size_t>(j1))) {
      if (spanFirst < 0) {
        spanFirst = j0;
        spanKind = k0;
        spanPair = p0;
      }
      const float span = static_cast<float>(j1 - j0);
      for (int j = j0 + 1; j < j1; ++j) {
        t.zone[static_cast<size_t>(j)] = 0;
        const float f = static_cast<float>(j - j0) / span;
        t.ua[j] = t.ua[j0] + (t.ua[j1] - t.ua[j0]) * f;
        t.va[j] = t.va[j0] + (t.va[j1] - t.va[j0]) * f;
        t.ub[j] = t.ub[j0] + (t.ub[j1] - t.ub[j0]) * f;
        t.vb[j] = t.vb[j0] + (t.vb[j1] - t.vb[j0]) * f;
        t.share[j] = t.share[j0] + (t.share[j1] - t.share[j0]) * f;
      }
    } else {
      close(j0 + 1);
      for (int j = j0 + 1; j < j1; ++j) full.add(j, t.x[j], t.y[j], flush);
    }
    j0 = j1;
  }
  full.finish(flush);
  close(cols);
}

namespace {

// Eight bytes at p, each with `clear` taken away, are all `value`.
inline bool allEight(const uint8_t* p, uint8_t value, uint8_t clear) {
  uint64_t v;
  std::memcpy(&v, p, sizeof v);
  constexpr uint64_t kEach = 0x0101010101010101ull;
  return (v & ~(kEach * clear)) == kEach * value;
}

#if defined(__x86_64__)
// alongTheLine's nearness of one lens for eight columns at once, in its
// operations: |(u1 − u0)·cols| and |(v1 − v0)·rows| at most kNear.
__attribute__((target("avx2"))) bool nearEight(const float* u0, const float* v0, const float* u1,
                                               const float* v1, float cols, float rows,
                                               float bound) {
  const __m256 sign = _mm256_set1_ps(-0.0f), vb = _mm256_set1_ps(bound);
  const __m256 du = _mm256_andnot_ps(
      sign, _mm256_mul_ps(_mm256_sub_ps(_mm256_loadu_ps(u1), _mm256_loadu_ps(u0)), _mm256_set1_ps(cols)));
  const __m256 dv = _mm256_andnot_ps(
      sign, _mm256_mul_ps(_mm256_sub_ps(_mm256_loadu_ps(v1), _mm256_loadu_ps(v0)), _mm256_set1_ps(rows)));
  const __m256 ok = _mm256_and_ps(_mm256_cmp_ps(du, vb, _CMP_LE_OQ), _mm256_cmp_ps(dv, vb, _CMP_LE_OQ));
  return _mm256_movemask_ps(ok) == 0xff;
}
#endif

}  // namespace

void BlendPlan::betweenColumns(int r0, int r1, const TapRows& t0, const TapRows& t1,
                               BetweenColumns& c) const {
  c.spans.clear();
  c.full.clear();
  const size_t cols = static_cast<size_t>(in_.outCols);
  const uint8_t* above = kind_.get() + static_cast<size_t>(r0) * cols;
  const uint8_t* below = kind_.get() + static_cast<size_t>(r1) * cols;
  const uint8_t* pairAbove = pair_.get() + static_cast<size_t>(r0) * cols;
  const uint8_t* pairBelow = pair_.get() + static_cast<size_t>(r1) * cols;
  int spanFirst = -1;
  uint8_t spanKind = 0, spanPair = 0;
  auto close = [&](int end) {
    if (spanFirst >= 0) c.spans.push_back({spanFirst, end, spanKind, spanPair});
    spanFirst = -1;
  };
  const int width = in_.outCols;
#if defined(__x86_64__)
  const bool vector = vectorRowsAllowed();
#endif
  // Eight columns after one on the line that are on it too, of its kind and
  // lenses (alongTheLine's test, eight at a time).
  auto sameEight = [&](int j, uint8_t kind, uint8_t pair) {
#if defined(__x86_64__)
    if (!vector || j + 8 > width) return false;
    if (!allEight(above + j, kind, kNoVector) || !allEight(below + j, kind, kNoVector) ||
        !allEight(pairAbove + j, pair, 0) || !allEight(pairBelow + j, pair, 0) ||
        !allEight(t0.zone.data() + j, 0, 0) || !allEight(t1.zone.data() + j, 0, 0))
      return false;
    const BlendPlanInputs::Lens& A = in_.lens[pair & 15];
    if (!nearEight(t0.ua + j, t0.va + j, t1.ua + j, t1.va + j, static_cast<float>(A.cols),
                   static_cast<float>(A.rows), kNear))
      return false;
    if ((kind & kKindMask) != kTwo) return true;
    const BlendPlanInputs::Lens& B = in_.lens[pair >> 4];
    return nearEight(t0.ub + j, t0.vb + j, t1.ub + j, t1.vb + j, static_cast<float>(B.cols),
                     static_cast<float>(B.rows), kNear);
#else
    (void)j, (void)kind, (void)pair;
    return false;
#endif
  };
  for (int j = 0; j < width;) {
    const uint8_t k0 = static_cast<uint8_t>(above[j] & ~kNoVector);
    const uint8_t k1 = static_cast<uint8_t>(below[j] & ~kNoVector);
    const uint8_t p0 = pairAbove[j], p1 = pairBelow[j];
    const size_t col = static_cast<size_t>(j);
    if (!t0.zone[col] && !t1.zone[col] && alongTheLine(k0, k1, p0, p1, t0, col, t1, col)) {
      if (spanFirst >= 0 && (spanKind != k0 || spanPair != p0)) close(j);
      if (spanFirst < 0) {
        spanFirst = j;
        spanKind = k0;
        spanPair = p0;
      }
      ++j;
      while (sameEight(j, k0, p0)) j += 8;
      continue;
    }
    close(j);
    c.full.push_back(j);
    ++j;
  }
  close(width);
}

namespace {
// d = a + (b − a)·f over [first, end).
void lerpSpan(const float* a, const float* b, float f, int first, int end, float* d) {
  int j = first;
#if defined(__x86_64__)
  if (BlendPlan::vectorRowsAllowed()) j = lerpVector(a, b, f, first, end, d);
#endif
  for (; j < end; ++j) d[j] = a[j] + (b[j] - a[j]) * f;
}
}  // namespace

void BlendPlan::buildBetweenRow(int i, int r0, int r1, const BetweenColumns& c, const TapRows& t0,
                                const TapRows& t1, TapRows& t, bool& tooMany) {
  const size_t at = static_cast<size_t>(i) * static_cast<size_t>(in_.outCols);
  uint8_t* kindRow = kind_.get() + at;
  const float f = static_cast<float>(i - r0) / static_cast<float>(r1 - r0);
  clearZoneRow(i);
  for (const BetweenColumns::Span& s : c.spans) {
    lerpSpan(t0.ua, t1.ua, f, s.first, s.end, t.ua);
    lerpSpan(t0.va, t1.va, f, s.first, s.end, t.va);
    // (A one-lens span reads no second lens and no share.)
    if ((s.kind & kKindMask) == kTwo) {
      lerpSpan(t0.ub, t1.ub, f, s.first, s.end, t.ub);
      lerpSpan(t0.vb, t1.vb, f, s.first, s.end, t.vb);
      lerpSpan(t0.share, t1.share, f, s.first, s.end, t.share);
    }
    setSpan(at, s.first, s.end, s.kind, s.pair, t, kindRow);
  }
  // (More than half the row in full, as across the rewrite zone: the row's
  // turned points at once, the bits point() gives each; fewer, just their
  // points, eight at a time as well: the gathered columns cost less than
  // turning the pixels not asked for.)
  const int many = static_cast<int>(c.full.size());
  const bool wholeRow = static_cast<size_t>(many) * 2 > static_cast<size_t>(in_.outCols);
  thread_local std::vector<float> px, py;
  if (wholeRow) {
    turnedRows_.row(i, t.x, t.y, vectorRowsAllowed());
  } else {
    px.resize(c.full.size());
    py.resize(c.full.size());
    turnedRows_.points(i, c.full.data(), many, px.data(), py.data(), vectorRowsAllowed());
  }
  // (Eight at a time.)
  EightPixels full;
  auto flush = [&](const int* cols, const float* xs, const float* ys, int n) {
    fullTurnedPixels(i, cols, xs, ys, n, t, tooMany);
  };
  for (int k = 0; k < many; ++k) {
    if (tooMany) break;
    const int j = c.full[static_cast<size_t>(k)];
    if (wholeRow)
      full.add(j, t.x[j], t.y[j], flush);
    else
      full.add(j, px[static_cast<size_t>(k)], py[static_cast<size_t>(k)], flush);
  }
  full.finish(flush);
}

// The check of the closed-form turn. A layout takes it where, at sample
// pixels over the grid under a few turns (a small yaw, the poles brought to
// the equator, an oblique one), the lens positions and blend shares it gives
// stay within kFastTurnLevels levels of the formula's, the bound the plan's
// tests hold the row turn to against the per-pixel turn: a position error
// of e lens pixels counts kEdgeLevels·e levels (the steepest edge of a lens
// image: a lens spreads a hard edge of 255 levels over two pixels at
// least), a share error of s 255·s, a lens alone where the formula mixes
// it with another by a share s of it 255·(1 − s). Pixels of another kind or
// lens pair altogether (a coverage edge passing between two sample points)
// may be kFastTurnOtherKinds of the samples at most, as the tests let 2 % of
// the values differ at all. It measures the three things the fast build
// differs in: the closed-form point itself, and the pixel halfway between
// two worked out in full a grid's step of columns and of rows apart, on the
// line between theirs. Measured on the 4 x 4 grid: 1.3 to 1.8 levels on the
// 5760 x 2880 and 2880 x 1440 grids of a 5760 template, 1.0 on the
// 1920 x 960 grid of a 1920 template, 2.03 on its 960 x 480 grid (the rows
// between a step of 4 apart; 0.03 for the point itself, so the grid of two
// rows holds there); 80 and more on a 64 x 32 template or a 160 x 80
// panorama.
//
// The error of a pixel taken along the line grows with the square of the
// step, and a step of panorama pixels spans more of the sphere (and of the
// lens) the smaller the panorama: the grid is chosen per layout, the
// coarsest of kTurnGrids whose measure holds (over the whole grid first,
// then outside the rewrite zone), down to every pixel worked out in full
// from the closed-form turn; the per-pixel turn only where even the point
// does not hold.
namespace {
constexpr float kFastTurnLevels = 2.0f;
constexpr float kFastTurnOtherKinds = 0.01f;
constexpr float kEdgeLevels = 128.0f;
constexpr int kProbeCols = 48, kProbeRows = 24;
// Columns and rows apart of the pixels worked out in full, coarsest first.
constexpr BlendPlan::TurnGrid kTurnGrids[] = {{4, 4}, {4, 2}, {2, 2}, {2, 1}, {1, 1}};

void axisTurn(double ax, double ay, double az, double degrees, float* R) {
  const double n = std::sqrt(ax * ax + ay * ay + az * az);
  const double x = ax / n, y = ay / n, z = az / n;
  const double a = degrees * M_PI / 180.0, c = std::cos(a), s = std::sin(a), t = 1.0 - c;
  const double m[9] = {t * x * x + c,     t * x * y - s * z, t * x * z + s * y,
                       t * x * y + s * z, t * y * y + c,     t * y * z - s * x,
                       t * x * z - s * y, t * y * z + s * x, t * z * z + c};
  for (int k = 0; k < 9; ++k) R[k] = static_cast<float>(m[k]);
}
}  // namespace

BlendPlan::Probe BlendPlan::probeAt(float x, float y) const {
  constexpr int kMax = BlendPlanInputs::kMaxLenses;
  const AxisCell cx = bilinear::resolveAxis<Border::Wrap>(x, in_.W);
  const AxisCell cy = bilinear::resolveAxis<Border::Clamp>(y, in_.H);
  int lensOf[kMax] = {};
  float w[kMax] = {};
  float uv[kMax][2] = {};
  const int n = lensesAt(cx, cy, template_cells::coverageBits(coverageView_, x, y), lensOf, w, uv);
  Probe p;
  if (n == 0 || n > 2) {
    p.kind = n == 0 ? kZero : kMany;
    return p;
  }
  p.kind = n == 1 && plainWeight(w[0]) ? kOne : kTwo;
  const int b = n == 2 ? 1 : 0;
  p.pair = static_cast<uint8_t>(p.kind == kOne ? lensOf[0] : lensOf[0] | lensOf[b] << 4);
  for (int k = 0; k < 2; ++k) {
    const BlendPlanInputs::Lens& L = in_.lens[lensOf[k == 0 ? 0 : b]];
    p.px[k] = uv[k == 0 ? 0 : b][0] * static_cast<float>(L.cols);
    p.py[k] = uv[k == 0 ? 0 : b][1] * static_cast<float>(L.rows);
  }
  if (p.kind == kTwo) {
    const double w0 = w[0], w1 = n == 2 ? w[1] : 0.0;
    double r = w0 / (w0 + w1);
    if (!(r >= 0.0 && r <= 1.0)) r = w0 >= w1 ? 1.0 : 0.0;
    p.share = static_cast<float>(r);
  }
  return p;
}

float BlendPlan::levelsOff(const Probe& a, const Probe& b) {
  // One lens against a mix of it and another (the edge of the blend zone
  // between two pixels worked out in full): the mix's share of the other.
  const bool aOne = a.kind == kOne && b.kind == kTwo && (b.pair & 15) == a.pair;
  const bool bOne = b.kind == kOne && a.kind == kTwo && (a.pair & 15) == b.pair;
  if (aOne || bOne) {
    const Probe& one = aOne ? a : b;
    const Probe& two = aOne ? b : a;
    const float e = std::max(std::fabs(one.px[0] - two.px[0]), std::fabs(one.py[0] - two.py[0]));
    return std::max(kEdgeLevels * e, 255.0f * (1.0f - two.share));
  }
  if (a.kind != b.kind || a.pair != b.pair) return -1.0f;
  if (a.kind != kOne && a.kind != kTwo) return 0.0f;
  const int taps = a.kind == kTwo ? 2 : 1;
  float e = 0.0f;
  for (int k = 0; k < taps; ++k)
    e = std::max({e, std::fabs(a.px[k] - b.px[k]), std::fabs(a.py[k] - b.py[k])});
  const float share = a.kind == kTwo ? std::fabs(a.share - b.share) : 0.0f;
  return std::max(kEdgeLevels * e, 255.0f * share);
}

BlendPlan::TurnMeasure BlendPlan::measureFastTurn(const TemplateRewriteZone* zone, TurnGrid grid) const {
  const float xs = xStep(), ys = yStep();
  const int cols = in_.outCols, rows = in_.outRows;
  const int step = grid.cols, stepRows = grid.rows;
  TurnMeasure m;
  if (cols <= step || rows <= stepRows) {
    m.levels = 255.0f;
    return m;
  }
  int probes = 0, others = 0;
  auto count = [&](float levels) {
    ++probes;
    if (levels < 0.0f)
      ++others;
    else
      m.levels = std::max(m.levels, levels);
  };
  // Pixels the fast build takes in full and the ones halfway between.
  auto lerp = [](const Probe& a, const Probe& b) {
    Probe m = a;
    for (int k = 0; k < 2; ++k) {
      m.px[k] = a.px[k] + (b.px[k] - a.px[k]) * 0.5f;
      m.py[k] = a.py[k] + (b.py[k] - a.py[k]) * 0.5f;
    }
    m.share = a.share + (b.share - a.share) * 0.5f;
    return m;
  };
  // Two pixels a few apart that the build takes along the line.
  auto along = [&](const Probe& a, const Probe& b) {
    if (a.kind != b.kind || a.pair != b.pair || (a.kind != kOne && a.kind != kTwo)) return false;
    const int taps = a.kind == kTwo ? 2 : 1;
    for (int k = 0; k < taps; ++k)
      if (std::fabs(a.px[k] - b.px[k]) > kNear || std::fabs(a.py[k] - b.py[k]) > kNear) return false;
    return true;
  };
  // (Pixels that read the rewrite zone are worked out in full from the maps
  // as a rewrite leaves them, and no pixel is taken along the line from
  // one: the samples that would read it are left out.)
  auto inZone = [&](float x, float y) {
    return zone && zone->touches(bilinear::resolveAxis<Border::Wrap>(x, in_.W),
                                 bilinear::resolveAxis<Border::Clamp>(y, in_.H));
  };
  static const float kTurns[][4] = {{0, 0, 1, 30}, {1, 0, 0, 90}, {0.3f, 0.8f, 0.5f, 45}};
  TurnedRows fast;
  for (const auto& t : kTurns) {
    float R[9];
    axisTurn(t[0], t[1], t[2], t[3], R);
    fast.prepare(R, cols, xs, ys, in_.W, in_.H);
    bool zoned = false;
    auto closedForm = [&](int i, int j) {
      float x, y;
      fast.point(i, j, x, y);
      zoned = inZone(x, y);
      return probeAt(x, y);
    };
    auto formula = [&](int i, int j) {
      float x = static_cast<float>(j) * xs, y = static_cast<float>(i) * ys;
      rotatePanoramaPoint(x, y, R, in_.directions, in_.W, in_.H);
      zoned = inZone(x, y);
      return probeAt(x, y);
    };
    for (int si = 0; si < kProbeRows; ++si) {
      const int i = (rows - 1 - stepRows) * si / (kProbeRows - 1) / stepRows * stepRows;
      for (int sj = 0; sj < kProbeCols; ++sj) {
        const int j = (cols - 1 - step) * sj / (kProbeCols - 1) / step * step;
        const Probe p = closedForm(i, j);
        if (zoned) continue;
        const Probe exact = formula(i, j);
        if (!zoned) count(levelsOff(p, exact));
        // (A step of one takes no pixel along the line.)
        const Probe right = step > 1 ? closedForm(i, j + step) : Probe{};
        if (step > 1 && !zoned && along(p, right)) {
          const Probe half = formula(i, j + step / 2);
          if (!zoned) count(levelsOff(lerp(p, right), half));
        }
        const Probe below = stepRows > 1 ? closedForm(i + stepRows, j) : Probe{};
        if (stepRows > 1 && !zoned && along(p, below)) {
          const Probe half = formula(i + stepRows / 2, j);
          if (!zoned) count(levelsOff(lerp(p, below), half));
        }
      }
    }
  }
  m.otherKinds = probes ? static_cast<float>(others) / static_cast<float>(probes) : 0.0f;
  return m;
}

BlendPlan::FastTurn BlendPlan::fastTurnHolds() {
  const TurnLayout key{in_.W,           in_.H,          in_.outRows,     in_.outCols,
                       in_.maps.data,   in_.maps.step,  in_.weights.data, in_.coverage.data,
                       in_.directions.identity()};
  const TemplateRewriteZone* zone = zoneOf(in_);
  bool same = turnChecked_ && key == turnLayout_ && turnZone_ == zone;
  for (int k = 0; same && k < in_.count; ++k) same = turnLenses_[k] == in_.lens[k];
  auto holds = [](const TurnMeasure& m) {
    return m.levels <= kFastTurnLevels && m.otherKinds <= kFastTurnOtherKinds;
  };
  if (!same) {
    turnLayout_ = key;
    turnZone_ = zone;
    for (int k = 0; k < in_.count; ++k) turnLenses_[k] = in_.lens[k];
    // The coarsest grid that holds. At each, over the whole grid first:
    // where it holds, the plan is the one it was without a zone (a rewrite
    // builds it again whole). Else outside the zone, whose pixels are then
    // worked out in full.
    turnForm_ = FastTurn::None;
    for (const TurnGrid& grid : kTurnGrids) {
      const TurnMeasure whole = measureFastTurn(nullptr, grid);
      // (The measure of the coarsest grid is kept where none holds.)
      if (&grid == kTurnGrids) turnMeasure_ = whole;
      if (holds(whole)) {
        turnMeasure_ = whole;
        turnForm_ = FastTurn::Whole;
      } else if (zone) {
        const TurnMeasure outside = measureFastTurn(zone, grid);
        if (holds(outside)) {
          turnMeasure_ = outside;
          turnForm_ = FastTurn::OutsideTheZone;
        }
      }
      if (turnForm_ != FastTurn::None) {
        turnGrid_ = grid;
        break;
      }
    }
    turnChecked_ = true;
  }
  return turnForm_;
}

void BlendPlan::buildTurnedRows(int first, int end, bool& tooMany) {
  // Rows the grid's step apart (and the strip's last) in full, the rows between
  // from them: a row between takes the turned points of the pixels it works
  // out in full alone.
  const size_t cols = static_cast<size_t>(in_.outCols);
  thread_local TapRows rows[3];
  thread_local BetweenColumns between;
  for (TapRows& r : rows) r.resize(cols);
  TapRows* t0 = &rows[0];
  TapRows* t1 = &rows[1];
  buildTurnedRow(first, *t0, tooMany);
  cutRuns(first, t0->second);
  for (int r0 = first; r0 < end - 1 && !tooMany;) {
    const int r1 = std::min(r0 + turnGrid_.rows, end - 1);
    buildTurnedRow(r1, *t1, tooMany);
    cutRuns(r1, t1->second);
    if (r1 - r0 > 1) betweenColumns(r0, r1, *t0, *t1, between);
    for (int i = r0 + 1; i < r1 && !tooMany; ++i) {
      buildBetweenRow(i, r0, r1, between, *t0, *t1, rows[2], tooMany);
      cutRuns(i, rows[2].second);
    }
    std::swap(t0, t1);
    r0 = r1;
  }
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

bool BlendPlan::build(const BlendPlanInputs& in, ThreadPool& pool, int bands) {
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
  zoneWords_ = zone_ ? (static_cast<size_t>(in.outCols) + 63) / 64 : 0;
  if (zone_) {
    zonePixels_.resize(static_cast<size_t>(in.outRows) * zoneWords_);
  } else {
    zonePixels_.clear();
    zonePixels_.shrink_to_fit();
  }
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
  std::atomic<bool> failed{false};
  std::atomic<size_t> closedForm{0};
  const int strip = turnedRows_.empty() ? kStripRows : kTurnedStripRows;
  runRowStripsOnPool(pool, bands, in.outRows, strip, [&](int first, int end) {
    bool tooMany = false;
    tClosedFormPixels = 0;
    buildRows(first, end, tooMany);
    closedForm += tClosedFormPixels;
    if (tooMany) failed = true;
    return !tooMany;
  });
  // How the build turned its pixels (see turnCounts).
  turnCounts_ = TurnCounts{};
  if (!turnedRows_.empty()) {
    turnCounts_.closedForm = closedForm;
    turnCounts_.alongTheLine = n - std::min(n, turnCounts_.closedForm);
  } else if (in.turned()) {
    turnCounts_.formula = n;
  }
  hasTaps_ = std::any_of(taps_.begin(), taps_.end(), [](const std::vector<Tap>& r) { return !r.empty(); });
  ready_ = !failed;
  return ready_;
}

const TemplateRewriteZone* BlendPlan::zoneOf(const BlendPlanInputs& in) {
  const TemplateRewriteZone* z = in.rewriteZone.get();
  return z && z->rows() == in.H && z->cols() == in.W ? z : nullptr;
}

bool BlendPlan::followsRewritesInPart() const {
  return zone_ && !hasTaps_ && turnedUpdatesInPartAllowed();
}

void BlendPlan::markZonePixel(int i, int j) {
  zonePixels_[static_cast<size_t>(i) * zoneWords_ + static_cast<size_t>(j >> 6)] |= uint64_t{1} << (j & 63);
}

void BlendPlan::clearZoneRow(int i) {
  if (!zone_) return;
  std::fill_n(zonePixels_.begin() + static_cast<std::ptrdiff_t>(static_cast<size_t>(i) * zoneWords_),
              zoneWords_, uint64_t{0});
}

template <class Fn>
void BlendPlan::forZonePixelsUnder(const TemplateDirtyTiles& tiles, int i, Fn&& fn) const {
  constexpr int T = TemplateDirtyTiles::kTileCols;
  const uint64_t* words = zonePixels_.data() + static_cast<size_t>(i) * zoneWords_;
  // The row's turned points at once where more than half of it are such
  // pixels.
  size_t count = 0;
  for (size_t w = 0; w < zoneWords_; ++w) count += static_cast<size_t>(__builtin_popcountll(words[w]));
  if (count == 0) return;
  // (Fewer: just their points, eight at a time as well.)
  const float *xs = nullptr, *ys = nullptr;
  thread_local std::vector<int> js;
  thread_local std::vector<float> px, py;
  const bool some = !(count * 2 > static_cast<size_t>(in_.outCols) || turnedRows_.empty());
  if (some) {
    js.clear();
    for (size_t w = 0; w < zoneWords_; ++w)
      for (uint64_t bits = words[w]; bits; bits &= bits - 1)
        js.push_back(static_cast<int>(w * 64) + __builtin_ctzll(bits));
    px.resize(js.size());
    py.resize(js.size());
    turnedRows_.points(i, js.data(), static_cast<int>(js.size()), px.data(), py.data(), vectorRowsAllowed());
  } else {
    turnedPoints(i, xs, ys);
  }
  size_t k = 0;
  for (size_t w = 0; w < zoneWords_; ++w) {
    for (uint64_t bits = words[w]; bits; bits &= bits - 1, ++k) {
      const int j = static_cast<int>(w * 64) + __builtin_ctzll(bits);
      float x, y;
      if (xs) {
        x = xs[j];
        y = ys[j];
      } else {
        x = px[k];
        y = py[k];
      }
      const AxisCell cx = bilinear::resolveAxis<Border::Wrap>(x, in_.W);
      const AxisCell cy = bilinear::resolveAxis<Border::Clamp>(y, in_.H);
      const uint8_t* r0 = tiles.row(cy.i0);
      const uint8_t* r1 = tiles.row(cy.i1);
      if (!r0 && !r1) continue;
      const int t0 = cx.i0 / T, t1 = cx.i1 / T;
      if ((r0 && (r0[t0] || r0[t1])) || (r1 && (r1[t0] || r1[t1]))) fn(j, x, y, cx, cy);
    }
  }
}

bool BlendPlan::updatesInPart(const TemplateDirtyTiles& dirty) const {
  // (The turned points of a rotated or cube plan do not follow the
  // template's columns: it is built again, unless it knows the pixels that
  // read the rewrite zone.)
  return (!in_.turned() || followsRewritesInPart()) && !dirty.all() && dirty.rows() == in_.H &&
         static_cast<size_t>(dirty.tilesPerRow()) == tileColumns_.size();
}

void BlendPlan::update(const TemplateDirtyTiles& dirty, ThreadPool& pool, int bands) {
  if (!ready_ || !dirty.any()) return;
  if (!updatesInPart(dirty)) {
    const BlendPlanInputs in = in_;
    build(in, pool, bands);
    return;
  }
  // The marked rows are a few bands of the output: strips of them go to
  // whichever worker is free.
  if (in_.turned()) {
    // The pixels that read the zone under the marked tiles, each worked out
    // in full again as the build does (their kinds follow the weights and
    // the coverage, which stay; the edge bits may change).
    runRowStripsOnPool(pool, bands, in_.outRows, kStripRows, [&](int first, int end) {
      SecondRow& second = secondRowOfThisThread(static_cast<size_t>(in_.outCols));
      for (int i = first; i < end; ++i) {
        uint8_t* kindRow = kind_.get() + static_cast<size_t>(i) * static_cast<size_t>(in_.outCols);
        bool touched = false, changed = false, tooMany = false;
        forZonePixelsUnder(dirty, i, [&](int j, float x, float y, const AxisCell& cx, const AxisCell& cy) {
          if (!touched) unpackSecond(i, second);
          touched = true;
          const uint8_t before = kindRow[j];
          buildPixel(i, j, cx, cy, template_cells::coverageBits(coverageView_, x, y), kindRow, second,
                     tooMany);
          changed |= kindRow[j] != before;
        });
        if (changed)
          cutRuns(i, second);
        else if (touched)
          packSecond(i, second);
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

// ---------------------------------------------------------------------------
// Row loops

namespace {

std::atomic<bool> gVectorAllowed{true};
std::atomic<bool> gFastTurnsAllowed{true};
std::atomic<bool> gTurnedUpdatesInPart{true};
std::atomic<bool> gPackedSecond{true};

template <class E, int CN>
inline void sampleTap(const uint8_t* base, float x, float y, const BlendPlanInputs::Lens& L, E* p) {
  constexpr size_t es = sizeof(E) * CN;
  const int x0 = static_cast<int>(x), y0 = static_cast<int>(y);
  const float ax = (1.0f - x) + static_cast<float>(x0);
  const float ay = (1.0f - y) + static_cast<float>(y0);
  const uint8_t* tl = base + static_cast<size_t>(y0) * L.step + static_cast<size_t>(x0) * es;
  const uint8_t* tr = x0 + 1 < L.cols ? tl + es : tl;
  const uint8_t* bl = y0 + 1 < L.rows ? tl + L.step : tl;
  const uint8_t* br = bl + (tr - tl);
  bilinear::interpolate<template_sampling::kSum>(
      reinterpret_cast<const E*>(tl), reinterpret_cast<const E*>(tr),
      reinterpret_cast<const E*>(bl), reinterpret_cast<const E*>(br),
      bilinear::cornerWeights(ax, ay), p, CN);
}

struct RowData {
  const uint8_t* kind;
  const float *xA, *yA, *xB, *yB, *wA, *wB;
};

// Columns [first, end) of one run, one pixel at a time.
template <class E, int CN>
void scalarRun(const RowData& d, uint8_t kind, const uint8_t* baseA, const uint8_t* baseB,
               const BlendPlanInputs::Lens& LA, const BlendPlanInputs::Lens& LB, E* out, int first,
               int end) {
  const uint8_t k = kind & BlendPlan::kKindMask;
  for (int j = first; j < end; ++j) {
    E* o = out + static_cast<ptrdiff_t>(j) * CN;
    if (k == BlendPlan::kZero) {
      for (int c = 0; c < CN; ++c) o[c] = 0;
      continue;
    }
    E pa[CN];
    sampleTap<E, CN>(baseA, d.xA[j], d.yA[j], LA, pa);
    if (k == BlendPlan::kOne) {
      for (int c = 0; c < CN; ++c) o[c] = pa[c];
      continue;
    }
    E pb[CN];
    sampleTap<E, CN>(baseB, d.xB[j], d.yB[j], LB, pb);
    const float wa = d.wA[j], wb = d.wB[j], ws = wa + wb;
    for (int c = 0; c < CN; ++c) {
      float acc = 0.0f;
      acc += static_cast<float>(pa[c]) * wa;
      acc += static_cast<float>(pb[c]) * wb;
      o[c] = static_cast<E>(static_cast<int>(acc / ws + 0.5f));
    }
  }
}

#if defined(__x86_64__)
// Eight pixels a step, one pixel a lane: the scalar loop's single-precision
// operations in the same order. The corners of one row of a cell come from
// one eight-byte read at its left corner (gathers are slow on many cores).
#define COR_AVX2 __attribute__((target("avx2")))
#define COR_AVX2_INLINE __attribute__((target("avx2"), always_inline)) inline

COR_AVX2_INLINE __m256 byteAt(__m256i v, int shift) {
  return _mm256_cvtepi32_ps(_mm256_and_si256(_mm256_srli_epi32(v, shift), _mm256_set1_epi32(0xFF)));
}

__attribute__((always_inline)) inline long long load8(const uint8_t* p) {
  long long v;
  std::memcpy(&v, p, 8);
  return v;
}

// The low (Hi = false) or high 32 bits of the eight-byte reads of eight
// pixels, in pixel order: qa holds pixels 0 1 4 5, qb pixels 2 3 6 7.
template <bool Hi>
COR_AVX2_INLINE __m256i words(__m256i qa, __m256i qb) {
  return _mm256_castps_si256(_mm256_shuffle_ps(_mm256_castsi256_ps(qa), _mm256_castsi256_ps(qb),
                                               Hi ? _MM_SHUFFLE(3, 1, 3, 1)
                                                  : _MM_SHUFFLE(2, 0, 2, 0)));
}

// The cells of eight positions: each left-top corner's byte offset in the
// image and the four corner weights.
template <class E, int CN>
struct Cells8 {
  alignas(32) int32_t off[8];
  __m256 wtl, wtr, wbl, wbr;
};

template <class E, int CN>
COR_AVX2_INLINE void cells8(const float* xs, const float* ys, int step, Cells8<E, CN>& c) {
  // The sampler's cell: i0 = v truncated, a = (1 − v) + i0, per axis.
  const __m256 x = _mm256_loadu_ps(xs), y = _mm256_loadu_ps(ys);
  const __m256i x0 = _mm256_cvttps_epi32(x), y0 = _mm256_cvttps_epi32(y);
  const __m256 one = _mm256_set1_ps(1.0f);
  const __m256 ax = _mm256_add_ps(_mm256_sub_ps(one, x), _mm256_cvtepi32_ps(x0));
  const __m256 ay = _mm256_add_ps(_mm256_sub_ps(one, y), _mm256_cvtepi32_ps(y0));
  _mm256_store_si256(reinterpret_cast<__m256i*>(c.off),
                     _mm256_add_epi32(_mm256_mullo_epi32(y0, _mm256_set1_epi32(step)),
                                      _mm256_mullo_epi32(x0, _mm256_set1_epi32(sizeof(E) * CN))));
  c.wtl = _mm256_mul_ps(ax, ay);
  c.wtr = _mm256_sub_ps(ay, c.wtl);
  c.wbl = _mm256_sub_ps(ax, c.wtl);
  c.wbr = _mm256_add_ps(_mm256_sub_ps(_mm256_sub_ps(one, ax), ay), c.wtl);
}

// Truncated samples (as 32-bit lanes, channel c) of eight cells of an image.
template <class E, int CN>
COR_AVX2_INLINE void samples8(const uint8_t* base, const Cells8<E, CN>& cell, int step,
                              __m256i out[CN]) {
  const int32_t* off = cell.off;
  const uint8_t* p[8];
  for (int l = 0; l < 8; ++l) p[l] = base + off[l];
  const __m256i ta = _mm256_setr_epi64x(load8(p[0]), load8(p[1]), load8(p[4]), load8(p[5]));
  const __m256i tb = _mm256_setr_epi64x(load8(p[2]), load8(p[3]), load8(p[6]), load8(p[7]));
  const __m256i ba = _mm256_setr_epi64x(load8(p[0] + step), load8(p[1] + step),
                                        load8(p[4] + step), load8(p[5] + step));
  const __m256i bb = _mm256_setr_epi64x(load8(p[2] + step), load8(p[3] + step),
                                        load8(p[6] + step), load8(p[7] + step));
  const __m256i tLo = words<false>(ta, tb), bLo = words<false>(ba, bb);
  for (int c = 0; c < CN; ++c) {
    __m256 TL, TR, BL, BR;
    if constexpr (std::is_same_v<E, uint16_t>) {
      const __m256i m = _mm256_set1_epi32(0xFFFF);
      TL = _mm256_cvtepi32_ps(_mm256_and_si256(tLo, m));
      TR = _mm256_cvtepi32_ps(_mm256_srli_epi32(tLo, 16));
      BL = _mm256_cvtepi32_ps(_mm256_and_si256(bLo, m));
      BR = _mm256_cvtepi32_ps(_mm256_srli_epi32(bLo, 16));
    } else {
      TL = byteAt(tLo, 8 * c);
      BL = byteAt(bLo, 8 * c);
      // The right neighbour starts CN bytes on: bytes 0..3 are the low
      // word, 4..7 the high one.
      const int r = c + CN;
      if (r < 4) {
        TR = byteAt(tLo, 8 * r);
        BR = byteAt(bLo, 8 * r);
      } else {
        TR = byteAt(words<true>(ta, tb), 8 * (r - 4));
        BR = byteAt(words<true>(ba, bb), 8 * (r - 4));
      }
    }
    __m256 v = _mm256_add_ps(_mm256_mul_ps(TR, cell.wtr), _mm256_mul_ps(TL, cell.wtl));
    v = _mm256_add_ps(v, _mm256_mul_ps(BL, cell.wbl));
    v = _mm256_add_ps(v, _mm256_mul_ps(BR, cell.wbr));
    out[c] = _mm256_cvttps_epi32(v);
  }
}

// Eight output pixels from eight 32-bit lanes per channel.
template <class E, int CN>
COR_AVX2_INLINE void store8(const __m256i v[CN], E* o) {
  if constexpr (std::is_same_v<E, uint16_t>) {
    const __m128i p = _mm_packus_epi32(_mm256_castsi256_si128(v[0]), _mm256_extracti128_si256(v[0], 1));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o), p);
  } else if constexpr (CN == 1) {
    const __m128i p16 =
        _mm_packs_epi32(_mm256_castsi256_si128(v[0]), _mm256_extracti128_si256(v[0], 1));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(o), _mm_packus_epi16(p16, p16));
  } else if constexpr (CN == 2) {
    const __m256i w = _mm256_or_si256(v[0], _mm256_slli_epi32(v[1], 8));
    const __m128i p = _mm_packus_epi32(_mm256_castsi256_si128(w), _mm256_extracti128_si256(w, 1));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o), p);
  } else {
    const __m256i w = _mm256_or_si256(_mm256_or_si256(v[0], _mm256_slli_epi32(v[1], 8)),
                                      _mm256_slli_epi32(v[2], 16));
    const __m128i pack3 = _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
    const __m128i lo = _mm_shuffle_epi8(_mm256_castsi256_si128(w), pack3);
    const __m128i hi = _mm_shuffle_epi8(_mm256_extracti128_si256(w, 1), pack3);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o), _mm_or_si128(lo, _mm_slli_si128(hi, 12)));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(o + 16), _mm_srli_si128(hi, 4));
  }
}

// Returns the first column not done. P planes of one geometry (U and V)
// share the positions, cells and weights; plane p reads baseA[p] and
// baseB[p] and writes out[p].
template <class E, int CN, int P>
COR_AVX2 int vectorRun(const RowData& d, uint8_t kind, const uint8_t* const baseA[P],
                       const uint8_t* const baseB[P], int stepA, int stepB, E* const out[P],
                       int first, int end) {
  const uint8_t k = kind & BlendPlan::kKindMask;
  // Locals: the stores through E* may alias the row data as far as the
  // compiler knows, which would reload its pointers every step.
  const float* const xA = d.xA;
  const float* const yA = d.yA;
  const float* const xB = d.xB;
  const float* const yB = d.yB;
  const float* const wA = d.wA;
  const float* const wB = d.wB;
  int j = first;
  const __m256 half = _mm256_set1_ps(0.5f);
  for (; j + 8 <= end; j += 8) {
    Cells8<E, CN> ca;
    cells8<E, CN>(xA + j, yA + j, stepA, ca);
    __m256i pa[P][CN];
    for (int p = 0; p < P; ++p) samples8<E, CN>(baseA[p], ca, stepA, pa[p]);
    if (k == BlendPlan::kOne) {
      for (int p = 0; p < P; ++p) store8<E, CN>(pa[p], out[p] + static_cast<ptrdiff_t>(j) * CN);
      continue;
    }
    Cells8<E, CN> cb;
    cells8<E, CN>(xB + j, yB + j, stepB, cb);
    const __m256 wa = _mm256_loadu_ps(wA + j), wb = _mm256_loadu_ps(wB + j);
    const __m256 ws = _mm256_add_ps(wa, wb);
    for (int p = 0; p < P; ++p) {
      __m256i pb[CN];
      samples8<E, CN>(baseB[p], cb, stepB, pb);
      __m256i v[CN];
      for (int c = 0; c < CN; ++c) {
        const __m256 acc = _mm256_add_ps(_mm256_mul_ps(_mm256_cvtepi32_ps(pa[p][c]), wa),
                                         _mm256_mul_ps(_mm256_cvtepi32_ps(pb[c]), wb));
        v[c] = _mm256_cvttps_epi32(_mm256_add_ps(_mm256_div_ps(acc, ws), half));
      }
      store8<E, CN>(v, out[p] + static_cast<ptrdiff_t>(j) * CN);
    }
  }
  return j;
}
#undef COR_AVX2
#undef COR_AVX2_INLINE
#endif

// ---------------------------------------------------------------------------
// Fixed-point row loops: a tap's bilinear sum is exact in integers at 14
// fraction bits; a one-lens pixel rounds it, a blend-zone pixel keeps kKeep
// fraction bits of each sample for the mix with the 15-bit share and rounds
// the mix. Every sum stays below 2^32 (unsigned): 16-bit samples keep one
// bit (131070 · 32768 < 2^32), 8-bit ones seven.

template <class E>
struct FixedRules {
  static constexpr int kTap = 2 * BlendPlan::kPositionBits;  // 14
  static constexpr int kKeep = std::is_same_v<E, uint16_t> ? 1 : 7;
  static constexpr int kDrop = kTap - kKeep;
  static constexpr int kMix = BlendPlan::kWeightBits + kKeep;
  static constexpr uint32_t kShare = 1u << BlendPlan::kWeightBits;
};

struct FixedRow {
  const int32_t *oA, *oB;
  const uint16_t *fA, *fB, *share;
};

// One tap's channels at 14 fraction bits.
template <class E, int CN>
inline void fixedTap(const uint8_t* base, int32_t offset, uint16_t frac, size_t step,
                     uint32_t* v) {
  constexpr uint32_t one = 1u << BlendPlan::kPositionBits;
  const E* t = reinterpret_cast<const E*>(base + offset);
  const E* b = reinterpret_cast<const E*>(base + offset + step);
  const uint32_t fx = frac & 0xFFu, fy = static_cast<uint32_t>(frac) >> 8;
  for (int c = 0; c < CN; ++c) {
    const uint32_t top = t[c] * (one - fx) + t[c + CN] * fx;
    const uint32_t bot = b[c] * (one - fx) + b[c + CN] * fx;
    v[c] = top * (one - fy) + bot * fy;
  }
}

template <class E, int CN>
void fixedScalarRun(const FixedRow& d, uint8_t kind, const uint8_t* baseA, const uint8_t* baseB,
                    size_t stepA, size_t stepB, E* out, int first, int end) {
  using R = FixedRules<E>;
  const uint8_t k = kind & BlendPlan::kKindMask;
  for (int j = first; j < end; ++j) {
    E* o = out + static_cast<ptrdiff_t>(j) * CN;
    if (k == BlendPlan::kZero) {
      for (int c = 0; c < CN; ++c) o[c] = 0;
      continue;
    }
    uint32_t va[CN];
    fixedTap<E, CN>(baseA, d.oA[j], d.fA[j], stepA, va);
    if (k == BlendPlan::kOne) {
      for (int c = 0; c < CN; ++c) o[c] = static_cast<E>((va[c] + (1u << (R::kTap - 1))) >> R::kTap);
      continue;
    }
    uint32_t vb[CN];
    fixedTap<E, CN>(baseB, d.oB[j], d.fB[j], stepB, vb);
    const uint32_t wa = d.share[j], wb = R::kShare - wa;
    for (int c = 0; c < CN; ++c) {
      const uint32_t sa = (va[c] + (1u << (R::kDrop - 1))) >> R::kDrop;
      const uint32_t sb = (vb[c] + (1u << (R::kDrop - 1))) >> R::kDrop;
      o[c] = static_cast<E>((sa * wa + sb * wb + (1u << (R::kMix - 1))) >> R::kMix);
    }
  }
}

#if defined(__x86_64__)
#define COR_AVX2 __attribute__((target("avx2")))
#define COR_AVX2_INLINE __attribute__((target("avx2"), always_inline)) inline

// The cell offsets and the horizontal and vertical weight pairs of eight
// cells, as 16-bit pairs (left | right << 16, top | bottom << 16) for madd.
struct FixedCells8 {
  const int32_t* offs;
  __m256i wx, wy;
};

COR_AVX2_INLINE void fixedCells8(const int32_t* offs, const uint16_t* fracs, FixedCells8& c) {
  const __m256i one = _mm256_set1_epi32(1 << BlendPlan::kPositionBits);
  c.offs = offs;
  const __m256i f =
      _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(fracs)));
  const __m256i fx = _mm256_and_si256(f, _mm256_set1_epi32(0xFF));
  const __m256i fy = _mm256_srli_epi32(f, 8);
  c.wx = _mm256_or_si256(_mm256_sub_epi32(one, fx), _mm256_slli_epi32(fx, 16));
  c.wy = _mm256_or_si256(_mm256_sub_epi32(one, fy), _mm256_slli_epi32(fy, 16));
}

__attribute__((always_inline)) inline int load4(const uint8_t* p) {
  int v;
  std::memcpy(&v, p, 4);
  return v;
}

// The four bytes at each cell's left corner (Shift bytes on) of one row:
// one scalar read a cell (the hardware gather is slower on many cores).
template <int Shift>
COR_AVX2_INLINE __m256i gather4(const uint8_t* row, const int32_t* offs) {
  const uint8_t* r = row + Shift;
  const __m128i lo = _mm_setr_epi32(load4(r + offs[0]), load4(r + offs[1]), load4(r + offs[2]),
                                    load4(r + offs[3]));
  const __m128i hi = _mm_setr_epi32(load4(r + offs[4]), load4(r + offs[5]), load4(r + offs[6]),
                                    load4(r + offs[7]));
  return _mm256_inserti128_si256(_mm256_castsi128_si256(lo), hi, 1);
}

// Shuffle index of byte a of the lane at byte l (a < 0: zero).
constexpr char laneByte(int l, int a) { return static_cast<char>(a < 0 ? -1 : l + a); }

// 16-bit pairs (left | right << 16) of bytes a and b of each 32-bit lane
// (a or b < 0: zero).
template <int A, int B>
COR_AVX2_INLINE __m256i pairOf(__m256i w) {
  const __m256i m = _mm256_setr_epi8(
      laneByte(0, A), -1, laneByte(0, B), -1, laneByte(4, A), -1, laneByte(4, B), -1,
      laneByte(8, A), -1, laneByte(8, B), -1, laneByte(12, A), -1, laneByte(12, B), -1,
      laneByte(0, A), -1, laneByte(0, B), -1, laneByte(4, A), -1, laneByte(4, B), -1,
      laneByte(8, A), -1, laneByte(8, B), -1, laneByte(12, A), -1, laneByte(12, B), -1);
  return _mm256_shuffle_epi8(w, m);
}

// Byte a of the lanes of w0 and byte b of those of w1 as pairs.
template <int A, int B>
COR_AVX2_INLINE __m256i pairOf2(__m256i w0, __m256i w1) {
  return _mm256_or_si256(pairOf<A, -1>(w0), pairOf<-1, B>(w1));
}

// w's unsigned 16-bit halves weighted by those of the pair p, summed.
COR_AVX2_INLINE __m256i pairSum16(__m256i w, __m256i p) {
  const __m256i lo = _mm256_set1_epi32(0xFFFF);
  return _mm256_add_epi32(_mm256_mullo_epi32(_mm256_and_si256(w, lo), _mm256_and_si256(p, lo)),
                          _mm256_mullo_epi32(_mm256_srli_epi32(w, 16), _mm256_srli_epi32(p, 16)));
}

// The bilinear sums (14 fraction bits) of the CN channels of eight cells.
template <class E, int CN>
COR_AVX2_INLINE void fixedSamples8(const uint8_t* base, const FixedCells8& c, int step,
                                   __m256i v[CN]) {
  const uint8_t* bottom = base + step;
  if constexpr (std::is_same_v<E, uint16_t>) {
    static_assert(CN == 1, "16-bit vector rows of one channel");
    const __m256i lo = _mm256_set1_epi32(0xFFFF);
    const __m256i t = pairSum16(gather4<0>(base, c.offs), c.wx);
    const __m256i b = pairSum16(gather4<0>(bottom, c.offs), c.wx);
    v[0] = _mm256_add_epi32(_mm256_mullo_epi32(t, _mm256_and_si256(c.wy, lo)),
                            _mm256_mullo_epi32(b, _mm256_srli_epi32(c.wy, 16)));
  } else {
    // Per row: left and right corners of each channel as 16-bit pairs, the
    // horizontal sum by madd (at most 255 · 128); then top | bottom << 16
    // and the vertical sum by madd.
    __m256i t[CN], b[CN];
    if constexpr (CN == 1) {
      t[0] = pairOf<0, 1>(gather4<0>(base, c.offs));
      b[0] = pairOf<0, 1>(gather4<0>(bottom, c.offs));
    } else if constexpr (CN == 2) {
      const __m256i wt = gather4<0>(base, c.offs), wb = gather4<0>(bottom, c.offs);
      t[0] = pairOf<0, 2>(wt);
      t[1] = pairOf<1, 3>(wt);
      b[0] = pairOf<0, 2>(wb);
      b[1] = pairOf<1, 3>(wb);
    } else {
      // Bytes 0..3 and 2..5 of the cell's six: TL0 TL1 TL2 TR0 | TL2 TR0 TR1 TR2.
      const __m256i t0 = gather4<0>(base, c.offs), t1 = gather4<2>(base, c.offs);
      const __m256i b0 = gather4<0>(bottom, c.offs), b1 = gather4<2>(bottom, c.offs);
      t[0] = pairOf<0, 3>(t0);
      t[1] = pairOf2<1, 2>(t0, t1);
      t[2] = pairOf<0, 3>(t1);
      b[0] = pairOf<0, 3>(b0);
      b[1] = pairOf2<1, 2>(b0, b1);
      b[2] = pairOf<0, 3>(b1);
    }
    for (int ch = 0; ch < CN; ++ch) {
      const __m256i top = _mm256_madd_epi16(t[ch], c.wx);
      const __m256i bot = _mm256_madd_epi16(b[ch], c.wx);
      v[ch] = _mm256_madd_epi16(_mm256_or_si256(top, _mm256_slli_epi32(bot, 16)), c.wy);
    }
  }
}

template <class E, int CN, int P>
COR_AVX2 int fixedVectorRun(const FixedRow& d, uint8_t kind, const uint8_t* const baseA[P],
                            const uint8_t* const baseB[P], int stepA, int stepB, E* const out[P],
                            int first, int end) {
  using R = FixedRules<E>;
  const uint8_t k = kind & BlendPlan::kKindMask;
  const int32_t* const oA = d.oA;
  const int32_t* const oB = d.oB;
  const uint16_t* const fA = d.fA;
  const uint16_t* const fB = d.fB;
  const uint16_t* const share = d.share;
  const __m256i roundTap = _mm256_set1_epi32(1 << (R::kTap - 1));
  const __m256i roundDrop = _mm256_set1_epi32(1 << (R::kDrop - 1));
  const __m256i roundMix = _mm256_set1_epi32(1 << (R::kMix - 1));
  const __m256i total = _mm256_set1_epi32(static_cast<int>(R::kShare));
  int j = first;
  for (; j + 8 <= end; j += 8) {
    FixedCells8 ca;
    fixedCells8(oA + j, fA + j, ca);
    if (k == BlendPlan::kOne) {
      for (int p = 0; p < P; ++p) {
        __m256i v[CN];
        fixedSamples8<E, CN>(baseA[p], ca, stepA, v);
        for (int c = 0; c < CN; ++c)
          v[c] = _mm256_srli_epi32(_mm256_add_epi32(v[c], roundTap), R::kTap);
        store8<E, CN>(v, out[p] + static_cast<ptrdiff_t>(j) * CN);
      }
      continue;
    }
    FixedCells8 cb;
    fixedCells8(oB + j, fB + j, cb);
    const __m256i wa =
        _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(share + j)));
    const __m256i wb = _mm256_sub_epi32(total, wa);
    for (int p = 0; p < P; ++p) {
      __m256i va[CN], vb[CN];
      fixedSamples8<E, CN>(baseA[p], ca, stepA, va);
      fixedSamples8<E, CN>(baseB[p], cb, stepB, vb);
      for (int c = 0; c < CN; ++c) {
        const __m256i sa = _mm256_srli_epi32(_mm256_add_epi32(va[c], roundDrop), R::kDrop);
        const __m256i sb = _mm256_srli_epi32(_mm256_add_epi32(vb[c], roundDrop), R::kDrop);
        const __m256i m = _mm256_add_epi32(_mm256_mullo_epi32(sa, wa), _mm256_mullo_epi32(sb, wb));
        va[c] = _mm256_srli_epi32(_mm256_add_epi32(m, roundMix), R::kMix);
      }
      store8<E, CN>(va, out[p] + static_cast<ptrdiff_t>(j) * CN);
    }
  }
  return j;
}
#undef COR_AVX2
#undef COR_AVX2_INLINE
#endif

// The gain blend's arithmetic, shared by its row loops: a tap's sum to
// sample units and a share to its fraction (both exact powers of two), and
// the result clamped (a value that is not a number gives 0) and rounded to
// nearest, half to even.
template <class E>
struct GainRules {
  static constexpr float kTapUnit = 1.0f / static_cast<float>(1u << FixedRules<E>::kTap);
  static constexpr float kShareUnit = 1.0f / static_cast<float>(FixedRules<E>::kShare);
  static constexpr float kTop = std::is_same_v<E, uint16_t> ? 65535.0f : 255.0f;
};

// Pixel j of a run in levels, before the rounding: each lens's exact
// bilinear sum times its gains (ga, gb: per channel), in the plan's mix.
template <class E, int CN>
inline void fixedLevels(const FixedRow& d, uint8_t kind, const uint8_t* baseA,
                        const uint8_t* baseB, size_t stepA, size_t stepB, int j, const float* ga,
                        const float* gb, float* v) {
  using G = GainRules<E>;
  const uint8_t k = kind & BlendPlan::kKindMask;
  for (int c = 0; c < CN; ++c) v[c] = 0.0f;
  if (k == BlendPlan::kZero) return;
  uint32_t ta[CN];
  fixedTap<E, CN>(baseA, d.oA[j], d.fA[j], stepA, ta);
  if (k == BlendPlan::kOne) {
    for (int c = 0; c < CN; ++c) v[c] = (static_cast<float>(ta[c]) * G::kTapUnit) * ga[c];
    return;
  }
  uint32_t tb[CN];
  fixedTap<E, CN>(baseB, d.oB[j], d.fB[j], stepB, tb);
  const float sa = static_cast<float>(d.share[j]) * G::kShareUnit, sb = 1.0f - sa;
  for (int c = 0; c < CN; ++c)
    v[c] = (sa * (static_cast<float>(ta[c]) * G::kTapUnit)) * ga[c] +
           (sb * (static_cast<float>(tb[c]) * G::kTapUnit)) * gb[c];
}

// A pixel of three lenses or more: each tap's exact bilinear sum kept at
// kKeep fraction bits, times its share, summed and rounded to nearest once
// (the two-lens mix's arithmetic; the shares sum to one, so every sum stays
// below 2^32 as there).
template <class E, int CN>
inline void manyPixel(const BlendPlan::Tap* taps, int n, const uint8_t* const* bases,
                      const BlendPlanInputs::Lens* lenses, E* o) {
  using R = FixedRules<E>;
  uint32_t acc[CN] = {};
  for (int t = 0; t < n; ++t) {
    const BlendPlan::Tap& tap = taps[t];
    uint32_t v[CN];
    fixedTap<E, CN>(bases[tap.lens], tap.offset, tap.frac, lenses[tap.lens].step, v);
    for (int c = 0; c < CN; ++c)
      acc[c] += ((v[c] + (1u << (R::kDrop - 1))) >> R::kDrop) * tap.share;
  }
  for (int c = 0; c < CN; ++c) o[c] = static_cast<E>((acc[c] + (1u << (R::kMix - 1))) >> R::kMix);
}

// The same in levels before the rounding, each tap's exact sum times its
// share and its lens's gains (gainsOf(lens, g)), as fixedLevels mixes two.
template <class E, int CN, class GainsOf>
inline void manyLevels(const BlendPlan::Tap* taps, int n, const uint8_t* const* bases,
                       const BlendPlanInputs::Lens* lenses, GainsOf&& gainsOf, float* v) {
  using G = GainRules<E>;
  for (int c = 0; c < CN; ++c) v[c] = 0.0f;
  for (int t = 0; t < n; ++t) {
    const BlendPlan::Tap& tap = taps[t];
    uint32_t tv[CN];
    fixedTap<E, CN>(bases[tap.lens], tap.offset, tap.frac, lenses[tap.lens].step, tv);
    float g[CN];
    gainsOf(static_cast<int>(tap.lens), g);
    const float share = static_cast<float>(tap.share) * G::kShareUnit;
    for (int c = 0; c < CN; ++c) v[c] += (share * (static_cast<float>(tv[c]) * G::kTapUnit)) * g[c];
  }
}

// A logo by its opacity over levels v, when the strip covers point (x, y).
template <int CN>
inline void overLogo(const LogoStrip& logo, float x, float y, float* v) {
  uint8_t L[CN], opacity;
  if (!logo.at<CN>(x, y, L, opacity)) return;
  const float a = static_cast<float>(opacity) / 255.0f;
  for (int c = 0; c < CN; ++c) v[c] = v[c] * (1.0f - a) + static_cast<float>(L[c]) * a;
}

// Levels clamped (a value that is not a number gives 0) and rounded to
// nearest, half to even.
template <class E, int CN>
inline void writeLevels(const float* v, E* o) {
  for (int c = 0; c < CN; ++c) {
    const float t = v[c] >= 0.0f ? std::min(v[c], GainRules<E>::kTop) : 0.0f;
    o[c] = static_cast<E>(std::lrint(t));
  }
}

constexpr float kNoGains[4] = {1.0f, 1.0f, 1.0f, 1.0f};

#if defined(__x86_64__)
#define COR_AVX2 __attribute__((target("avx2")))

// Eight 8-bit BGR pixels of a gain run a step: the scalar loop's products and
// sums in the same order, one pixel a lane; the gains of the eight pixels
// (ga, gb: channel-major, eight a channel) are read by the scalar loop's own
// template reads. Returns the first column not done.
template <class GainsAt>
COR_AVX2 int gainVectorRun(const FixedRow& d, uint8_t kind, const uint8_t* baseA,
                           const uint8_t* baseB, int stepA, int stepB, uint8_t* out, int first,
                           int end, GainsAt&& gainsAt) {
  using G = GainRules<uint8_t>;
  const bool two = (kind & BlendPlan::kKindMask) == BlendPlan::kTwo;
  const __m256 unit = _mm256_set1_ps(G::kTapUnit), top = _mm256_set1_ps(G::kTop);
  const __m256 zero = _mm256_setzero_ps(), one = _mm256_set1_ps(1.0f);
  int j = first;
  for (; j + 8 <= end; j += 8) {
    alignas(32) float ga[3 * 8], gb[3 * 8];
    gainsAt(j, ga, two ? gb : nullptr);
    FixedCells8 ca;
    fixedCells8(d.oA + j, d.fA + j, ca);
    __m256i ta[3];
    fixedSamples8<uint8_t, 3>(baseA, ca, stepA, ta);
    __m256 v[3];
    if (!two) {
      for (int c = 0; c < 3; ++c)
        v[c] = _mm256_mul_ps(_mm256_mul_ps(_mm256_cvtepi32_ps(ta[c]), unit),
                             _mm256_load_ps(ga + 8 * c));
    } else {
      FixedCells8 cb;
      fixedCells8(d.oB + j, d.fB + j, cb);
      __m256i tb[3];
      fixedSamples8<uint8_t, 3>(baseB, cb, stepB, tb);
      const __m256 sa = _mm256_mul_ps(
          _mm256_cvtepi32_ps(_mm256_cvtepu16_epi32(
              _mm_loadu_si128(reinterpret_cast<const __m128i*>(d.share + j)))),
          _mm256_set1_ps(G::kShareUnit));
      const __m256 sb = _mm256_sub_ps(one, sa);
      for (int c = 0; c < 3; ++c) {
        const __m256 a = _mm256_mul_ps(_mm256_mul_ps(sa, _mm256_mul_ps(_mm256_cvtepi32_ps(ta[c]), unit)),
                                       _mm256_load_ps(ga + 8 * c));
        const __m256 b = _mm256_mul_ps(_mm256_mul_ps(sb, _mm256_mul_ps(_mm256_cvtepi32_ps(tb[c]), unit)),
                                       _mm256_load_ps(gb + 8 * c));
        v[c] = _mm256_add_ps(a, b);
      }
    }
    __m256i q[3];
    // max first: a lane that is not a number takes the 0.
    for (int c = 0; c < 3; ++c) q[c] = _mm256_cvtps_epi32(_mm256_min_ps(_mm256_max_ps(v[c], zero), top));
    store8<uint8_t, 3>(q, out + static_cast<ptrdiff_t>(j) * 3);
  }
  return j;
}
#undef COR_AVX2
#endif

}  // namespace

bool BlendPlan::vectorRowsAvailable() {
#if defined(__x86_64__)
  static const bool have = cv::checkHardwareSupport(CV_CPU_AVX2);
  return have;
#else
  return false;
#endif
}

void BlendPlan::setVectorRowsAllowed(bool allowed) { gVectorAllowed = allowed; }
bool BlendPlan::vectorRowsAllowed() { return gVectorAllowed && vectorRowsAvailable(); }
void BlendPlan::setFastTurnsAllowed(bool allowed) { gFastTurnsAllowed = allowed; }
bool BlendPlan::fastTurnsAllowed() { return gFastTurnsAllowed; }
void BlendPlan::setTurnedUpdatesInPartAllowed(bool allowed) { gTurnedUpdatesInPart = allowed; }
bool BlendPlan::turnedUpdatesInPartAllowed() { return gTurnedUpdatesInPart; }
void BlendPlan::setPackedSecondAllowed(bool allowed) { gPackedSecond = allowed; }
bool BlendPlan::packedSecondAllowed() { return gPackedSecond; }

size_t BlendPlan::secondEntries() const {
  size_t n = 0;
  for (const PackedSecond& p : second_) n += p.size;
  return n;
}

template <class Fn>
void BlendPlan::forLogoSpans(const LogoStrip* logo, int i, int first, int end, Fn&& fn) const {
  if (first >= end) return;
  if (!logo) {
    fn(first, end, false);
    return;
  }
  if (!in_.turned()) {
    fn(first, end, logo->covers(static_cast<float>(i) * yStep()));
    return;
  }
  const float *tx, *ty;
  turnedPoints(i, tx, ty);
  (void)tx;
  for (int a = first; a < end;) {
    const bool in = logo->covers(ty[a]);
    int b = a + 1;
    while (b < end && logo->covers(ty[b]) == in) ++b;
    fn(a, b, in);
    a = b;
  }
}

template <class E, int CN>
void BlendPlan::blendRows(const cv::Mat* const images[2][BlendPlanInputs::kMaxLenses],
                          cv::Mat* const outs[2], int planes, int first, int end, bool vector,
                          const TemplateDirtyTiles* only, const LogoStrip* logo) const {
  const size_t cols = static_cast<size_t>(in_.outCols);
  // Every lens image's first byte, per plane (the tap lists read any lens).
  const uint8_t* bases[2][BlendPlanInputs::kMaxLenses] = {};
  for (int p = 0; p < planes; ++p)
    for (int k = 0; k < in_.count; ++k) bases[p][k] = images[p][k]->data;
  // U and V (one channel each) go together through the vector loops: their
  // positions, cells and weights are worked out once.
  constexpr bool kPairable = CN == 1;
  const bool together = kPairable && planes == 2 && vector;
  // Columns [j, e) of run r of row i on plane p (both planes when together),
  // through the loops of the plan's arithmetic (fixed: Fixed{} is true).
  auto spanWith = [&](auto fixedTag, const auto& d, int p, int i, const Run& r, int j, int e) {
    constexpr bool kFixed = decltype(fixedTag)::value;
    auto vectorLoop = [&](auto planesTag, const uint8_t* const* a, const uint8_t* const* b,
                          int stepA, int stepB, E* const* o) {
      constexpr int P = decltype(planesTag)::value;
      if constexpr (kFixed)
        return fixedVectorRun<E, CN, P>(d, r.kind, a, b, stepA, stepB, o, j, e);
      else
        return vectorRun<E, CN, P>(d, r.kind, a, b, stepA, stepB, o, j, e);
    };
    const int la = r.lensA(), lb = r.lensB();
    const BlendPlanInputs::Lens &LA = in_.lens[la], &LB = in_.lens[lb];
    auto scalarLoop = [&](const uint8_t* a, const uint8_t* b, E* o) {
      if constexpr (kFixed)
        fixedScalarRun<E, CN>(d, r.kind, a, b, LA.step, LB.step, o, j, e);
      else
        scalarRun<E, CN>(d, r.kind, a, b, LA, LB, o, j, e);
    };
    E* out = outs[p]->ptr<E>(i);
    const uint8_t* baseA = images[p][la]->data;
    const uint8_t* baseB = images[p][lb]->data;
#if defined(__x86_64__)
    const uint8_t kind = r.kind & kKindMask;
    const bool vectorRun8 = vector && kind != kZero && !(r.kind & (kEdgeA | kEdgeB | kNoVector));
    const int stepA = static_cast<int>(LA.step);
    const int stepB = static_cast<int>(LB.step);
    if constexpr (kPairable) {
      if (together) {
        const uint8_t* const a2[2] = {baseA, images[1][la]->data};
        const uint8_t* const b2[2] = {baseB, images[1][lb]->data};
        E* const o2[2] = {out, outs[1]->ptr<E>(i)};
        if (vectorRun8) j = vectorLoop(std::integral_constant<int, 2>{}, a2, b2, stepA, stepB, o2);
        if (j < e) {
          scalarLoop(a2[0], b2[0], o2[0]);
          scalarLoop(a2[1], b2[1], o2[1]);
        }
        return;
      }
    }
    if constexpr (CN == 1 || std::is_same_v<E, uint8_t>) {
      if (vectorRun8) {
        const uint8_t* const a1[1] = {baseA};
        const uint8_t* const b1[1] = {baseB};
        E* const o1[1] = {out};
        j = vectorLoop(std::integral_constant<int, 1>{}, a1, b1, stepA, stepB, o1);
      }
    }
#else
    (void)vector;
#endif
    if (j < e) scalarLoop(baseA, baseB, out);
  };
  const bool fixed = arithmetic_ == Arithmetic::Fixed;
  // The logo: fixed plans, one 8-bit plane.
  if (!(fixed && planes == 1 && std::is_same_v<E, uint8_t> && logo && !logo->empty()))
    logo = nullptr;
  auto span = [&](int p, int i, const Run& r, int j, int e) {
    const size_t at = static_cast<size_t>(i) * cols;
    if (fixed) {
      const SecondAt b = secondOf(i, r);
      const FixedRow d{oA_.get() + at, b.o, fA_.get() + at, b.f, b.share};
      if ((r.kind & kKindMask) == kMany) {
        // Tap lists, pixel by pixel (both planes of a pair blended together).
        const Tap* rowTaps = taps_[static_cast<size_t>(i)].data();
        const int pEnd = together ? 2 : p + 1;
        forLogoSpans(logo, i, j, e, [&](int a, int b, bool inStrip) {
          for (int q = p; q < pEnd; ++q) {
            E* out = outs[q]->ptr<E>(i);
            for (int col = a; col < b; ++col) {
              const Tap* t = rowTaps + d.oA[col];
              E* o = out + static_cast<ptrdiff_t>(col) * CN;
              if (!inStrip) {
                manyPixel<E, CN>(t, d.fA[col], bases[q], in_.lens, o);
                continue;
              }
              float v[CN], x, y;
              manyLevels<E, CN>(t, d.fA[col], bases[q], in_.lens,
                                [](int, float* g) { std::fill(g, g + CN, 1.0f); }, v);
              pointOf(i, col, x, y);
              overLogo<CN>(*logo, x, y, v);
              writeLevels<E, CN>(v, o);
            }
          }
        });
        return;
      }
      forLogoSpans(logo, i, j, e, [&](int a, int b, bool inStrip) {
        if (!inStrip) {
          spanWith(std::true_type{}, d, p, i, r, a, b);
          return;
        }
        const int la = r.lensA(), lb = r.lensB();
        const uint8_t* baseA = images[p][la]->data;
        const uint8_t* baseB = images[p][lb]->data;
        E* out = outs[p]->ptr<E>(i);
        for (int c = a; c < b; ++c) {
          float v[CN], x, y;
          fixedLevels<E, CN>(d, r.kind, baseA, baseB, in_.lens[la].step, in_.lens[lb].step, c,
                             kNoGains, kNoGains, v);
          pointOf(i, c, x, y);
          overLogo<CN>(*logo, x, y, v);
          writeLevels<E, CN>(v, out + static_cast<ptrdiff_t>(c) * CN);
        }
      });
    } else {
      const RowData d{kind_.get() + at, xA_.get() + at, yA_.get() + at, xB_.get() + at,
                      yB_.get() + at,   wA_.get() + at, wB_.get() + at};
      spanWith(std::false_type{}, d, p, i, r, j, e);
    }
  };
  const int planeLoops = together ? 1 : planes;
  if (only) {
    // The pixels under the marked tiles alone, row by row.
    for (int i = first; i < end; ++i) {
      const std::vector<Run>& runs = runs_[static_cast<size_t>(i)];
      for (int p = 0; p < planeLoops; ++p) {
        size_t k = 0;
        forColumnRangesUnder(*only, i, [&](int a, int b) {
          // Ranges come in column order but for the wrapped columns at the
          // end: for those the search starts again at the row's start.
          if (k >= runs.size() || runs[k].first > a) k = 0;
          while (k < runs.size() && runs[k].end <= a) ++k;
          for (size_t q = k; q < runs.size() && runs[q].first < b; ++q) {
            span(p, i, runs[q], std::max(runs[q].first, a), std::min(runs[q].end, b));
          }
        });
      }
    }
    return;
  }
  // Tiles of kTileRows × kTileCols output pixels: the lens-image area under a
  // tile stays in cache while its rows are blended.
  constexpr int kTileRows = 32, kTileCols = 256;
  size_t cursor[kTileRows];
  for (int r0 = first; r0 < end; r0 += kTileRows) {
    const int r1 = std::min(r0 + kTileRows, end);
    for (int p = 0; p < planeLoops; ++p) {
      for (int i = r0; i < r1; ++i) cursor[i - r0] = 0;
      for (int c0 = 0; c0 < in_.outCols; c0 += kTileCols) {
        const int c1 = std::min(c0 + kTileCols, in_.outCols);
        for (int i = r0; i < r1; ++i) {
          const std::vector<Run>& runs = runs_[static_cast<size_t>(i)];
          size_t& k = cursor[i - r0];
          for (; k < runs.size() && runs[k].first < c1; ++k) {
            const Run& r = runs[k];
            span(p, i, r, std::max(r.first, c0), std::min(r.end, c1));
            // A run that goes on into the next tile is taken up there.
            if (r.end > c1) break;
          }
        }
      }
    }
  }
}

// The row loops of the blend's output types.
using PlanImages = const cv::Mat* const[2][BlendPlanInputs::kMaxLenses];
template void BlendPlan::blendRows<uint8_t, 1>(PlanImages, cv::Mat* const[2], int, int, int, bool,
                                               const TemplateDirtyTiles*, const LogoStrip*) const;
template void BlendPlan::blendRows<uint8_t, 2>(PlanImages, cv::Mat* const[2], int, int, int, bool,
                                               const TemplateDirtyTiles*, const LogoStrip*) const;
template void BlendPlan::blendRows<uint8_t, 3>(PlanImages, cv::Mat* const[2], int, int, int, bool,
                                               const TemplateDirtyTiles*, const LogoStrip*) const;
template void BlendPlan::blendRows<uint16_t, 1>(PlanImages, cv::Mat* const[2], int, int, int, bool,
                                                const TemplateDirtyTiles*, const LogoStrip*) const;
template void BlendPlan::blendRows<uint16_t, 3>(PlanImages, cv::Mat* const[2], int, int, int, bool,
                                                const TemplateDirtyTiles*, const LogoStrip*) const;

template <class E>
void BlendPlan::blendGainRows(const cv::Mat* const images[BlendPlanInputs::kMaxLenses],
                              cv::Mat& out, const Gains& gains, int first, int end,
                              bool vector) const {
  constexpr int CN = 3;
  const uint8_t* bases[BlendPlanInputs::kMaxLenses] = {};
  for (int k = 0; k < in_.count; ++k) bases[k] = images[k]->data;
  const size_t cols = static_cast<size_t>(in_.outCols);
  const LogoStrip* logo = gains.logo.empty() ? nullptr : &gains.logo;
  const bool turned = in_.turned();
#if !defined(__x86_64__)
  (void)vector;
#endif
  for (int i = first; i < end; ++i) {
    const AxisCell& rowCell = rowCells_[static_cast<size_t>(i)];
    const size_t at = static_cast<size_t>(i) * cols;
    E* row = out.ptr<E>(i);
    const float *tx = nullptr, *ty = nullptr;
    if (turned) turnedPoints(i, tx, ty);
    for (const Run& r : runs_[static_cast<size_t>(i)]) {
      const SecondAt b = secondOf(i, r);
      const FixedRow d{oA_.get() + at, b.o, fA_.get() + at, b.f, b.share};
      const uint8_t k = r.kind & kKindMask;
      const int la = r.lensA(), lb = r.lensB();
      const uint8_t* baseA = bases[la];
      const uint8_t* baseB = bases[lb];
      const size_t stepA = in_.lens[la].step, stepB = in_.lens[lb].step;
      // The template cell of pixel j (of its turned point in a turned plan).
      auto cellOf = [&](int j, AxisCell& cx, AxisCell& cy) {
        cx = columns_[static_cast<size_t>(j)];
        cy = rowCell;
        if (turned) {
          cx = bilinear::resolveAxis<Border::Wrap>(tx[j], in_.W);
          cy = bilinear::resolveAxis<Border::Clamp>(ty[j], in_.H);
        }
      };
      // Lens A's (and B's) gains at the template cell of pixel j.
      auto gainsOf = [&](int j, float* ga, float* gb) {
        AxisCell cx, cy;
        cellOf(j, cx, cy);
        const bilinear::Weights cw = bilinear::cornerWeights(cx.a, cy.a);
        template_cells::atCell(gains.lens[la], cx, cy, cw, ga, CN);
        if (gb) template_cells::atCell(gains.lens[lb], cx, cy, cw, gb, CN);
      };
      forLogoSpans(logo, i, r.first, r.end, [&](int j, int e, bool inStrip) {
#if defined(__x86_64__)
        if constexpr (std::is_same_v<E, uint8_t>) {
          if (vector && !inStrip && (k == kOne || k == kTwo) && !(r.kind & kNoVector)) {
            auto eight = [&](int j0, float* ga, float* gb) {
              for (int l = 0; l < 8; ++l) {
                float a[CN], b[CN];
                gainsOf(j0 + l, a, gb ? b : nullptr);
                for (int c = 0; c < CN; ++c) {
                  ga[8 * c + l] = a[c];
                  if (gb) gb[8 * c + l] = b[c];
                }
              }
            };
            j = gainVectorRun(d, r.kind, baseA, baseB, static_cast<int>(stepA),
                              static_cast<int>(stepB), row, j, e, eight);
          }
        }
#endif
        for (; j < e; ++j) {
          float v[CN];
          if (k == kMany) {
            // Each tap by its own lens's gains.
            AxisCell cx, cy;
            cellOf(j, cx, cy);
            const bilinear::Weights cw = bilinear::cornerWeights(cx.a, cy.a);
            manyLevels<E, CN>(
                taps_[static_cast<size_t>(i)].data() + d.oA[j], d.fA[j], bases, in_.lens,
                [&](int lens, float* g) {
                  template_cells::atCell(gains.lens[lens], cx, cy, cw, g, CN);
                },
                v);
          } else {
            float ga[CN] = {}, gb[CN] = {};
            if (k != kZero) gainsOf(j, ga, k == kTwo ? gb : nullptr);
            fixedLevels<E, CN>(d, r.kind, baseA, baseB, stepA, stepB, j, ga, gb, v);
          }
          if (inStrip) {
            float x, y;
            pointOf(i, j, x, y);
            overLogo<CN>(*logo, x, y, v);
          }
          writeLevels<E, CN>(v, row + static_cast<ptrdiff_t>(j) * CN);
        }
      });
    }
  }
}

template void BlendPlan::blendGainRows<uint8_t>(const cv::Mat* const[BlendPlanInputs::kMaxLenses],
                                                cv::Mat&, const Gains&, int, int, bool) const;
template void BlendPlan::blendGainRows<uint16_t>(const cv::Mat* const[BlendPlanInputs::kMaxLenses],
                                                 cv::Mat&, const Gains&, int, int, bool) const;

}  // namespace cor
