// The bound's measure of the blend plan's closed-form turn: sample pixels
// of a layout turned in closed form and along the line against the
// formula's, in levels, and the coarsest grid (and around the rewrite zone
// the columns apart) whose measure holds, kept per layout.
#include "TemplateBlender/blend_plan.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "TemplateBlender/SeamFinder.h"
#include "maps/rotation.h"
#include "blend_plan_shared.h"
#include "blend_plan_turn_parts.h"
#include "template_cells.h"

namespace cor {

using namespace blend_plan_shared;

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
bool holdsTheBound(const BlendPlan::TurnMeasure& m) {
  return m.levels <= kFastTurnLevels && m.otherKinds <= kFastTurnOtherKinds;
}
std::atomic<bool> gZoneCells{true};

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
    axisRotation(t[0], t[1], t[2], t[3], R);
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

// The zone's grid cells decided each on its own. The measure above holds
// outside the zone; inside it the rewritten maps may be too rough for the
// line between two pixels a grid's step apart, but mostly are not (on the
// 1920 x 960 turning clips, 4 % of the luma's probes of the zone between two
// rows four apart fail, none along a row). A cell with a corner that reads
// the zone is probed where the line strays most from the turn, halfway
// between its corners: along a row, the pixel halfway between two a step
// apart (the row worked out in full; only where the layout's measure along
// the rows, zone and all, fails at the grid's columns), and between two
// rows, the pixel
// halfway between them in the middle of its step (its columns between the
// corners; a corner's column at its own column), each worked out in full
// from the closed-form turn and held to the measure's bound of its place
// on the line, of its kind and lenses. Where a probe fails, its pixels are
// worked out in full. A probe that reads the zone is kept as a pixel that
// reads it, so that a rewrite under it builds its cell again.
void BlendPlan::setZoneCellsAllowed(bool allowed) { gZoneCells = allowed; }
bool BlendPlan::zoneCellsAllowed() { return gZoneCells; }

BlendPlan::Probe BlendPlan::probeBetween(uint8_t kind, uint8_t pair, const TapRows& t0, size_t j0,
                                         const TapRows& t1, size_t j1, float f) const {
  Probe p;
  p.kind = static_cast<uint8_t>(kind & kKindMask);
  p.pair = pair;
  const auto at = [f](const float* a, size_t ja, const float* b, size_t jb) { return a[ja] + (b[jb] - a[ja]) * f; };
  const BlendPlanInputs::Lens& A = in_.lens[pair & 15];
  p.px[0] = at(t0.ua, j0, t1.ua, j1) * static_cast<float>(A.cols);
  p.py[0] = at(t0.va, j0, t1.va, j1) * static_cast<float>(A.rows);
  if (p.kind == kTwo) {
    const BlendPlanInputs::Lens& B = in_.lens[pair >> 4];
    p.px[1] = at(t0.ub, j0, t1.ub, j1) * static_cast<float>(B.cols);
    p.py[1] = at(t0.vb, j0, t1.vb, j1) * static_cast<float>(B.rows);
    p.share = at(t0.share, j0, t1.share, j1);
  }
  return p;
}

bool BlendPlan::probeHolds(const Probe& line, const Probe& full) {
  const float levels = levelsOff(line, full);
  return levels >= 0.0f && levels <= kFastTurnLevels;
}

bool BlendPlan::zoneStepHolds(int i, int j0, int j1, const TapRows& t) {
  const int m = j0 + (j1 - j0) / 2;
  if (m == j0) return true;
  float x, y;
  turnedRows_.point(i, m, x, y);
  const AxisCell cx = bilinear::resolveAxis<Border::Wrap>(x, in_.W);
  const AxisCell cy = bilinear::resolveAxis<Border::Clamp>(y, in_.H);
  if (zone_->touches(cx, cy)) markZonePixel(i, m);
  const size_t at = static_cast<size_t>(i) * static_cast<size_t>(in_.outCols);
  const float f = static_cast<float>(m - j0) / static_cast<float>(j1 - j0);
  return probeHolds(probeBetween(kind_[at + static_cast<size_t>(j0)], pair_[at + static_cast<size_t>(j0)], t,
                                 static_cast<size_t>(j0), t, static_cast<size_t>(j1), f),
                    probeAt(x, y));
}

void BlendPlan::markProbes(int i, const BetweenColumns& c, int a, int b) {
  if (i != c.markRow) return;
  for (int j : c.marks)
    if (j >= a && j <= b) markZonePixel(i, j);
}

int BlendPlan::zoneStepFor(TurnGrid grid) const {
  // (The coarsest first: the grid's columns, then halves of them.)
  for (int step = grid.cols; step >= 2; step /= 2) {
    if (grid.cols % step != 0) continue;
    if (holdsTheBound(measureFastTurn(nullptr, TurnGrid{step, 1}))) return step;
  }
  return 1;
}

BlendPlan::FastTurn BlendPlan::fastTurnHolds() {
  const TurnLayout key{in_.W,           in_.H,          in_.outRows,     in_.outCols,
                       in_.maps.data,   in_.maps.step,  in_.weights.data, in_.coverage.data,
                       in_.directions.identity()};
  const TemplateRewriteZone* zone = zoneOf(in_);
  bool same = turnChecked_ && key == turnLayout_ && turnZone_ == zone;
  for (int k = 0; same && k < in_.count; ++k) same = turnLenses_[k] == in_.lens[k];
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
      if (holdsTheBound(whole)) {
        turnMeasure_ = whole;
        turnForm_ = FastTurn::Whole;
      } else if (zone) {
        const TurnMeasure outside = measureFastTurn(zone, grid);
        if (holdsTheBound(outside)) {
          turnMeasure_ = outside;
          turnForm_ = FastTurn::OutsideTheZone;
        }
      }
      if (turnForm_ != FastTurn::None) {
        turnGrid_ = grid;
        break;
      }
    }
    // Around the zone (worked out in full but for its segments), the
    // columns apart that hold over the whole grid.
    turnZoneStep_ = turnForm_ == FastTurn::OutsideTheZone ? zoneStepFor(turnGrid_) : 1;
    turnChecked_ = true;
  }
  return turnForm_;
}

}  // namespace cor
