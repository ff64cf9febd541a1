// The CPU template blender: the panorama template (a direction per template
// point, per lens a map into the lens image, a blend weight and a coverage
// index) built from the camera's offset text, and the per-frame blends that
// sample the lens images through it into an output image the caller allocated.
//
// Template grid W × H (default 800 × 400): row 0 looks at the zenith (+Z), row
// y has polar angle y·π/(H − 1), column x azimuth 2π − x·2π/W (column 0 looks
// along +X). Per-lens data of n lenses are stacked into one image of n·H rows,
// lens i in the block lensRects[i] = (0, i·H, W, H).
//
// Every object owns one pool of 16 workers; set-up passes and blends cut their
// rows into bands, run one task per band there and wait for all of them. One
// thread drives an object at a time; only requestStop may come from another.
#pragma once

#include <algorithm>
#include <array>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "TemplateBlender/TemplateBlenderBase.h"
#include "TemplateBlender/blend_plan.h"
#include "knifebase/ThreadPool.h"

namespace cor {

class SeamFinder;
class ColorAdjust;
class ColorAdjustment;

class TemplateBlenderImpl : public TemplateBlenderBase {
 public:
  TemplateBlenderImpl();
  ~TemplateBlenderImpl() override;

  // Interface overrides.
  void setColorAdjust(bool enabled) override;  // kept for blender types 0 and 13
  void setRotationMatrix(cv::InputArray rotation) override;
  void setLogoImage(cv::InputArray) override {}
  void getGainMap(cv::OutputArray out) override;
  void getLeftGainMap(cv::OutputArray out) override;
  void getRightGainMap(cv::OutputArray out) override;
  // Builds the template. An offset text that cor::LensOffset rejects is logged
  // at E and leaves the object uninitialised: its blends write nothing.
  void init(const std::string& offset) override;
  void setAlpha(cv::InputArrayOfArrays weights) override;
  void setFisheye2SphereMap(cv::InputArray maps) override;
  void setFisheye2SphereMapForSteadix(cv::InputArray maps) override;
  // One image (or a list of planes, blended plane by plane). Returns −1 when a
  // plane wrote nothing, else the stop flag (0, or −1 after requestStop).
  int blendImage(cv::InputArray frame, cv::OutputArray out) override;
  // Two lens images (or two lists of planes). 0, or −1 when nothing was
  // written for a plane or the input has the wrong shape.
  int blendImage(cv::InputArray first, cv::InputArray second, cv::OutputArray out) override;
  void getLeftAlpha(cv::OutputArray out) override;
  void getRightAlpha(cv::OutputArray out) override;
  void getLeftMap(cv::OutputArray out) override;
  void getRightMap(cv::OutputArray out) override;
  // Fisheye luminance compensation: a float gain per lens-image pixel, h rows
  // × 2h columns (lens 0 in columns 0 … h − 1, lens 1 beside it), written
  // into `image` when it wraps one Mat; `width` has no effect. Lens 0 of type
  // 39: two fixed radial tables, gain 1 to 1.5, 1.0 from 1.01 radii outwards.
  // Type 27: the set-up's gainMap mapped into the lens images through
  // coarseLensMaps, after which every element of gainMap is set to 1.0: the
  // compensation moves from the blend into the lens images, so a second call
  // gives all ones. Other types leave `image` untouched.
  void calcFisheyeLuminaceCompensateAlpha(cv::InputOutputArray image, int width, int h) override;
  void luminanceGainFromGainMap(cv::Mat& out, int width, int h);
  void luminanceGainFromTables(cv::Mat& out, int width, int h);
  // Gain table[n] (102 entries) at n / scaleBase radii from the centre,
  // interpolated linearly, clamped to [1, 1.5]; elements from entry 101
  // outwards keep their value. Row bands on the worker pool (the seamless
  // blender's cor::calcRadialColorGain).
  void applyRadialGainTable(const std::vector<float>& table, cv::Mat& block, int scaleBase,
                            float centreX, float centreY, float radius, int bandCount);

