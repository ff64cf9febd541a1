// The CPU seamless blender: the base of the per-format CPU blenders and of the
// GPU back ends that reuse its state.
//
// It does not remap colour pixels itself: an internal template blender
// (cor::TemplateBlenderImpl or a per-format subclass, made by
// createTemplateBlender) remaps and blends the lens images through a
// fisheye-to-sphere map whose storage both share. Every frame the blender
// resamples the overlap band along the seam of the two lenses into two grey
// belt images, lets the flow estimator (seam modes 0 to 3) or the dynamic
// stitcher (seam mode 4) compute the two seam flows between them, and rewrites
// the blend-zone entries of the fisheye-to-sphere map by that flow, so the
// next blend follows the moved seam.
//
// Order of use: configure, init(offset), initDynamicStitcher(...), then per
// frame setImage / setFrame (optionally followed by a blend) or blendImage /
// blendFrame; getters in between. A belt or blend-width setter after init is
// taken up by initDynamicStitcher (it rebuilds the seam maps for the current
// belt); after that it needs a new init: until then the per-frame step
// refuses to run (−1).
//
// Getters hand out headers sharing the blender's storage (modes 1 and 2 of the
// lens-map and template-alpha getters make a widened copy); the next frame
// rewrites the fisheye-to-sphere map in place.
//
// One thread drives the blender at a time; the per-frame work runs on the
// worker pool and has finished when a call returns. After the first frame the
// per-frame step allocates no image or map buffer, and it rewrites only the
// blend-zone runs whose flow changed since the previous frame (the others
// would get the same values again): nobody else writes the blend zone of the
// blender's fisheye-to-sphere map between frames (setFisheye2SphereMap
// replaces the map, and the next frame rewrites all of it).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "maps/direction_grid.h"

#include "OpticalFlow/overlap_flow.h"
#include "SeamlessBlender/SeamlessBlenderBase.h"
#include "SeamlessBlender/belt_plan.h"
#include "SeamlessBlender/seam_maps.h"
#include "TemplateBlender/TemplateBlenderImpl.h"
#include "dynamic_stitcher/dynamic_sticher.h"

namespace cor {

class SeamlessBlenderImpl : public SeamlessBlenderBase {
 public:
  SeamlessBlenderImpl();
  ~SeamlessBlenderImpl() override;

  // 0, or −1 (logged) for an offset that does not parse, fewer than two
  // lenses or a template blender that did not initialise.
  int init(const std::string& offset) override;
  void initDynamicStitcher(int a, int b, const std::string& text, bool c, bool d, bool e, bool f,
                           int g, int h) override;
  bool dynamicStitcherReady() const override { return dynamicStitcherReady_; }
  void resetDynamicStitcher() override;
  // 1: belts resampled at the full belt size and area-reduced (when the
  // working belt is smaller); any other level: at the working size.
  void setBeltImgAccuracyLevel(int level) override;
  void setSmallestBlendAngle(float angle) override;
  int takePendingIndex() override;
  void setFisheye2SphereMap(cv::InputArray map) override;
  void setFisheye2SphereMapForSteadix(cv::InputArray map) override;
  void setTemplateAlpha(cv::InputArrayOfArrays alphas) override;
  void setLogoImage(cv::InputArray logo) override;
  void setRotationMatrix(cv::InputArray rotation) override;
  void calcFisheyeLuminaceCompensateAlpha(cv::InputOutputArray image, int a, int b) override;

  void getLeftAlpha(cv::OutputArray alpha) override;
  void getRightAlpha(cv::OutputArray alpha) override;
  void getFish2SphereMap(cv::OutputArray map) override;
  void getSphere2LineMap(cv::OutputArray left, cv::OutputArray right) override;
  void getLine2SphereMap(cv::OutputArray map) override;
  void getFlow(cv::OutputArray first, cv::OutputArray second) override;
  int getAlphaIndex() override;
  void getLeftMap(cv::OutputArray map) override;
  void getRightMap(cv::OutputArray map) override;
  void getLeftMap(cv::OutputArray map, int mode) override;
  void getRightMap(cv::OutputArray map, int mode) override;
  void getLeftTemplateAlpha(cv::OutputArray alpha, int mode) override;
  void getRightTemplateAlpha(cv::OutputArray alpha, int mode) override;

