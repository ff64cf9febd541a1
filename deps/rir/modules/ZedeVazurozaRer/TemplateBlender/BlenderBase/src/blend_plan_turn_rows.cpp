// The turned row's build of the blend plan's closed-form turn: the rows a
// grid's step apart with the pixels the step apart worked out in full and
// those between along the line between theirs (around the rewrite zone in
// full, or by the zone's segments), then the rows between from the two
// around them; the vector twins of the row loops on the line beside their
// scalar loops.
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
#include "maps/rotation.h"
#include "maps/row_bands.h"
#include "blend_plan_shared.h"
#include "blend_plan_turn_parts.h"
#include "template_cells.h"

namespace cor {

using namespace blend_plan_shared;

namespace blend_plan_shared {
thread_local size_t tClosedFormPixels = 0;
thread_local size_t tZoneInFullPixels = 0;
}  // namespace blend_plan_shared

namespace {
// Pixels worked out in full whose template cells are fetched ahead.
constexpr int kPrefetchAhead = 4;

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
  setKindAndPair(at, first, end, kind, pair, kindRow);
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
  if (zone_)
    for (int q = 0; q < k; ++q) tZoneInFullPixels += t.zone[static_cast<size_t>(cols[q])];
}

#if defined(__x86_64__)
namespace {
// The pixels of rows[0..n) between columns `step` apart (a divisor of
// eight) from `first` on, each on the line between the two around it: the
// scalar loop's operations, eight columns at a time while the columns
// around them lie at `last` or before; returns where it stopped.
__attribute__((target("avx2"))) int alongStepsVector(float* const* rows, int n, int step, int first,
                                                     int last) {
  alignas(32) int32_t at[8];
  alignas(32) float f[8];
  for (int l = 0; l < 8; ++l) {
    at[l] = l & ~(step - 1);
    f[l] = static_cast<float>(l & (step - 1)) / static_cast<float>(step);
  }
  const __m256i idx = _mm256_load_si256(reinterpret_cast<const __m256i*>(at));
  const __m256 vf = _mm256_load_ps(f);
  // (The columns a step apart keep their own.)
  const __m256 keep = _mm256_cmp_ps(vf, _mm256_setzero_ps(), _CMP_EQ_OQ);
  int j = first;
  for (; j + 8 <= last; j += 8) {
    for (int r = 0; r < n; ++r) {
      float* d = rows[r] + j;
      const __m256 own = _mm256_loadu_ps(d);
      const __m256 a = _mm256_permutevar8x32_ps(own, idx);
      const __m256 b = _mm256_permutevar8x32_ps(_mm256_loadu_ps(d + step), idx);
      const __m256 v = _mm256_add_ps(a, _mm256_mul_ps(_mm256_sub_ps(b, a), vf));
      _mm256_storeu_ps(d, _mm256_blendv_ps(v, own, keep));
    }
  }
  return j;
}
}  // namespace
#endif

namespace {
// The pixels of the five tap rows between columns `step` apart from `first`
// to `last` (the last step may be shorter), each on the line between the
// two around it.
void alongSteps(float* const* lines, int step, int first, int last, bool vector) {
  int j0 = first;
#if defined(__x86_64__)
  if (vector && 8 % step == 0) j0 = alongStepsVector(lines, 5, step, first, last);
#else
  (void)vector;
#endif
  for (; j0 < last;) {
    const int j1 = std::min(j0 + step, last);
    const float span = static_cast<float>(j1 - j0);
    for (int j = j0 + 1; j < j1; ++j) {
      const float f = static_cast<float>(j - j0) / span;
      for (int r = 0; r < 5; ++r) lines[r][j] = lines[r][j0] + (lines[r][j1] - lines[r][j0]) * f;
    }
    j0 = j1;
  }
}
}  // namespace

void BlendPlan::zoneChain(int i, int first, int n, TapRows& t, uint8_t* kindRow,
                          std::vector<int>& later) {
  const size_t at = static_cast<size_t>(i) * static_cast<size_t>(in_.outCols);
  const int step = zoneStep_;
  const uint8_t* pairRow = pair_.get() + at;
  uint64_t* const segments = zoneSegments_.data() + static_cast<size_t>(i) * zoneWords_;
  uint64_t* const along = zoneAlong_.data() + static_cast<size_t>(i) * zoneWords_;
  float* const lines[5] = {t.ua, t.va, t.ub, t.vb, t.share};
  const bool vector = vectorRowsAllowed();
  SecondRow& second = t.second;
  // A run of segments on the line, of one kind and lens pair, from ends
  // runFirst to runEnd: the pixels between on it, and their entries as
  // setSpan writes them (the ends inside keep theirs).
  int runFirst = -1, runEnd = -1;
  uint8_t runKind = 0, runPair = 0;
  struct Kept {
    uint8_t kind, pair;
    int32_t o, o2;
    uint16_t f, f2, share;
  };
  thread_local std::vector<Kept> kept;
  auto finishRun = [&] {
    if (runFirst < 0) return;
    alongSteps(lines, step, runFirst, runEnd, vector);
    kept.clear();
    for (int e = runFirst + step; e < runEnd; e += step) {
      const size_t c = static_cast<size_t>(e);
      kept.push_back({kindRow[e], pairRow[e], oA_[at + c], second.o[c], fA_[at + c], second.f[c],
                      second.share[c]});
    }
    setSpan(at, runFirst + 1, runEnd, runKind, runPair, t, kindRow);
    size_t k = 0;
    for (int e = runFirst + step; e < runEnd; e += step, ++k) {
      const size_t c = static_cast<size_t>(e);
      const Kept& v = kept[k];
      kindRow[e] = v.kind;
      pair_[at + c] = v.pair;
      oA_[at + c] = v.o;
      fA_[at + c] = v.f;
      second.o[c] = v.o2;
      second.f[c] = v.f2;
      second.share[c] = v.share;
    }
    runFirst = -1;
  };
  for (int s = 0; s < n; ++s) {
    const int a = first + s * step, b = a + step;
    const uint8_t k0 = static_cast<uint8_t>(kindRow[a] & ~kNoVector);
    const uint8_t k1 = static_cast<uint8_t>(kindRow[b] & ~kNoVector);
    const uint8_t p0 = pairRow[a];
    setBit(segments, a, true);
    const bool on = alongTheLine(k0, k1, p0, pairRow[b], t, static_cast<size_t>(a), t,
                                 static_cast<size_t>(b));
    setBit(along, a, on);
    if (!on) {
      finishRun();
      for (int m = a + 1; m < b; ++m) later.push_back(m);
      continue;
    }
    if (runFirst >= 0 && (runEnd != a || runKind != k0 || runPair != p0)) finishRun();
    if (runFirst < 0) {
      runFirst = a;
      runKind = k0;
      runPair = p0;
    }
    runEnd = b;
  }
  finishRun();
}

// Columns [a, b] of turned row i as a row's build takes them (a whole row,
// or the grid cells of one built again): the columns a grid's step apart
// turned and worked out in full first, then spans of them of one kind and
// lens pair set together, runs of them with the pixels between along the
// line between theirs, and the pixels between worked out in full, eight
// at a time.
class BlendPlan::TurnedCols {
 public:
  TurnedCols(BlendPlan& plan, int i, int a, int b, TapRows& t, bool& tooMany)
      : at(static_cast<size_t>(i) * static_cast<size_t>(plan.in_.outCols)),
        kindRow(plan.kind_.get() + at),
        pairRow(plan.pair_.get() + at),
        step(plan.turnGrid_.cols),
        vector(plan.vectorRowsAllowed()),
        some(scratch().some),
        plan_(plan),
        i_(i),
        a_(a),
        b_(b),
        t_(t),
        tooMany_(tooMany),
        px_(scratch().px),
        py_(scratch().py) {
    // The turned points where they are read: the pixels the grid's step
    // apart (and b) first, then those worked out in full between them.
    some.clear();
    for (int j = a; j < b; j += step) some.push_back(j);
    some.push_back(b);
    turn(some);
  }