  // Non-virtual accessors (the seamless blender's).
  void setSpecificAngle(float angle) { specificAngle = angle; }
  void getWeightSets(std::vector<cv::Mat>& sets) const { sets = weightSets; }
  DirectionGrid copyDirectionMap() const { return directionMap; }
  cv::Mat copyLensWeights() const { return lensWeights; }
  cv::Mat copyLensMaps() const { return lensMaps; }
  // Makes weight set i current (0 ≤ i < number of sets; others are ignored).
  void selectWeightSet(int i);
  void rebuildMaps(int mode);
  // Logo image and 8-bit opacity per plane index.
  void setLogos(const std::vector<cv::Mat>& images, const std::vector<cv::Mat>& alphas);
  bool isInitialised() const { return initialised; }

  // One frame: one Mat (both lenses read from it) or a list of lens images,
  // output allocated by the caller (its type selects the kernel). 0 when a
  // variant wrote the output, −1 when nothing was written.
  int blend(cv::InputArray input, cv::OutputArray output, int plane);
  // True when blend() goes straight to the plain alphaBlend, with nothing
  // that depends on the plane's pixels or index (no gain map, colour
  // adjustment or seam finder; layout 0, blend mode 0).
  bool blendsPlainly() const;
  // Bands per blend: one per pool worker.
  int blendBandCount() const { return std::max(1, threadCount); }
  // Workers of the blend pool (at least 1); a new pool when the count
  // changes. Not while a blend runs.
  void setThreadCount(int count);

