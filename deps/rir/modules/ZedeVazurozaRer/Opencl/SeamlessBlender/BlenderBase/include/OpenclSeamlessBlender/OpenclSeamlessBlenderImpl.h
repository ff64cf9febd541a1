// The OpenCL seamless blender on OpenCV's transparent API: every map, alpha
// and belt image is a cv::UMat on OpenCV's default OpenCL context, and every
// map step is a kernel of cor::opencl_seamless / cor::opencl_cor. The colour
// work is an OpenCL template blender's (cor::OpenclTemplateBlenderImpl or a
// per-format subclass, made by createTemplateBlender), which shares the
// storage of the fisheye-to-sphere map: each image or frame the blender
// resamples the overlap band of the two lenses into two grey belts, brings
// them to the host for the flow estimator (seam modes 0 to 3) or the dynamic
// stitcher (seam mode 4), uploads the two seam flows and rewrites the
// blend-zone entries of the shared map in place, so the next blend follows the
// moved seam.
//
// The seam geometry, the dynamic stitcher's set-up, the template seam and the
// flows are the CPU blender's host steps (seam_maps.h, seam_setup.h); the
// results agree with cor::SeamlessBlenderImpl apart from the kernels' own
// sampling rules (OpenCL lens maps sample images at u·(w − 1)).
//
// init refuses (logged at E, −1) when OpenCV has no OpenCL device, the offset
// does not parse or has fewer than two lenses, the template blender does not
// initialise or a kernel fails; until a later init succeeds every entry point
// answers −1 (or does nothing). Images handed to setImage are cv::UMat or
// lists of cv::UMat; setImage and the blends answer −1 for another kind, an
// input layout the form cannot serve, or a kernel that failed. A lens image
// that is not grey after the conversion of a three-channel image leaves the
// seam as it was (setImage −1); the blends still blend it.
//
// One thread drives a blender at a time; a blend and the per-frame step never
// overlap. Getters hand out headers sharing the blender's storage (modes 1 and
// 2 of the lens-map and template-alpha getters make a widened copy).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "OpticalFlow/overlap_flow.h"
#include "SeamlessBlender/SeamlessBlenderBase.h"
#include "dynamic_stitcher/dynamic_sticher.h"

namespace cor {

class OpenclTemplateBlenderImpl;

class OpenclSeamlessBlenderImpl : public SeamlessBlenderBase {
 public:
  OpenclSeamlessBlenderImpl();
  ~OpenclSeamlessBlenderImpl() override;

  // Kept only for blender types 2 and 15; false for the others.
  void setColorAdjust(bool flag) override;
  void setFisheye2SphereMap(cv::InputArray map) override;
  void setFisheye2SphereMapForSteadix(cv::InputArray map) override;
  void setSmallestBlendAngle(float angle) override;
  void setLogoImage(cv::InputArray logo) override;
  void setRotationMatrix(cv::InputArray rotation) override;
  int init(const std::string& offset) override;
  void initDynamicStitcher(int a, int b, const std::string& text, bool useFixedBands, bool d,
                           bool e, bool f, int g, int h) override;
  bool dynamicStitcherReady() const override { return ready_ && dynamicStitcherReady_; }

  // The blends answer the template blender's result, −1 when the seam step
  // refused its input (nothing is blended then).
  int blendImageWithNotSetImage(cv::InputArray images, cv::OutputArray panorama) override;
  int blendImage(cv::InputArray left, cv::InputArray right, cv::OutputArray panorama,
                 bool flag) override;
  int blendImage(cv::InputArray images, cv::OutputArray panorama, bool flag) override;
  int blendImage(cv::InputArray images, cv::OutputArray panorama) override;
  int blendFrame(cv::InputArray left, cv::InputArray right, cv::OutputArray panorama) override;
  int blendFrame(cv::InputArray images, cv::OutputArray panorama) override;
  using SeamlessBlenderBase::blendFrame;
  using SeamlessBlenderBase::blendImage;

