// The template blender's turned plan on the turn grid of a plan twice its
// size (the chroma planes' on the luma's): the larger plan keeps the even
// columns of the rows it builds in full, and the smaller takes its rows
// along the line between two of them (see BlendPlan::lendsGridTo).
#include "TemplateBlender/blend_plan.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "blend_plan_shared.h"

namespace cor {

using namespace blend_plan_shared;

namespace {
std::atomic<bool> gLargerGrids{true};
// Rows of floats (lens A's and B's positions, the share) and of bytes (zone
// marks, kinds, lens pairs, the columns in full between it and the next
// kept row) a kept row holds.
constexpr size_t kTapRows = 5, kMarkRows = 4;
#if defined(__x86_64__)
// d[h] = s[2h] for h below n, eight at a time; returns where it stopped.
__attribute__((target("avx2"))) size_t evenFloats(const float* s, size_t n, float* d) {
  size_t h = 0;
  for (; h + 8 <= n; h += 8) {
    const __m256 a = _mm256_loadu_ps(s + 2 * h), b = _mm256_loadu_ps(s + 2 * h + 8);
    // (a0 a2 b0 b2 | a4 a6 b4 b6, then the middle pairs swapped.)
    const __m256 even = _mm256_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0));
    _mm256_storeu_ps(d + h, _mm256_castpd_ps(_mm256_permute4x64_pd(_mm256_castps_pd(even), _MM_SHUFFLE(3, 1, 2, 0))));
  }
  return h;
}
#endif
}  // namespace

void BlendPlan::setLargerGridsAllowed(bool allowed) { gLargerGrids = allowed; }
bool BlendPlan::largerGridsAllowed() { return gLargerGrids; }

bool BlendPlan::halfOf(const BlendPlanInputs& a, const BlendPlanInputs& b) {
  if (!a.rotated() || !b.rotated() || a.layout != 0 || b.layout != 0 ||
      a.directions.identity() != b.directions.identity())
    return false;
  if (a.W != b.W || a.H != b.H || a.count != b.count || a.outRows != 2 * b.outRows ||
      a.outCols != 2 * b.outCols || a.maps.data != b.maps.data || a.maps.step != b.maps.step ||
      a.weights.data != b.weights.data || a.coverage.data != b.coverage.data ||
      a.rewriteZone != b.rewriteZone)
    return false;
  // (The smaller plan's lens positions in its lens pixels are no farther
  // apart than the larger's in its own.)
  for (int k = 0; k < b.count; ++k)
    if (b.lens[k].cols > a.lens[k].cols || b.lens[k].rows > a.lens[k].rows) return false;
  return true;
}

bool BlendPlan::lendsGridTo(const BlendPlanInputs& in) const {
  return grid_.kept && halfOf(in_, in) &&
         std::memcmp(rotation_, in.rotation.ptr<float>(0), sizeof(rotation_)) == 0;
}

void BlendPlan::startKeptGrid() {
  grid_.kept = arithmetic_ == Arithmetic::Fixed && !turnedRows_.empty() && in_.count == 2 &&
               in_.layout == 0 && in_.outCols % 2 == 0 && in_.outRows >= 4;
  if (!grid_.kept) {
    grid_ = KeptGrid{};
    return;
  }
  // The rows buildTurnedRows builds in full: of each band, its first, those
  // the grid's step on and its last.
  const int rows = in_.outRows, band = buildBandRows();
  grid_.slotOf.assign(static_cast<size_t>(rows), -1);
  int slots = 0;
  for (int first = 0; first < rows; first += band) {
    const int end = std::min(rows, first + band);
    for (int r = first; r < end - 1; r = std::min(r + turnGrid_.rows, end - 1))
      grid_.slotOf[static_cast<size_t>(r)] = slots++;
    grid_.slotOf[static_cast<size_t>(end - 1)] = slots++;
  }
  grid_.half = in_.outCols / 2;
  grid_.slots = slots;
}

void BlendPlan::keepGridRow(int i, const TapRows& t) {
  keepGridCols(i, t, 0, in_.outCols - 1);
  if (!grid_.kept) return;
  // (None in full but those the zone's cells put there, kept after it.)
  const size_t half = static_cast<size_t>(grid_.half);
  const size_t slot = static_cast<size_t>(grid_.slotOf[static_cast<size_t>(i)]);
  std::memset(grid_.marks.data() + (slot * kMarkRows + 3) * half, 0, half);
}

void BlendPlan::keepGridFails(int i, const uint8_t* fails, int a, int b) {
  if (!grid_.kept) return;
  const size_t half = static_cast<size_t>(grid_.half);
  const size_t slot = static_cast<size_t>(grid_.slotOf[static_cast<size_t>(i)]);
  uint8_t* row = grid_.marks.data() + (slot * kMarkRows + 3) * half;
  const size_t h0 = static_cast<size_t>(a + 1) / 2, h1 = std::min(half, static_cast<size_t>(b) / 2 + 1);
  for (size_t h = h0; h < h1; ++h) row[h] = fails[2 * h];
}

const uint8_t* BlendPlan::KeptGrid::fails(int i) const {
  const size_t h = static_cast<size_t>(half);
  const size_t slot = static_cast<size_t>(slotOf[static_cast<size_t>(i)]);
  return marks.data() + (slot * kMarkRows + 3) * h;
}

