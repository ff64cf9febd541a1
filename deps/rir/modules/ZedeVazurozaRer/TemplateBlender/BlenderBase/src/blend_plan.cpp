// The template blender's blend plan: build, partial rebuild and row loops.
#include "TemplateBlender/blend_plan.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include <opencv2/core/utility.hpp>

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

void TemplateDirtyTiles::clear() {
  if (!any_) return;
  if (!all_) {
    for (int r = 0; r < rows_; ++r) {
      if (!rowMark_[static_cast<size_t>(r)]) continue;
      std::memset(marks_.data() + static_cast<size_t>(r) * tiles_, 0, static_cast<size_t>(tiles_));
      rowMark_[static_cast<size_t>(r)] = 0;
    }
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

// A one-lens pixel's output is its sample: (p·w)/w + 0.5 truncated is p for
// every weight of normal size (two roundings stay far below half a level).
bool plainWeight(float w) { return w >= 1e-30f && w <= 1e30f; }

}  // namespace

bool BlendPlan::usable(const BlendPlanInputs& in) {
  if (in.count < 1 || in.count > 2 || in.W < 2 || in.H < 2 || in.outRows < 1 || in.outCols < 1)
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
  if (!ready_) return false;
  const BlendPlanInputs& a = in_;
  if (a.W != in.W || a.H != in.H || a.count != in.count || a.outRows != in.outRows ||
      a.outCols != in.outCols || a.maps.data != in.maps.data || a.maps.step != in.maps.step ||
      a.weights.data != in.weights.data || a.coverage.data != in.coverage.data)
    return false;
  for (int k = 0; k < in.count; ++k)
    if (!(a.lens[k] == in.lens[k])) return false;
  return true;
}

void BlendPlan::buildPixel(int i, int j, const AxisCell& cy, uint8_t* kindRow, bool& tooMany) {
  using template_cells::atCell;
  const AxisCell& cx = columns_[static_cast<size_t>(j)];
  const bilinear::Weights cw = bilinear::cornerWeights(cx.a, cy.a);
  const unsigned bits = template_cells::cellBits(coverageView_, cx, cy);
  int lensOf[2] = {0, 0};
  float w[2] = {0.0f, 0.0f};
  float uv[2][2] = {};
  int n = 0;
  for (int k = 0; k < in_.count; ++k) {
    if (!((bits >> k) & 1u)) continue;
    float wk;
    atCell(weightViews_[k], cx, cy, cw, &wk, 1);
    if (!(wk > 0.0f)) continue;
    if (n == 2) {
      tooMany = true;
      return;
    }
    atCell(mapViews_[k], cx, cy, cw, uv[n], 2);
    lensOf[n] = k;
    w[n] = wk;
    ++n;
  }
  const size_t idx = static_cast<size_t>(i) * static_cast<size_t>(in_.outCols) + j;
  // The sampler's cell of a lens image at unit coordinates, both axes clamped.
  auto tap = [&](int lens, const float* p, int32_t& off, float& ax, float& ay, uint8_t edgeBit,
                 uint8_t& kind) {
    const BlendPlanInputs::Lens& L = in_.lens[lens];
    const AxisCell ex = bilinear::resolveAxis<Border::Clamp>(
        bilinear::applyCoords<bilinear::Coords::UnitBySize>(p[0], L.cols), L.cols);
    const AxisCell ey = bilinear::resolveAxis<Border::Clamp>(
        bilinear::applyCoords<bilinear::Coords::UnitBySize>(p[1], L.rows), L.rows);
    const size_t o = static_cast<size_t>(ey.i0) * L.step + static_cast<size_t>(ex.i0) * L.elemSize;
    off = static_cast<int32_t>(o);
    ax = ex.a;
    ay = ey.a;
    const bool edge = ex.i1 == ex.i0 || ey.i1 == ey.i0;
    if (edge) kind |= edgeBit;
    // The vector loops read four bytes at the top-left corner of both rows
    // (and, for three-byte pixels, at the top-right corner).
    const size_t last = o + L.step + (L.elemSize == 3 ? 3 : 0) + 4;
    if (!edge && last > imageBytes_[lens]) kind |= kNoVector;
  };
  uint8_t kind = kZero;
  if (n == 1 && plainWeight(w[0])) {
    kind = kOne | (lensOf[0] == 1 ? kLensA1 : 0);
    tap(lensOf[0], uv[0], offA_[idx], axA_[idx], ayA_[idx], kEdgeA, kind);
  } else if (n >= 1) {
    // Two lenses, or one with a weight of extreme size through the full mix
    // (its second term is zero).
    const int b = n == 2 ? 1 : 0;
    kind = kTwo | (lensOf[0] == 1 ? kLensA1 : 0) | (lensOf[b] == 1 ? kLensB1 : 0);
    tap(lensOf[0], uv[0], offA_[idx], axA_[idx], ayA_[idx], kEdgeA, kind);
    tap(lensOf[b], uv[b], offB_[idx], axB_[idx], ayB_[idx], kEdgeB, kind);
    wA_[idx] = w[0];
    wB_[idx] = n == 2 ? w[1] : 0.0f;
    // The sum in the blend's order: 0 + w0 (+ w1).
    float s = 0.0f;
    s += w[0];
    if (n == 2) s += w[1];
    wS_[idx] = s;
  }
  kindRow[j] = kind;
}

void BlendPlan::cutRuns(int i) {
  std::vector<Run>& runs = runs_[static_cast<size_t>(i)];
  runs.clear();
  const uint8_t* k = kind_.get() + static_cast<size_t>(i) * static_cast<size_t>(in_.outCols);
  int j = 0;
  const int cols = in_.outCols;
  while (j < cols) {
    const uint8_t kind = k[j];
    int e = j + 1;
    while (e < cols && k[e] == kind) ++e;
    runs.push_back({j, e, kind});
    j = e;
  }
}

void BlendPlan::buildRows(int first, int end, bool& tooMany) {
  for (int i = first; i < end && !tooMany; ++i) {
    uint8_t* kindRow = kind_.get() + static_cast<size_t>(i) * static_cast<size_t>(in_.outCols);
    const AxisCell& cy = rowCells_[static_cast<size_t>(i)];
    for (int j = 0; j < in_.outCols; ++j) buildPixel(i, j, cy, kindRow, tooMany);
    cutRuns(i);
  }
}

bool BlendPlan::build(const BlendPlanInputs& in, ThreadPool& pool, int bands) {
  ready_ = false;
  if (!usable(in)) return false;
  in_ = in;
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
  const float xStep = static_cast<float>(in.W) / static_cast<float>(in.outCols);
  const float yStep =
      in.outRows > 1 ? static_cast<float>(in.H - 1) / static_cast<float>(in.outRows - 1) : 0.0f;
  columns_.resize(static_cast<size_t>(in.outCols));
  for (int j = 0; j < in.outCols; ++j)
    columns_[static_cast<size_t>(j)] =
        bilinear::resolveAxis<Border::Wrap>(static_cast<float>(j) * xStep, in.W);
  rowCells_.resize(static_cast<size_t>(in.outRows));
  for (int i = 0; i < in.outRows; ++i)
    rowCells_[static_cast<size_t>(i)] =
        bilinear::resolveAxis<Border::Clamp>(static_cast<float>(i) * yStep, in.H);
  const size_t n = static_cast<size_t>(in.outRows) * static_cast<size_t>(in.outCols);
  if (n != n_) {
    // Not cleared: a pixel's entries are written before they are read, and
    // the blend-zone arrays are touched only where the zone is.
    kind_.reset(new uint8_t[n]);
    offA_.reset(new int32_t[n]);
    offB_.reset(new int32_t[n]);
    axA_.reset(new float[n]);
    ayA_.reset(new float[n]);
    axB_.reset(new float[n]);
    ayB_.reset(new float[n]);
    wA_.reset(new float[n]);
    wB_.reset(new float[n]);
    wS_.reset(new float[n]);
    n_ = n;
  }
  runs_.resize(static_cast<size_t>(in.outRows));
  std::atomic<bool> failed{false};
  runRowBandsOnPool(pool, RowSplit::Floor, bands, in.outRows, [&](int first, int end) {
    bool tooMany = false;
    buildRows(first, end, tooMany);
    if (tooMany) failed = true;
  });
  ready_ = !failed;
  return ready_;
}

void BlendPlan::update(const TemplateDirtyTiles& dirty, ThreadPool& pool, int bands) {
  if (!ready_ || !dirty.any()) return;
  if (dirty.all() || dirty.rows() != in_.H) {
    const BlendPlanInputs in = in_;
    build(in, pool, bands);
    return;
  }
  constexpr int T = TemplateDirtyTiles::kTileCols;
  std::atomic<bool> failed{false};
  runRowBandsOnPool(pool, RowSplit::Floor, bands, in_.outRows, [&](int first, int end) {
    bool tooMany = false;
    for (int i = first; i < end && !tooMany; ++i) {
      const AxisCell& cy = rowCells_[static_cast<size_t>(i)];
      const uint8_t* r0 = dirty.row(cy.i0);
      const uint8_t* r1 = dirty.row(cy.i1);
      if (!r0 && !r1) continue;
      uint8_t* kindRow = kind_.get() + static_cast<size_t>(i) * static_cast<size_t>(in_.outCols);
      bool changed = false;
      for (int j = 0; j < in_.outCols; ++j) {
        const AxisCell& cx = columns_[static_cast<size_t>(j)];
        const int t0 = cx.i0 / T, t1 = cx.i1 / T;
        if (!((r0 && (r0[t0] | r0[t1])) || (r1 && (r1[t0] | r1[t1])))) continue;
        const uint8_t before = kindRow[j];
        buildPixel(i, j, cy, kindRow, tooMany);
        changed |= kindRow[j] != before;
      }
      // Runs change only where a pixel's kind did.
      if (changed) cutRuns(i);
    }
    if (tooMany) failed = true;
  });
  if (failed) ready_ = false;
}

bool BlendPlan::samePlanAs(const BlendPlan& o) const {
  if (ready_ != o.ready_ || in_.outRows != o.in_.outRows || in_.outCols != o.in_.outCols)
    return false;
  auto same = [](const auto* a, const auto* b, size_t at, size_t len) {
    return std::memcmp(a + at, b + at, len * sizeof(*a)) == 0;
  };
  for (size_t i = 0; i < runs_.size(); ++i) {
    const std::vector<Run>& ra = runs_[i];
    const std::vector<Run>& rb = o.runs_[i];
    if (ra.size() != rb.size()) return false;
    for (size_t r = 0; r < ra.size(); ++r) {
      if (ra[r].first != rb[r].first || ra[r].end != rb[r].end || ra[r].kind != rb[r].kind)
        return false;
      const size_t at = i * static_cast<size_t>(in_.outCols) + static_cast<size_t>(ra[r].first);
      const size_t len = static_cast<size_t>(ra[r].end - ra[r].first);
      const uint8_t k = ra[r].kind & kKindMask;
      if (k == kZero) continue;
      if (!same(offA_.get(), o.offA_.get(), at, len) || !same(axA_.get(), o.axA_.get(), at, len) ||
          !same(ayA_.get(), o.ayA_.get(), at, len))
        return false;
      if (k == kTwo &&
          (!same(offB_.get(), o.offB_.get(), at, len) || !same(axB_.get(), o.axB_.get(), at, len) ||
           !same(ayB_.get(), o.ayB_.get(), at, len) || !same(wA_.get(), o.wA_.get(), at, len) ||
           !same(wB_.get(), o.wB_.get(), at, len) || !same(wS_.get(), o.wS_.get(), at, len)))
        return false;
    }
  }
  return true;
}

size_t BlendPlan::planBytesPerFrame() const {
  size_t bytes = 0;
  for (const std::vector<Run>& row : runs_) {
    bytes += row.size() * sizeof(Run);
    for (const Run& r : row) {
      const size_t len = static_cast<size_t>(r.end - r.first);
      const uint8_t k = r.kind & kKindMask;
      if (k == kOne) bytes += len * 12;
      if (k == kTwo) bytes += len * 36;
    }
  }
  return bytes;
}

// ---------------------------------------------------------------------------
// Row loops

namespace {

std::atomic<bool> gVectorAllowed{true};

template <class E, int CN>
inline void sampleTap(const uint8_t* base, int32_t off, float ax, float ay, size_t step, bool edge,
                      const BlendPlanInputs::Lens& L, E* p) {
  constexpr size_t es = sizeof(E) * CN;
  const uint8_t* tl = base + off;
  const uint8_t* tr = tl + es;
  const uint8_t* bl = tl + step;
  if (edge) {
    const size_t row = static_cast<size_t>(off) / step;
    const size_t col = (static_cast<size_t>(off) - row * step) / es;
    if (col + 1 >= static_cast<size_t>(L.cols)) tr = tl;
    if (row + 1 >= static_cast<size_t>(L.rows)) bl = tl;
  }
  const uint8_t* br = bl + (tr - tl);
  bilinear::interpolate<template_sampling::kSum>(
      reinterpret_cast<const E*>(tl), reinterpret_cast<const E*>(tr),
      reinterpret_cast<const E*>(bl), reinterpret_cast<const E*>(br),
      bilinear::cornerWeights(ax, ay), p, CN);
}

struct RowData {
  const uint8_t* kind;
  const int32_t *offA, *offB;
  const float *axA, *ayA, *axB, *ayB, *wA, *wB, *wS;
};

// Columns [first, end) of one run, one pixel at a time.
template <class E, int CN>
void scalarRun(const RowData& d, uint8_t kind, const uint8_t* baseA, const uint8_t* baseB,
               const BlendPlanInputs::Lens& LA, const BlendPlanInputs::Lens& LB, E* out, int first,
               int end) {
  const uint8_t k = kind & BlendPlan::kKindMask;
  const bool edgeA = (kind & BlendPlan::kEdgeA) != 0, edgeB = (kind & BlendPlan::kEdgeB) != 0;
  for (int j = first; j < end; ++j) {
    E* o = out + static_cast<ptrdiff_t>(j) * CN;
    if (k == BlendPlan::kZero) {
      for (int c = 0; c < CN; ++c) o[c] = 0;
      continue;
    }
    E pa[CN];
    sampleTap<E, CN>(baseA, d.offA[j], d.axA[j], d.ayA[j], LA.step, edgeA, LA, pa);
    if (k == BlendPlan::kOne) {
      for (int c = 0; c < CN; ++c) o[c] = pa[c];
      continue;
    }
    E pb[CN];
    sampleTap<E, CN>(baseB, d.offB[j], d.axB[j], d.ayB[j], LB.step, edgeB, LB, pb);
    const float wa = d.wA[j], wb = d.wB[j], ws = d.wS[j];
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
// operations in the same order. The four corners of a cell come from 32-bit
// gathers at the top-left corner of both rows (and at the top-right corner
// for three-byte pixels).
#define COR_AVX2 __attribute__((target("avx2")))

COR_AVX2 inline __m256 byteAt(__m256i v, int shift) {
  return _mm256_cvtepi32_ps(_mm256_and_si256(_mm256_srli_epi32(v, shift), _mm256_set1_epi32(0xFF)));
}

// Truncated samples (as floats, channel c) of eight cells.
template <class E, int CN>
COR_AVX2 inline void samples8(const uint8_t* base, __m256i off, __m256 ax, __m256 ay, int step,
                              __m256 out[CN]) {
  const int* b = reinterpret_cast<const int*>(base);
  const __m256i offB = _mm256_add_epi32(off, _mm256_set1_epi32(step));
  const __m256i gT = _mm256_i32gather_epi32(b, off, 1);
  const __m256i gB = _mm256_i32gather_epi32(b, offB, 1);
  __m256i gTR = gT, gBR = gB;
  if constexpr (CN == 3) {
    const __m256i three = _mm256_set1_epi32(3);
    gTR = _mm256_i32gather_epi32(b, _mm256_add_epi32(off, three), 1);
    gBR = _mm256_i32gather_epi32(b, _mm256_add_epi32(offB, three), 1);
  }
  const __m256 wtl = _mm256_mul_ps(ax, ay);
  const __m256 wtr = _mm256_sub_ps(ay, wtl);
  const __m256 wbl = _mm256_sub_ps(ax, wtl);
  const __m256 wbr = _mm256_add_ps(_mm256_sub_ps(_mm256_sub_ps(_mm256_set1_ps(1.0f), ax), ay), wtl);
  for (int c = 0; c < CN; ++c) {
    __m256 TL, TR, BL, BR;
    if constexpr (std::is_same_v<E, uint16_t>) {
      const __m256i m = _mm256_set1_epi32(0xFFFF);
      TL = _mm256_cvtepi32_ps(_mm256_and_si256(gT, m));
      TR = _mm256_cvtepi32_ps(_mm256_srli_epi32(gT, 16));
      BL = _mm256_cvtepi32_ps(_mm256_and_si256(gB, m));
      BR = _mm256_cvtepi32_ps(_mm256_srli_epi32(gB, 16));
    } else if constexpr (CN == 3) {
      TL = byteAt(gT, 8 * c);
      TR = byteAt(gTR, 8 * c);
      BL = byteAt(gB, 8 * c);
      BR = byteAt(gBR, 8 * c);
    } else {
      // One or two channels: the right neighbour follows in the same word.
      TL = byteAt(gT, 8 * c);
      TR = byteAt(gT, 8 * (c + CN));
      BL = byteAt(gB, 8 * c);
      BR = byteAt(gB, 8 * (c + CN));
    }
    __m256 v = _mm256_add_ps(_mm256_mul_ps(TR, wtr), _mm256_mul_ps(TL, wtl));
    v = _mm256_add_ps(v, _mm256_mul_ps(BL, wbl));
    v = _mm256_add_ps(v, _mm256_mul_ps(BR, wbr));
    out[c] = _mm256_cvtepi32_ps(_mm256_cvttps_epi32(v));
  }
}

// Eight output pixels from eight 32-bit lanes per channel.
template <class E, int CN>
COR_AVX2 inline void store8(const __m256i v[CN], E* o) {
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

// Returns the first column not done.
template <class E, int CN>
COR_AVX2 int vectorRun(const RowData& d, uint8_t kind, const uint8_t* baseA, const uint8_t* baseB,
                       int stepA, int stepB, E* out, int first, int end) {
  const uint8_t k = kind & BlendPlan::kKindMask;
  int j = first;
  const __m256 half = _mm256_set1_ps(0.5f);
  for (; j + 8 <= end; j += 8) {
    __m256 pa[CN];
    samples8<E, CN>(baseA, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d.offA + j)),
                    _mm256_loadu_ps(d.axA + j), _mm256_loadu_ps(d.ayA + j), stepA, pa);
    __m256i v[CN];
    if (k == BlendPlan::kOne) {
      for (int c = 0; c < CN; ++c) v[c] = _mm256_cvttps_epi32(pa[c]);
    } else {
      __m256 pb[CN];
      samples8<E, CN>(baseB, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d.offB + j)),
                      _mm256_loadu_ps(d.axB + j), _mm256_loadu_ps(d.ayB + j), stepB, pb);
      const __m256 wa = _mm256_loadu_ps(d.wA + j), wb = _mm256_loadu_ps(d.wB + j);
      const __m256 ws = _mm256_loadu_ps(d.wS + j);
      for (int c = 0; c < CN; ++c) {
        const __m256 acc = _mm256_add_ps(_mm256_mul_ps(pa[c], wa), _mm256_mul_ps(pb[c], wb));
        v[c] = _mm256_cvttps_epi32(_mm256_add_ps(_mm256_div_ps(acc, ws), half));
      }
    }
    store8<E, CN>(v, out + static_cast<ptrdiff_t>(j) * CN);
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

template <class E, int CN>
void BlendPlan::blendRows(const cv::Mat* const images[2][2], cv::Mat* const outs[2], int planes,
                          int first, int end, bool vector) const {
  const size_t cols = static_cast<size_t>(in_.outCols);
  for (int i = first; i < end; ++i) {
    const size_t at = static_cast<size_t>(i) * cols;
    const RowData d{kind_.get() + at, offA_.get() + at, offB_.get() + at, axA_.get() + at,
                    ayA_.get() + at,  axB_.get() + at,  ayB_.get() + at,  wA_.get() + at,
                    wB_.get() + at,   wS_.get() + at};
    for (int p = 0; p < planes; ++p) {
      E* out = outs[p]->ptr<E>(i);
      for (const Run& r : runs_[static_cast<size_t>(i)]) {
        const int la = (r.kind & kLensA1) ? 1 : 0, lb = (r.kind & kLensB1) ? 1 : 0;
        const uint8_t* baseA = images[p][la]->data;
        const uint8_t* baseB = images[p][lb]->data;
        int j = r.first;
#if defined(__x86_64__)
        const uint8_t k = r.kind & kKindMask;
        if constexpr (CN == 1 || std::is_same_v<E, uint8_t>) {
          if (vector && k != kZero && !(r.kind & (kEdgeA | kEdgeB | kNoVector)))
            j = vectorRun<E, CN>(d, r.kind, baseA, baseB, static_cast<int>(in_.lens[la].step),
                                 static_cast<int>(in_.lens[lb].step), out, j, r.end);
        }
#else
        (void)vector;
#endif
        if (j < r.end)
          scalarRun<E, CN>(d, r.kind, baseA, baseB, in_.lens[la], in_.lens[lb], out, j, r.end);
      }
    }
  }
}

// The row loops of the blend's output types.
template void BlendPlan::blendRows<uint8_t, 1>(const cv::Mat* const[2][2], cv::Mat* const[2], int,
                                               int, int, bool) const;
template void BlendPlan::blendRows<uint8_t, 2>(const cv::Mat* const[2][2], cv::Mat* const[2], int,
                                               int, int, bool) const;
template void BlendPlan::blendRows<uint8_t, 3>(const cv::Mat* const[2][2], cv::Mat* const[2], int,
                                               int, int, bool) const;
template void BlendPlan::blendRows<uint16_t, 1>(const cv::Mat* const[2][2], cv::Mat* const[2], int,
                                                int, int, bool) const;
template void BlendPlan::blendRows<uint16_t, 3>(const cv::Mat* const[2][2], cv::Mat* const[2], int,
                                                int, int, bool) const;

}  // namespace cor
