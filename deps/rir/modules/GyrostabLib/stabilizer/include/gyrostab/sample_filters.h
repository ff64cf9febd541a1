// Small components on the gyro process's sample and orientation paths: the
// gyro spike filter, the stillness detector and the gyro bias estimator.
#pragma once

#include <deque>

#include <Eigen/Core>
#include <Eigen/Geometry>

#include "gyrostab/gyro_sample.h"

namespace cor {

// Removes isolated gyro spikes; delays the stream by one sample.
class JitterFilter {
 public:
  JitterFilter() = default;
  // A middle sample is a spike when (w_m - w_p) . (w_m - w_n) exceeds
  // factor * threshold^2 (the desktop's bound is 2 x 25^2).
  JitterFilter(double threshold, double factor) : threshold(threshold), factor(factor) {}

  // Outputs the previous input (despiked) and returns true; the first two
  // calls copy the input to the output and return false. `out` may be `in`.
  bool Filter(const GyroSample& in, GyroSample& out);
  void Reset() { window_.clear(); }
  bool IsSpike(const GyroSample& first, const GyroSample& middle, const GyroSample& last) const;

  double threshold = 25.0;  // rad/s
  double factor = 2.0;

 private:
  std::deque<GyroSample> window_;
};

namespace Stabilizer {

// Whether the recent stored orientations stay within 0.6 degrees of their mean.
class StillnessWindow {
 public:
  void Configure(int length, bool enable);
  void Push(const Eigen::Quaterniond& q);
  // True when every deviation in the window is below 0.6 degrees (also when empty).
  bool IsStill() const;
  bool enabled() const { return enabled_; }
  std::size_t size() const { return quaternions_.size(); }

 private:
  std::deque<Eigen::Quaterniond> quaternions_;
  Eigen::Matrix4d outerSum_ = Eigen::Matrix4d::Zero();
  std::deque<double> deviations_;
  int length_ = 0;
  bool enabled_ = false;
};

// The gyro's zero-rate offset from running sums over a window of rates.
class GyroBiasEstimator {
 public:
  GyroBiasEstimator(int windowLength, int halfWindow);
  int Update(const Eigen::Vector3d& rate);
  Eigen::Vector3d GetBias() const { return bias_; }
  Eigen::Vector3d GetChangeLevel() const { return changeLevel_; }
  Eigen::Vector3d GetWindowMean() const;
  Eigen::Vector3d GetChangeMean() const;
  int windowLength() const { return n_; }

 private:
  Eigen::Vector3d bias_ = Eigen::Vector3d::Zero();
  Eigen::Vector3d changeLevel_ = Eigen::Vector3d::Zero();
  int n_;
  int m_;
  double changeThreshold_ = 5e-6;
  double meanThreshold_ = 0.03;
  std::deque<Eigen::Vector3d> rateSums_;
  std::deque<Eigen::Vector3d> changeSums_;
};

}  // namespace Stabilizer
}  // namespace cor
