// Test helpers: random images and maps on OpenCV's 1/32-pixel grid, and
// cv::remap references.
#pragma once

#include <random>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

namespace cor::test {

// A position on cv::remap's 1/32-pixel grid in [lo, hi].
inline float gridValue(std::mt19937& rng, float lo, float hi) {
  std::uniform_int_distribution<int> d(static_cast<int>(std::ceil(lo * 32)),
                                       static_cast<int>(std::floor(hi * 32)));
  return static_cast<float>(d(rng)) / 32.0f;
}

// A CV_32FC2 map of rows × cols grid positions, x in [x0, x1], y in [y0, y1].
inline cv::Mat gridMap(std::mt19937& rng, int rows, int cols, float x0, float x1, float y0,
                       float y1) {
  cv::Mat map(rows, cols, CV_32FC2);
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < cols; ++c) {
      map.at<cv::Vec2f>(r, c) = {gridValue(rng, x0, x1), gridValue(rng, y0, y1)};
    }
  }
  return map;
}

inline cv::Mat randomImage(std::mt19937& rng, int rows, int cols, int type) {
  cv::Mat m(rows, cols, type);
  cv::randu(m, 0,
            CV_MAT_DEPTH(type) == CV_32F ? 1.0 : (CV_MAT_DEPTH(type) == CV_16U ? 65535 : 255));
  (void)rng;
  return m;
}

// cv::remap INTER_LINEAR of src through map (pixel positions).
inline cv::Mat cvRemap(const cv::Mat& src, const cv::Mat& map, int border) {
  cv::Mat dst;
  cv::remap(src, dst, map, cv::noArray(), cv::INTER_LINEAR, border);
  return dst;
}

}  // namespace cor::test
