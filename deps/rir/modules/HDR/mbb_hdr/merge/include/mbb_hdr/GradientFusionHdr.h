// The ghost-aware merger of three 8-bit brackets: well-exposedness weights at
// a quarter of the width, each moving area handed to one bracket, the grey
// brackets fused in the gradient domain and tone-mapped, and the weights
// rescaled to reproduce that luminance on the full-size brackets.
#pragma once

#include <vector>

#include <opencv2/core.hpp>

#include "isp/bracket_fusion.h"
#include "isp/ghost_regions.h"

namespace rir {

class GradientFusionHdr {
 public:
  // 0 after the merge into `result` (CV_8UC3 of the first bracket's size).
  // -1, `result` untouched, unless there are exactly three continuous
  // CV_8UC3 brackets of one size at least 8 x 8 pixels.
  int Run(const std::vector<cv::Mat>& brackets, cv::Mat& result);

  // Appends the bracket indices in ascending mean of the first channel of a
  // 200 x 200 thumbnail (exchange sort, strict comparison).
  void OrderByBrightness();
  void ComputeWeights();
  // Inside every motion region of 25 points or more (region 0, the still
  // background, skipped): weight 1 for one bracket, 0 for the others.
  void SuppressGhosts();
  // The bracket a motion region is handed to, from its mean levels: the
  // reference when 20 < mean < 100, else the one closest to 70 (the first on
  // ties).
  static int ChooseRegionBracket(const std::vector<float>& means, int reference);

  const std::vector<cv::Mat>* images = nullptr;  // not owned
  std::vector<cv::Mat> smallImages;
  std::vector<cv::Mat> weights;
  std::vector<cv::Mat> greys;
  GhostRegions motionRegions;
  cv::Mat fusedGrey;
  std::vector<int> order;
  bool removeGhosts = true;
  float fusionScale = kFusionScale;
  float fusionOffset = kFusionOffset;
};

}  // namespace rir
