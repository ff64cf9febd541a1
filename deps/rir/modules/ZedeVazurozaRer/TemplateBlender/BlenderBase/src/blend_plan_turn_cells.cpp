// The blend plan's closed-form turn after the seam step's rewrites: the
// zone's segments with a rewritten end built again, the grid cells around
// the pixels under marked tiles built again as the build builds them, and
// the switches of both.
#include "TemplateBlender/blend_plan.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <vector>

#include "maps/row_bands.h"
#include "blend_plan_shared.h"
#include "blend_plan_turn_parts.h"

namespace cor {

using namespace blend_plan_shared;

namespace {
std::atomic<bool> gZoneSegments{true};
std::atomic<bool> gGridCells{true};
}  // namespace

bool BlendPlan::zoneSegmentAt(int i, int a) const {
  return bitOf(zoneSegments_.data() + static_cast<size_t>(i) * zoneWords_, a);
}

bool BlendPlan::redoZoneSegments(int i, const std::vector<int>& redone, TapRows& t,
                                 uint8_t* kindRow, bool& tooMany) {
  const int step = zoneStep_;
  const uint64_t* segments = zoneSegments_.data() + static_cast<size_t>(i) * zoneWords_;
  uint64_t* pixels = zonePixels_.data() + static_cast<size_t>(i) * zoneWords_;
  thread_local std::vector<int> starts;
  thread_local std::vector<uint64_t> done;
  starts.clear();
  for (int j : redone) {
    if (j >= step && bitOf(segments, j - step)) starts.push_back(j - step);
    if (bitOf(segments, j)) starts.push_back(j);
  }
  if (starts.empty()) return false;
  std::sort(starts.begin(), starts.end());
  starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
  // (The pixels worked out in full already, theirs in t.)
  done.assign(zoneWords_, 0);
  for (int j : redone) setBit(done.data(), j, true);
  auto inFull = [&](int j) {
    float x, y;
    turnedRows_.point(i, j, x, y);
    fullTurnedPixel(i, j, x, y, t, tooMany);
    setBit(done.data(), j, true);
  };
  // An end the rewrite left alone: its taps, its entries as they are (a
  // run of pixels on the line may have written them).
  const size_t at = static_cast<size_t>(i) * static_cast<size_t>(in_.outCols);
  auto tapsOf = [&](int j) {
    const size_t c = static_cast<size_t>(j);
    const uint8_t kind = kindRow[j], pair = pair_[at + c];
    const int32_t o = oA_[at + c], o2 = t.second.o[c];
    const uint16_t f = fA_[at + c], f2 = t.second.f[c], share = t.second.share[c];
    inFull(j);
    kindRow[j] = kind;
    pair_[at + c] = pair;
    oA_[at + c] = o;
    fA_[at + c] = f;
    t.second.o[c] = o2;
    t.second.f[c] = f2;
    t.second.share[c] = share;
  };
  // The kinds of the pixels between as they were; the ends' taps (the
  // rewritten worked out in full, the others as they are); then chains of
  // segments one after another as the build takes them.
  thread_local std::vector<uint8_t> before;
  thread_local std::vector<int> later;
  before.resize(starts.size() * static_cast<size_t>(step));
  later.clear();
  for (size_t s = 0; s < starts.size(); ++s) {
    const int a = starts[s], b = a + step;
    for (int e : {a, b})
      if (!bitOf(done.data(), e)) tapsOf(e);
    std::memcpy(before.data() + s * static_cast<size_t>(step), kindRow + a + 1, static_cast<size_t>(step - 1));
    // (Pixels on the line read no cell of their own: none is kept as one
    // that reads the zone.)
    for (int j = a + 1; j < b; ++j) setBit(pixels, j, false);
  }
  for (size_t s = 0; s < starts.size();) {
    size_t e = s + 1;
    while (e < starts.size() && starts[e] == starts[e - 1] + step) ++e;
    zoneChain(i, starts[s], static_cast<int>(e - s), t, kindRow, later);
    s = e;
  }
  for (int j : later) inFull(j);
  bool changed = false;
  for (size_t s = 0; s < starts.size(); ++s)
    changed |= std::memcmp(before.data() + s * static_cast<size_t>(step), kindRow + starts[s] + 1,
                           static_cast<size_t>(step - 1)) != 0;
  return changed;
}

void BlendPlan::setZoneSegmentsAllowed(bool allowed) { gZoneSegments = allowed; }
bool BlendPlan::zoneSegmentsAllowed() { return gZoneSegments; }
void BlendPlan::setGridCellUpdatesAllowed(bool allowed) { gGridCells = allowed; }
bool BlendPlan::gridCellUpdatesAllowed() { return gGridCells; }

void BlendPlan::updateCells(const TemplateDirtyTiles& dirty, ThreadPool& pool, int bands) {
  const int rows = in_.outRows, cols = in_.outCols, step = turnGrid_.cols;
  using Ranges = std::vector<std::pair<int, int>>;
  cellRanges_.resize(static_cast<size_t>(rows));
  // (Strips as the build takes them: its rows built in full are the same.)
  runRowStripsOnPool(pool, bands, rows, buildBandRows(), [&](int first, int end) {
    thread_local TapRows t0, t1, tb;
    thread_local std::vector<BetweenColumns> between;
    thread_local std::vector<int> grid;
    thread_local std::vector<Ranges> gridRanges;
    thread_local Ranges cells;
    for (TapRows* t : {&t0, &t1, &tb}) t->resize(static_cast<size_t>(cols));
    for (int i = first; i < end; ++i) cellRanges_[static_cast<size_t>(i)].clear();
    // The columns of row i that may change, grid columns apart: from two
    // steps before the step of each pixel that reads a marked tile to two
    // after (the steps at either end keep both ends, so their pixels and
    // those ends' entries are what they were).
    auto around = [&](int i, Ranges& out) {
      forZonePixelsUnder(dirty, i, [&](int j, float, float, const AxisCell&, const AxisCell&) {
        const int g = j / step * step;
        out.emplace_back(std::max(0, g - 2 * step), std::min(cols - 1, g + 2 * step));
      });
    };
    auto merge = [](Ranges& r) {
      if (r.empty()) return;
      std::sort(r.begin(), r.end());
      size_t n = 0;
      for (const auto& [a, b] : r) {
        if (n > 0 && a <= r[n - 1].second)
          r[n - 1].second = std::max(r[n - 1].second, b);
        else
          r[n++] = {a, b};
      }
      r.resize(n);
    };
    bool tooMany = false;
    // A row built in full again over the ranges (their taps in t), as the
    // build builds it; an end inside the row keeps its entries.
    auto gridRow = [&](int r, TapRows& t, const Ranges& over) {
      const size_t at = static_cast<size_t>(r) * static_cast<size_t>(cols);
      uint8_t* kindRow = kind_.get() + at;
      unpackSecond(r, t.second);
      for (const auto& [a, b] : over) {
        struct Kept {
          int j;
          uint8_t kind, pair;
          int32_t o, o2;
          uint16_t f, f2, share;
        } kept[2];
        int n = 0;
        for (int e : {a, b})
          if (e > 0 && e < cols - 1) {
            const size_t c = static_cast<size_t>(e);
            kept[n++] = {e, kindRow[e], pair_[at + c], oA_[at + c], t.second.o[c], fA_[at + c], t.second.f[c],
                         t.second.share[c]};
          }
        buildTurnedCols(r, a, b, t, tooMany);
        for (int k = 0; k < n; ++k) {
          const Kept& v = kept[k];
          const size_t c = static_cast<size_t>(v.j);
          kindRow[v.j] = v.kind;
          pair_[at + c] = v.pair;
          oA_[at + c] = v.o;
          fA_[at + c] = v.f;
          t.second.o[c] = v.o2;
          t.second.f[c] = v.f2;
          t.second.share[c] = v.share;
        }
        keepGridCols(r, t, a, b);
      }
      cutRuns(r, t.second);
    };
    grid.clear();
    grid.push_back(first);
    for (int r = first; r < end - 1;) grid.push_back(r = std::min(r + turnGrid_.rows, end - 1));
    gridRanges.resize(grid.size());
    for (size_t k = 0; k < grid.size(); ++k) {
      gridRanges[k].clear();
      around(grid[k], gridRanges[k]);
    }
    if (grid.size() == 1) {
      merge(gridRanges[0]);
      if (!gridRanges[0].empty()) gridRow(grid[0], t0, gridRanges[0]);
      for (const auto& [a, b] : gridRanges[0]) cellRanges_[static_cast<size_t>(first)].emplace_back(a, b + 1);
      return true;
    }
    for (size_t k = 0; k + 1 < grid.size() && !tooMany; ++k) {
      const int r0 = grid[k], r1 = grid[k + 1];
      // The cell's columns that may change: those of its rows.
      cells = gridRanges[k];
      cells.insert(cells.end(), gridRanges[k + 1].begin(), gridRanges[k + 1].end());
      for (int i = r0 + 1; i < r1; ++i) around(i, cells);
      merge(cells);
      if (cells.empty()) continue;
      gridRow(r0, t0, cells);
      gridRow(r1, t1, cells);
      for (int i = r0; i <= r1; ++i)
        for (const auto& [a, b] : cells) cellRanges_[static_cast<size_t>(i)].emplace_back(a, b + 1);
      const size_t c0 = static_cast<size_t>(r0) * static_cast<size_t>(cols);
      const size_t c1 = static_cast<size_t>(r1) * static_cast<size_t>(cols);
      const RowMarks m{kind_.get() + c0, kind_.get() + c1, pair_.get() + c0, pair_.get() + c1, t0.zone.data(),
                       t1.zone.data()};
      // What the rows between take over each range (of a plan that decides
      // the zone's cells on their own, by their probes, kept for a plan on
      // its grid).
      if (between.size() < cells.size()) between.resize(cells.size());
      for (size_t q = 0; q < cells.size(); ++q) {
        const auto [a, b] = cells[q];
        RowMarks mq = m;
        between[q].marks.clear();
        between[q].markRow = -1;
        if (probeCells_) {
          zoneCellFails(r0, r1, mq, t0, t1, a, b + 1, between[q]);
          mq.fail = between[q].fails.data();
          keepGridFails(r0, mq.fail, a, b);
        }
        betweenColumnsOf(mq, t0, t1, a, b + 1, between[q]);
      }
      for (int i = r0 + 1; i < r1 && !tooMany; ++i) {
        const float f = static_cast<float>(i - r0) / static_cast<float>(r1 - r0);
        unpackSecond(i, tb.second);
        for (size_t q = 0; q < cells.size(); ++q) {
          const auto [a, b] = cells[q];
          clearZoneCols(i, a, b);
          markProbes(i, between[q], a, b);
          buildBetweenRow(i, f, between[q], t0, t1, tb, tooMany);
        }
        cutRuns(i, tb.second);
      }
    }
    // (A row built in full lies in two cells: its ranges once.)
    for (int i = first; i < end; ++i) {
      Ranges& r = cellRanges_[static_cast<size_t>(i)];
      for (auto& [a, b] : r) --b;
      merge(r);
      for (auto& [a, b] : r) ++b;
    }
    return true;
  });
}

}  // namespace cor
