// The blend plan of the template blender's plain weighted blend: for one
// output size and one lens-image geometry, everything of the per-pixel blend
// that does not depend on the lens pixels, worked out once.
//
// Per output pixel the plan holds which lenses contribute (none, one, or two
// mixed in the blend zone), for each of them the lens-image position the
// sampler reads and, in the blend zone, the two template weights. Every
// output row is kept as runs of pixels of one kind and one pair of lenses, so
// the row loops run without branches per pixel: a one-lens run is a remap, a
// blend-zone run two remaps and a mix (a fixed plan keeps the second lens's
// positions and the shares of its blend-zone pixels alone, packed a row at
// a time). Where a rig of more than two lenses
// mixes three or more at a pixel (fixed plans), the pixel holds a list of
// taps of its row (each a lens, a position and a 15-bit share, the shares
// summing to one) that a scalar loop mixes in the same arithmetic.
//
// Two arithmetics:
// - Fixed (what the blender uses): a position is the byte offset of its cell
//   in the lens image and its fractions in 1/128 pixel (the sampler's clamp
//   applied first; a position on the last column or row is the cell before
//   it at a fraction of one, so every cell has four corners in the image);
//   the blend zone's weights are one 15-bit share of the first lens. The
//   bilinear sum is exact in integers (14 fraction bits), the mix keeps 7
//   (8-bit) or 1 (16-bit) fraction bits of each sample, and the result is
//   rounded to nearest once. Against the blend worked out in double
//   precision and rounded to nearest, a value is off by the position's
//   rounding (at most 1/256 pixel on each axis: about one level across a
//   hard edge of 255 levels a pixel) plus half a level, with no bias.
// - Float: the per-pixel float formula replayed exactly (its cells, corner
//   weights, products and sums in the same order, and its truncations), so a
//   planned blend gives the bytes of the formula. It is the reference the
//   tests compare with; the formula truncates its samples, which leaves its
//   panoramas about half a level dark.
//
// A rotated blend (the output grid turned by a rotation before the template
// is read) has a plan of its own: its template cells are worked out per
// pixel from the turned points, and a plan answers for one rotation only (a
// new rotation builds it again in place). A float plan turns the points as
// the per-pixel blend does; a fixed plan turns them a row at a time in
// closed form (TurnedRows) and works out in full only the pixels every few
// columns and rows, taking the lens positions (and blend-zone shares) of the
// pixels between two of one kind along the line between theirs (how many
// columns and rows apart is chosen per layout: the coarsest grid whose
// measured error holds the plan's bound, finer on small panoramas, whose
// steps span more of the sphere; the per-pixel turn only where even the
// closed-form point misses it). Its map rewrites build it again in full. The cube-face layout
// (3 × 2 faces, each output pixel a direction, turned by the rotation when
// one is set) is planned the same way. Such plans know every pixel's
// template point, where the gain blends read their gains and a logo strip
// is looked up: kept, or (the closed-form turn) worked out again a row at a
// time where it is read, the build turning only the pixels it works out in
// full (of the rows a grid's step apart and of those between alike).
//
// A plan is rebuilt in part after the lens maps were rewritten in place (the
// seam step): `update` recomputes only the pixels whose template cells touch
// the marked tiles and re-cuts the runs of those rows.
//
// A turned plan follows such rewrites in part too where it knows the
// entries they may touch (the rewrite zone, the seam step's blend zone): it
// keeps which pixels read the zone, and an update recomputes those under
// the marked tiles, each as the build does. Turned in closed form, it works
// out every pixel whose cell reads the zone in full, never along the line
// between others, and takes no pixel along the line between two of which
// one reads it: what else it holds is then a function of the maps outside
// the zone alone. Where the closed form does not hold over the whole grid,
// it is measured outside the zone, on what such rewrites cannot change, and
// taken this way where it holds there (a closed form that holds over the
// whole grid is built again whole after a rewrite, as without a zone).
// Where the closed form holds outside the zone alone, the plan is by
// default built as one that holds over the whole grid (following rewrites by
// grid cells), the grid cells with a corner that reads the zone each decided
// by its own probes (see setZoneCellsAllowed); switched off, as follows.
// Where the closed form holds on a finer grid of columns alone (the zone's
// step: two or four columns apart, every row), the pixels of a row it works
// out in full take those between two such columns along the line between
// theirs, zone or not; an update then works out again both ends of each
// such segment whose end it recomputes, and the segment's pixels between
// from them as the build does (along the line, or in full where the ends
// are not of one kind).
//
// The seam step rewrites a small part of the maps each frame (its blend
// zone, where the seam flow moved). A panorama can therefore be blended
// whole on the plan as it stands while the seam step still works on the
// maps, and after the update only the pixels under the rewritten tiles be
// blended again (`blendRows` with `only`): the bytes of a whole blend on the
// new maps.
//
// Row loops: AVX2 (chosen at run time through OpenCV's CPU check, so
// OPENCV_CPU_DISABLE=AVX2 turns it off) and a scalar twin that give the same
// bytes, in either arithmetic.
//
// The code: blend_plan.cpp (the build and its partial rebuild), the build
// turned in closed form in blend_plan_turn_rows.cpp (the turned rows'
// build), blend_plan_turn_lanes.cpp (its eight-lane full pixels),
// blend_plan_turn_bound.cpp (the bound's measure that picks the grid, and
// the probes of the zone's cells) and
// blend_plan_turn_cells.cpp (the zone's segments and grid cells after a
// rewrite), blend_plan_grid.cpp (a plan on the grid of a plan twice its
// size), blend_plan_rows.cpp (the row loops).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include <opencv2/core.hpp>