  // The turned points of columns js.
  void turn(const std::vector<int>& js) {
    const int n = static_cast<int>(js.size());
    px_.resize(js.size());
    py_.resize(js.size());
    plan_.turnedRows_.points(i_, js.data(), n, px_.data(), py_.data(), vector);
    for (int k = 0; k < n; ++k) {
      t_.x[js[static_cast<size_t>(k)]] = px_[static_cast<size_t>(k)];
      t_.y[js[static_cast<size_t>(k)]] = py_[static_cast<size_t>(k)];
    }
  }
  // Pixel j in full from its turned point (handed on eight at a time).
  void full(int j) { full_.add(j, t_.x[j], t_.y[j], flush()); }
  // The columns a step apart in full, from a to b; before each, the
  // pixels between it and the one before that between(j0, j1) takes.
  template <class Between>
  void stepsInFull(Between&& between) {
    const int s = step, b = b_;
    full(a_);
    for (int j = a_; j < b;) {
      const int j0 = j;
      j = std::min(j + s, b);
      if (j + kPrefetchAhead * s <= b) plan_.prefetchCells(t_, j + kPrefetchAhead * s);
      between(j0, j);
      full(j);
    }
    full_.finish(flush());
  }
  // Columns j0 and j1 have the pixels between on the line between theirs.
  bool onTheLine(int j0, int j1) const {
    return plan_.alongTheLine(static_cast<uint8_t>(kindRow[j0] & ~kNoVector),
                              static_cast<uint8_t>(kindRow[j1] & ~kNoVector), pairRow[j0], pairRow[j1], t_,
                              static_cast<size_t>(j0), t_, static_cast<size_t>(j1));
  }
  // The steps from column j0 to j1 whose pixels between takes(j0, j1)
  // works out in full: 2 in inFull at j0, those pixels in `some` (to be
  // turned).
  template <class InFull>
  void markInFull(uint8_t* inFull, InFull&& takes) {
    const int s = step, b = b_;
    some.clear();
    for (int j0 = a_; j0 < b;) {
      const int j1 = std::min(j0 + s, b);
      if (takes(j0, j1)) {
        inFull[j0] = 2;
        for (int m = j0 + 1; m < j1; ++m) some.push_back(m);
      }
      j0 = j1;
    }
  }
  // The steps as inFull marks them (until there are too many taps): 0,
  // the pixels between on the line between theirs (with the steps before
  // one span and one run); 2, those pixels in full; 1, as inZone(j0, j1)
  // takes them (the span and the run closed before).
  template <class InZone>
  void spansAndRuns(const uint8_t* inFull, InZone&& inZone) {
    const int s = step, b = b_;
    for (int j0 = a_; j0 < b && !tooMany_;) {
      const int j1 = std::min(j0 + s, b);
      if (inFull[j0] == 0) {
        if (spanFirst_ < 0) {
          spanFirst_ = j0;
          spanKind_ = static_cast<uint8_t>(kindRow[j0] & ~kNoVector);
          spanPair_ = pairRow[j0];
        }
        if (runFirst_ < 0) runFirst_ = j0;
        runEnd_ = j1;
      } else {
        closeAt(j0);
        if (inFull[j0] == 1)
          inZone(j0, j1);
        else
          for (int j = j0 + 1; j < j1; ++j) full(j);
      }
      j0 = j1;
    }
    endRun();
  }
  // The pixels in full still held handed on, and the span open set.
  void finish() {
    full_.finish(flush());
    closeSpan(b_ + 1);
  }

