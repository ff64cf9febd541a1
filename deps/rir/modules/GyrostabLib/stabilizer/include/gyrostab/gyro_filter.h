// The gyro process's orientation filter: interface, the adaptive Kalman filter
// behind it and the factory that picks one from a filter kind and mode.
//
// `R` maps a direction of the reference frame to the same direction seen by the
// sensor: R * (0, 0, -1) is where the accelerometer of a resting camera points.
#pragma once

#include <memory>

#include <Eigen/Core>

#include "gyrostab/gyro_sample.h"

namespace cor {
namespace Stabilizer {

// Filter kinds a stabiliser is created with. Kinds 10 and 11 integrate the
// gyro directly; every other kind runs the orientation filter.
enum GyroFilterKind : int {
  COR_UNKNOWN = -1,
  COR_MAHONY_FILTER = 0,
  COR_COMPLEMENT_FILTER = 1,
  COR_MADGWICK_FILTER = 2,
  COR_KALMAN_FILTER = 3,
  COR_CARDBOARD_EKF = 4,
  COR_MIXED_FILTER = 5,
  COR_AKF_FILTER = 6,
  COR_UKF_FILTER = 7,
  COR_BATCH_OPTIMIZE = 8,
  COR_BLOCK_OPTIMIZE = 9,
  COR_BRUTE_INTEGRATE = 10,
};

class IGyroFilterBase {
 public:
  virtual ~IGyroFilterBase() = default;
  // Uninitialised, R the identity.
  virtual void Reset();
  virtual bool IsReady() const = 0;
  // out := rotation of (-lastRate * x) * R; the filter does not change.
  virtual int PredictOrientation(double x, Eigen::Matrix3d& out) const;
  virtual int ProcessSample(const GyroSample& sample) = 0;
  virtual int PredictWithRate(const Eigen::Vector3d& rate, double t) = 0;
  virtual int CorrectWithGravity(const Eigen::Vector3d& accel, double t) = 0;
  virtual int CorrectWithHeading(const Eigen::Vector3d& direction, double t) = 0;
  virtual double GetTimeTolerance() const { return 0.001; }
  // A state image allocated with malloc (release with free); returns its size.
  virtual int SaveState(void** out) const = 0;
  virtual int LoadState(const void* buffer) = 0;
  virtual int GetStateSize() const = 0;

  bool WithinRangeA(const Eigen::Vector3d& v) const;
  bool WithinRangeB(const Eigen::Vector3d& v) const;

  bool initialised = false;
  double rangeLimitA = 8.0;
  double rangeLimitB = 32.0;
  Eigen::Vector3d gravityReference{0.0, 0.0, -1.0};
  Eigen::Vector3d headingReference{0.0, 1.0, 0.0};
  Eigen::Matrix3d R = Eigen::Matrix3d::Identity();
  Eigen::Vector3d lastRate = Eigen::Vector3d::Zero();
};

// What differs between the builds of the adaptive Kalman filter: this
// library's defaults, or the media-source library's gyro build (stillness
// 0.05 rad/s, 15 still samples, no gap filling in ProcessSample).
struct AKFParameters {
  double stillThreshold = 0.005;  // rad/s; a sample is still when no rate component exceeds it
  int stillSamples = 100;         // still samples from which a prediction no longer turns
  bool fillGaps = true;           // ProcessSample fills gaps with 2 ms predictions
};

// Adaptive extended Kalman filter of the orientation: predicts with the gyro
// rate, corrects against the low-passed gravity direction with a measurement
// noise that grows with the acceleration's departure from 1 g and its jitter.
class OrientationAKF : public IGyroFilterBase {
 public:
  OrientationAKF();
  explicit OrientationAKF(const AKFParameters& parameters);

  void Reset() override;
  bool IsReady() const override;
  int ProcessSample(const GyroSample& sample) override;
  int PredictWithRate(const Eigen::Vector3d& rate, double t) override;
  int CorrectWithGravity(const Eigen::Vector3d& accel, double t) override;
  int CorrectWithHeading(const Eigen::Vector3d& direction, double t) override;
  double GetTimeTolerance() const override;
  int SaveState(void** out) const override;
  int LoadState(const void* buffer) override;
  int GetStateSize() const override;
  // Reset, then the biases and, when its determinant is not zero, the process noise.
  virtual void Configure(const Eigen::Matrix3d& processNoise, double unused,
                         const Eigen::Vector3d& gyroBias, const Eigen::Vector3d& accelBias);

  void AdaptAccelNoise(double magnitude);
  void UpdateSampleInterval(double dt);
  Eigen::Vector3d GravityInnovation(const Eigen::Matrix3d& m) const;
  Eigen::Vector3d HeadingInnovation(const Eigen::Matrix3d& m) const;
  void SetGravitySmoothing(double a) { alpha = a; }
  // The Kalman correction of an initialised filter against the direction in
  // measuredDirection (normalised by the caller), with the noise Ra: R, gs
  // and P corrected, stepRotation the identity.
  void ApplyGravityCorrection();
  const AKFParameters& Parameters() const { return parameters_; }

  // Gaps between samples up to this long are filled with 2 ms predictions;
  // a longer (or non-finite) gap is one step, which does not propagate.
  static constexpr double kMaxFilledGap = 5.0;

  double timeScale = 1.0;
  Eigen::Matrix3d E = Eigen::Matrix3d::Identity();
  Eigen::Matrix3d stepRotation = Eigen::Matrix3d::Identity();
  Eigen::Matrix3d P = Eigen::Matrix3d::Identity();
  Eigen::Matrix3d Q = Eigen::Matrix3d::Identity();
  Eigen::Matrix3d Ra = 5.0 * Eigen::Matrix3d::Identity();
  // Heading noise: Reset sets it to 0.0625 E.
  Eigen::Matrix3d Rh = 0.0625 * Eigen::Matrix3d::Identity();
  Eigen::Matrix3d J = Eigen::Matrix3d::Zero();
  Eigen::Matrix3d K = Eigen::Matrix3d::Zero();
  Eigen::Vector3d innovation = Eigen::Vector3d::Zero();
  Eigen::Vector3d measuredDirection = Eigen::Vector3d::Zero();
  Eigen::Vector3d predictedDirection = Eigen::Vector3d::Zero();
  Eigen::Vector3d correction = Eigen::Vector3d::Zero();
  Eigen::Vector3d gyroBias = Eigen::Vector3d::Zero();
  Eigen::Vector3d accelBias = Eigen::Vector3d::Zero();
  Eigen::Vector3d previousRate = Eigen::Vector3d::Zero();
  bool intervalStarted = false;
  bool intervalSettled = false;
  double averageInterval = 0.0;
  double ta = 0.0;
  double tg = 0.0;
  double th = 0.0;
  double previousMagnitude = 0.98;
  double magnitudeJitter = 0.0;
  double magnitudeExcess = 0.0;
  int intervalCount = 0;
  Eigen::Vector3d gs = Eigen::Vector3d::Zero();
  double alpha = 0.98;
  double tau = 0.2122065907891938;
  double stillThreshold = 0.005;
  int stillCount = 0;

 private:
  AKFParameters parameters_;
  // Kalman step shared by both corrections: innovation y of `measure`, gain, covariance.
  template <class Measure>
  Eigen::Matrix3d KalmanStep(Measure measure, const Eigen::Matrix3d& noise);
};

// Mode 1: none for kinds 0 to 5, an OrientationAKF for every other kind.
// Any other mode: an OrientationAKF for every kind.
std::shared_ptr<IGyroFilterBase> CreateGyroFilter(int kind, int mode);

}  // namespace Stabilizer
}  // namespace cor