void BlendPlan::keepGridCols(int i, const TapRows& t, int a, int b) {
  if (!grid_.kept) return;
  const size_t half = static_cast<size_t>(grid_.half);
  const size_t slot = static_cast<size_t>(grid_.slotOf[static_cast<size_t>(i)]);
  float* taps = grid_.taps.data() + slot * kTapRows * half;
  uint8_t* marks = grid_.marks.data() + slot * kMarkRows * half;
  const float* from[kTapRows] = {t.ua, t.va, t.ub, t.vb, t.share};
  // The even columns of [a, b].
  const size_t h0 = static_cast<size_t>(a + 1) / 2, h1 = std::min(half, static_cast<size_t>(b) / 2 + 1);
  for (size_t r = 0; r < kTapRows; ++r) {
    size_t h = h0;
#if defined(__x86_64__)
    if (vectorRowsAllowed()) h += evenFloats(from[r] + 2 * h0, h1 - h0, taps + r * half + h0);
#endif
    for (; h < h1; ++h) taps[r * half + h] = from[r][2 * h];
  }
  const size_t at = static_cast<size_t>(i) * static_cast<size_t>(in_.outCols);
  const uint8_t* kindRow = kind_.get() + at;
  const uint8_t* pairRow = pair_.get() + at;
  for (size_t h = h0; h < h1; ++h) {
    marks[h] = t.zone[2 * h];
    marks[half + h] = static_cast<uint8_t>(kindRow[2 * h] & ~kNoVector);
    marks[2 * half + h] = pairRow[2 * h];
  }
}

void BlendPlan::KeptGrid::view(int i, TapRows& t, const uint8_t*& zone, const uint8_t*& kind,
                               const uint8_t*& pair) const {
  const size_t h = static_cast<size_t>(half);
  const size_t slot = static_cast<size_t>(slotOf[static_cast<size_t>(i)]);
  float* base = const_cast<float*>(taps.data()) + slot * kTapRows * h;
  t.ua = base;
  t.va = base + h;
  t.ub = base + 2 * h;
  t.vb = base + 3 * h;
  t.share = base + 4 * h;
  t.x = t.y = nullptr;
  const uint8_t* m = marks.data() + slot * kMarkRows * h;
  zone = m;
  kind = m + h;
  pair = m + 2 * h;
}

void BlendPlan::settleGrid(bool pending) {
  onGrid_ = false;
  const BlendPlan* g = gridSource_;
  if (!g || g == this || !largerGridsAllowed() || arithmetic_ != Arithmetic::Fixed || turnedRows_.empty() ||
      in_.count != 2 || in_.outRows < 2 || !g->lendsGridTo(in_) || !(pending || g->ready_)) {
    // (Its own grid, kept where it may lend it.)
    if (grid_.kept) {
      const size_t each = static_cast<size_t>(grid_.slots) * static_cast<size_t>(grid_.half);
      grid_.taps.resize(each * kTapRows);
      grid_.marks.resize(each * kMarkRows);
    }
    return;
  }
  onGrid_ = true;
  // (A plan on another's grid builds no grid rows of its own to keep.)
  grid_ = KeptGrid{};
  // A zone where the larger plan keeps one; around it the pixels in full
  // its own measure's zone step apart (where it holds outside the zone
  // alone), else every one.
  const bool ownSegments = zone_ != nullptr && zoneStep_ > 1;
  // (A larger plan whose zone does not shape it lends rows that a rewrite
  // may change: this plan is built again whole after one.)
  zone_ = g->zone_ && !g->cellsFollow_ && !g->probeCells_ ? zoneOf(in_) : nullptr;
  cellsFollow_ = false;
  probeCells_ = probeSteps_ = false;
  if (!zone_ || !ownSegments) zoneStep_ = 1;
  sizeZoneRows();
}

void BlendPlan::buildRowsOnLargerGrid(int first, int end, bool& tooMany) {
  const BlendPlan& g = *gridSource_;
  const KeptGrid& kept = g.grid_;
  const int64_t lastLarge = g.in_.outRows - 1, last = in_.outRows - 1;
  thread_local TapRows out, a, b;
  thread_local BetweenColumns between;
  out.resize(static_cast<size_t>(in_.outCols));
  int r0Now = -1, r1Now = -1, done = first;
  for (int i = first; i < end && !tooMany; ++i) {
    // Row i lies on the larger plan's row L = i·lastLarge/last: between the
    // kept rows r0 <= L and r1 > L (r0 alone where L is one).
    const int64_t num = int64_t{i} * lastLarge;
    int r0 = static_cast<int>(num / last);
    while (kept.slotOf[static_cast<size_t>(r0)] < 0) --r0;
    int r1 = r0;
    if (int64_t{r0} * last != num) {
      r1 = r0 + 1;
      while (kept.slotOf[static_cast<size_t>(r1)] < 0) ++r1;
    }
    const float f = r1 == r0 ? 0.0f
                             : static_cast<float>(static_cast<double>(num - int64_t{r0} * last) /
                                                  static_cast<double>(int64_t{r1 - r0} * last));
    if (r0 != r0Now || r1 != r1Now) {
      RowMarks m{};
      kept.view(r0, a, m.zone0, m.kind0, m.pair0);
      kept.view(r1, b, m.zone1, m.kind1, m.pair1);
      // (Where the larger plan's zone cells put its columns in full between
      // the two rows, these too.)
      if (r1 != r0) m.fail = kept.fails(r0);
      // (Nearness in the larger plan's lenses, as it takes its own rows.)
      g.betweenColumnsOf(m, a, b, 0, kept.half, between);
      r0Now = r0;
      r1Now = r1;
    }
    clearZoneRow(i);
    buildBetweenRow(i, f, between, a, b, out, tooMany);
    cutRuns(i, out.second);
    if (rowsBuilt_ && !tooMany && (i + 1 - done >= 4 || i + 1 == end)) {
      (*rowsBuilt_)(done, i + 1);
      done = i + 1;
    }
  }
}

}  // namespace cor
