// Bayer patterns of the four raw types and the tests' own mosaic sampling,
// independent of the library's.
#pragma once

#include <cstdint>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

namespace rir::isp::testing_raw {

// The 2 × 2 block of each raw type, colour index per (row, column) parity,
// and OpenCV's edge-aware code for the same pattern (OpenCV names Bayer
// patterns by the second row).
struct Pattern {
  int rawType;
  uint32_t code;
  int block[2][2];  // 0 red, 1 green, 2 blue
  int opencvCode;
};
inline const Pattern kPatterns[] = {
    {0, 0x61616161u, {{1, 0}, {2, 1}}, cv::COLOR_BayerGB2BGR_EA},
    {1, 0x94949494u, {{0, 1}, {1, 2}}, cv::COLOR_BayerBG2BGR_EA},
    {2, 0x16161616u, {{2, 1}, {1, 0}}, cv::COLOR_BayerRG2BGR_EA},
    {3, 0x49494949u, {{1, 2}, {0, 1}}, cv::COLOR_BayerGR2BGR_EA},
};

// Each site keeps the channel of its colour.
inline cv::Mat sampleBayer(const cv::Mat& bgr, const Pattern& p) {
  cv::Mat raw(bgr.size(), CV_16UC1);
  for (int y = 0; y < bgr.rows; ++y) {
    for (int x = 0; x < bgr.cols; ++x) {
      raw.at<uint16_t>(y, x) = bgr.at<cv::Vec3w>(y, x)[2 - p.block[y & 1][x & 1]];
    }
  }
  return raw;
}

}  // namespace rir::isp::testing_raw