  // --- blend plans --------------------------------------------------------
  // The plain blend of blend() and blendImage(): one plane, or a pair of
  // planes of one size (second != nullptr), through the blend plan of the
  // output size and lens-image geometry, built on first use and kept until
  // the template data change. The plans round to nearest in fixed point
  // (planArithmetic); alphaBlend / alphaBlendPair stay as the per-pixel
  // formula, whose bytes a float plan gives; a call the plan cannot serve
  // (more than two lenses) goes through them. A rotated blend has a plan of
  // its own rotation, built again in place when the rotation changes.
  int plannedBlend(const std::vector<cv::Mat>& lensImages, const std::vector<cv::Mat>* lensImages2,
                   cv::Mat& outImage, cv::Mat* outImage2, int bandCount);
  // The colour-gain and fall-off-gain blends of blend() (alphaBlendLogo's:
  // per-lens gains read at each pixel's template point, turned when a
  // rotation is set, a logo over the bottom strip) through the fixed plan
  // of the grid or of its rotation. −2, with nothing written, when the plan
  // cannot serve the call (a float plan, more than two lenses, a part of a
  // frame, or what alphaBlendLogo refuses): the caller takes alphaBlendLogo.
  int plannedGainBlend(const std::vector<cv::Mat>& lensImages, cv::Mat& outImage,
                       const cv::Mat& gains, const cv::Mat& logo, const cv::Mat& logoAlpha,
                       int bandCount);
  // The cube-face blend of blend() (alphaCubeBlendLogo's, with its logo
  // strip at each pixel's template point) through the plan of the cube
  // layout, rounded to nearest (a float plan replays the formula, without a
  // logo). −2, with nothing written, when the plan cannot serve the call
  // (more than two lenses, a part of a frame, a logo on a float plan, or
  // what alphaCubeBlendLogo refuses): the caller takes alphaCubeBlendLogo.
  int plannedCubeBlend(const std::vector<cv::Mat>& lensImages, cv::Mat& outImage,
                       const cv::Mat& logo, const cv::Mat& logoAlpha, int bandCount);
  // The kept plan for these inputs, brought up to date with the maps'
  // rewrites first, or built (and kept); nullptr when none can serve them.
  // With `blend` (the caller's blend of rows [first, end) on a plan), a plan
  // built here is blended as it is built: each band of rows as soon as its
  // rows are done, on the worker that built them, while their entries are
  // still in its cache (instead of the whole plan written out and read
  // back); `blended` tells the caller that its output is then done.
  using PlanRows = std::function<void(const BlendPlan&, int first, int end)>;
  const BlendPlan* planFor(const BlendPlanInputs& in, int bandCount, const PlanRows* blend = nullptr,
                           bool* blended = nullptr);
  const BlendPlan* keptOrBuiltPlan(const BlendPlanInputs& in, int bandCount, const PlanRows* blend,
                                   bool* blended);
  // Builds `plan` for `in`, blended as it is built with `blend`; while
  // `waitingBuilds` is set, a fixed plan blended as it is built is only
  // started, its rows left to buildWaitingPlans.
  bool buildPlan(BlendPlan& plan, const BlendPlanInputs& in, int bandCount, const PlanRows* blend);
  // The plan (started this frame or built) whose turn grid a build of
  // `plan` for `in` takes (BlendPlan::lendsGridTo), null for none.
  const BlendPlan* gridFor(const BlendPlanInputs& in, const BlendPlan* plan) const;
  // The planes of one frame (luma, then the chroma pair) have their plans'
  // rows built together: the chroma rows read the template cells of the
  // luma rows over them, still in cache. A started plan, its blend, and
  // what stands for the blend should its build fail.
  struct WaitingBuild {
    BlendPlan* plan = nullptr;
    BlendPlan::RowsBuilt rows;
    std::function<int()> otherwise;
  };
  std::vector<WaitingBuild>* waitingBuilds = nullptr;
  // Builds the waiting plans' rows, two at a time together (in the order
  // they were started), blending them; a plan that fails is dropped and its
  // `otherwise` run. False when one failed.
  bool buildWaitingPlans(std::vector<WaitingBuild>& waiting, int bandCount);
  // A rotated plan of the layout of `in` but another rotation (`existed`)
  // built again in place for its rotation (blended as it is built with
  // `blend`), first of the kept plans; null when there was none or the
  // build failed (it is dropped then).
  const BlendPlan* rebuiltForRotation(const BlendPlanInputs& in, int bandCount, const PlanRows* blend,
                                      bool& existed);
  // What a plan for these lens images and this output is built from.
  BlendPlanInputs blendPlanInputs(const std::vector<cv::Mat>& lensImages,
                                  const cv::Mat& outImage) const;
  // Lens-map entries rewritten in place since the last blend (the seam
  // step marks them): the plans' positions there are brought up to date
  // before the next blend. Only the maps: a change of the weights or the
  // coverage goes through the setters, which drop the plans.
  TemplateDirtyTiles& lensMapChanges();
  // The entries those rewrites may change, where the rewriter knows them
  // (null: any); the turned plans built from then on follow the rewrites in
  // part. Set before the first rewrite; a new zone drops the plans.
  void setMapRewriteZone(std::shared_ptr<const TemplateRewriteZone> zone) {
    dropBlendPlans();
    mapRewriteZone = std::move(zone);
  }
  std::shared_ptr<const TemplateRewriteZone> mapRewriteZone;
  // The rotated plans kept for the panorama grid: their output widths and
  // whether each turns its points in closed form (most recently used
  // first).
  std::vector<std::pair<int, bool>> turnedPlanForms() const;
  // The same plans' turn grids, zone steps and how their last builds turned
  // their pixels (BlendPlan::turnGrid, zoneTurnStep, turnCounts), in the
  // same order.
  struct TurnedPlanTurn {
    int cols = 0;
    BlendPlan::TurnGrid grid;
    int zoneStep = 1;
    BlendPlan::TurnCounts counts;
    // It follows the maps' rewrites by grid cells (see BlendPlan); the
    // rewrites it followed in part (of them by grid cells) and those it was
    // built again whole for.
    bool byCells = false;
    int64_t updatesInPart = 0, updatesByCells = 0, rebuiltForRewrites = 0;
    // It decides the zone's grid cells each on its own, and its pixels that
    // read the rewrite zone (BlendPlan::probesZoneCells, zonePixelCount).
    bool zoneCells = false;
    size_t zonePixels = 0;
  };
  std::vector<TurnedPlanTurn> turnedPlanTurns() const;
  // The template data changed in a way the plans cannot follow: drop them.
  void dropBlendPlans() {
    finishPlansAhead();
    blendPlans.clear();
    nextPlans.clear();
    aheadDone.clear();
  }
  // The rotation of the frame after this one, where the caller knows it
  // (an empty one: not known). Each rotated plan this frame's blends take
  // is then built for it as well, on a thread and a pool of its own while
  // this frame blends, and kept for the next frame's blends: the same plan
  // as one built when that frame comes (the same inputs, the same strips),
  // so the same bytes. A rotation that does not come leaves it unused.
  void setNextRotationMatrix(cv::InputArray rotation);
  // Waits for the plans being built ahead and keeps them; whatever reads or
  // writes the template data in place (the seam step) calls it first.
  void finishPlansAhead();
  // Rotated plans built ahead and taken by a frame, and rotated plans built
  // when their frame came, since construction; plans blended as they were
  // built (of either), and of them the pairs whose rows were built
  // together (see waitingBuilds).
  int64_t plansAheadTaken = 0;
  int64_t plansBuiltInLine = 0;
  int64_t plansBuiltBlending = 0;
  int64_t planPairsBuiltTogether = 0;
  // The frame is turned and no plan is built ahead for its rotation: its
  // blend ahead of the seam step would have to build its plans, reading the
  // maps the seam step rewrites.
  bool turnsWithoutPlansAhead() const;
  // The blend ahead may build the frame's plans (blending each band of rows
  // as it is built): the caller makes the rewrites of the maps wait for it.
  bool aheadBuilds = false;
  // The arithmetic of the plans (fixed unless a test asks for the float
  // replay of the formula); a change drops the kept plans.
  void setPlanArithmetic(BlendPlan::Arithmetic a) {
    if (a == planArithmetic) return;
    planArithmetic = a;
    dropBlendPlans();
  }
  BlendPlan::Arithmetic planArithmetic = BlendPlan::Arithmetic::Fixed;
  // A rig of more than two lenses goes through the fixed plans like any
  // other (a pixel of three lenses or more holds a list of taps); what they
  // do not serve takes the per-pixel kernels, which then keep the lens
  // samples unrounded and round the result to nearest (with the float
  // arithmetic asked for, whose plans hold two lenses a pixel, the formula's
  // own truncating kernels).
  bool nearestRig() const {
    return lensCount > 2 && planArithmetic == BlendPlan::Arithmetic::Fixed;
  }
  // Which planned blend the next calls do. Ahead: the whole output with a
  // plan kept as it is, reading neither the maps nor their marks (so it may
  // run while the seam step rewrites them; nothing is done without such a
  // plan), or with `aheadBuilds` a rotated plan built again for the frame
  // (reading the maps: the rewrites wait for it); Rewritten: the plans brought up to date, then of each output
  // blended ahead only the pixels under the rewritten tiles (of the others
  // all). Whole ends a frame blended in two calls.
  void setPlanPart(BlendPlan::Part part) {
    planPart = part;
    if (part != BlendPlan::Part::Rewritten) {
      aheadDone.clear();
      haveRewritten = false;
    }
  }
  // Seconds spent bringing plans up to date after map rewrites, and how
  // many times that ran, since construction.
  double planUpdateSeconds = 0.0;
  int64_t planUpdates = 0;
  // Planes (or plane pairs) blended ahead of a rewrite, and second calls
  // that found such a blend (and blended again only where a rewrite, if
  // any, moved it).
  int64_t aheadBlends = 0;
  int64_t rewrittenBlends = 0;
  // Bytes the planned blends read from their plans per frame.
  size_t blendPlanBytes() const;

