// How far a stabilised view may turn away from the camera's real orientation
// before its border leaves the lens image. The base class holds the lens side;
// the subclasses map view pixels to rays.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include <Eigen/Core>
#include <Eigen/Geometry>

#include "gyrostab/geometry/geometry_wrapper.h"
#include "gyrostab/offset/lens_calibration.h"

namespace cor {

// The rotation whose matrix is q's with every entry rounded to an integer.
Eigen::Quaterniond SnapRotationToAxes(const Eigen::Quaterniond& q);

// Without a lens model the measurements report a view that does not fit:
// margins (0, 0), angles 0, shrinks to the identity, ExceedsBoundary true.
class ProjectBoundry {
 public:
  // Orientation at a time in seconds.
  using OrientationSource = std::function<Eigen::Quaterniond(double)>;
  static constexpr double kDefaultMaxDeviation = 1.3962634015954636;  // 80 degrees

  ProjectBoundry();
  virtual ~ProjectBoundry() = default;

  // The view, as the subclass describes it; needs a lens model.
  virtual bool SetView(const Eigen::VectorXd& view) = 0;
  // True when a border point of the view, followed through the rolling-shutter
  // readout, leaves the lens image.
  virtual bool ExceedsBoundary(double t, double lineSpan, bool vertical, const OrientationSource& fA,
                               const OrientationSource& fB) const;
  virtual double MaxDeviation() const;
  virtual Eigen::Vector2d GetViewSize() const = 0;
  // Smallest distances (x, y) of the view border, at orientation q, from the
  // lens image's circle and edges; (0, 0) when a border point cannot be projected.
  virtual Eigen::Vector2d Margins(const Eigen::Quaterniond& q) const;
  virtual double MaxAngleAlongAxis(const Eigen::Vector3d& axis) const;
  virtual bool ViewToLensPixel(const Eigen::Vector2d& view, Eigen::Vector2d& lens, const Eigen::Quaterniond& q) const = 0;
  virtual bool LensToViewPixel(const Eigen::Vector2d& lens, Eigen::Vector2d& view, const Eigen::Quaterniond& q) const = 0;
  virtual bool ProjectBorderPointTimed(const Eigen::Vector2d& view, double t, double lineTime, bool vertical,
                                       Eigen::Vector2d& lens, const Eigen::Quaterniond& d,
                                       const Eigen::Quaterniond& qB, const OrientationSource& fA) const;

  // Installs the first lens of the text. False when the text holds no lens, a
  // number that is not finite or a lens whose focal lengths (image-circle
  // radius) are not positive, or the lens builds no model (the boundary is
  // then without one), and for three or more lenses (the first is installed
  // all the same).
  bool SetSourceLensOffset(const std::string& offset);
  // False when the lens builds no model.
  bool SetLensParameters(const Stabilizer::LensCalibration& lens);
  bool SetViewMode(int mode);
  Eigen::Quaterniond ShrinkToBoundary(const Eigen::Quaterniond& d) const;
  Eigen::Quaterniond ShrinkToMargin(const Eigen::Quaterniond& d, double margin) const;
  double MaxTwistAngle(const Eigen::Quaterniond& q, const Eigen::Vector3d& axis) const;
  Eigen::Vector2d GetLensImageSize() const;

  // The view-to-lens rotation L q C S*.
  Eigen::Quaterniond ViewToLensRotation(const Eigen::Quaterniond& q) const;

  std::shared_ptr<GeometryWrapperBase> geometry;
  Eigen::Quaterniond lensRotation = Eigen::Quaterniond::Identity();
  Eigen::Quaterniond snappedLensRotation = Eigen::Quaterniond::Identity();
  Eigen::Quaterniond baseQuaternion = Eigen::Quaterniond::Identity();
  double lensFov = 150.0;
  double circleRadius = 0.0;
  int lensLayout = 1;
  double tolerance = 0.0;
  Eigen::Quaterniond correction = Eigen::Quaterniond(0.0, 0.0, 0.0, 1.0);
  int viewMode = 1;
  Eigen::Vector2d identityMargins = Eigen::Vector2d::Zero();

 protected:
  // Sets the identity margins and the tolerance from the current view.
  void MeasureIdentityView();

 private:
  void InstallLens(const Stabilizer::LensCalibration& lens);
  double SmallerMargin(const Eigen::Quaterniond& q) const;
  // Largest angle in [0, hi] about the axis whose rotation keeps f positive.
  double Bisect(const std::function<double(double)>& f, double hi, int evaluations) const;
};

// The intrinsics of a rendered view W x H pixels, centred on (cx, cy), and the
// deviation it allows.
class ViewPlaneBoundry : public ProjectBoundry {
 public:
  double MaxDeviation() const override { return maxDeviation; }
  Eigen::Vector2d GetViewSize() const override { return {2 * cx + 1, 2 * cy + 1}; }

  double fx = 1.0;
  double invFx = 1.0;
  double fy = 1.0;
  double invFy = 1.0;
  double cx = 0.5;
  double cy = 0.5;
  double maxDeviation = kDefaultMaxDeviation;
};

// The view of the sphere renderer: a unified-model view whose eye sits
// `distance` behind the sphere's centre. View description (xi, fov, W, H).
class StereoscopicProjectBoundry : public ViewPlaneBoundry {
 public:
  bool SetView(const Eigen::VectorXd& view) override;
  bool ViewToLensPixel(const Eigen::Vector2d& view, Eigen::Vector2d& lens, const Eigen::Quaterniond& q) const override;
  bool LensToViewPixel(const Eigen::Vector2d& lens, Eigen::Vector2d& view, const Eigen::Quaterniond& q) const override;

  double distance = 1.0;
};

// A pinhole view. View description (fov, W, H); the deviation stays 80 degrees.
class PerspectiveProjectBoundry : public ViewPlaneBoundry {
 public:
  bool SetView(const Eigen::VectorXd& view) override;
  bool ViewToLensPixel(const Eigen::Vector2d& view, Eigen::Vector2d& lens, const Eigen::Quaterniond& q) const override;
  bool LensToViewPixel(const Eigen::Vector2d& lens, Eigen::Vector2d& view, const Eigen::Quaterniond& q) const override;
};

// 0 stereoscopic, 1 perspective; empty for any other code.
std::shared_ptr<ProjectBoundry> CreateProjectBoundry(int code);

}  // namespace cor
