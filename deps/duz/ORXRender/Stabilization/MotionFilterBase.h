// The contract of the motion filters: turn the raw camera orientation of a
// clip (from its orientation store) into the smoothed orientation the footage
// is rendered at. Times are seconds in the gyro time base, orientations double
// quaternions (x, y, z, w), angles radians. The filters take no locks.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <Eigen/Core>
#include <Eigen/Geometry>

namespace cor::Stabilizer {
class GyroStabilizer;
}

namespace orxrender {

class GyroStore;

enum class FilterInstanceType : int32_t {
  DEFAULT = 0,
  ONLINE_SLIDINGWINDOW_NONLINEAR = 1,
  ONLINE_KALMAN_ORIENT = 2,
  FILE_MOTION_ORIENT = 3,
  ONLINE_KALMAN_MOTION = 4,
  FILE_MOTION = 5,
  ONLINE_SLIDINGWINDOW_ORIENT = 6,
};

class MotionFilterBase {
 public:
  using OrientationFunc = std::function<Eigen::Quaterniond(double)>;

  virtual ~MotionFilterBase() = default;

  virtual void Init(int32_t gyroType, int32_t stabType, double timeStep, std::vector<int64_t> timelapseTimestamps,
                    int32_t filterInstanceType) = 0;
  virtual bool HasInnerFilter() = 0;
  virtual void SetGyroFilterSourceLensOffset(const std::string& offset) = 0;
  virtual void SetGyroFilterRenderFovAdjust(double sphereRadius, double distance, double verticalFov, double ratio,
                                            double xScale, double yScale) = 0;
  virtual void Feed(GyroStore& store, double begin, double end) = 0;
  virtual Eigen::Quaterniond GetSmoothedFootageOrient(GyroStore& store, double t) = 0;
  // The same over the gyro library's stabiliser as the store.
  void Feed(cor::Stabilizer::GyroStabilizer& store, double begin, double end);
  Eigen::Quaterniond GetSmoothedFootageOrient(cor::Stabilizer::GyroStabilizer& store, double t);
  virtual int32_t GetInnerType() = 0;
  virtual bool IsOutOfBoundary(double t, double sweep, bool flag, const OrientationFunc& orientation) = 0;

  const std::string& GetSourceLensOffset() const { return sourceLensOffset_; }
  double GetSphereRadius() const { return sphereRadius_; }
  double GetDistance() const { return distance_; }
  double GetVerticalFov() const { return verticalFov_; }
  double GetRatio() const { return ratio_; }
  double GetXScale() const { return xScale_; }
  double GetYScale() const { return yScale_; }
  int32_t GetFilterInstanceType() const { return filterInstanceType_; }
  int32_t GetStabType() const { return stabType_; }

  // The destination view (distance / r, adjusted fov, 1920, 1920 ratio xScale / yScale)
  // for a horizontal field of view h.
  static Eigen::VectorXd DestinationView(double sphereRadius, double distance, double h, double ratio, double xScale,
                                         double yScale);

 protected:
  // Logs a begin time after the end time; true when that is the case.
  static bool RejectReversedSpan(double begin, double end);
  // The real-time filters' geometry: checks for unit scales (a caller's
  // precondition), stores the geometry and returns the horizontal fov.
  double StoreUnitScaleGeometry(double sphereRadius, double distance, double verticalFov, double ratio,
                                double xScale, double yScale);
  // The store's orientation at t, the identity when it answers nothing else.
  static Eigen::Quaterniond StoreOrientation(GyroStore& store, double t,
                                             const Eigen::Quaterniond& previous = Eigen::Quaterniond::Identity());

  std::string sourceLensOffset_;
  double sphereRadius_ = -9999.0;  // no render geometry yet
  double distance_ = 0.0;
  double verticalFov_ = 0.0;
  double ratio_ = 0.0;
  double xScale_ = 1.0;
  double yScale_ = 1.0;
  int32_t filterInstanceType_ = 0;
  int32_t stabType_ = 0;
};

}  // namespace orxrender
