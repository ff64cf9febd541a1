// Frames for the cartoon style's Vulkan tests, made here.
#pragma once

#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "rir/cartoon_style.h"

namespace cartoonvk {

// Grey shapes with soft shading on a grey ground (the CPU back end's scene).
inline cv::Mat Scene() {
  cv::Mat s(240, 320, CV_8UC3);
  for (int y = 0; y < s.rows; ++y) {
    for (int x = 0; x < s.cols; ++x) s.at<cv::Vec3b>(y, x) = cv::Vec3b::all(uint8_t(60 + x / 16));
  }
  for (int y = 40; y < 200; ++y) {
    for (int x = 60; x < 150; ++x) s.at<cv::Vec3b>(y, x) = cv::Vec3b::all(uint8_t(190 + (y - 40) / 8));
    for (int x = 190; x < 280; ++x) s.at<cv::Vec3b>(y, x) = cv::Vec3b::all(uint8_t(120 + (x - 190) / 6));
  }
  return s;
}

// A colourful frame with shapes and noise; `seed` varies it.
inline cv::Mat Colourful(int cols, int rows, int seed) {
  cv::Mat m(rows, cols, CV_8UC3);
  for (int y = 0; y < rows; ++y) {
    for (int x = 0; x < cols; ++x) {
      m.at<cv::Vec3b>(y, x) = cv::Vec3b(uint8_t(40 + (x * 150) / cols), uint8_t(60 + (y * 120) / rows),
                                        uint8_t(30 + ((x + y + 17 * seed) % 160)));
    }
  }
  cv::circle(m, {cols / 3 + seed * 5, rows / 2}, rows / 4, cv::Scalar(200, 90, 40), -1);
  cv::rectangle(m, {cols / 2, rows / 6}, {cols * 5 / 6, rows / 2 + seed * 3}, cv::Scalar(30, 210, 230), -1);
  cv::Mat noise(m.size(), CV_8UC3);
  cv::RNG rng(seed);
  rng.fill(noise, cv::RNG::UNIFORM, 0, 12);
  cv::add(m, noise, m);
  return m;
}

// A whole stream through the facade: the outputs of the calls that answered 0
// or -21, in order.
inline std::vector<cv::Mat> Stream(int compute, int format, const std::vector<cv::Mat>& frames) {
  std::vector<cv::Mat> got;
  rir::CartoonStyle style;
  if (!style.open(compute).ok()) return got;
  style.setPixelFormat(format);
  cv::Mat out;
  for (const cv::Mat& f : frames) {
    if (style.CartoonFrame(f, &out).code == 0) got.push_back(out.clone());
  }
  for (int k = 0; k < 4; ++k) {
    const int code = style.CartoonFrame(cv::Mat(), &out).code;
    if (code == 0 || code == -21) got.push_back(out.clone());
    if (code == -21) break;
  }
  return got;
}

}  // namespace cartoonvk
