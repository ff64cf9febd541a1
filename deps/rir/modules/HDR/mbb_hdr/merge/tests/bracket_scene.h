// A scene with known truth for the bracket merger tests, and its brackets.
//
// The truth is linear light in 16 bits (1.0 of white = 16383, so that the
// window may run four times past white): a textured dark room on the left, a
// mid-grey wall in the middle with a colour chart on it, a textured bright
// window on the right. A bracket is the truth times its exposure, clipped at
// white and gamma-encoded (1 / 2.2) into 8-bit BGR.
#pragma once

#include <algorithm>
#include <cmath>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

namespace bracket_scene {

constexpr double kWhite = 16383.0;

struct Scene {
  cv::Mat truth;  // CV_16UC3, linear
  cv::Rect room, wall, window;
  std::vector<cv::Rect> chart;         // patches, in the order of the table below
  std::vector<double> chartLuminance;  // their truth luminance
};

// Linear B, G, R of the chart's patches: luminances well apart (0.01, 0.058,
// 0.117, 0.165, 0.24), none clipped in a bracket four times as bright (where
// a clipped white would weigh less than a saturated colour beside it).
inline const std::vector<cv::Vec3d>& ChartColours() {
  static const std::vector<cv::Vec3d> colours = {
      {0.01, 0.01, 0.01}, {0.25, 0.04, 0.02}, {0.03, 0.04, 0.30}, {0.03, 0.25, 0.05}, {0.24, 0.24, 0.24}};
  return colours;
}

// Wrapping texture in 0 .. 1 whose period divides `width` (a panorama's
// columns meet seamlessly).
inline double Texture(int x, int y, int width) {
  const double twoPi = 6.283185307179586;
  const double u = twoPi * x / width;
  return 0.5 + 0.25 * std::sin(u * 50) * std::sin(twoPi * y / 23.0) + 0.25 * std::sin(u * 23 + y * 0.4);
}

inline Scene MakeScene(int width = 800, int height = 400) {
  Scene s;
  s.truth.create(height, width, CV_16UC3);
  s.room = cv::Rect(0, 0, width * 35 / 100, height);
  s.wall = cv::Rect(s.room.width, 0, width * 30 / 100, height);
  s.window = cv::Rect(s.wall.x + s.wall.width, 0, width - s.wall.x - s.wall.width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const double t = Texture(x, y, width);
      double level;
      if (x < s.wall.x) {
        level = 0.004 + 0.03 * t;  // dark room
      } else if (x < s.window.x) {
        level = 0.18 * (0.95 + 0.1 * t);  // wall
      } else {
        level = 1.0 + 3.0 * t;  // window
      }
      const double v = std::min(65535.0, level * kWhite);
      s.truth.at<cv::Vec3w>(y, x) = cv::Vec3w::all(static_cast<uint16_t>(v));
    }
  }
  const int patch = std::max(4, width / 24);
  const int gap = patch / 4;
  const auto& colours = ChartColours();
  for (size_t k = 0; k < colours.size(); ++k) {
    const int col = static_cast<int>(k % 3), row = static_cast<int>(k / 3);
    const cv::Rect r(s.wall.x + gap + col * (patch + gap), height / 2 + row * (patch + gap), patch, patch);
    const cv::Vec3d c = colours[k];
    s.truth(r).setTo(cv::Scalar(c[0] * kWhite, c[1] * kWhite, c[2] * kWhite));
    s.chart.push_back(r);
    s.chartLuminance.push_back(0.114 * c[0] + 0.587 * c[1] + 0.299 * c[2]);
  }
  return s;
}

// The truth times `exposure`, clipped and gamma-encoded into 8 bits.
inline cv::Mat Expose(const cv::Mat& truth, double exposure) {
  cv::Mat out(truth.size(), CV_8UC3);
  const int n = static_cast<int>(truth.total() * 3);
  const uint16_t* src = truth.ptr<uint16_t>();
  uint8_t* dst = out.ptr<uint8_t>();
  std::vector<uint8_t> table(65536);
  for (int v = 0; v < 65536; ++v) {
    const double linear = std::min(1.0, v / kWhite * exposure);
    table[v] = static_cast<uint8_t>(std::lround(255.0 * std::pow(linear, 1.0 / 2.2)));
  }
  for (int i = 0; i < n; ++i) dst[i] = table[src[i]];
  return out;
}

// Brackets at the given exposures, in that order.
inline std::vector<cv::Mat> Brackets(const cv::Mat& truth, const std::vector<double>& exposures) {
  std::vector<cv::Mat> out;
  for (double e : exposures) out.push_back(Expose(truth, e));
  return out;
}

inline std::vector<cv::Mat> Clones(const std::vector<cv::Mat>& list) {
  std::vector<cv::Mat> out;
  for (const cv::Mat& m : list) out.push_back(m.clone());
  return out;
}

// Mean absolute high-pass (grey minus its 5 x 5 Gaussian blur) inside `r`,
// shrunk by 4 pixels so that no region edge counts.
inline double HighPassEnergy(const cv::Mat& bgr, const cv::Rect& r) {
  cv::Mat grey, blurred, diff;
  cv::cvtColor(bgr, grey, cv::COLOR_BGR2GRAY);
  grey.convertTo(grey, CV_32F);
  cv::GaussianBlur(grey, blurred, cv::Size(5, 5), 1.5);
  cv::absdiff(grey, blurred, diff);
  const cv::Rect inner(r.x + 4, r.y + 4, r.width - 8, r.height - 8);
  return cv::mean(diff(inner))[0];
}

inline double GreyMean(const cv::Mat& bgr, const cv::Rect& r) {
  cv::Mat grey;
  cv::cvtColor(bgr(r), grey, cv::COLOR_BGR2GRAY);
  return cv::mean(grey)[0];
}

}  // namespace bracket_scene
