// Building blocks of local-Laplacian and exposure-blending tone mapping:
// Gaussian and Laplacian pyramids (cv::pyrDown / pyrUp, reflect-101, finest
// level first, appended to the caller's list), their collapse, and a set of
// three float tone curves with per-level blending weights.
#pragma once

#include <cstdint>
#include <vector>

#include <opencv2/core.hpp>

#include "isp/curve.h"
#include "rir/status.h"

namespace rir::isp {
namespace llf {

// The image, then pyrDown halvings ((cols / 2) × (rows / 2)) while fewer
// than `levels` entries and both sides above 1. Sides that are not powers of
// two are warned about ("size not power of 2, may cause performance issue. ")
// and built all the same.
Status GaussianPyramid(const cv::Mat& image, std::vector<cv::Mat>& pyramid, int32_t levels);
// Up to levels − 1 detail levels G_k − pyrUp(G_k+1) in the image's type
// (saturating for integer types), then the residual.
Status LaplacianPyramid(const cv::Mat& image, std::vector<cv::Mat>& pyramid, int32_t levels);
// The image rebuilt from a Laplacian pyramid (every level twice the next);
// with a non-empty rectangle only that part of the finest level. Fewer than
// two entries: −10, output untouched.
Status CollapsePyramid(const std::vector<cv::Mat>& pyramid, cv::Mat& output, const cv::Rect& rect);

}  // namespace llf

// Three float curves over the levels 0..n (normal, lifted, linear gain) for
// gain g, black b, contrast c, lift d and gamma γ, with weights favouring
// outputs near mid-grey, summing to one per level. n below 1 (no levels to
// divide by) or γ of 0: −10, the lists untouched.
Status MakeExposureCurves(int32_t n, float g, float b, float c, float d, float gamma,
                          std::vector<CurveLut<float>>& curves, std::vector<CurveLut<float>>& weights);

}  // namespace rir::isp