#include "knifebase/ThreadPool.h"
#include "maps/bilinear_core.h"
#include "maps/direction_grid.h"
#include "TemplateBlender/template_samplers.h"
#include "TemplateBlender/turned_rows.h"

namespace cor {

// Template tiles (rows × columns of 32) whose lens-map entries changed.
class TemplateDirtyTiles {
 public:
  static constexpr int kTileCols = 32;
  void reset(int rows, int cols);
  // Columns [first, end) of template row `row` changed (any lens).
  void mark(int row, int first, int end);
  void markAll();
  void clear();
  bool any() const { return any_; }
  bool all() const { return all_; }
  // OR of the marks of the tiles of `row`; nullptr when the row is clean.
  const uint8_t* row(int r) const;
  int rows() const { return rows_; }
  int tilesPerRow() const { return tiles_; }

 private:
  int rows_ = 0, cols_ = 0, tiles_ = 0;
  bool any_ = false, all_ = false;
  std::vector<uint8_t> marks_;    // rows × tiles
  std::vector<uint8_t> rowMark_;  // rows
};

// The template entries (rows × columns, one bit each) whose lens-map entries
// rewrites of the maps in place may change (of any lens): such a rewrite
// changes no other entry of the tiles it marks.
class TemplateRewriteZone {
 public:
  void reset(int rows, int cols);
  // Columns [first, end) of template row `row`.
  void mark(int row, int first, int end);
  bool at(int row, int col) const {
    return (bits_[static_cast<size_t>(row) * words_ + static_cast<size_t>(col >> 6)] >> (col & 63)) & 1u;
  }
  // A bilinear cell reads a marked entry at one of its corners.
  bool touches(const bilinear::AxisCell& cx, const bilinear::AxisCell& cy) const {
    return at(cy.i0, cx.i0) || at(cy.i0, cx.i1) || at(cy.i1, cx.i0) || at(cy.i1, cx.i1);
  }
  int rows() const { return rows_; }
  int cols() const { return cols_; }
  // The bits, `words()` 64-bit words a row (bit c % 64 of word c / 64).
  const uint64_t* data() const { return bits_.data(); }
  size_t words() const { return words_; }

 private:
  int rows_ = 0, cols_ = 0;
  size_t words_ = 0;
  std::vector<uint64_t> bits_;
};

// A logo over the bottom strip of a panorama (template rows from `start`
// down), by its 8-bit opacity: both read on the panorama grid at
// (scale·x, scale·(y − start)) of template point (x, y).
struct LogoStrip {
  bilinear::ImageView<uint8_t> image{}, alpha{};
  float start = 0.0f, scale = 1.0f;
  bool empty() const { return image.data == nullptr; }
  // Template row y lies in the strip.
  bool covers(float y) const { return y - start >= 0.0f; }
  // The logo's CN channels and opacity at template point (x, y); false
  // above the strip.
  template <int CN>
  bool at(float x, float y, uint8_t* logo, uint8_t& opacity) const {
    const float d = y - start;
    if (!(d >= 0.0f)) return false;
    tsample::grid<uint8_t, 1>(alpha, scale * x, scale * d, &opacity, 1);
    tsample::grid<uint8_t, CN>(image, scale * x, scale * d, logo, CN);
    return true;
  }
};

// What a plan is built from: the template data (stacked per lens, W × H each),
// the coverage index, the output size and the lens images' geometry.
struct BlendPlanInputs {
  cv::Mat maps, weights, coverage;  // CV_32FC2, CV_32F (count·H × W), CV_8U (H × W)
  int W = 0, H = 0, count = 0;
  int outRows = 0, outCols = 0;
  struct Lens {
    int cols = 0, rows = 0;
    size_t step = 0;
    int elemSize = 0;  // bytes per pixel
    bool operator==(const Lens& o) const {
      return cols == o.cols && rows == o.rows && step == o.step && elemSize == o.elemSize;
    }
  };
  // Lenses a plan takes (as many as the blender's rigs have).
  static constexpr int kMaxLenses = 8;
  Lens lens[kMaxLenses];
  // A rotated blend: the 3 × 3 rotation (CV_32F) and the template's
  // directions (W × H); both empty for the unrotated grid.
  cv::Mat rotation;
  DirectionGrid directions;
  // The output's layout: 0 the panorama grid, 1 the cube faces (face size
  // outCols / 3, the rotation applied by the cube mapping).
  int layout = 0;
  // Where later rewrites of the maps in place may change them (of the
  // template's size; null: anywhere). Kept while the plan lives.
  std::shared_ptr<const TemplateRewriteZone> rewriteZone;
  bool rotated() const { return !rotation.empty(); }
  // Template points worked out per pixel (a rotation or the cube faces).
  bool turned() const { return rotated() || layout == 1; }
};

// A pixel's lens positions (unit coordinates) and its first lens's share of
// the mix, as a plan works them out.
struct PixelTaps {
  float a[2] = {0.0f, 0.0f}, b[2] = {0.0f, 0.0f};
  float share = 0.0f;
};

class BlendPlan {
 public:
  // Per-pixel kind byte.
  enum : uint8_t {
    kZero = 0,
    kOne = 1,    // lens A only: the output is its sample
    kTwo = 2,    // lenses A and B mixed
    kMany = 3,   // three lenses or more mixed (fixed plans): the row's tap list
    kKindMask = 3,
    kEdgeA = 8,   // lens A's cell has a clamped second column or row
    kEdgeB = 16,
    kNoVector = 32,  // a vector load of this pixel's cell would pass the image's end
  };
  // A blend of the template blender: whole; whole ahead of a rewrite of the
  // maps, on the plan as it stands; after the rewrite, of the pixels it
  // moved alone (on a panorama blended ahead).
  enum class Part { Whole, Ahead, Rewritten };
  // The plan's arithmetic (see the file's head).
  enum class Arithmetic { Fixed, Float };
  // Fixed plans: fraction bits of a position, bits of a blend weight.
  static constexpr int kPositionBits = 7;
  static constexpr int kWeightBits = 15;
  struct Run {
    int first, end;
    uint8_t kind;
    uint8_t lenses;  // lens A | lens B << 4 (one- and two-lens runs)
    // A two-lens run of a fixed plan: where its first pixel's entries lie
    // in its row's packed lens-B entries.
    int packed = 0;
    int lensA() const { return lenses & 15; }
    int lensB() const { return lenses >> 4; }
  };
  // One lens of a pixel that mixes three or more (fixed plans): its cell as
  // a tap's offset and fractions, and its share of the mix.
  struct Tap {
    int32_t offset;
    uint16_t frac, share;
    uint8_t lens;
  };

