// Smooths orientations while the gyro data is still arriving: one sample per
// frame step goes to the online filter as data becomes available; when it
// cannot answer yet, the previous good orientation comes back.
#pragma once

#include "Stabilization/SlidingWindowFilterBase.h"

namespace orxrender {

class CircularQueue;

class RealTimeSlidingWindowFilter : public SlidingWindowFilterBase {
 public:
  void Init(int32_t gyroType, int32_t stabType, double timeStep, std::vector<int64_t> timelapseTimestamps,
            int32_t filterInstanceType) override;
  using MotionFilterBase::Feed;
  using MotionFilterBase::GetSmoothedFootageOrient;
  // Makes gyro data up to end available (no orientation is read here).
  void Feed(GyroStore& store, double begin, double end) override;
  // Type 6: samples the store at t itself.
  Eigen::Quaterniond GetSmoothedFootageOrient(GyroStore& store, double t) override;
  // Type 1: feeds the raw orientations of the queue in frame-duration steps.
  Eigen::Quaterniond GetSmoothedFootageOrient(CircularQueue& queue, double t);
  int32_t GetInnerType() override { return 1; }

  double GetLastFedGyroTime() const { return lastFedGyroTime_; }
  double GetLastFedFrameTime() const { return lastFedFrameTime_; }

 private:
  Eigen::Quaterniond Smoothed(double t);

  double lastFedGyroTime_ = 0.0;   // ms
  double lastFedFrameTime_ = 0.0;  // ms
  bool started_ = false;
  Eigen::Quaterniond lastGoodOrientation_ = Eigen::Quaterniond::Identity();
  double lastGoodTime_ = 0.0;  // s
};

}  // namespace orxrender
