// The picture of the module's benchmarks: 5760 × 2880 BGR, smooth colours
// with fine noise, made once.
#pragma once

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

namespace rir::imageProc::bench {

constexpr int kWidth = 5760, kHeight = 2880;

inline const cv::Mat& picture() {
  static const cv::Mat m = [] {
    cv::Mat small(kHeight / 16, kWidth / 16, CV_8UC3), big, noise(kHeight, kWidth, CV_8UC3);
    cv::randu(small, 0, 256);
    cv::resize(small, big, cv::Size(kWidth, kHeight), 0, 0, cv::INTER_CUBIC);
    cv::randu(noise, 0, 24);
    cv::add(big, noise, big);
    return big;
  }();
  return m;
}

}  // namespace rir::imageProc::bench