  explicit BlendPlan(Arithmetic arithmetic = Arithmetic::Fixed) : arithmetic_(arithmetic) {}
  Arithmetic arithmetic() const { return arithmetic_; }

  // Whether the plan can serve these inputs at all (kMaxLenses lenses at
  // most, lens images of at least 2 × 2, offsets that fit 31 bits, a cube
  // layout at least three columns wide).
  static bool usable(const BlendPlanInputs& in);
  // Whole build; false (and the plan unusable) when a pixel of a float plan
  // mixes more than two lenses.
  // With `built`, each band of rows is handed to it as soon as its rows are
  // done (rows [first, end), on the worker that built them, while their
  // entries are still in its cache): a blend of those rows then reads the
  // entries of a whole build. (A build that fails may have handed some.)
  using RowsBuilt = std::function<void(int first, int end)>;
  bool build(const BlendPlanInputs& in, ThreadPool& pool, int bands, const RowsBuilt* built = nullptr);
  // The build in two parts, so that its rows may wait for another plan's:
  // startBuild takes the inputs (false, as build, when the plan cannot serve
  // them) and leaves the plan unready until buildStarted or buildTogether
  // has built its rows.
  bool startBuild(const BlendPlanInputs& in);
  bool buildStarted(ThreadPool& pool, int bands, const RowsBuilt* built = nullptr);
  // The rows of two started plans built band by band on the same workers:
  // each worker builds a band of `second`'s rows right after the rows of
  // `first` over the same part of the panorama (the chroma plan's after the
  // luma plan's: the template cells the one reads are in cache for the
  // other), each plan's bands as its own build cuts them, so the plans are
  // those of two builds one after the other. Each band goes to its plan's
  // `built` as build does. False when either plan failed.
  static bool buildTogether(BlendPlan& first, const RowsBuilt* firstBuilt, BlendPlan& second,
                            const RowsBuilt* secondBuilt, ThreadPool& pool, int bands);
  // After a rewrite of the lens maps alone (weights and coverage as they
  // were): recomputes the positions of the pixels that read a marked tile
  // and re-cuts the rows whose pixel kinds changed.
  void update(const TemplateDirtyTiles& dirty, ThreadPool& pool, int bands);
  // The update for these tiles recomputes the pixels under them alone (else
  // it builds the plan again).
  bool updatesInPart(const TemplateDirtyTiles& dirty) const;
  bool ready() const { return ready_; }
  // The plan answers for inputs of this output size, template data and lens
  // geometry.
  bool fits(const BlendPlanInputs& in) const;
  // The same, but for the rotation (a plan that can be built again in place
  // for these inputs).
  bool fitsAnyRotation(const BlendPlanInputs& in) const;
  // Inputs of one layout: a plan built for one serves the other but for
  // the rotation.
  static bool sameLayout(const BlendPlanInputs& a, const BlendPlanInputs& b);

  // Blends rows [first, end) of up to two planes of E with CN channels (P
  // planes share the plan; lens images of plane p are images[p][0..count));
  // with `only`, just the pixels an update for those tiles recomputes.
  // With `logo` (fixed plans, one 8-bit plane): the pixels whose template
  // point lies in its strip get the logo by its opacity over the blend,
  // rounded to nearest once (a scalar loop; the others as without it).
  template <class E, int CN>
  void blendRows(const cv::Mat* const images[2][BlendPlanInputs::kMaxLenses],
                 cv::Mat* const outs[2], int planes, int first,
                 int end, bool vector, const TemplateDirtyTiles* only = nullptr,
                 const LogoStrip* logo = nullptr) const;

  // The colour-gain and fall-off-gain blend of three-channel planes: each
  // lens's sample (the plan's exact bilinear sum) times that lens's gains,
  // read per channel from its gain stack at the pixel's template cell, in the
  // plan's mix (a one-lens pixel: sample times gain), and from template row
  // `logo.start` down a logo by its opacity over the result, which is
  // rounded to nearest once. Fixed plans of the panorama layout, turned or
  // not (`servesGains`): a turned plan reads the gains and the logo at each
  // pixel's turned point. 8-bit pixels outside the logo strip have an AVX2
  // loop (`vector`) beside the scalar one; both give the same bytes.
  struct Gains {
    bilinear::ImageView<float> lens[BlendPlanInputs::kMaxLenses]{};  // W × H, three channels each
    LogoStrip logo{};
  };
  bool servesGains() const {
    return ready_ && arithmetic_ == Arithmetic::Fixed && in_.layout == 0;
  }
  template <class E>
  void blendGainRows(const cv::Mat* const images[BlendPlanInputs::kMaxLenses], cv::Mat& out,
                     const Gains& gains, int first,
                     int end, bool vector) const;