  // --- maps ---------------------------------------------------------------
  void buildMaps(int mode);
  void flipLeftMap(cv::Mat& lensBlock, int bandCount);
  void convertFisheye2SphereMap_4KTo57K();
  void buildFisheyeToTemplateMap(cv::Mat& out, float fovLimit, int columns, int rows, int lens);
  void buildFisheyeMasks();
  void buildAngleMap(cv::Mat& out);
  static void flipMapTopBottom(cv::Mat& map);
  void warpLensImages(const std::vector<cv::Mat>& images, cv::Mat& out0, cv::Mat& out1);
  // Lens i's rotation Ry(euler1 + 90)·Rz(euler2)·Rx(euler0), then Rz(180)
  // when halfTurn (row-major, nine floats).
  std::array<float, 9> lensRotation(int lens, bool halfTurn) const;

  // --- weights ------------------------------------------------------------
  void buildWeights(int mode, float width);
  void computeSeamFrame(cv::Mat& frame);
  void computeLeftWeight(cv::Mat& left, const cv::Mat& frame, float width, int lensIndex,
                         int bandCount);
  void computeLeftWeightBanded(cv::Mat& left, const cv::Mat& frame, float width,
                               float specificAngle, float sZ0, float eZ0, float sZ1, float eZ1,
                               int lensIndex, int bandCount);
  void buildCoverageIndex(const std::vector<cv::Mat>& blocks, cv::Mat& index, int bandCount);
  void buildFadeMap();
  int coverageAt(float x, float y) const;