  // 0 when the seam was updated, −1 otherwise.
  int setImage(cv::InputArray left, cv::InputArray right, bool flag) override;
  int setImage(cv::InputArray images, bool flag) override;
  int setImage(cv::InputArray images) override;
  int setFrame(cv::InputArray left, cv::InputArray right) override;
  int setFrame(cv::InputArray images) override;
  using SeamlessBlenderBase::setFrame;

  void getLeftAlpha(cv::OutputArray alpha) override;
  void getRightAlpha(cv::OutputArray alpha) override;
  void getLeftMap(cv::OutputArray map, int mode) override;
  void getLeftMap(cv::OutputArray map) override;
  void getRightMap(cv::OutputArray map, int mode) override;
  void getRightMap(cv::OutputArray map) override;
  // A cv::UMat output gets the alpha (widened in modes 1 and 2); a list of
  // cv::UMat one entry per template; other kinds are left alone.
  void getLeftTemplateAlpha(cv::OutputArray alpha, int mode) override;
  void getRightTemplateAlpha(cv::OutputArray alpha, int mode) override;
  // The dynamic stitcher's template index after the last image or frame.
  int getAlphaIndex() override;
  void createTemplateBlender() override;
  void onInitDone() override;

  // The template blender (empty before init).
  const std::shared_ptr<OpenclTemplateBlenderImpl>& templateBlender() const {
    return templateBlender_;
  }
  bool isReady() const { return ready_; }

  // --- the pipeline steps -------------------------------------------------
  // Alphas, the belt maps, the flows and the lens rectangles; 0, or −1 when
  // a kernel failed.
  int initSeamMaps(int layoutCode);
  // Both fisheye-to-line maps merged from the current fisheye-to-sphere map
  // and filtered; 0 or −1.
  int calcFisheye2LineMap();
  void filterFisheye2LineMaps(int jobs);
  // The per-frame step on grey lens images (input layout 0: images[0] holds
  // both lenses; 1: images[0] and images[1]). 0 when the map was updated, 1
  // when the lens image is not one-channel (nothing changed), −1 when the
  // images do not fit the layout or a kernel failed.
  int updateFisheye2SphereMap(const std::vector<cv::UMat>& images, cv::UMat& map, bool flag);
  void initTemplateSeam();

 protected:
  // The seam step of the setImage forms: 0, 1 or −1 as updateFisheye2SphereMap
  // (−1 also for a wrong input kind, logged).
  int seamStep(cv::InputArray images, bool flag);
  int seamStep(cv::InputArray left, cv::InputArray right, bool flag);
  // False (logged under `name`) before a successful init.
  bool readyFor(const char* name) const;
  // A replacement fisheye-to-sphere map of the size init made, as a whole
  // continuous matrix (the caller's UMat when it is one, else a copy).
  bool takeMap(cv::InputArray map, const char* name, cv::UMat& out) const;
  void lensMapOut(cv::OutputArray map, int lens, int mode);

  int alphaIndex_ = 0;
  float smallestBlendAngle_ = 2.0f;
  cv::Mat leftHostBelt_, rightHostBelt_;
  cv::UMat leftBelt_, rightBelt_;
  cv::UMat leftFullBelt_, rightFullBelt_;
  cv::UMat directionMap_;
  cv::UMat line2SphereMap_;
  cv::UMat leftFish2LineMap_, rightFish2LineMap_;
  cv::UMat leftSphere2LineMap_, rightSphere2LineMap_;
  cv::Mat firstFlow_, secondFlow_;
  cv::UMat firstDeviceFlow_, secondDeviceFlow_;
  std::vector<cv::Rect> lensRects_;
  OverlapFlowHistory flowEstimator_;
  DynamicSticher dynamicStitcher_;
  std::shared_ptr<OpenclTemplateBlenderImpl> templateBlender_;
  cv::UMat fish2SphereMap_;
  cv::UMat leftAlpha_, rightAlpha_;
  cv::UMat leftTemplateAlpha_, rightTemplateAlpha_;
  std::vector<cv::UMat> templateSet_;

  bool ready_ = false;
  bool dynamicStitcherReady_ = false;
  // Per-frame buffers kept from frame to frame.
  std::vector<cv::UMat> greyImages_;
};

}  // namespace cor