  // Same runs and, for every pixel a run reads, the same entries bit for bit.
  bool samePlanAs(const BlendPlan& other) const;

  // Bytes the row loops read from the plan per frame (for the benchmarks).
  size_t planBytesPerFrame() const;
  // Output pixels of one lens, of two (the blend zone) and of three or more,
  // of every row or of rows [first, end).
  struct Coverage {
    size_t one = 0, two = 0, many = 0;
  };
  Coverage coverage() const;
  Coverage coverage(int first, int end) const;
  int outputRows() const { return in_.outRows; }
  int outputCols() const { return in_.outCols; }
  // A plan of the panorama grid turned by a rotation.
  bool rotatedGrid() const { return in_.rotated() && in_.layout == 0; }

  // Row loops of the AVX2 path may be switched off (the tests run both).
  static bool vectorRowsAvailable();
  static void setVectorRowsAllowed(bool allowed);
  static bool vectorRowsAllowed();
  // A fixed plan of the turned panorama grid works its turned points out a
  // row at a time in closed form (TurnedRows); switched off, it turns them
  // as the per-pixel blend does (float plans always do, to give its bytes).
  static void setFastTurnsAllowed(bool allowed);
  static bool fastTurnsAllowed();
  // A turned plan with a rewrite zone follows the rewrites in part (see the
  // file's head); switched off, it is built again whole (the same bytes).
  static void setTurnedUpdatesInPartAllowed(bool allowed);
  static bool turnedUpdatesInPartAllowed();
  // A fixed plan keeps lens B's entries (and the shares) of its two-lens
  // pixels alone, packed a row at a time; switched off, a row keeps them
  // for every column (the same bytes). The entries it keeps.
  static void setPackedSecondAllowed(bool allowed);
  static bool packedSecondAllowed();
  size_t secondEntries() const;
  // Whether the last build turned its points in closed form, and the
  // measure that decided it at the layout's sample pixels: the largest
  // difference, in levels, of the closed-form turn from the formula's, and
  // the share of samples where it gives another kind of pixel (it takes the
  // closed form at 2 levels and 1 % or less; see blend_plan_turn_bound.cpp).
  struct TurnMeasure {
    float levels = 0.0f, otherKinds = 0.0f;
  };
  bool turnsInClosedForm() const { return !turnedRows_.empty(); }
  TurnMeasure fastTurnMeasure() const { return turnMeasure_; }
  // The grid of a build turned in closed form: it works out in full the
  // pixels `cols` columns apart on the rows `rows` apart (and every pixel
  // of a row between that is not on the line between those above and
  // below), the others along the line between them. Chosen per layout, the
  // coarsest whose measure holds (see blend_plan_turn_bound.cpp): a step of panorama
  // pixels spans more of the sphere the smaller the panorama.
  struct TurnGrid {
    int cols = 4, rows = 4;
  };
  TurnGrid turnGrid() const { return turnGrid_; }
  // Columns apart of the pixels worked out in full among those of a row the
  // grid leaves in full around the rewrite zone (the pixels between along
  // the line between them); 1: all of them in full. Chosen per layout, the
  // coarsest that divides the grid's and whose measure over the whole grid
  // (columns that far apart, every row) holds.
  int zoneTurnStep() const { return zoneStep_; }
  // Switched off, the pixels around the zone are all worked out in full
  // (a zone step of 1).
  static void setZoneSegmentsAllowed(bool allowed);
  static bool zoneSegmentsAllowed();
  // A plan whose closed form holds over the whole grid, built as without a
  // rewrite zone, still keeps which of its pixels read the zone and follows
  // rewrites in part, building again the grid cells under the marked tiles
  // (the same bytes as a build on the rewritten maps); switched off, such a
  // plan keeps no zone and is built again whole after a rewrite.
  static void setGridCellUpdatesAllowed(bool allowed);
  static bool gridCellUpdatesAllowed();
  // A plan whose closed form holds outside the rewrite zone alone is built
  // as one that holds over the whole grid (and follows rewrites by grid
  // cells), but for the grid cells around the zone, each decided on its
  // own: a grid cell with a corner that reads the zone takes its pixels
  // along the line only where, at the pixel halfway between its two rows
  // (and, where the layout's measure along the rows does not hold at the
  // grid's columns, between the two pixels of a row a step apart), the
  // closed-form turn worked out in full lies within the measure's bound of
  // the line (see blend_plan_turn_bound.cpp); else they are worked out in
  // full.
  // Switched off, every pixel of the zone is worked out in full (the
  // zone's segments aside).
  static void setZoneCellsAllowed(bool allowed);
  static bool zoneCellsAllowed();
  // The last build decided the zone's grid cells each on its own.
  bool probesZoneCells() const { return probeCells_ && zone_ != nullptr; }
  // Output pixels whose cells read the rewrite zone (a turned plan that
  // keeps one; worked out from the turned points when asked: for tests and
  // benchmarks).
  size_t zonePixelCount() const;
  // The last build follows rewrites by grid cells.
  bool followsRewritesByCells() const { return cellsFollow_ && zone_ != nullptr; }
  // Rewrites this plan followed in part (of them, by grid cells), and those
  // after which it was built again whole, since it was made.
  int64_t updatesInPart() const { return updatesInPart_; }
  int64_t updatesByCells() const { return updatesByCells_; }
  int64_t rebuiltForRewrites() const { return rebuiltForRewrites_; }
  // How the last build turned the output pixels of a turned plan: through
  // the per-pixel formula (its trigonometry for every pixel), in full from
  // the closed-form turn (a row's points in AVX2 lanes, no library
  // trigonometry), or along the line between two of those (no turn at
  // all). All zero for a plan of the unturned grid.
  // (A plan on the grid of a plan of twice its size also counts the pixels
  // it took along the line between that plan's: all those along the line.)
  struct TurnCounts {
    size_t formula = 0, closedForm = 0, alongTheLine = 0;
    size_t onLargerGrid = 0;
    // Of the pixels worked out in full, those whose cells read the rewrite
    // zone (a plan that keeps one).
    size_t zoneInFull = 0;
    // The pixels that took the cheap turn (not the per-pixel formula).
    size_t cheap() const { return closedForm + alongTheLine; }
  };
  TurnCounts turnCounts() const { return turnCounts_; }