  // 0 when the seam was updated; −1 for a wrong input kind, an empty or
  // unusable image, no init, or belts that no longer fit the maps of init.
  int setImage(cv::InputArray images, bool flag) override;
  int setImage(cv::InputArray left, cv::InputArray right, bool flag) override;
  int setImage(cv::InputArray images) override;
  int setFrame(cv::InputArray images) override;
  int setFrame(cv::InputArray left, cv::InputArray right) override;
  int setFrame(const std::vector<ClImageSource>& sources) override;
  // Per lens, its planes: the first plane of each (the luma plane of planar
  // YUV) goes in; side by side for input layout 0, as two images for 1.
  int setFrame(std::vector<std::vector<cv::Mat>> frames) override;
  int blendImage(cv::InputArray images, cv::OutputArray panorama, bool flag) override;
  // Whether a frame of these planes can be blended ahead of the seam step
  // and then again where it rewrote the maps (see blendImage).
  bool blendsBesideSeamStep(cv::InputArray images, cv::OutputArray panorama);
  int blendImage(cv::InputArray left, cv::InputArray right, cv::OutputArray panorama,
                 bool flag) override;
  int blendImage(cv::InputArray images, cv::OutputArray panorama) override;
  int blendFrame(cv::InputArray images, cv::OutputArray panorama) override;
  int blendFrame(cv::InputArray left, cv::InputArray right, cv::OutputArray panorama) override;
  int blendImageWithNotSetImage(cv::InputArray images, cv::OutputArray panorama) override;
  using SeamlessBlenderBase::blendFrame;
  using SeamlessBlenderBase::blendImage;

  // Radial colour gain of the dual-fisheye input, resized to width × height.
  void calcFisheyeColorAdjustMap(cv::OutputArray gain, int width, int height) override;
  void createTemplateBlender() override;
  void onInitDone() override;
  // Hands the blender's settings to a template blender, in the order init
  // does (type, layout code, blend width, output layout, panorama size,
  // colour adjustment, static colour adjustment, seam finder, smallest blend
  // angle, input layout); the belt range and the offset are the caller's.
  void configureTemplateBlender(TemplateBlenderImpl& t) const;

  // The template blender (empty before init).
  const std::shared_ptr<TemplateBlenderImpl>& templateBlender() const { return templateBlender_; }

