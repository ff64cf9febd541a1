// Test pictures for interpolation: random pixels, and a smooth random
// texture with enough detail for optical flow.
#pragma once

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

namespace rir::test {

inline cv::Mat randomImage(int rows, int cols, int type, int seed) {
  cv::Mat m(rows, cols, type);
  cv::RNG rng(seed);
  rng.fill(m, cv::RNG::UNIFORM, 0, 256);
  return m;
}

// Random BGR pixels blurred with `sigma` and stretched to 0..255.
inline cv::Mat smoothTexture(int rows, int cols, int seed, double sigma = 2.5) {
  cv::Mat smooth;
  cv::GaussianBlur(randomImage(rows, cols, CV_8UC3, seed), smooth, cv::Size(0, 0), sigma);
  cv::normalize(smooth, smooth, 0, 255, cv::NORM_MINMAX);
  return smooth;
}

}  // namespace rir::test
