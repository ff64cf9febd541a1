// Lens projections of the view boundary: the fisheye polynomial model, the
// pinhole model and the unified (mirror) model, the last two with
// radial-tangential distortion. Pixels and sizes are 2-vectors of doubles,
// rays 3-vectors in the lens frame (z along the optical axis).
#pragma once

#include <array>

#include <Eigen/Core>

#include "gyrostab/cameras/radial_tangential_distortion.h"

namespace cor {

// The twelve values a projection is built from: cx, cy, up to five
// coefficients in the lens record's order (fisheye k0..k3; radial-tangential
// k1, k2, p1, p2, k3), width, height, fx, fy, xi.
using ProjectionParams = std::array<double, 12>;

}  // namespace cor

namespace cor::internal {

// r(theta) = k0 theta + k1 theta^2 + k2 theta^3 + k3 theta^4, r in focal lengths.
struct PolynomialDistort {
  double k0 = 1.0;
  double k1 = 0.0;
  double k2 = 0.0;
  double k3 = 0.0;

  double Radius(double theta) const { return (k0 + k1 * theta + k2 * theta * theta + k3 * theta * theta * theta) * theta; }
  // (theta, phi) of a normalised image point, by 20 fixed-point steps; true.
  bool Undistort(const Eigen::Vector2d& point, Eigen::Vector2d& thetaPhi) const;
};

// Radial-tangential distortion on the normalised plane; the arithmetic is the
// camera model's.
struct RadtanDistort {
  cameras::RadialTangentialDistortion model;

  // True.
  bool Distort(const Eigen::Vector2d& point, Eigen::Vector2d& out) const;
  // Newton's method on Distort: at most 20 updates, until the residual before
  // an update is below 1e-15 (squared); true.
  bool Undistort(const Eigen::Vector2d& target, Eigen::Vector2d& out) const;
};

// Principal point, focal lengths and image size shared by the projections.
struct LensIntrinsics {
  double cx = 0.0;
  double cy = 0.0;
  double width = 0.0;
  double height = 0.0;
  double fx = 1.0;
  double fy = 1.0;
  double invFx = 1.0;
  double invFy = 1.0;

  // Rescales so that the first and last pixel centres keep their places.
  void Resize(double newWidth, double newHeight);
  Eigen::Vector2d GetImageSize() const { return {width, height}; }
  Eigen::Vector2d GetPrincipalPoint() const { return {cx, cy}; }

 protected:
  void SetIntrinsics(const ProjectionParams& p);
  Eigen::Vector2d ToPlane(const Eigen::Vector2d& pixel) const { return {(pixel[0] - cx) * invFx, (pixel[1] - cy) * invFy}; }
  Eigen::Vector2d ToPixel(const Eigen::Vector2d& m) const { return {fx * m[0] + cx, fy * m[1] + cy}; }
};

namespace fisheye {

struct DistortProjection : LensIntrinsics {
  PolynomialDistort distortion;
  // Rays at or beyond this angle from the axis are refused (95 degrees).
  double maxAngle = 1.6580627893946132;

  DistortProjection() = default;
  explicit DistortProjection(const ProjectionParams& p);

  bool BackProject(const Eigen::Vector2d& pixel, Eigen::Vector3d& ray) const;
  bool Project(const Eigen::Vector3d& ray, Eigen::Vector2d& pixel) const;
  // Full angle in radians.
  void SetFieldOfView(double angle) { maxAngle = angle / 2; }
};

}  // namespace fisheye

struct PinholeProjection : LensIntrinsics {
  RadtanDistort distortion;
  // Kept for the interface; Project does not read it.
  double cosineLimit = 0.0;

  PinholeProjection() = default;
  explicit PinholeProjection(const ProjectionParams& p);

  // The ray (m.x, m.y, 1), not normalised.
  bool BackProject(const Eigen::Vector2d& pixel, Eigen::Vector3d& ray) const;
  // True whatever the sign of z.
  bool Project(const Eigen::Vector3d& ray, Eigen::Vector2d& pixel) const;
  void SetFieldOfView(double angle);
};

struct OmniProjection : LensIntrinsics {
  RadtanDistort distortion;
  double xi = 0.0;
  // cos 100 degrees.
  double cosineLimit = -0.1736481776669303;

  OmniProjection() = default;
  explicit OmniProjection(const ProjectionParams& p);

  // A unit ray; true.
  bool BackProject(const Eigen::Vector2d& pixel, Eigen::Vector3d& ray) const;
  // False, with (-1, -1), for a ray more than the limit (less 0.01 in cosine)
  // away from the axis.
  bool Project(const Eigen::Vector3d& ray, Eigen::Vector2d& pixel) const;
  void SetFieldOfView(double angle);
};

// The unit ray of the unified model for an undistorted plane point.
Eigen::Vector3d UnifiedRay(const Eigen::Vector2d& m, double xi);

}  // namespace cor::internal
