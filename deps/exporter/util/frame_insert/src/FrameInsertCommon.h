// Pieces shared by the two frame inserters: I420 planes, the overlay blend and
// the matrix conversions around a frame mapper.
#pragma once

#include <cstdint>

#include <opencv2/core.hpp>

namespace cor::frame_insert {

// Headers on the Y, U and V planes of a continuous I420 matrix of R rows and
// C columns: Y is 2R/3 × C, U and V (R/3 / 2) × (C / 2) each, U first.
struct I420Planes {
  cv::Mat y, u, v;
};
I420Planes SplitI420(const cv::Mat& i420);

// dst = dst · (255 − A) / 255 + O · A / 255, each product rounded to 8 bits
// and the sum saturated; written into dst's own pixels.
void BlendOverlay(cv::Mat& dst, const cv::Mat& overlay, const cv::Mat& alpha);

// The raw inserter's conversions by the mapper's layout: after
// MapMediaSample2CVMat (1: I420 to RGB, 0: BGRA to BGR, other: unchanged) and
// before MapCVMat2MediaSample (the reverse).
cv::Mat FromMapperLayout(const cv::Mat& mapped, int32_t layout);
cv::Mat ToMapperLayout(const cv::Mat& mat, int32_t layout);

}  // namespace cor::frame_insert
