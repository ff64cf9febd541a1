// The frame-rate policy of a recording: how much slower than recorded the
// clip plays outside and inside highlight ranges, and the rate its output
// runs at. A speed is 1 / slowdown: a 120 fps ordinary recording plays at
// 0.25 everywhere; a Pacewarp recording at 16 outside highlights and in slow
// motion inside them.
#pragma once

#include <cmath>

namespace atelier {

class FrameRate {
 public:
  explicit FrameRate(double fps) : fps(fps) {}
  virtual ~FrameRate() = default;
  virtual double outputFrameRate() const = 0;
  virtual double baseSlowdown() const = 0;
  virtual double highlightSlowdown() const = 0;
  double timelineFrameRate() const { return fps / baseSlowdown(); }
  double highlightFrameRate() const { return fps / highlightSlowdown(); }

  // The slowdown of a high frame rate played as slow motion: none up to 90,
  // 8 about 200, else 4.
  static double slowMotionSlowdown(double fps) {
    if (fps <= 90) return 1;
    return std::abs(fps - 200) < 1 ? 8 : 4;
  }

  double fps;
};

class NormalFrameRate : public FrameRate {
 public:
  using FrameRate::FrameRate;
  double outputFrameRate() const override { return fps / baseSlowdown(); }
  double baseSlowdown() const override { return slowMotionSlowdown(fps); }
  double highlightSlowdown() const override { return baseSlowdown(); }
};

class PacewarpFrameRate : public FrameRate {
 public:
  using FrameRate::FrameRate;
  // About 120 plays at 30, about 100 or 200 at 25.
  double outputFrameRate() const override {
    if (std::abs(fps - 120) < 1) return 30;
    if (std::abs(fps - 100) < 1 || std::abs(fps - 200) < 1) return 25;
    return fps;
  }
  double baseSlowdown() const override { return 0.0625; }
  double highlightSlowdown() const override { return slowMotionSlowdown(fps); }
};

}  // namespace atelier
