// The CPU gain step of the night video: every channel c of a BGR pixel
// becomes c g + (g - 1) k, rounded to nearest (ties to even) and saturated,
// with g the pixel's gain and k = (1 - s) 255 / s. A vector path (OpenCV's
// universal intrinsics) and its scalar twin give the same bytes.
#pragma once

#include <cstddef>
#include <cstdint>

#include <opencv2/core.hpp>

namespace rir::night {

// Pixels [0, n) of one run of interleaved BGR bytes, in place.
void applyGainScalar(uint8_t* bgr, const float* gain, size_t n, float k);
void applyGainVector(uint8_t* bgr, const float* gain, size_t n, float k);
// A continuous CV_8UC3 frame with a CV_32FC1 gain map of its size, in row
// bands on OpenCV's threads.
void applyGainFrame(cv::Mat& frame, const cv::Mat& gain, float k);

}  // namespace rir::night
