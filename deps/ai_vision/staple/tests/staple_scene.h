// A synthetic clip for the tracker: a block-textured square moving over a
// noisy background along a path with speed changes, growing by 10 % over the clip.
// Frame i's true box is known; the same seed gives the same frames.
#pragma once

#include <cmath>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

namespace staple_test {

struct Scene {
  cv::Size frame{640, 320};
  int frames = 60;
  double side = 48.0;    // at frame 0; 10 % larger at the last frame
  unsigned seed = 7;

  // Pixel noise, uniform over [30, 220] in grey.
  cv::Mat background() const {
    cv::Mat grey(frame, CV_8UC1);
    cv::RNG rng(seed);
    rng.fill(grey, cv::RNG::UNIFORM, cv::Scalar(30), cv::Scalar(221));
    cv::Mat bg;
    cv::cvtColor(grey, bg, cv::COLOR_GRAY2BGR);
    return bg;
  }

  // The square's texture: 8 x 8 blocks of the background's grey levels, so
  // that the target differs from its surroundings in structure and not in
  // colour (a target removed from the frame leaves colours unchanged).
  cv::Mat texture() const {
    cv::Mat blocks(8, 8, CV_8UC1);
    cv::RNG rng(seed + 1);
    rng.fill(blocks, cv::RNG::UNIFORM, cv::Scalar(30), cv::Scalar(221));
    cv::Mat grey, t;
    cv::resize(blocks, grey, cv::Size(64, 64), 0, 0, cv::INTER_NEAREST);
    cv::cvtColor(grey, t, cv::COLOR_GRAY2BGR);
    return t;
  }

  // The box at frame i: a path that starts slowly, speeds up and turns.
  cv::Rect2d box(int i) const {
    const double t = double(i) / (frames - 1);
    const double s = side * (1.0 + 0.1 * t);
    const double cx = 120.0 + 360.0 * (t * t * (3 - 2 * t));
    const double cy = 160.0 + 60.0 * std::sin(t * 2.0 * CV_PI);
    return {cx - s / 2, cy - s / 2, s, s};
  }

  cv::Mat render(int i, const cv::Mat& bg, const cv::Mat& tex, bool withTarget = true) const {
    cv::Mat f = bg.clone();
    if (!withTarget) return f;
    const cv::Rect2d b = box(i);
    const cv::Rect r(int(std::lround(b.x)), int(std::lround(b.y)), int(std::lround(b.width)),
                     int(std::lround(b.height)));
    cv::Mat scaled;
    cv::resize(tex, scaled, r.size(), 0, 0, cv::INTER_AREA);
    const cv::Rect inside = r & cv::Rect(0, 0, f.cols, f.rows);
    scaled(cv::Rect(inside.x - r.x, inside.y - r.y, inside.width, inside.height)).copyTo(f(inside));
    return f;
  }
};

inline double CentreError(const cv::Rect2d& a, const cv::Rect2d& b) {
  const double dx = (a.x + a.width / 2) - (b.x + b.width / 2);
  const double dy = (a.y + a.height / 2) - (b.y + b.height / 2);
  return std::sqrt(dx * dx + dy * dy);
}

}  // namespace staple_test