  // --- the pipeline steps -------------------------------------------------
  // Alphas, the four kinds of maps, the flows, the lens rectangles and the
  // blend-zone runs.
  void initSeamMaps(int layoutCode);
  // Rebuilds the fisheye-to-line maps from the current fisheye-to-sphere map
  // (setFisheye2SphereMap and its Steadix form call it). The GPU back ends
  // derive the maps on their device instead; what must happen for every new
  // map whatever the back end belongs in setFisheye2SphereMap.
  virtual void calcFisheye2LineMap();
  void convertFisheye2SphereMapToSideBySide(cv::Mat& map, int jobs);
  // The per-frame step on grey lens images (input layout 0: images[0] holds
  // both lenses side by side; 1: images[0] and images[1]). 0 when it ran,
  // −1 (the map untouched) when the images do not fit or the blender is not
  // ready.
  int updateFisheye2SphereMap(const std::vector<cv::Mat>& images, cv::Mat& map, bool flag);
  // Belts of the working belt size (8-bit grey), made once and kept.
  void ensureBelts();
  // Whoever rewrites the fisheye-to-line maps calls this (the belt plans
  // made from them are dropped).
  void fisheyeToLineMapsChanged();
  // The belt plans, built for these lens images where they are not (false:
  // a map or image they cannot serve, the remap samples the belts).
  bool beltPlansFit(const cv::Mat& lens0, const cv::Mat& lens1);
  // The same for the full belts of accuracy level 1 (their positions the
  // working maps sampled at the full belt size, as the remap reads them):
  // plans of the full belts (factor 1), or plans that reduce them by
  // `factor` straight into the working belts.
  bool fullBeltPlansFit(const cv::Mat& lens0, const cv::Mat& lens1, int factor);
  // Whether the per-frame step can run on `map` (init done, maps of the
  // current belt, the dynamic stitcher set up when `dynamic`, a map of the
  // panorama); false after a log line naming `name`.
  bool frameStepReady(const cv::Mat& map, bool dynamic, const char* name) const;
  // The per-frame tail once leftBelt_ and rightBelt_ hold the frame: the seam
  // flow (the dynamic stitcher when `dynamic`, else the flow estimator), the
  // template index, and the flow update of both lens rectangles of `map`. The
  // GPU back ends fill the belts on the device and call this.
  void updateSeamFromBelts(cv::Mat& map, bool flag, bool dynamic);
  void initTemplateSeam();
  // The left and right alphas and the line-to-sphere map of the panorama:
  // the ones kept, or (where init let them go) worked out again as init
  // works them out, the same bytes. Any of them may be null.
  void wholeSeamMaps(cv::Mat* leftAlpha, cv::Mat* rightAlpha, cv::Mat* line2Sphere);
  // Whether init keeps those three maps whole (two floats and a pair of
  // them a panorama pixel) once the blend-zone runs hold what the frame step
  // reads of them. The back ends that read or upload them whole keep them
  // (the default); the CPU blenders of the frame formats let them go.
  virtual bool keepsWholeSeamMaps() const { return true; }
  // Wall time of the per-frame seam step's parts since construction (the
  // benchmarks print them a frame): the belts sampled from the lens images,
  // the seam flow, the maps' rewrite by the flow, and the marks that tell
  // the blend plans which tiles it rewrote.
  // Of the planar frames blended beside the seam step (blendImage): how long
  // the frame waited for the blend ahead once the seam step had ended, and
  // the second call (the plans' update and the pixels under the rewritten
  // tiles). The zone runs of both lenses the map rewrites walked, and of
  // them those they rewrote.
  struct SeamStepTimes {
    double belts = 0.0, flow = 0.0, rewrite = 0.0, marks = 0.0;
    double aheadWait = 0.0, afterSeam = 0.0;
    int64_t frames = 0;
    int64_t zoneRuns = 0, rewrittenRuns = 0;
  };
  SeamStepTimes seamStepTimes;
  // The dynamic seam's own parts (its blur, texture mask, cell counts,
  // matching and shift maps), and the belts of the last frame.
  const DynamicSticher::StepTimes& seamFlowTimes() const { return dynamicStitcher_.stepTimes(); }
  const cv::Mat& leftBelt() const { return leftBelt_; }
  // The fisheye-to-line map of lens 0 (left) or 1 (right).
  const cv::Mat& fisheyeToLineMap(int lens) const {
    return lens == 0 ? leftFish2LineMap_ : rightFish2LineMap_;
  }
  const cv::Mat& rightBelt() const { return rightBelt_; }
  // The entries of lens 0's (left) or 1's (right) part of the
  // fisheye-to-sphere map that a frame's seam step may rewrite: its blend
  // zone's runs; every other entry stays as it is. Made again only by init,
  // initDynamicStitcher and the map setters.
  const BlendZoneRuns& seamZone(int lens) const { return lens == 0 ? leftZone_ : rightZone_; }
  // Called by each blend of a frame once its seam step has rewritten the
  // maps, on the blending thread, while the blend ahead of the seam step
  // may still run on the pool (work that reads the frame's final maps runs
  // beside it there); null: nothing.
  void setAfterSeamStep(std::function<void()> call) { afterSeamStep_ = std::move(call); }
  void calcLeftSphereAlpha(cv::Mat& alpha, int lens, int jobs);
  void calcLeftSphere2LineMap(cv::Mat& map, int lens, int jobs);
  void calcRightSphere2LineMap(cv::Mat& map, int lens, int jobs);
  void calcLine2SphereMap(cv::Mat& map, const cv::Mat& alpha, int lens, int jobs);

