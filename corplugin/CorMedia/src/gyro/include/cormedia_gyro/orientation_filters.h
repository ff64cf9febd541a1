// The orientation filters of the media-source library's gyro build and the
// factory that picks one. All derive from the gyro library's
// cor::Stabilizer::IGyroFilterBase (slot names: Feed is ProcessSample,
// Predict PredictWithRate, Update CorrectWithGravity, UpdateHeading
// CorrectWithHeading, IsInitialized IsReady, NominalTimeStep
// GetTimeTolerance, StateSize GetStateSize).
//
// Convention (the gyro library's): R maps a reference direction to the same
// direction seen by the camera, so R · (0, 0, -1) is where the accelerometer
// of a resting camera points; an angular rate w over dt turns R by
// Rot(-w dt) on the left.
#pragma once

#include <deque>
#include <memory>

#include "gyrostab/gyro_filter.h"

namespace cormedia::Stabilizer {

// This build's adaptive Kalman filter: stillness 0.05 rad/s, 15 still
// samples, one prediction and one update per sample (no gap filling).
cor::Stabilizer::AKFParameters MediaSourceAKFParameters();

// Mode 1: none for types 0 to 5, an OrientationUKF for type 7, this build's
// OrientationAKF for every other type (negative ones included). Any other
// mode: an OrientationAKFBulletTime whatever the type.
std::shared_ptr<cor::Stabilizer::IGyroFilterBase> CreateGyroFilter(int filterType, int mode);

// The gravity-blend filter: no covariance, a body-frame gravity estimate
// carried with the gyro and blended with every accelerometer vector (weight
// 0.98 for the carried estimate).
//
// Orientation: the first Feed after a reset sets R to the shortest-arc
// rotation between the accelerometer direction and the gravity reference
// (R · (0, 0, -1) = â) and takes a as the estimate. A later Feed with a time
// step dt > 0 (finite):
//   R' = Rot(-w dt) · R                       (the gyro increment carried)
//   g  = 0.98 · (Rot(w dt) · g) + 0.02 · a     (the estimate, rotated as given)
//   R  = Arc(R' · (0, 0, -1) → ĝ) · R'         (pulled onto the blended estimate)
// A time that does not advance, or a step that is not finite, turns nothing
// (the identity increment) and still blends.
class OrientationUKF : public cor::Stabilizer::IGyroFilterBase {
 public:
  static constexpr double kBlendWeight = 0.98;

  void Reset() override;
  bool IsReady() const override { return initialised; }
  int ProcessSample(const cor::GyroSample& sample) override;
  int PredictWithRate(const Eigen::Vector3d& rate, double t) override;
  int CorrectWithGravity(const Eigen::Vector3d& accel, double t) override;
  int CorrectWithHeading(const Eigen::Vector3d& direction, double t) override;
  int SaveState(void** out) const override;
  int LoadState(const void* buffer) override;
  int GetStateSize() const override;
  // Clears the initialised flag; the arguments are not used.
  void Configure();

  const Eigen::Vector3d& GravityEstimate() const { return gravityEstimate; }
  bool HeadingSeen() const { return auxiliary != 0; }

 private:
  // The rotation whose matrix turns â into the gravity reference, as a
  // rotation in the convention above (its inverse).
  Eigen::Matrix3d InitialRotation(const Eigen::Vector3d& a) const;

  unsigned char auxiliary = 0;
  Eigen::Vector3d gravityEstimate = Eigen::Vector3d::Zero();
  double lastTime = 0.0;
  double blendWeight = kBlendWeight;
};

// This build's OrientationAKF that detects a camera circling on a short
// radius (bullet time): after 16 consecutive updates that pass the whirl test
// it predicts with two half steps and more process noise and corrects against
// the axis of the circling motion, r × a with r = R · R_oldᵀ · a_old from ten
// updates back; the first failing update leaves that mode.
class OrientationAKFBulletTime : public cor::Stabilizer::OrientationAKF {
 public:
  static constexpr int kWindowLength = 10;
  static constexpr int kWhirlThreshold = 15;

  OrientationAKFBulletTime();

  // OrientationAKF's reset; the windows and the whirl counter stay.
  void Reset() override;
  int PredictWithRate(const Eigen::Vector3d& rate, double t) override;
  int CorrectWithGravity(const Eigen::Vector3d& accel, double t) override;

  bool InBulletMode() const { return whirlCount > kWhirlThreshold; }
  int WhirlCount() const { return whirlCount; }
  std::size_t WindowSize() const { return accelWindow.size(); }
  // The whirl test of one accelerometer vector against the last rate.
  bool WhirlTest(const Eigen::Vector3d& a) const;

 private:
  int BulletPredict(const Eigen::Vector3d& rate, double t);
  int BulletUpdate(Eigen::Vector3d a, double t);

  std::deque<Eigen::Matrix3d> orientationWindow;
  std::deque<Eigen::Vector3d> accelWindow;
  int windowLength = kWindowLength;
  int whirlCount = 0;
  int whirlThreshold = kWhirlThreshold;
  int negateAccelerometer = 1;
};

}  // namespace cormedia::Stabilizer