  // --- blend variants (0 when written, −1 with "not supported outImage
  // type!" when the output type has no kernel) ----------------------------
  int alphaBlend(const std::vector<cv::Mat>& lensImages, cv::Mat& outImage, const cv::Mat& maps,
                 const cv::Mat& weights, const cv::Mat& coverage, const DirectionGrid& directions,
                 const cv::Mat& rotation, int W, int H, int count, int bandCount);
  // Two planes of one size and type (the chroma pair of planar YUV) through
  // the same weights and maps in one pass: the bytes of two alphaBlend calls.
  // −2, quietly and with nothing written, when the pair does not fit a plain
  // blend (the planes are then blended one by one).
  int alphaBlendPair(const std::vector<cv::Mat>& lensImages,
                     const std::vector<cv::Mat>& lensImages2, cv::Mat& outImage,
                     cv::Mat& outImage2, const cv::Mat& maps, const cv::Mat& weights,
                     const cv::Mat& rotation, int W, int H, int count, int bandCount);
  using ColourTable = std::vector<cv::Vec3b>;
  int alphaBlend(const std::vector<cv::Mat>& lensImages, cv::Mat& outImage, const cv::Mat& maps,
                 const cv::Mat& weights, const cv::Mat& unused1, const ColourTable& table0,
                 const ColourTable& table1, const cv::Mat& unused2, const cv::Mat& rotation, int W,
                 int H, int count, int bandCount);
  int alphaBlend_withMLP(const std::vector<cv::Mat>& lensImages, cv::Mat& outImage,
                         const cv::Mat& maps, const cv::Mat& weights, const cv::Mat& unused1,
                         const cv::Mat& gains, const cv::Mat& unused2, const cv::Mat& rotation,
                         int W, int H, int count, int bandCount);
  int alphaBlend_withfsmask(const std::vector<cv::Mat>& lensImages, cv::Mat& outImage,
                            const cv::Mat& maps, const cv::Mat& weights, const cv::Mat& coverage,
                            const DirectionGrid& directions, const cv::Mat& rotation, int W, int H,
                            int count, int bandCount);
  int alphaBlend3d(const std::vector<cv::Mat>& lensImages, cv::Mat& outImage, const cv::Mat& maps,
                   const cv::Mat& weights, const cv::Mat& unused1, const cv::Mat& unused2,
                   const cv::Mat& rotation, int W, int H, int count, int bandCount, int layout);
  int alphaBlend3d_PanoLeftRight(const std::vector<cv::Mat>& lensImages, cv::Mat& outImage,
                                 const cv::Mat& fade, const cv::Mat& maps,
                                 const DirectionGrid& directions, const cv::Mat& rotation, int W, int H,
                                 int count, int background, int stereoMode, int bandCount);
  // With `nearest`: the lens samples kept unrounded and the result rounded
  // to nearest (the road of rigs the blend plans cannot hold).
  int alphaBlendLogo(const std::vector<cv::Mat>& lensImages, cv::Mat& outImage,
                     const cv::Mat& maps, const cv::Mat& weights, const cv::Mat& gains,
                     const cv::Mat& coverage, const DirectionGrid& directions, const cv::Mat& rotation,
                     const cv::Mat& logo, const cv::Mat& logoAlpha, int W, int H, int count,
                     int bandCount, bool nearest = false);
  int alphaCubeBlendLogo(const std::vector<cv::Mat>& lensImages, cv::Mat& outImage,
                         const cv::Mat& maps, const cv::Mat& weights, const cv::Mat& coverage,
                         const DirectionGrid& directions, const cv::Mat& rotation, const cv::Mat& logo,
                         const cv::Mat& logoAlpha, int W, int H, int count, int bandCount,
                         bool nearest = false);

  // --- template points ----------------------------------------------------
  // Rotates template point (x, y) by rotationMatrix (x comes back in (0, W]).
  void rotateTemplatePoint(float& x, float& y) const;
  static void cubeFaceToTemplatePoint(float px, float py, int faceSize, int W, int H,
                                      const cv::Mat& rotation, float& tx, float& ty);
  cv::Vec2f sampleAngleMap(float x, float y) const;

