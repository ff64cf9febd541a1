// The OpenCL template blender: the panorama template (direction map, stacked
// lens maps, weights and coverage index) kept on OpenCV's OpenCL device as
// cv::UMat, built once per init by the set-up kernels, and per frame one blend
// kernel that samples the lens images into the caller's output.
//
// The CPU twin is cor::TemplateBlenderImpl; the two share no member. Frames
// and outputs are cv::UMat (or lists of them, one per plane); the output is
// allocated by the caller with the panorama size and the frame's type.
//
// Blends answer 0 when they wrote the output and −1 when they wrote nothing
// (a wrong input, an object that is not initialised, a mode or layout without
// a blend, or a kernel that refused or failed).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "TemplateBlender/TemplateBlenderBase.h"

namespace cor {

class ColorAdjust;
class OpenclColorAdjustment;

class OpenclTemplateBlenderImpl : public TemplateBlenderBase {
 public:
  OpenclTemplateBlenderImpl();
  ~OpenclTemplateBlenderImpl() override;

  // Kept for blender types 2 and 15 only; read by init.
  void setColorAdjust(bool enabled) override;
  // 3 × 3 CV_32F (a UMat is shared, a host matrix copied); from then on the
  // blends turn the panorama by it. Other shapes are logged and ignored.
  void setRotationMatrix(cv::InputArray rotation) override;
  void setLogoImage(cv::InputArray) override {}
  // Builds the template. An offset text that cor::LensOffset rejects, or one
  // without two to eight usable lenses, is logged at E and leaves the object
  // uninitialised: its blends write nothing.
  void init(const std::string& offset) override;
  // One CV_32F weight per lens, resized into the lens blocks of the current
  // weights. The coverage index stays as built.
  void setAlpha(cv::InputArrayOfArrays weights) override;
  // Replaces the stacked lens maps (CV_32FC2 of the stack's layout).
  void setFisheye2SphereMap(cv::InputArray maps) override;
  // A UMat frame (both lenses read from it) or a list of planes (plane i into
  // output i). 0, or −1 when a plane wrote nothing.
  int blendImage(cv::InputArray frame, cv::OutputArray out) override;
  // Two lens images (or two lists of planes). 0, or −1 when a plane wrote
  // nothing or the inputs have the wrong kind.
  int blendImage(cv::InputArray left, cv::InputArray right, cv::OutputArray out) override;
  void getLeftAlpha(cv::OutputArray out) override;
  void getRightAlpha(cv::OutputArray out) override;
  void getLeftMap(cv::OutputArray out) override;
  void getRightMap(cv::OutputArray out) override;

  // One frame: a UMat (both lenses) or a list of lens UMats; the output is a
  // UMat of the panorama size and the frame's type. 0 when written, −1 when
  // nothing was written.
  int blend(cv::InputArray input, cv::OutputArray output, int plane);

  // Logo plane i and its 8-bit opacity i (copied).
  void setLogos(cv::InputArrayOfArrays images, cv::InputArrayOfArrays alphas);
  // Logo planes with opacity 255 (8-bit 1 to 3 channels) or their fourth
  // channel (8-bit 4 channels).
  void setLogoImages(cv::InputArrayOfArrays images);

  // Accessors of the seamless blender.
  void setSpecificAngle(float angle) { specificAngle = angle; }
  void selectWeightSet(int i);
  void getWeightSets(std::vector<cv::UMat>& sets) const;
  cv::UMat copyDirectionMap() const { return directionMap; }
  cv::UMat copyLensWeights() const { return lensWeights; }
  cv::UMat copyLensMaps() const { return lensMaps; }
  void rebuildMaps(int mode);
  void buildMaps(int mode);
  void buildWeights(int mode);
  bool isInitialised() const { return initialised; }

  // --- state ------------------------------------------------------------
  float specificAngle = 2.0f;
  int32_t weightSetIndex = 0;
  std::vector<cv::UMat> logoImages;
  std::vector<cv::UMat> logoAlphas;
  cv::UMat rotationMatrix;
  cv::UMat directionMap;
  cv::UMat coverageIndex;
  cv::UMat lensWeights;
  std::vector<cv::UMat> weightSets;
  std::vector<cv::UMat> coverageIndexSets;
  cv::UMat leftWeight;
  cv::UMat rightWeight;
  cv::UMat lensMaps;
  std::vector<cv::Rect> lensRects;
  std::shared_ptr<OpenclColorAdjustment> colorAdjustment;
  std::shared_ptr<ColorAdjust> colorAdjust;
  cv::UMat gainMap;
  cv::UMat fadeMap;
  bool rotationSet = false;

 protected:
  // The per-frame colour estimator of the two lenses (colour adjustment on):
  // built at init on the final weights; per frame it measures the lens images
  // and hands out the stacked gains. False when there is no estimate.
  virtual void setUpColorAdjustment();
  virtual bool applyColorAdjustment(const std::vector<cv::UMat>& images, cv::UMat& gains);

  bool initialised = false;
};

}  // namespace cor