  // The turn grid of a plan twice the size (the chroma planes' plan on the
  // luma's: a chroma pixel (i, j) lies on the luma's template point of row
  // i·(rows − 1)/(rows / 2 − 1) and column 2j). A fixed plan of two lenses
  // turned in closed form on the panorama grid (an even number of columns)
  // keeps, for each row it builds in full, the lens positions, shares,
  // kinds and lenses of its even columns, and whether they read the
  // rewrite zone. A plan of half its size (the same template, lenses,
  // layout and rotation; both fixed, of two lenses, turned in closed form)
  // then takes its own pixels along the line between two such rows, column
  // by column, where the larger plan's test takes pixels between them
  // along the line (neither reads the zone, one kind and lens pair, near
  // each other in its lenses); the others it works out in full from its
  // own closed-form turn, so it has no grid of its own. The larger plan's
  // measure holds for it (its positions are those of the larger plan's
  // lenses, halved). With a rewrite zone, it works out in full every pixel
  // around the zone (a zone step of 1) and follows rewrites in part as any
  // turned plan; the larger plan's kept rows outside the zone are the same
  // whatever a rewrite changes. The larger plan must be built (or be the
  // first plan of buildTogether, the smaller the second) before the
  // smaller one's rows are built.
  // Of two plans' inputs, the second is of half the first's output size on
  // the same template, lenses and layout (any rotation).
  static bool halfOf(const BlendPlanInputs& larger, const BlendPlanInputs& smaller);
  // This plan (started or built) keeps the grid a build for `in` may take.
  bool lendsGridTo(const BlendPlanInputs& in) const;
  // The plan whose grid the next build (or update built again whole) takes,
  // null for a grid of its own; not kept past that build.
  void takeGridOf(const BlendPlan* larger) { gridSource_ = larger; }
  // The last build took the grid of a larger plan.
  bool onLargerGrid() const { return onGrid_; }
  // Switched off, every plan builds on a grid of its own (the tests compare
  // both).
  static void setLargerGridsAllowed(bool allowed);
  static bool largerGridsAllowed();
  // The inputs of the last build (or the one started).
  const BlendPlanInputs& inputs() const { return in_; }

