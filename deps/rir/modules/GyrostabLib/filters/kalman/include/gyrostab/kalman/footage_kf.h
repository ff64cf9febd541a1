// Frame-by-frame footage Kalman filters: every call feeds one raw orientation
// and returns the smoothed view orientation at once; no sample history.
#pragma once

#include <memory>
#include <string>

#include <Eigen/Core>
#include <Eigen/Geometry>

#include "gyrostab/geometry/project_boundary.h"
#include "gyrostab/sphere_position_ekf.h"

namespace cor {

// Half-angle vectors (theta / 2) axis and back; zero and identity in the degenerate cases.
Eigen::Vector3d HalfAngleVectorFromQuaternion(const Eigen::Quaterniond& q);
Eigen::Quaterniond QuaternionFromHalfAngleVector(const Eigen::Vector3d& h);

class FootageFilterBase_KF {
 public:
  // Creates a stereoscopic boundary.
  FootageFilterBase_KF();
  virtual ~FootageFilterBase_KF() = default;

  virtual void Reset() {}
  virtual Eigen::Matrix3d& FilterRotationMatrix(Eigen::Matrix3d& out, const Eigen::Matrix3d& m, int stabType) = 0;
  virtual Eigen::Quaterniond& FilterQuaternion(Eigen::Quaterniond& out, const Eigen::Quaterniond& q,
                                               int stabType) = 0;
  virtual void SetCenterViewPort(const Eigen::Vector3d& v) = 0;
  virtual void SetSmoothFactor(double smoothCoefs, double vsmoothCoefs) = 0;
  virtual bool SetSourceLensOffset(const std::string& offset) { return boundary->SetSourceLensOffset(offset); }
  // View (d / r, fov at the sphere, width, width * aspect) to the boundary.
  virtual bool SetRenderParameters(double r, double d, double fovDegrees, double width, double aspect);
  // The same at width 1920.
  virtual bool SetRenderFovAdjust(double r, double d, double fovDegrees, double aspect);
  virtual int ObjectSize() const = 0;
  virtual int StateSize() const { return ObjectSize(); }

  std::shared_ptr<ProjectBoundry> boundary;
};

// Two cascaded linear Kalman filters: the per-frame rotation increment, and
// the orientation predicted with it and corrected by the measurement.
class FootageOrientFilter_KF : public FootageFilterBase_KF {
 public:
  FootageOrientFilter_KF();

  void Reset() override;
  Eigen::Matrix3d& FilterRotationMatrix(Eigen::Matrix3d& out, const Eigen::Matrix3d& m, int stabType) override;
  Eigen::Quaterniond& FilterQuaternion(Eigen::Quaterniond& out, const Eigen::Quaterniond& q, int stabType) override;
  void SetCenterViewPort(const Eigen::Vector3d& v) override { centerViewPort = v; }
  void SetSmoothFactor(double smoothCoefs, double vsmoothCoefs) override;
  int ObjectSize() const override { return static_cast<int>(sizeof(FootageOrientFilter_KF)); }

  // One cycle of both filters with the measurement m; returns the orientation.
  Eigen::Quaterniond Step(const Eigen::Quaterniond& m);
  Eigen::Vector3d MeasureIncrement(const Eigen::Quaterniond& m) const;
  void UpdateRate(const Eigen::Vector3d& z);
  void PredictOrientation();
  void CorrectOrientation(const Eigen::Quaterniond& m);

  Eigen::Matrix3d orientCovariance;
  Eigen::Matrix3d orientMeasurementNoise;
  Eigen::Matrix3d orientProcessNoise;
  double orientNoiseExponent = 0.1;
  double orientMeasurementScale = 1.0;
  double poleLimit = 0.7853981633974483;
  Eigen::Quaterniond orientation = Eigen::Quaterniond::Identity();
  Eigen::Matrix3d rateCovariance;
  Eigen::Matrix3d rateMeasurementNoise;
  Eigen::Matrix3d rateProcessNoise;
  Eigen::Vector3d rate = Eigen::Vector3d::Zero();
  double rateBlend = 0.55;
  double deadZone = 0.2181661564992912;
  bool initialised = false;
  Eigen::Quaterniond previousMeasurement = Eigen::Quaterniond::Identity();
  Eigen::Vector3d smoothedIncrement = Eigen::Vector3d::Zero();
  Eigen::Vector3d centerViewPort = Eigen::Vector3d::Zero();

 private:
  Eigen::Quaterniond CenterView(const Eigen::Quaterniond& f) const;
};

// Smooths the view direction only: the centre direction seen from the camera,
// filtered on the unit sphere, then a level view along it.
class FootageMotionFilter : public FootageFilterBase_KF {
 public:
  FootageMotionFilter();

  Eigen::Matrix3d& FilterRotationMatrix(Eigen::Matrix3d& out, const Eigen::Matrix3d& m, int stabType) override;
  Eigen::Quaterniond& FilterQuaternion(Eigen::Quaterniond& out, const Eigen::Quaterniond& q, int stabType) override;
  void SetCenterViewPort(const Eigen::Vector3d& v) override { centerViewPort = v; }
  void SetSmoothFactor(double smoothCoefs, double vsmoothCoefs) override;
  int ObjectSize() const override { return static_cast<int>(sizeof(FootageMotionFilter)); }

  Eigen::Vector3d centerViewPort{1.0, 0.0, 0.0};
  std::shared_ptr<SpherePositionEKFilter> positionFilter;

 private:
  // The filtered view direction for the camera's view of the centre direction.
  Eigen::Vector3d FilterDirection(Eigen::Vector3d v, int stabType);
};

// 0 motion (direction), 1 orientation; empty for any other code.
std::shared_ptr<FootageFilterBase_KF> CreateFootageKfFilter(int code);

}  // namespace cor
