// What the blend plan's files share (blend_plan.cpp: the build, its
// partial rebuild and the dirty tiles; blend_plan_turn_*.cpp: the build
// turned in closed form, its measure and its updates; blend_plan_grid.cpp:
// the kept grid rows; blend_plan_rows.cpp: the row loops): the vector
// kernels of the fixed taps, the shares and the lines between two pixels,
// the rows of taps a turned build keeps, the lenses at a template cell, the
// walks over the pixels under marked tiles, and the build's count of pixels
// worked out in full from the closed-form turn.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "TemplateBlender/blend_plan.h"
#include "template_cells.h"

namespace cor {

namespace blend_plan_shared {

// A one-lens pixel's output is its sample: (p·w)/w + 0.5 truncated is p for
// every weight of normal size (two roundings stay far below half a level).
inline bool plainWeight(float w) { return w >= 1e-30f && w <= 1e30f; }

#if defined(__x86_64__)
// setFixedTap's position rounding for one lens, eight positions a step (see
// blend_plan.cpp).
__attribute__((target("avx2"))) int fixedTapsVector(const float* ux, const float* uy, int count, int cols,
                                                    int rows, int step, int elemSize, int64_t lastVector,
                                                    int32_t* offset, uint16_t* frac, uint8_t* kind);
// The same of the positions on the line between two rows' at f, as
// lerpVector gives them: ux0 + (ux1 − ux0)·f and uy0 + (uy1 − uy0)·f.
__attribute__((target("avx2"))) int fixedTapsBetweenVector(const float* ux0, const float* ux1,
                                                           const float* uy0, const float* uy1, float f,
                                                           int count, int cols, int rows, int step,
                                                           int elemSize, int64_t lastVector,
                                                           int32_t* offset, uint16_t* frac, uint8_t* kind);
// a + (b − a)·f over [first, end) into d, eight at a time; returns where it
// stopped.
__attribute__((target("avx2"))) int lerpVector(const float* a, const float* b, float f, int first, int end,
                                               float* d);
// The first lens's shares of 1 << kWeightBits, rounded to nearest (even),
// eight at a time; returns where it stopped.
__attribute__((target("avx2"))) int sharesVector(const float* share, int first, int end, uint16_t* out);
// The same of the shares a + (b − a)·f (lerpVector's).
__attribute__((target("avx2"))) int sharesBetweenVector(const float* a, const float* b, float f, int first,
                                                        int end, uint16_t* out);
#endif

// Pixels a thread's build worked out in full from the closed-form turn
// (the strip's count: the rest of a closed-form strip went along the line).
extern thread_local size_t tClosedFormPixels;
// (Of them, those whose cells read the rewrite zone.)
extern thread_local size_t tZoneInFullPixels;

}  // namespace blend_plan_shared

using bilinear::AxisCell;
using bilinear::Border;

// A row's unit lens positions (lens A, lens B) and first-lens shares.
// (Rows built in full also keep the turned points of the pixels they
// work out in full, x and y.)
// (Rows built in full also keep which of their pixels read the rewrite
// zone: 1, else 0.)
struct BlendPlan::TapRows {
  std::vector<float> store;
  float *ua = nullptr, *va = nullptr, *ub = nullptr, *vb = nullptr, *share = nullptr;
  float *x = nullptr, *y = nullptr;
  std::vector<uint8_t> zone;
  SecondRow second;
  // Columns a grid's step apart whose pixels up to the next such column were
  // all worked out in full (a turned row's build).
  std::vector<uint8_t> inFull;
  void resize(size_t cols);
};

// Two rows' kinds, lens pairs and zone marks (betweenColumnsOf).
// (And, of a plan that decides the zone's cells on their own, the columns
// its cells' probes put in full between the two rows; null: none.)
struct BlendPlan::RowMarks {
  const uint8_t *kind0, *kind1, *pair0, *pair1, *zone0, *zone1;
  const uint8_t* fail = nullptr;
};

// (Inlined: it runs for every pixel a plan builds.)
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

template <class Fn>
void BlendPlan::forColumnsUnder(const TemplateDirtyTiles& tiles, int i, Fn&& fn) const {
  forColumnRangesUnder(tiles, i, [&](int first, int end) {
    for (int j = first; j < end; ++j) fn(j);
  });
}

template <class Fn>
void BlendPlan::forColumnRangesUnder(const TemplateDirtyTiles& tiles, int i, Fn&& fn) const {
  if (cellsFollow_) {
    // (The columns the last update built again: those it built for these
    // tiles.)
    for (const auto& [a, b] : cellRanges_[static_cast<size_t>(i)]) fn(a, b);
    return;
  }
  if (in_.turned()) {
    // (A plan that follows rewrites in part: its pixels that read the zone,
    // and the zone's segments with an end among them.)
    thread_local std::vector<std::pair<int, int>> spans;
    spans.clear();
    const int step = zoneStep_;
    forZonePixelsUnder(tiles, i, [&](int j, float, float, const AxisCell&, const AxisCell&) {
      spans.emplace_back(j, j + 1);
      if (step <= 1) return;
      if (j >= step && zoneSegmentAt(i, j - step)) spans.emplace_back(j - step, j + 1);
      if (zoneSegmentAt(i, j)) spans.emplace_back(j, j + step + 1);
    });
    if (spans.empty()) return;
    std::sort(spans.begin(), spans.end());
    int first = spans[0].first, end = spans[0].second;
    for (const auto& [a, b] : spans) {
      if (a > end) {
        fn(first, end);
        first = a;
      }
      end = std::max(end, b);
    }
    fn(first, end);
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

}  // namespace cor
