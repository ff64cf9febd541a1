// Per-frame colour gains of the two lenses for the OpenCL template blender.
//
// The lens images are compared in their overlap in a panorama frame turned by
// 90 degrees about Y (there the seam lies along the rows): the weights and
// lens maps are turned once at set-up, the overlap of each frame is warped
// into that frame, its column means give a gain ramp per lens, and the gains
// are turned back into the panorama frame as a stack of two H × W CV_32FC3
// blocks (lens 0, then lens 1) for the blend's gain kernels. Every image
// operation is one of the OpenCL colour kernels or the masked remap; all
// images stay on the device. Serves exactly two lenses.
#pragma once

#include <vector>

#include <opencv2/core.hpp>

#include "LensOffset/LensOffset.h"

namespace cor {

class OpenclColorAdjustment {
 public:
  OpenclColorAdjustment() = default;

  // Per-lens circle centres, radii and image sizes, and the lens count.
  void setLensParameters(const LensOffset& offset);
  // The template's direction map (H × W CV_32FC3) and the two turn maps.
  void setDirectionMap(const cv::UMat& directions);
  // The lens weights (H × W CV_32F each), turned, with their masks.
  void setWeights(const std::vector<cv::UMat>& weights);
  // The stacked lens maps (lensCount·H × W CV_32FC2), each block turned.
  void setLensMaps(const cv::UMat& stack);
  // With `on`, the gains are multiplied by 1 + (d − 0.9) where a template
  // point lies farther than d > 0.9 radii from its lens circle's centre.
  void setEdgeCompensation(bool on);
  // Measures one frame's lens images (CV_8UC3 or CV_16UC1; one image may
  // stand for both lenses). False, with the gains left at 1, when set-up did
  // not prepare two lenses or the images cannot be measured.
  bool update(const std::vector<cv::UMat>& images);
  // The stacked gains of the last update (shared).
  void getBGRAlpha(cv::UMat& out) const { out = bgrAlpha; }

  // Further operations of the estimator.
  void remapImages(const std::vector<cv::UMat>& images);
  void getLensBGRAlphas(std::vector<cv::UMat>& out) const;
  void setAngleForType(int type);
  void setAngle(float value) { angle = value; }
  int getRotMap(cv::UMat& out, const cv::UMat& rotation);

  int workWidth = 1024, workHeight = 512;
  cv::UMat rotMap;
  std::vector<float> lensCenterX, lensCenterY, lensRadius;
  std::vector<int> lensImageWidths, lensImageHeights;
  int lensCount = 0;
  bool edgeCompensation = false;
  cv::UMat edgeCompensationMap;
  std::vector<cv::UMat> rotatedWeights;
  std::vector<cv::UMat> overlapMasks;
  std::vector<cv::UMat> rotatedLensMaps;
  std::vector<cv::UMat> images;
  std::vector<cv::UMat> lensBGRAlphas;
  cv::UMat bgrAlpha;
  float angle = 0.0f;
  cv::UMat lensMapStack;
  cv::UMat directionMap;
  cv::UMat rotMapForward;
  cv::UMat rotMapBackward;
};

}  // namespace cor
