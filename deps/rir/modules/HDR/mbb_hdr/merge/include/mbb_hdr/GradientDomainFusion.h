// Gradient-domain fusion of grey brackets: each bracket's intensity and
// pixel differences weighted by its weight map, summed, and handed to the
// screened Poisson solver, whose image follows the weighted gradients while
// staying close to the weighted intensities.
#pragma once

#include <vector>

#include <opencv2/core.hpp>

namespace rir {

// greys: CV_8UC1 of one size; weights: one continuous CV_32FC1 map each.
// Writes the fused luminance (CV_32FC1, grey levels). A side of odd length
// (the cosine transform takes even ones) is solved with one replicated row or
// column more, cropped again. Empty or mismatched lists leave `output` alone.
void FuseGreyGradients(const std::vector<cv::Mat>& greys, const std::vector<cv::Mat>& weights, cv::Mat& output);

// The five planes of a float image: [0] the image, [1] forward horizontal
// differences (last column 0), [2] forward vertical differences (last row 0),
// [3] plane 1 shifted one column right, [4] plane 2 shifted one row down,
// both with wrap-around.
void BuildGradientPlanes(const cv::Mat& image, std::vector<cv::Mat>& planes);

// accumulator += a * b element by element (continuous float images of one
// element count).
void MultiplyAccumulate(const cv::Mat& a, cv::Mat& accumulator, const cv::Mat& b);

}  // namespace rir