 private:
  // The lenses that contribute at a template cell: their indices, weights
  // and unit positions; the number of them.
  int lensesAt(const bilinear::AxisCell& cx, const bilinear::AxisCell& cy, unsigned bits,
               int* lensOf, float* w, float (*uv)[2]) const;
  // What a pixel at template point (x, y) reads (blend_plan_turn_bound.cpp).
  struct Probe;
  Probe probeAt(float x, float y) const;
  static float levelsOff(const Probe& a, const Probe& b);
  // The closed-form turn against the formula's at sample pixels, in levels;
  // measured once per layout (fastTurnHolds keeps it).
  // (With a zone, the samples that read it are left out.)
  TurnMeasure measureFastTurn(const TemplateRewriteZone* zone, TurnGrid grid) const;
  // The columns apart of the pixels worked out in full around the zone
  // that hold for the grid (1: none but all).
  int zoneStepFor(TurnGrid grid) const;
  // Where the closed form holds: nowhere, over the whole grid, or outside
  // the rewrite zone alone.
  enum class FastTurn { None, Whole, OutsideTheZone };
  FastTurn fastTurnHolds();
  // A fixed plan's lens-B entries (cell offsets, fractions, the first
  // lens's share) of the row a thread builds or updates, by column: its
  // pixels write them here, and they are packed into the plan's row (its
  // two-lens pixels alone) when the row is done.
  struct SecondRow {
    std::vector<int32_t> o;
    std::vector<uint16_t> f, share;
    void resize(size_t cols);
  };
  static SecondRow& secondRowOfThisThread(size_t cols);
  void buildPixel(int i, int j, const bilinear::AxisCell& cx, const bilinear::AxisCell& cy,
                  unsigned bits, uint8_t* kindRow, SecondRow& second, bool& tooMany,
                  PixelTaps* taps = nullptr);
  // Rows [first, end) of a fixed plan turned in closed form: rows and
  // columns a few apart in full, the pixels between from them.
  void buildTurnedRows(int first, int end, bool& tooMany);
  // A row's unit lens positions (lens A, lens B) and first-lens shares
  // (blend_plan_shared.h).
  struct TapRows;
  // Fetches the template cells of pixel j of a row built in full (its
  // turned point in t) into the cache ahead of its build.
  void prefetchCells(const TapRows& t, int j) const;
  // Pixel (i, j) from its turned point (x, y), its taps kept in t.
  void fullTurnedPixel(int i, int j, float x, float y, TapRows& t, bool& tooMany);
  // Pixels cols[0..n) of row i from their turned points xs, ys, each as
  // fullTurnedPixel works it out: of a two-lens plan eight at a time in
  // AVX2 lanes, with its operations in its order (so its bits).
  void fullTurnedPixels(int i, const int* cols, const float* xs, const float* ys, int n, TapRows& t,
                        bool& tooMany);
  void fullTurnedEight(int i, const int* cols, const float* xs, const float* ys, TapRows& t);
  // Pixels j0 of t0 and j1 of t1, of kinds k0 and k1 and lens pairs p0 and
  // p1, have the pixels between them on the line between theirs.
  bool alongTheLine(uint8_t k0, uint8_t k1, uint8_t p0, uint8_t p1, const TapRows& t0, size_t j0,
                    const TapRows& t1, size_t j1) const;
  // Pixels [first, end) of the row at `at` of one kind and lens pair, from
  // their taps.
  void setSpan(size_t at, int first, int end, uint8_t kind, uint8_t pair, TapRows& t,
               uint8_t* kindRow);
  // What the rows between rows r0 and r1 built already take from them,
  // column by column (the same for each of those rows): spans of one kind
  // and lens pair on the line between theirs, and the columns worked out in
  // full (ascending).
  struct BetweenColumns {
    struct Span {
      int first, end;
      uint8_t kind, pair;
    };
    std::vector<Span> spans;
    std::vector<int> full;
    // (A plan that decides the zone's cells on its own: per column, 1 where
    // its cell's probe failed, so that the rows between work it out in
    // full; and the probes of row markRow that read the zone.)
    std::vector<uint8_t> fails;
    std::vector<int> marks;
    int markRow = -1;
  };
  void betweenColumns(int r0, int r1, const TapRows& t0, const TapRows& t1,
                      BetweenColumns& c) const;
  // The same from two rows' kinds, lens pairs and zone marks, `width`
  // columns, nearness in this plan's lenses (blend_plan_shared.h).
  struct RowMarks;
  // (Of columns [first, end) alone.)
  void betweenColumnsOf(const RowMarks& m, const TapRows& t0, const TapRows& t1, int first, int end,
                        BetweenColumns& c) const;
  // Of a plan that decides the zone's cells on its own: c's fails and
  // marks of columns [first, end) between rows r0 and r1 built already
  // (blend_plan_turn_bound.cpp).
  void zoneCellFails(int r0, int r1, const RowMarks& m, const TapRows& t0, const TapRows& t1, int first, int end,
                     BetweenColumns& c) const;
  // The same plan's step from column j0 to j1 of row i (built in full, its
  // taps in t, one of its ends reads the zone): the pixel halfway between
  // worked out in full lies within the bound of the line between them
  // (marked as a pixel that reads the zone where it does).
  bool zoneStepHolds(int i, int j0, int j1, const TapRows& t);
  // A probe of the line between two pixels' taps at f of the way.
  Probe probeBetween(uint8_t kind, uint8_t pair, const TapRows& t0, size_t j0, const TapRows& t1, size_t j1,
                     float f) const;
  static bool probeHolds(const Probe& line, const Probe& full);
  // c's marks set on its row (of columns [a, b]).
  void markProbes(int i, const BetweenColumns& c, int a, int b);
  // Row i in full, or between rows r0 and r1 built already.
  void buildTurnedRow(int i, TapRows& t, bool& tooMany);
  // Columns [a, b] of row i in full (a and b columns a grid's step apart,
  // or the row's last), as a row of a plan whose zone does not shape it:
  // those a step apart in full, the pixels between along the line between
  // them where they are of one kind and lens pair near each other, else in
  // full.
  void buildTurnedCols(int i, int a, int b, TapRows& t, bool& tooMany);
  // Columns of a turned row as both builds take them (blend_plan_turn_rows.cpp).
  class TurnedCols;
  // A plan whose zone does not shape it (the closed form holds over the
  // whole grid) that keeps which pixels read the zone: an update builds
  // again the grid cells under the marked tiles (their rows' columns from a
  // grid's two steps before the first pixel that reads a marked tile to two
  // after the last), each as the build does, and keeps the columns it built
  // again for the blend of those pixels alone.
  void updateCells(const TemplateDirtyTiles& dirty, ThreadPool& pool, int bands);
  // Zone bits of row i over columns [a, b] cleared.
  void clearZoneCols(int i, int a, int b);
  // The kept grid (see lendsGridTo): per output row its slot (−1: a row
  // between), and per slot the even columns' lens positions and shares
  // (five rows of floats) and zone marks, kinds (without kNoVector) and
  // lens pairs (three rows of bytes), `half` columns each.
  struct KeptGrid {
    std::vector<int> slotOf;
    std::vector<float> taps;
    std::vector<uint8_t> marks;
    int half = 0, slots = 0;
    bool kept = false;
    // Row i's slot as tap rows (ua .. share; its zone marks apart) and marks.
    void view(int i, TapRows& t, const uint8_t*& zone, const uint8_t*& kind, const uint8_t*& pair) const;
    // Its columns in full between it and the next kept row.
    const uint8_t* fails(int i) const;
  };
  // Whether this build keeps its grid, and its rows' slots.
  void startKeptGrid();
  void keepGridRow(int i, const TapRows& t);
  // The same of columns [a, b] alone.
  void keepGridCols(int i, const TapRows& t, int a, int b);
  // The columns between kept row i and the next that the zone's cells put
  // in full (fails, by column) over columns [a, b].
  void keepGridFails(int i, const uint8_t* fails, int a, int b);
  // Settles whether this build takes gridSource_'s grid (`pending`: the
  // source is being built with it), and the zone it keeps then.
  void settleGrid(bool pending);
  void buildRowsOnLargerGrid(int first, int end, bool& tooMany);
  // (At f of the way from the row of t0 to that of t1.)
  void buildBetweenRow(int i, float f, const BetweenColumns& c, const TapRows& t0,
                       const TapRows& t1, TapRows& t, bool& tooMany);
  // Span s of the row at `at` between rows r0 and r1 built already, at f
  // of the way from r0: its pixels' taps on the line between theirs (t's
  // taps of the span are then left as they were but where the AVX2 rows
  // are off), set as setSpan sets them.
  void setSpanBetween(size_t at, const BetweenColumns::Span& s, float f, const TapRows& t0,
                      const TapRows& t1, TapRows& t, uint8_t* kindRow);
  // The n segments of the zone of row i one after another from column
  // `first` (all ends worked out in full, their taps in t): kept, and the
  // pixels between of each on the line between its ends where those are of
  // one kind and lens pair near each other (those of such segments of one
  // kind and pair one after another set together, as setSpan sets them; the
  // ends keep their entries); the pixels between of the others added to
  // `later`, to be worked out in full.
  void zoneChain(int i, int first, int n, TapRows& t, uint8_t* kindRow, std::vector<int>& later);
  // Column a of row i starts a zone segment; its pixels between lie on the
  // line.
  bool zoneSegmentAt(int i, int a) const;
  // An update's segments of row i with an end among `redone` (ascending,
  // their taps in t), built again as the build does; whether a kind
  // changed.
  bool redoZoneSegments(int i, const std::vector<int>& redone, TapRows& t, uint8_t* kindRow,
                        bool& tooMany);
  // Tap A (B when `second`) of pixels [first, end) of the row at `at`, from
  // their unit positions (ux, uy) in `lens`: setFixedTap's bits, eight at a
  // time.
  void setFixedTaps(int lens, bool second, size_t at, int first, int end, const float* ux,
                    const float* uy, uint8_t* kindRow, SecondRow& row);
  // What setSpan, setFixedTaps and setSpanBetween share: pixels [first,
  // end) of the row at `at` given one kind and lens pair; where tap A (B
  // when `second`) of the row at `at` goes, by column; the last byte offset
  // in `lens`'s image at which the vector loops may read (four bytes at the
  // left corner of both rows).
  void setKindAndPair(size_t at, int first, int end, uint8_t kind, uint8_t pair, uint8_t* kindRow);
  struct TapsOut {
    int32_t* offsets;
    uint16_t* fracs;
  };
  TapsOut tapsOut(bool second, size_t at, SecondRow& row);
  int64_t lastVectorRead(int lens) const;
  void movePixel(int i, int j, const bilinear::AxisCell& cy, uint8_t* kindRow, SecondRow& second);
  void setTap(int lens, const float* p, float& x, float& y, uint8_t edgeBit, uint8_t& kind) const;
  // Tap B when `second`, else tap A, of pixel idx (column j), in the plan's
  // arithmetic (a fixed plan's tap B into `row`).
  void setTapAt(int lens, const float* p, size_t idx, int j, bool second, SecondRow& row,
                uint8_t& kind);
  void setFixedTap(int lens, const float* p, int32_t& offset, uint16_t& frac,
                   uint8_t& kind) const;
  void allocate(size_t n);
  // Cuts row i into runs and packs its lens-B entries from `second`.
  void cutRuns(int i, const SecondRow& second);
  // Row i's two-lens pixels' entries from `second` into the plan (by its
  // runs as they stand), and back.
  void packSecond(int i, const SecondRow& second);
  void unpackSecond(int i, SecondRow& second) const;
  // Calls fn(j) for the output columns of row i whose cells read a marked
  // tile of `tiles` (a column under two marked tiles once).
  template <class Fn>
  void forColumnsUnder(const TemplateDirtyTiles& tiles, int i, Fn&& fn) const;
  // A turned plan that follows rewrites in part: fn(j, x, y, cx, cy) for
  // the pixels of row i that read the rewrite zone and a marked tile of
  // `tiles`, in column order (their turned points and cells).
  bool followsRewritesInPart() const;
  // The inputs' rewrite zone where it fits their template, else null.
  static const TemplateRewriteZone* zoneOf(const BlendPlanInputs& in);
  template <class Fn>
  void forZonePixelsUnder(const TemplateDirtyTiles& tiles, int i, Fn&& fn) const;
  // Pixel (i, j) of a turned plan reads the rewrite zone: kept per row.
  void markZonePixel(int i, int j);
  // The zone's rows of bits (zoneWords_ and their size) for zone_ and the
  // inputs' size.
  void sizeZoneRows();
  void clearZoneRow(int i);
  // The same columns as ranges fn(first, end), in column order but for
  // single wrapped columns at the end.
  template <class Fn>
  void forColumnRangesUnder(const TemplateDirtyTiles& tiles, int i, Fn&& fn) const;
  void buildRows(int first, int end, bool& tooMany);
  // A build's rows: their bands (startBuild's `in_`), one band, and what the
  // bands found.
  struct Progress {
    std::atomic<bool> failed{false};
    std::atomic<size_t> closedForm{0};
    std::atomic<size_t> zoneInFull{0};
  };
  int buildBandRows() const;
  bool buildBand(int first, int end, Progress& progress);
  bool finishBuild(const Progress& progress);
  // The band handed on during a build (see build), null outside one.
  const RowsBuilt* rowsBuilt_ = nullptr;
  // The template point of output pixel (i, j) (the stored one of a turned
  // plan), and the steps of the panorama grid.
  void pointOf(int i, int j, float& x, float& y) const;
  // The turned points of output row i of a turned plan: the stored ones,
  // or those of the closed-form turn worked out into a buffer of the
  // calling thread (valid until its next call).
  void turnedPoints(int i, const float*& x, const float*& y) const;
  float xStep() const;
  float yStep() const;
  // Calls fn(a, b, inStrip) for the spans of columns [first, end) of row i
  // that lie all in or all out of the logo strip (one span without a logo).
  template <class Fn>
  void forLogoSpans(const LogoStrip* logo, int i, int first, int end, Fn&& fn) const;

