// Block-matching flow between two bands and the forward-backward consistency
// fill of a flow pair.
#pragma once

#include <vector>

#include <opencv2/core/mat.hpp>

namespace cor {

// 10 × 6 patches of `from` matched by SAD against `to` within −6..6 columns
// and −4..4 rows; writes (dx, dy) at rows 4 .. H − 5, columns 6 .. W − 7 of
// `flow` (CV_32FC2 of the bands' size), leaving the border as it was.
void blockMatchFlow(cv::Mat from, cv::Mat to, cv::Mat& flow);

// One pass: vectors of either field that do not come back within 2 pixels
// through the other field are replaced by a push-pull fill of their
// consistent surroundings (flow1 first, then flow2; both masks judged before
// either field changes).
void refineFlowConsistency(cv::Mat& flow1, cv::Mat& flow2);

// The fill. buildFillPyramid: level 0 shares `flow`; coarser levels are added
// while the newest mask has a zero. When no vector at all is valid (the 1 × 1
// level still has a hole) only level 0 is kept, so the push changes nothing.
void buildFillPyramid(const cv::Mat& flow, cv::Mat mask, std::vector<cv::Mat>& flows,
                      std::vector<cv::Mat>& masks);
// The coarser level of `flow` (mean of the valid children); `mask` becomes the
// coarser mask. Returns an empty image when `mask` has no zero.
cv::Mat pullFlowLevel(const cv::Mat& flow, cv::Mat& mask);
// Holes take the coarser level's vector, then each level is blurred 3 × 3,
// from the second-coarsest level down to level 0.
void pushFillPyramid(std::vector<cv::Mat> flows, std::vector<cv::Mat> masks);

}  // namespace cor
