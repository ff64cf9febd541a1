// The blended divergence of the OpenCL kernel, written out on host matrices
// for the tests: the reference of the device's result and of the CUDA rule.
#pragma once

#include <algorithm>

#include <opencv2/core.hpp>

namespace fusion_test {

// Top and bottom are CV_8UC3 widened images; the band runs from
// H / 2 - 3 to H / 2 + 2.
inline float ReferenceDivergence(const cv::Mat& top, const cv::Mat& bot, int x, int y, int k) {
  static const float weight[8] = {1.0f, 1.0f, 0.8f, 0.6f, 0.4f, 0.2f, 0.0f, 0.0f};
  const int W = top.cols, H = top.rows, up = H / 2 - 3, down = H / 2 + 2;
  auto T = [&](int xx, int yy) { return float(top.at<cv::Vec3b>(yy, xx)[k]); };
  auto B = [&](int xx, int yy) { return float(bot.at<cv::Vec3b>(yy, xx)[k]); };
  const int l = std::max(x - 1, 0), r = std::min(x + 1, W - 1), u = std::max(y - 1, 0), d = std::min(y + 1, H - 1);
  float src, xn, xp, yn, yp;
  if (y < up || y > down) {
    auto I = [&](int xx, int yy) { return y < up ? T(xx, yy) : B(xx, yy); };
    xn = I(r, y) - I(x, y), xp = I(x, y) - I(l, y), yn = I(x, d) - I(x, y), yp = I(x, y) - I(x, u), src = I(x, y);
  } else {
    const int i = y - up + 1;
    const float w = weight[i];
    auto mix = [](float b, float t, float a) { return b + (t - b) * a; };
    src = mix(B(x, y), T(x, y), w);
    xn = mix(B(r, y) - B(x, y), T(r, y) - T(x, y), w);
    xp = mix(B(x, y) - B(l, y), T(x, y) - T(l, y), w);
    yn = (mix(B(x, d) - B(x, y), T(x, d) - T(x, y), w) + mix(B(x, d) - B(x, y), T(x, d) - T(x, y), weight[i + 1])) *
         0.5f;
    yp = (mix(B(x, y) - B(x, u), T(x, y) - T(x, u), weight[i - 1]) + mix(B(x, y) - B(x, u), T(x, y) - T(x, u), w)) *
         0.5f;
  }
  return (xp - xn + yp - yn) + src * 1e-4f;
}

}  // namespace fusion_test
