// Synthetic overlap bands for the dynamic stitcher's tests and benchmark.
#pragma once

#include <opencv2/imgproc.hpp>

namespace cor::band_pair {

// Band 2 is band 1 moved right by 6 px above row 500 and left by 3 px below
// (a shift is band-2 position - band-1 position). The step is wider than a
// cell: chains of rows do not cross a change of direction, and rows whose
// shifts differ by less than a cell width form one segment, so a smaller step
// would leave only one side measured.
inline float trueShift(int y) { return y < 500 ? 6.f : -3.f; }

// Band 1 is fine random texture.
inline void make(int H, int W, cv::Mat& band1, cv::Mat& band2) {
  cv::Mat noise(H, W, CV_8UC1);
  cv::RNG rng(7);
  rng.fill(noise, cv::RNG::UNIFORM, 0, 256);
  cv::GaussianBlur(noise, band1, cv::Size(3, 3), 0.8);
  cv::Mat mx(H, W, CV_32FC1), my(H, W, CV_32FC1);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      mx.at<float>(y, x) = x - trueShift(y);
      my.at<float>(y, x) = static_cast<float>(y);
    }
  cv::remap(band1, band2, mx, my, cv::INTER_LINEAR, cv::BORDER_REFLECT);
}

// A band map of normalised lens coordinates: 0.5 (inside the lens image)
// everywhere except the columns [cutFrom, cutTo), which lie outside (0).
inline cv::Mat map(int H, int W, int cutFrom = 0, int cutTo = 0) {
  cv::Mat m(H, W, CV_32FC2, cv::Scalar(0.5f, 0.5f));
  if (cutFrom < cutTo) m.colRange(cutFrom, cutTo) = cv::Scalar(0, 0);
  return m;
}

}  // namespace cor::band_pair
