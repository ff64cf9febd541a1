// The playing rate of a recording: how much a high-frame-rate or Pacewarp
// video is slowed for playback, and the rate it then plays at.
#pragma once

#include <cmath>

class FrameRate {
 public:
  explicit FrameRate(double frameRate) : frameRate_(frameRate) {}
  virtual ~FrameRate() = default;
  virtual double GetPlaybackFrameRate() const = 0;
  virtual double GetRateFactor() const = 0;
  double GetFrameRate() const { return frameRate_; }
  double GetScaledFrameRate() const { return frameRate_ / GetRateFactor(); }

 protected:
  double frameRate_;
};

// Up to 90 frames per second played as recorded; about 200 slowed 8 times;
// other high rates 4 times.
class NormalFrameRate : public FrameRate {
 public:
  using FrameRate::FrameRate;
  double GetRateFactor() const override {
    if (frameRate_ <= 90) return 1;
    return std::abs(frameRate_ - 200) <= 1 ? 8 : 4;
  }
  double GetPlaybackFrameRate() const override { return frameRate_ / GetRateFactor(); }
};

// Pacewarp recordings: about 120 play at 30, about 100 or 200 at 25.
class PacewarpFrameRate : public FrameRate {
 public:
  using FrameRate::FrameRate;
  double GetRateFactor() const override { return 0.0625; }
  double GetPlaybackFrameRate() const override {
    if (std::abs(frameRate_ - 120) <= 1) return 30;
    if (std::abs(frameRate_ - 100) <= 1 || std::abs(frameRate_ - 200) <= 1) return 25;
    return frameRate_;
  }
};
