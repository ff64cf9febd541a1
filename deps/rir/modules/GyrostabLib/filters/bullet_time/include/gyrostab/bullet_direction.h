// Swing direction of a bullet-time clip: the signed camera axis along which the
// camera swings, from the clip's accelerations and its stored orientations.
#pragma once

#include <memory>
#include <vector>

#include <Eigen/Core>
#include <Eigen/Geometry>

#include "gyrostab/gyro_sample.h"

namespace cor {
namespace Stabilizer {
class GyroStabilizer;
}

class BulletDirection {
 public:
  explicit BulletDirection(std::shared_ptr<Stabilizer::GyroStabilizer> stabilizer);
  // Makes its own stabiliser (gyro type, kind 6, mode 1) and processes the
  // samples with it, bidirectionally.
  BulletDirection(const std::vector<GyroSample>& samples, int gyroType);
  virtual ~BulletDirection();

  // Resamples the accelerometer every step seconds and turns it into the
  // reference frame. -1 without usable samples or with 50 resample times or
  // fewer; -1 with nothing stored when the span is more than the samples can fill.
  int AlignAccelerations(const std::vector<GyroSample>& samples);
  // 0 with one of the six signed axes in `out`; -1 (out untouched) otherwise.
  int Detect(Eigen::Vector3d& out);

  // Steps of the two above.
  std::pair<GyroSample, Eigen::Quaterniond> AlignSample(double t, const GyroSample& sample);
  int BandPassAccelerations();
  int FindSwingInterval(int& start, int& end);
  static int ProjectOnPrincipalAxes(Eigen::MatrixX3d& x);

  // Resample times allowed per kept sample: spans the samples cannot fill are refused.
  static constexpr int kMaxResamplesPerSample = 16;

  const Eigen::Matrix3Xd& alignedAccelerations() const { return aligned_; }
  const std::vector<Eigen::Quaterniond>& orientations() const { return orientations_; }

 private:
  std::shared_ptr<Stabilizer::GyroStabilizer> stabilizer_;
  Eigen::Matrix3Xd aligned_;
  Eigen::Matrix3Xd cameraFrame_;
  std::vector<Eigen::Quaterniond> orientations_;
  double step_ = 0.02;
};

}  // namespace cor
