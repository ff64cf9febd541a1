// An HDR look for one 8-bit BGR frame without real brackets: from a version
// of the frame whose larger side is 480 pixels, three grey pseudo-exposures
// (the grey image, a brightened curve of it and a contrast-boosted detail
// version) are fused with exposure weights by the multi-scale box filter,
// and the fused grey level is carried to the full-size colour frame by
// colour ratios.
#pragma once

#include <array>
#include <cstdint>

#include <opencv2/core.hpp>

#include "isp/multi_scale_box_filter.h"

namespace rir {

class SyntheticBracketFusion {
 public:
  SyntheticBracketFusion();

  // The whole operation. An input that is not a non-empty CV_8UC3 image
  // prints "error input,image must be 3 channel and 8 bit image!" and leaves
  // `output` as it was.
  void process(const cv::Mat& input, cv::Mat& output);
  void setAdaptiveCurve(bool flag) { adaptiveCurve = flag; }

  void prepareImages();
  void makeCurveImage();
  void makeDetailImage();
  void makeColourRatio();
  void makeFusionWeights();
  void fuseImages();
  void blendDetail();
  void composeOutput(cv::Mat& output);

  MultiScaleBoxFilter boxFilter;
  float exposureMean = 0.5f;
  float exposureSigma = 0.25f;
  float ratioOffset = 1.0f;
  float detailBlend = 0.0f;
  bool adaptiveCurve = true;
  cv::Mat source;
  cv::Mat reduced;
  cv::Mat grey;
  cv::Mat curveImage;
  cv::Mat detailImage;
  cv::Mat greyWeight, curveWeight, detailWeight;
  cv::Mat colourRatio;
  cv::Mat fused;
  cv::Mat fusedFull;
  cv::Mat greyFull;
  std::array<float, 256> greyWeightTable{};
  std::array<float, 256> exposureWeightTable{};
  // [base level][grey level] -> detail level.
  std::array<std::array<uint8_t, 256>, 256> contrastTable{};
  cv::Mat base;  // self-guided base layer, 0 .. 255
};

}  // namespace rir
