// The fast guided filter of the raw pipeline: the local linear model
// q = a I + b estimated on copies subsampled by s (nearest neighbour) on a
// 0..255 float scale, with box means of window N = 2r / s + 1 (reflect-101)
// and eps' = eps · 255², its coefficients brought back bilinearly and applied
// at full resolution. Colour images are filtered channel by channel, each
// guided by its own channel. When guide and input share their data the
// self-guided form runs.
//
// Status codes: 0 success, −2 guide not a host matrix or a three-channel
// guide with a one-channel input, −3 a depth other than 8U, 16U, 32F or
// another channel combination, −10 guide and input of different depth or
// size, a subsampling below 1 or above the smaller side, a negative radius.
#pragma once

#include <cstdint>

#include <opencv2/core.hpp>

#include "rir/status.h"

namespace rir::isp {

// maximum: the full-scale value of 16-bit images (forced to 255 for 8-bit,
// not used for float images, which are taken as 0..1). output gets the
// input's size and type and may be the input itself.
Status GuidedFilter(cv::InputArray guide, cv::InputArray input, cv::Mat& output, int32_t radius, double eps,
                    int32_t subsampling, int32_t maximum);

namespace guided {

// The two bodies; output must have the input's size and type. Both return 0.
Status FastGuidedFilter(const cv::Mat& guide, const cv::Mat& input, cv::Mat& output, int32_t radius, double eps,
                        int32_t subsampling, int32_t maximum);
Status FastSelfGuidedFilter(const cv::Mat& image, cv::Mat& output, int32_t radius, double eps, int32_t subsampling,
                            int32_t maximum);

// output = guide · a + b per element, rows × elements per row (row steps
// honoured); integer results rounded to nearest (ties to even), saturated.
void ApplyLinearModel(cv::Mat& output, const cv::Mat& guide, const cv::Mat& a, const cv::Mat& b);

// The colour-guide form is not implemented: −2 after the box means.
Status GuidedFilterColor(const cv::Mat& guide, const cv::Mat& input, cv::Mat& output, int32_t radius, double eps,
                         int32_t subsampling);

// box(n) of an image (normalised, centred, reflect-101) as a new matrix.
cv::Mat BoxMean(const cv::Mat& image, int n);

}  // namespace guided
}  // namespace rir::isp