  // --- state --------------------------------------------------------------
  float specificAngle = 1.0f;
  std::vector<cv::Mat> logoImages;
  std::vector<cv::Mat> logoAlphas;
  cv::Mat rotationMatrix;
  // The direction of each template point (column and row tables).
  DirectionGrid directionMap;
  cv::Mat coverageIndex;
  cv::Mat lensWeights;
  int32_t weightSetIndex = 0;
  std::vector<cv::Mat> weightSets;
  std::vector<cv::Mat> coverageIndexSets;
  cv::Mat leftWeight, rightWeight;
  cv::Mat lensMaps;
  cv::Mat coarseLensMaps;
  std::vector<cv::Rect> lensRects;
  std::shared_ptr<SeamFinder> seamFinder;
  std::shared_ptr<ColorAdjustment> colorAdjustment;
  std::shared_ptr<ColorAdjust> colorAdjust;
  cv::Mat gainMap;
  cv::Mat fadeMap;
  std::vector<cv::Mat> fisheyeMasks;
  cv::Mat angleMap;
  // Written directly by the seamless blender before its init.
  bool shiftedBeltRange = false;
  int32_t threadCount = 16;
  std::shared_ptr<ThreadPool> threadPool;
  // Most recently used first.
  std::vector<std::unique_ptr<BlendPlan>> blendPlans;
  // Building ahead: the rotation, the plans being built for it (with their
  // inputs), the driver thread and the pool their strips run on.
  struct NextPlan {
    std::unique_ptr<BlendPlan> plan;
    BlendPlanInputs in;
    cv::Mat rotation;  // 3 × 3, the plan's own copy
  };
  cv::Mat nextRotation;
  std::vector<NextPlan> nextPlans;
  std::vector<std::future<void>> nextBuilds;
  // Plans built ahead that no frame took yet (counted when one does).
  std::vector<const BlendPlan*> takenAhead;
  std::unique_ptr<ThreadPool> nextDriver, nextPool;
  // Starts the build of a plan for `in` turned by nextRotation.
  void buildAhead(const BlendPlanInputs& in, int bandCount);
  TemplateDirtyTiles mapChanges;
  BlendPlan::Part planPart = BlendPlan::Part::Whole;
  // Plans and outputs this frame's calls blended ahead, and the tiles the
  // frame's rewrite marked.
  std::vector<std::pair<const BlendPlan*, const uchar*>> aheadDone;
  TemplateDirtyTiles rewrittenTiles;
  bool haveRewritten = false;

 protected:
  // Colour adjustment between the lenses. Set-up (two lenses only) builds
  // `colorAdjustment` on the weights of a 10-degree blend and rebuilds the
  // weights at the configured width; per frame it measures the two lens images
  // and hands out the gain stack (2H × W, CV_32FC3) for alphaBlendLogo. False
  // when there is no adjustment or the images are not two of one type and size.
  virtual void setUpColorAdjustment();
  virtual bool applyColorAdjustment(std::vector<cv::Mat>& images, cv::Mat& gains);

  // True when the parsed lens lists describe 1 to 8 lenses and the template
  // is at least 2 × 2; otherwise logs at E under `caller` and returns false.
  bool lensSetUsable(const char* caller) const;

  bool initialised = false;
};

// Fills the destination through a map with entry borderMode + 4·coordinateForm
// of remapSamplerTable (8-bit three-channel source and destination). A map of
// another size than the destination is sampled bilinearly (columns wrap, rows
// clamp); points of exactly (0, 0) keep the destination pixel.
void remapByMap(const cv::Mat& source, cv::Mat& destination, const cv::Mat& map, int borderMode,
                int coordinateForm, int bandCount);

// One lens half of the luminance compensation: element (i, j) is channel 0 of
// gainBlock (columns wrap, rows clamp) at the template position that smallMap
// holds at (j, i) · smallMap.cols / outHalf.cols (both axes clamped).
void sampleGainIntoFisheye(const cv::Mat& gainBlock, const cv::Mat& smallMap, cv::Mat& outHalf);

// 0.5·(2t)^1.2 for t ≤ 0.5, else 1 − 0.5·(2(1 − t))^1.2.
float sCurve(float t);

}  // namespace cor
