// Fusion of three exposure brackets by weight maps worked out at a reduced
// working size, and the saturation step of the merged photo.
//
// Brackets are full-size continuous CV_8UC3 (B, G, R) images of one size;
// greys, weight maps (CV_32FC1) and the target luminance are continuous
// images of the working size. Values are fused in the offset-normalised
// domain: an 8-bit v stands for v / s + o (the mergers pass s = 1.2 and
// o = kFusionOffset).
//
// Like the mergers that call them, these steps trust their callers: a wrong
// type or size is a precondition the caller keeps.
#pragma once

#include <opencv2/core.hpp>

namespace rir {

// 255 - 255 / 1.2 in single precision: 42.50001525878906, not 42.5.
inline constexpr float kFusionScale = 1.2f;
inline constexpr float kFusionOffset = 255.f - 255.f / 1.2f;

// Rescales the three weight maps in place so that the weighted normalised
// grey levels give the normalised target at every pixel. With `cap` the
// target is limited to the brightest of the three grey levels there. A pixel
// whose three weights are all 0 takes equal weights (the brackets' mean).
void MatchWeightsToLuminance(const cv::Mat& grey0, const cv::Mat& grey1, const cv::Mat& grey2,
                             const cv::Mat& target, float s, float o, bool cap, cv::Mat& weight0,
                             cv::Mat& weight1, cv::Mat& weight2);

// The merged 8-bit photo: the working-size weights interpolated bilinearly
// (no half-pixel offset) at every full-size pixel; channels truncated and
// clamped. `out` of another size or type is allocated and cleared; one of the
// right shape is written over.
void FuseBrackets(const cv::Mat& bracket0, const cv::Mat& bracket1, const cv::Mat& bracket2,
                  const cv::Mat& weight0, const cv::Mat& weight1, const cv::Mat& weight2, float s, float o,
                  cv::Mat& out);

// The same fusion, writing the luminance 0.299 R + 0.587 G + 0.114 B of the
// unclamped fused channels (CV_32FC1; allocated when needed, not cleared).
void FuseBracketsLuminance(const cv::Mat& bracket0, const cv::Mat& bracket1, const cv::Mat& bracket2,
                           const cv::Mat& weight0, const cv::Mat& weight1, const cv::Mat& weight2, float s,
                           float o, cv::Mat& out);

// Pushes every channel of a CV_8UC3 image away from (factor > 1) or towards
// (factor < 1) its pixel's channel mean; 0 gives grey. Truncated, clamped.
void ScaleSaturation(cv::Mat& image, float factor);

}  // namespace rir
