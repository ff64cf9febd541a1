// Synthetic image pairs with a known shift for the flow tests.
#pragma once

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

namespace cor::flow_test {

// Smooth random texture in 0..255 (float), deterministic for a seed.
inline cv::Mat textureF(cv::Size size, int seed, double sigma = 2.0) {
  cv::RNG rng(static_cast<uint64>(seed) * 7919 + 17);
  cv::Mat noise(size, CV_32F);
  rng.fill(noise, cv::RNG::UNIFORM, 0.0, 1.0);
  cv::GaussianBlur(noise, noise, cv::Size(0, 0), sigma, sigma, cv::BORDER_REFLECT);
  cv::normalize(noise, noise, 10.0, 245.0, cv::NORM_MINMAX);
  return noise;
}

// I1(x + dx, y + dy) = I0(x, y): both 8-bit.
struct Pair {
  cv::Mat I0, I1;
};

inline Pair shiftedPair(cv::Size size, float dx, float dy, int seed = 1, double sigma = 2.0) {
  const cv::Mat t = textureF(size, seed, sigma);
  const cv::Mat M = (cv::Mat_<double>(2, 3) << 1, 0, dx, 0, 1, dy);
  cv::Mat s;
  cv::warpAffine(t, s, M, size, cv::INTER_CUBIC, cv::BORDER_REFLECT);
  Pair p;
  t.convertTo(p.I0, CV_8U);
  s.convertTo(p.I1, CV_8U);
  return p;
}

// Mean endpoint error of `flow` against a constant (dx, dy) inside `inner`.
inline double endpointError(const cv::Mat& flow, cv::Vec2f truth, cv::Rect inner) {
  double sum = 0.0;
  for (int y = inner.y; y < inner.y + inner.height; ++y) {
    for (int x = inner.x; x < inner.x + inner.width; ++x) {
      const cv::Vec2f d = flow.at<cv::Vec2f>(y, x) - truth;
      sum += std::sqrt(double(d[0]) * d[0] + double(d[1]) * d[1]);
    }
  }
  return sum / inner.area();
}

// Mean endpoint distance between two fields inside `inner`.
inline double endpointDistance(const cv::Mat& a, const cv::Mat& b, cv::Rect inner) {
  cv::Mat d = a(inner) - b(inner);
  cv::Mat ch[2];
  cv::split(d, ch);
  cv::Mat mag;
  cv::magnitude(ch[0], ch[1], mag);
  return cv::mean(mag)[0];
}

inline cv::Rect interior(cv::Size s, int margin) {
  return cv::Rect(margin, margin, s.width - 2 * margin, s.height - 2 * margin);
}

}  // namespace cor::flow_test