 protected:
  // Collects grey images (every 3-channel 8-bit image converted from BGR, the
  // caller's untouched) of a one-image or list input into greyImages_; false
  // for another kind of input.
  bool collectGrey(cv::InputArray images);
  void putGrey(size_t k, const cv::Mat& image);
  // The GPU back ends' image forms: one image (pair false) or a left and a
  // right image (pair true), each a matrix or the first of a vector of
  // matrices, 8-bit with 1 or 3 channels (the first image decides; 3 are
  // converted from BGR), into continuous grey greyImages_[0..]. −1 after a
  // line at `severity` ("setFrame invalid input", "invalid input image
  // channel:" and the count) for anything else.
  int takeFrameGrey(cv::InputArray left, cv::InputArray right, bool pair, int severity);
  // The per-frame step on the blender's own map; the list's headers are
  // released afterwards (its buffers stay with greyBuffers_ / joinedFrame_).
  int runFrameStep(std::vector<cv::Mat>& images, bool flag);
  // A replacement fisheye-to-sphere map of the size init made (false, logged,
  // before init or for another size or type).
  bool takeMap(cv::InputArray map, const char* name, cv::Mat& out) const;
  // The alpha itself (other modes) or, in modes 1 and 2, a copy one column
  // wider whose last column repeats column 0.
  void templateAlphaOut(const cv::Mat& alpha, int mode, cv::OutputArray out) const;
  void lensMapOut(cv::OutputArray map, int lens, int mode);

  int alphaIndex_ = 0;
  float smallestBlendAngle_ = 2.0f;
  DirectionGrid directionMap_;
  cv::Mat line2SphereMap_;
  cv::Mat leftFish2LineMap_, rightFish2LineMap_;
  cv::Mat leftSphere2LineMap_, rightSphere2LineMap_;
  cv::Mat leftBelt_, rightBelt_;
  cv::Mat leftFullBelt_, rightFullBelt_;
  cv::Mat firstFlow_, secondFlow_;
  std::vector<cv::Rect> lensRects_;
  OverlapFlowHistory flowEstimator_;
  DynamicSticher dynamicStitcher_;
  std::shared_ptr<TemplateBlenderImpl> templateBlender_;
  cv::Mat fish2SphereMap_;
  cv::Mat leftAlpha_, rightAlpha_;
  // The geometry initSeamMaps worked them out for.
  SeamGeometry seamMapsGeometry_;
  cv::Mat leftTemplateAlpha_, rightTemplateAlpha_;
  std::vector<cv::Mat> templateSet_;
  int beltAccuracyLevel_ = 0;

  // Set by a successful init / initDynamicStitcher.
  bool seamReady_ = false;
  bool dynamicStitcherReady_ = false;
  // Blend zones of the left and right alpha, found at init.
  BlendZoneRuns leftZone_, rightZone_;
  // Where the flows changed since the last map update (per lens).
  FlowActivity leftActivity_, rightActivity_;
  // The zone runs the last map update rewrote (one byte per run).
  std::vector<uint8_t> leftMoved_, rightMoved_;
  std::vector<int> leftRewritten_, rightRewritten_;
  // The belts' sampling through the fisheye-to-line maps, made on first use
  // for the lens images' geometry (cleared with new maps).
  BeltPlan leftBeltPlan_, rightBeltPlan_;
  BeltPlan leftFullBeltPlan_, rightFullBeltPlan_;
  // Per-frame buffers kept from frame to frame.
  std::vector<cv::Mat> greyImages_;
  std::vector<cv::Mat> greyBuffers_;
  std::vector<cv::Mat> lensImages_;
  cv::Mat joinedFrame_;
  // Called by the frame step once its images are found to fit, before the
  // belts (blendImage starts the blend ahead of the seam step there).
  std::function<void()> stepStarts_;
  // Called by the frame step before it rewrites the maps (blendImage waits
  // there for a blend ahead that reads them).
  std::function<void()> beforeMapRewrite_;
  // Called once the belts are sampled (the tests look at them there).
  std::function<void()> beltsDone_;
  std::function<void()> afterSeamStep_;
};

}  // namespace cor