  const size_t at;
  uint8_t* const kindRow;
  const uint8_t* const pairRow;
  const int step;
  const bool vector;
  std::vector<int>& some;

 private:
  struct Scratch {
    std::vector<int> some;
    std::vector<float> px, py;
  };
  static Scratch& scratch() {
    thread_local Scratch s;
    return s;
  }
  // Pixels in full handed on to fullTurnedPixels.
  struct Flush {
    TurnedCols& to;
    void operator()(const int* c, const float* xs, const float* ys, int n) const {
      to.plan_.fullTurnedPixels(to.i_, c, xs, ys, n, to.t_, to.tooMany_);
    }
  };
  Flush flush() { return Flush{*this}; }
  // The run of columns a step apart [runFirst_, runEnd_] each on the line
  // between its two: the pixels between on it (eight at a time where the
  // step divides eight).
  void endRun() {
    if (runFirst_ < 0) return;
    std::memset(t_.zone.data() + runFirst_ + 1, 0, static_cast<size_t>(runEnd_ - runFirst_ - 1));
    float* const lines[5] = {t_.ua, t_.va, t_.ub, t_.vb, t_.share};
    alongSteps(lines, step, runFirst_, runEnd_, vector);
    runFirst_ = -1;
  }
  void closeSpan(int end) {
    if (spanFirst_ >= 0) plan_.setSpan(at, spanFirst_, end, spanKind_, spanPair_, t_, kindRow);
    spanFirst_ = -1;
  }
  // The run and the span end at column j0.
  void closeAt(int j0) {
    endRun();
    closeSpan(j0 + 1);
  }