  Arithmetic arithmetic_;
  BlendPlanInputs in_;
  float rotation_[9] = {};
  bool ready_ = false;
  std::vector<bilinear::AxisCell> columns_, rowCells_;
  // Per template column tile, the output columns whose cells read it (the
  // columns whose second cell column wraps to 0 apart, in wrapColumns_).
  std::vector<std::pair<int, int>> tileColumns_;
  std::vector<int> wrapColumns_;
  size_t n_ = 0;
  std::unique_ptr<uint8_t[]> kind_;
  // Lens A | lens B << 4 of every pixel (the runs' lenses).
  std::unique_ptr<uint8_t[]> pair_;
  // Lens-image positions after the sampler's clamp (the cell and its corner
  // weights follow from them as the sampler works them out).
  std::unique_ptr<float[]> xA_, yA_, xB_, yB_, wA_, wB_;
  // Fixed plans: cell offsets (bytes), fractions (x | y << 8, in 1/128) and
  // the first lens's share of the mix (of 1 << kWeightBits). A pixel of
  // three lenses or more keeps its first tap's index in its row's list in
  // oA and the number of its taps in fA.
  std::unique_ptr<int32_t[]> oA_;
  std::unique_ptr<uint16_t[]> fA_;
  // Lens B's offsets and fractions and the shares are read at two-lens
  // pixels alone (the blend zone): a row
  // keeps those of its two-lens pixels, in column order (Run::packed).
  struct PackedSecond {
    std::unique_ptr<uint8_t[]> store;
    size_t capacity = 0, size = 0;
    int32_t* o = nullptr;
    uint16_t *f = nullptr, *share = nullptr;
    void reserve(size_t n);
  };
  std::vector<PackedSecond> second_;
  // Lens B's entries of run r of row i indexed by column (null but in a
  // two-lens run).
  struct SecondAt {
    const int32_t* o = nullptr;
    const uint16_t *f = nullptr, *share = nullptr;
  };
  SecondAt secondOf(int i, const Run& r) const;
  std::vector<std::vector<Tap>> taps_;
  // Turned plans of the per-pixel turn: every pixel's template point (the
  // closed-form turn works them out again where they are read).
  std::unique_ptr<float[]> tx_, ty_;
  // The closed-form turn of a fixed rotated plan (empty: the per-pixel one).
  TurnedRows turnedRows_;
  // The layout the closed-form turn was measured for, and the measure.
  struct TurnLayout {
    int W = 0, H = 0, outRows = 0, outCols = 0;
    const uchar* maps = nullptr;
    size_t mapStep = 0;
    const uchar *weights = nullptr, *coverage = nullptr;
    const void* directions = nullptr;
    bool operator==(const TurnLayout&) const = default;
  };
  TurnLayout turnLayout_;
  const TemplateRewriteZone* turnZone_ = nullptr;
  BlendPlanInputs::Lens turnLenses_[BlendPlanInputs::kMaxLenses];
  bool turnChecked_ = false;
  TurnMeasure turnMeasure_;
  FastTurn turnForm_ = FastTurn::None;
  TurnGrid turnGrid_;
  int turnZoneStep_ = 1;  // the layout's (zoneStepFor the grid)
  int zoneStep_ = 1;      // the last build's
  TurnCounts turnCounts_;
  KeptGrid grid_;
  const BlendPlan* gridSource_ = nullptr;
  bool onGrid_ = false;
  std::vector<std::vector<Run>> runs_;
  // A turned plan with a rewrite zone: per output row a bit for each pixel
  // that reads the zone (zoneWords_ a row), and
  // whether any pixel mixes three lenses or more (such a plan is built
  // again whole).
  const TemplateRewriteZone* zone_ = nullptr;  // in_.rewriteZone while in use
  // The zone is kept to follow rewrites by grid cells alone (see
  // updateCells): the build takes no notice of it.
  bool cellsFollow_ = false;
  // (Such a plan of a closed form that holds outside the zone alone: its
  // zone's cells decided each on its own.)
  bool probeCells_ = false;
  // (And its rows' steps probed too: where the layout's measure along the
  // rows, zone and all, does not hold at the grid's columns.)
  bool probeSteps_ = false;
  // Per output row, the column ranges [first, end) the last update built
  // again (such a plan's).
  std::vector<std::vector<std::pair<int, int>>> cellRanges_;
  int64_t updatesInPart_ = 0, updatesByCells_ = 0, rebuiltForRewrites_ = 0;
  std::vector<uint64_t> zonePixels_;
  // (The same rows of bits: the zone segments' first columns, and of
  // those the segments taken along the line.)
  std::vector<uint64_t> zoneSegments_, zoneAlong_;
  size_t zoneWords_ = 0;
  bool hasTaps_ = false;
  // fullTurnedPixels takes eight pixels at a time (two lenses, template
  // offsets within 31 bits, the AVX2 rows allowed).
  bool eightAtOnce_ = false;
  size_t imageBytes_[BlendPlanInputs::kMaxLenses] = {};
  bilinear::ImageView<uint8_t> coverageView_{};
  bilinear::ImageView<float> weightViews_[BlendPlanInputs::kMaxLenses]{},
      mapViews_[BlendPlanInputs::kMaxLenses]{};
};

}  // namespace cor
