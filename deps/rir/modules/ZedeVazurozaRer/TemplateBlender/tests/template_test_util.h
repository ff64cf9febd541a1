// Small fixtures of the template blender tests.
#pragma once

#include <string>

#include <opencv2/core.hpp>

#include "TemplateBlender/TemplateBlenderImpl.h"

namespace cor::testutil {

// Two type-16 lenses back to back in a 960 × 480 frame; `lastToken` carries the
// camera type (bits 8 to 15) and the lens type (low byte).
inline std::string smallOffset(int lensType = 16) {
  return "2_240.000_240.000_240.000_0.000_0.000_0.000_240.000_720.000_240.000_0.000_0.000_180.000_"
         "960_480_" +
         std::to_string(512 + lensType);
}

// A blender with a hand-made template of W × H for two lenses: every map entry
// (0.5, 0.5), weights wa and wb, the coverage built from them.
inline void handTemplate(TemplateBlenderImpl& b, int W, int H, float wa, float wb) {
  b.templateWidth = W;
  b.templateHeight = H;
  b.lensCount = 2;
  b.lensRects = {cv::Rect(0, 0, W, H), cv::Rect(0, H, W, H)};
  b.lensMaps = cv::Mat(2 * H, W, CV_32FC2, cv::Scalar(0.5, 0.5));
  b.lensWeights = cv::Mat(2 * H, W, CV_32F);
  b.lensWeights(b.lensRects[0]).setTo(wa);
  b.lensWeights(b.lensRects[1]).setTo(wb);
  b.buildCoverageIndex({b.lensWeights(b.lensRects[0]), b.lensWeights(b.lensRects[1])},
                       b.coverageIndex, 1);
}

}  // namespace cor::testutil