  BlendPlan& plan_;
  const int i_, a_, b_;
  TapRows& t_;
  bool& tooMany_;
  std::vector<float>& px_;
  std::vector<float>& py_;
  EightPixels full_;
  int spanFirst_ = -1, runFirst_ = -1, runEnd_ = -1;
  uint8_t spanKind_ = 0, spanPair_ = 0;
};

void BlendPlan::buildTurnedCols(int i, int a, int b, TapRows& t, bool& tooMany) {
  TurnedCols build(*this, i, a, b, t, tooMany);
  clearZoneCols(i, a, b);
  if (t.inFull.size() != static_cast<size_t>(in_.outCols)) t.inFull.assign(static_cast<size_t>(in_.outCols), 0);
  uint8_t* const inFull = t.inFull.data();
  std::memset(inFull + a, 0, static_cast<size_t>(b - a + 1));
  build.stepsInFull([](int, int) {});
  // Then the pixels between two not on the line between theirs, and the
  // rest on it.
  // (A plan that decides the zone's cells on their own, where the layout's
  // measure along the rows does not hold: a step with an end that reads the
  // zone also by its probe.)
  const uint8_t* const zone = t.zone.data();
  build.markInFull(inFull, [&](int j0, int j1) {
    return !build.onTheLine(j0, j1) ||
           (probeSteps_ && (zone[static_cast<size_t>(j0)] || zone[static_cast<size_t>(j1)]) &&
            !zoneStepHolds(i, j0, j1, t));
  });
  if (!build.some.empty()) build.turn(build.some);
  build.spansAndRuns(inFull, [](int, int) {});
  build.finish();
}

void BlendPlan::buildTurnedRow(int i, TapRows& t, bool& tooMany) {
  // (A zone that does not shape the plan: as without one.)
  if (!zone_ || cellsFollow_ || probeCells_) {
    buildTurnedCols(i, 0, in_.outCols - 1, t, tooMany);
    return;
  }
  const int cols = in_.outCols;
  // (The row's turned points: those the grid's step apart and the last
  // first, then those the row works out in full between them, the bits
  // row() gives each.)
  TurnedCols build(*this, i, 0, cols - 1, t, tooMany);
  uint8_t* const kindRow = build.kindRow;
  const int step = build.step;
  std::vector<int>& some = build.some;
  clearZoneRow(i);
  // Where one of two pixels a step apart reads the rewrite zone, every
  // pixel between them is worked out in full: they go with the pixels the
  // step apart, as one run of columns (all the row's points turned at once
  // where they are more than half of it).
  auto readsTheZone = [&](int j) {
    return zone_ && zone_->touches(bilinear::resolveAxis<Border::Wrap>(t.x[j], in_.W),
                                   bilinear::resolveAxis<Border::Clamp>(t.y[j], in_.H));
  };
  std::vector<uint8_t>& inFull = t.inFull;
  inFull.assign(static_cast<size_t>(cols), 0);
  bool all = false;
  if (zone_) {
    some.clear();
    bool zoneBefore = readsTheZone(0);
    for (int j = 0; j < cols - 1;) {
      const int j0 = j;
      j = std::min(j + step, cols - 1);
      const bool zoneHere = readsTheZone(j);
      if (zoneBefore || zoneHere) {
        inFull[static_cast<size_t>(j0)] = 1;
        for (int m = j0 + 1; m < j; ++m) some.push_back(m);
      }
      zoneBefore = zoneHere;
    }
    all = some.size() * 2 > static_cast<size_t>(cols);
    if (all)
      turnedRows_.row(i, t.x, t.y, build.vector);
    else
      build.turn(some);
  }
  // Those in full first; eight at a time. (Around the zone, of the pixels
  // between two a step apart those the zone's step apart alone where its
  // segments fit; the others follow from them.)
  const int zoneStep = zoneStep_;
  auto segmentMiddle = [&](int j0, int j1, int m) {
    const int a = j0 + (m - j0) / zoneStep * zoneStep;
    return zoneStep > 1 && a != m && a + zoneStep <= j1;
  };
  build.stepsInFull([&](int j0, int j1) {
    if (inFull[static_cast<size_t>(j0)])
      for (int m = j0 + 1; m < j1; ++m)
        if (!segmentMiddle(j0, j1, m)) build.full(m);
  });
  // Then the pixels between two not on the line between theirs, and the
  // rest on it. (Through locals: a byte store may alias any member.)
  uint8_t* const zone = t.zone.data();
  thread_local std::vector<int> segments, middles;
  segments.clear();
  // (Never along the line from a pixel that reads the rewrite zone.)
  build.markInFull(inFull.data(), [&](int j0, int j1) {
    return !inFull[static_cast<size_t>(j0)] &&
           !(!zone[static_cast<size_t>(j0)] && !zone[static_cast<size_t>(j1)] && build.onTheLine(j0, j1));
  });
  if (!all && !some.empty()) build.turn(some);
  // The zone's segments from chainFirst on, one after another: the pixels
  // between those not on the line in full with the others.
  int chainFirst = -1, chainSegments = 0;
  auto chain = [&] {
    if (chainSegments > 0) {
      middles.clear();
      zoneChain(i, chainFirst, chainSegments, t, kindRow, middles);
      for (int m : middles) build.full(m);
    }
    chainFirst = -1;
    chainSegments = 0;
  };
  // (Those taken in full above: never along the line but in the zone's
  // segments.)
  build.spansAndRuns(inFull.data(), [&](int j0, int j1) {
    if (zoneStep > 1) {
      // (Spans one after another make one chain of segments.)
      const int n = (j1 - j0) / zoneStep;
      for (int s = 0; s < n; ++s) segments.push_back(j0 + s * zoneStep);
      if (chainFirst < 0 || chainFirst + chainSegments * zoneStep != j0) {
        chain();
        chainFirst = j0;
      }
      chainSegments += n;
      if ((j1 - j0) % zoneStep != 0) chain();
    }
  });
  chain();
  build.finish();
  // A segment's pixels between read the zone for the rows between where
  // they or its ends do, taken along the line or not (so that what those
  // rows take from them never depends on the zone's maps).
  for (int a : segments) {
    const int b = a + zoneStep;
    const uint8_t ends = zone[static_cast<size_t>(a)] | zone[static_cast<size_t>(b)];
    for (int m = a + 1; m < b; ++m) zone[static_cast<size_t>(m)] = ends | readsTheZone(m);
  }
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
  const size_t cols = static_cast<size_t>(in_.outCols);
  RowMarks m{kind_.get() + static_cast<size_t>(r0) * cols, kind_.get() + static_cast<size_t>(r1) * cols,
                   pair_.get() + static_cast<size_t>(r0) * cols, pair_.get() + static_cast<size_t>(r1) * cols,
                   t0.zone.data(), t1.zone.data()};
  c.marks.clear();
  c.markRow = -1;
  if (probeCells_) {
    zoneCellFails(r0, r1, m, t0, t1, 0, in_.outCols, c);
    m.fail = c.fails.data();
  }
  betweenColumnsOf(m, t0, t1, 0, in_.outCols, c);
}

void BlendPlan::betweenColumnsOf(const RowMarks& m, const TapRows& t0, const TapRows& t1, int first, int width,
                                 BetweenColumns& c) const {
  c.spans.clear();
  c.full.clear();
  const uint8_t* above = m.kind0;
  const uint8_t* below = m.kind1;
  const uint8_t* pairAbove = m.pair0;
  const uint8_t* pairBelow = m.pair1;
  int spanFirst = -1;
  uint8_t spanKind = 0, spanPair = 0;
  auto close = [&](int end) {
    if (spanFirst >= 0) c.spans.push_back({spanFirst, end, spanKind, spanPair});
    spanFirst = -1;
  };
#if defined(__x86_64__)
  const bool vector = vectorRowsAllowed();
#endif
  // (A zone that does not shape the plan takes no part.)
  const bool zoneShapes = !cellsFollow_ && !probeCells_;
  // Eight columns after one on the line that are on it too, of its kind and
  // lenses (alongTheLine's test, eight at a time).
  auto sameEight = [&](int j, uint8_t kind, uint8_t pair) {
#if defined(__x86_64__)
    if (!vector || j + 8 > width) return false;
    if (!allEight(above + j, kind, kNoVector) || !allEight(below + j, kind, kNoVector) ||
        !allEight(pairAbove + j, pair, 0) || !allEight(pairBelow + j, pair, 0) ||
        (zoneShapes && (!allEight(m.zone0 + j, 0, 0) || !allEight(m.zone1 + j, 0, 0))) ||
        (m.fail && !allEight(m.fail + j, 0, 0)))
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
  for (int j = first; j < width;) {
    const uint8_t k0 = static_cast<uint8_t>(above[j] & ~kNoVector);
    const uint8_t k1 = static_cast<uint8_t>(below[j] & ~kNoVector);
    const uint8_t p0 = pairAbove[j], p1 = pairBelow[j];
    const size_t col = static_cast<size_t>(j);
    if ((!zoneShapes || (!m.zone0[col] && !m.zone1[col])) && !(m.fail && m.fail[col]) &&
        alongTheLine(k0, k1, p0, p1, t0, col, t1, col)) {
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

// (The probes of the zone cells: blend_plan_turn_bound.cpp.)
void BlendPlan::zoneCellFails(int r0, int r1, const RowMarks& m, const TapRows& t0, const TapRows& t1, int first,
                              int end, BetweenColumns& c) const {
  const int cols = in_.outCols, step = turnGrid_.cols;
  c.fails.resize(static_cast<size_t>(cols));
  std::fill(c.fails.begin() + first, c.fails.begin() + end, uint8_t{0});
  c.markRow = -1;
  c.marks.clear();
  if (r1 - r0 < 2) return;
  const int rm = r0 + (r1 - r0) / 2;
  c.markRow = rm;
  const float f = static_cast<float>(rm - r0) / static_cast<float>(r1 - r0);
  const auto zoned = [&](int j) { return m.zone0[j] || m.zone1[j]; };
  // The probe at column p (its result kept for the columns of its cell).
  int probed = -1;
  bool held = true;
  const auto holds = [&](int p) {
    if (p == probed) return held;
    probed = p;
    const size_t col = static_cast<size_t>(p);
    const uint8_t k0 = static_cast<uint8_t>(m.kind0[p] & ~kNoVector), k1 = static_cast<uint8_t>(m.kind1[p] & ~kNoVector);
    held = false;
    if (!alongTheLine(k0, k1, m.pair0[p], m.pair1[p], t0, col, t1, col)) return held;
    float x, y;
    turnedRows_.point(rm, p, x, y);
    if (zone_->touches(bilinear::resolveAxis<Border::Wrap>(x, in_.W), bilinear::resolveAxis<Border::Clamp>(y, in_.H)))
      c.marks.push_back(p);
    held = probeHolds(probeBetween(k0, m.pair0[p], t0, col, t1, col, f), probeAt(x, y));
    return held;
  };
  for (int j = first; j < end; ++j) {
    const int g = j / step * step;
    if (j == g || j == cols - 1) {
      // (A corner's column.)
      if (zoned(j)) c.fails[static_cast<size_t>(j)] = !holds(j);
      continue;
    }
    const int e = std::min(g + step, cols - 1);
    if (zoned(g) || zoned(e)) c.fails[static_cast<size_t>(j)] = !holds(g + (e - g) / 2);
  }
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

void BlendPlan::setSpanBetween(size_t at, const BetweenColumns::Span& s, float f, const TapRows& t0,
                               const TapRows& t1, TapRows& t, uint8_t* kindRow) {
  const bool two = (s.kind & kKindMask) == kTwo;
#if defined(__x86_64__)
  if (vectorRowsAllowed() && s.end - s.first >= 8) {
    // (The positions on the line rounded as they are worked out, in the
    // operations of lerpSpan and setSpan: the same bits.)
    setKindAndPair(at, s.first, s.end, s.kind, s.pair, kindRow);
    SecondRow& second = t.second;
    auto taps = [&](int lens, bool b, const float* u0, const float* u1, const float* v0, const float* v1) {
      const auto [offsets, fracs] = tapsOut(b, at, second);
      const BlendPlanInputs::Lens& L = in_.lens[lens];
      const int a = s.first;
      int j = a + fixedTapsBetweenVector(u0 + a, u1 + a, v0 + a, v1 + a, f, s.end - a, L.cols, L.rows,
                                         static_cast<int>(L.step), L.elemSize, lastVectorRead(lens), offsets + a,
                                         fracs + a, kindRow + a);
      for (; j < s.end; ++j) {
        const float uv[2] = {u0[j] + (u1[j] - u0[j]) * f, v0[j] + (v1[j] - v0[j]) * f};
        setFixedTap(lens, uv, offsets[j], fracs[j], kindRow[j]);
      }
    };
    taps(s.pair & 15, false, t0.ua, t1.ua, t0.va, t1.va);
    if (!two) return;
    taps(s.pair >> 4, true, t0.ub, t1.ub, t0.vb, t1.vb);
    uint16_t* share = second.share.data();
    int j = sharesBetweenVector(t0.share, t1.share, f, s.first, s.end, share);
    for (; j < s.end; ++j)
      share[j] = static_cast<uint16_t>(
          std::lrint((t0.share[j] + (t1.share[j] - t0.share[j]) * f) * (1 << kWeightBits)));
    return;
  }
#endif
  lerpSpan(t0.ua, t1.ua, f, s.first, s.end, t.ua);
  lerpSpan(t0.va, t1.va, f, s.first, s.end, t.va);
  // (A one-lens span reads no second lens and no share.)
  if (two) {
    lerpSpan(t0.ub, t1.ub, f, s.first, s.end, t.ub);
    lerpSpan(t0.vb, t1.vb, f, s.first, s.end, t.vb);
    lerpSpan(t0.share, t1.share, f, s.first, s.end, t.share);
  }
  setSpan(at, s.first, s.end, s.kind, s.pair, t, kindRow);
}

void BlendPlan::buildBetweenRow(int i, float f, const BetweenColumns& c, const TapRows& t0,
                                const TapRows& t1, TapRows& t, bool& tooMany) {
  const size_t at = static_cast<size_t>(i) * static_cast<size_t>(in_.outCols);
  uint8_t* kindRow = kind_.get() + at;
  for (const BetweenColumns::Span& s : c.spans) setSpanBetween(at, s, f, t0, t1, t, kindRow);
  // (More than half the row in full, as across the rewrite zone: the row's
  // turned points at once, the bits point() gives each; fewer, just their
  // points, eight at a time as well: the gathered columns cost less than
  // turning the pixels not asked for.)
  const bool wholeRow = c.full.size() * 2 > static_cast<size_t>(in_.outCols);
  // Of runs of such columns, the zone's segments (a multiple of its step to
  // the next): their ends first, the pixels between from them.
  thread_local std::vector<int> first, segments;
  const std::vector<int>* now = &c.full;
  segments.clear();
  const int step = zoneStep_;
  if (step > 1) {
    first.clear();
    const std::vector<int>& f = c.full;
    for (size_t k = 0; k < f.size();) {
      size_t e = k;
      while (e + 1 < f.size() && f[e + 1] == f[e] + 1) ++e;
      // Columns f[k] .. f[e]: segments from the first multiple of the step.
      int a = (f[k] + step - 1) / step * step;
      for (int j = f[k]; j <= f[e]; ++j) {
        if (j == a && a + step <= f[e]) {
          segments.push_back(a);
          first.push_back(a);
          j = a + step - 1;  // (its end starts the next, or is added below)
          a += step;
          continue;
        }
        if (j == a) a += step;
        first.push_back(j);
      }
      k = e + 1;
    }
    now = &first;
  }
  thread_local std::vector<float> px, py;
  auto turnAndBuild = [&](const std::vector<int>& js) {
    const int many = static_cast<int>(js.size());
    if (!wholeRow) {
      px.resize(js.size());
      py.resize(js.size());
      turnedRows_.points(i, js.data(), many, px.data(), py.data(), vectorRowsAllowed());
    }
    // (Eight at a time.)
    EightPixels full;
    auto flush = [&](const int* cols, const float* xs, const float* ys, int n) {
      fullTurnedPixels(i, cols, xs, ys, n, t, tooMany);
    };
    for (int k = 0; k < many; ++k) {
      if (tooMany) break;
      const int j = js[static_cast<size_t>(k)];
      if (wholeRow)
        full.add(j, t.x[j], t.y[j], flush);
      else
        full.add(j, px[static_cast<size_t>(k)], py[static_cast<size_t>(k)], flush);
    }
    full.finish(flush);
  };
  if (wholeRow) turnedRows_.row(i, t.x, t.y, vectorRowsAllowed());
  turnAndBuild(*now);
  if (segments.empty() || tooMany) return;
  thread_local std::vector<int> later;
  later.clear();
  for (size_t s = 0; s < segments.size();) {
    // (Segments one after another in one chain.)
    size_t e = s + 1;
    while (e < segments.size() && segments[e] == segments[e - 1] + step) ++e;
    zoneChain(i, segments[s], static_cast<int>(e - s), t, kindRow, later);
    s = e;
  }
  if (!later.empty()) turnAndBuild(later);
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
  keepGridRow(first, *t0);
  cutRuns(first, t0->second);
  // Rows handed on (see build) a grid's step at a time, as soon as they
  // are done: those from `done` to the last row built in full.
  int done = first;
  for (int r0 = first; r0 < end - 1 && !tooMany;) {
    const int r1 = std::min(r0 + turnGrid_.rows, end - 1);
    buildTurnedRow(r1, *t1, tooMany);
    keepGridRow(r1, *t1);
    cutRuns(r1, t1->second);
    if (r1 - r0 > 1) {
      betweenColumns(r0, r1, *t0, *t1, between);
      if (probeCells_) keepGridFails(r0, between.fails.data(), 0, in_.outCols - 1);
    }
    for (int i = r0 + 1; i < r1 && !tooMany; ++i) {
      const float f = static_cast<float>(i - r0) / static_cast<float>(r1 - r0);
      clearZoneRow(i);
      markProbes(i, between, 0, in_.outCols - 1);
      buildBetweenRow(i, f, between, *t0, *t1, rows[2], tooMany);
      cutRuns(i, rows[2].second);
    }
    if (rowsBuilt_ && !tooMany) {
      (*rowsBuilt_)(done, r1 + 1);
      done = r1 + 1;
    }
    std::swap(t0, t1);
    r0 = r1;
  }
  if (rowsBuilt_ && !tooMany && done < end) (*rowsBuilt_)(done, end);
}

}  // namespace cor
