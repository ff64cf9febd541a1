/*
 * Maps pixels to viewing rays and back for three lens models. Each model first brings a pixel to
 * the plane through the shared intrinsics, then removes the distortion and lifts the point to a
 * ray; Project runs the same steps backwards. The distortions are inverted iteratively, since only
 * their forward direction is a direct formula. Intrinsics must be set before either direction is
 * used, and the fisheye and unified models refuse rays beyond a settable angle with the pixel (-1,
 * -1).
 */
#include "gyrostab/geometry/lens_projections.h"

#include <cmath>

#include <Eigen/LU>

#include "gyrostab/cameras/unified_sphere.h"

namespace cor::internal {

// Solves rho = theta * (k0 + k1 theta + k2 theta^2 + k3 theta^3) by repeatedly dividing rho by the
// bracket. With k0 = 1, k1 = -0.02 and rho = 1 the first rounds give 1.0204 and 1.0208. There is
// no convergence test, so true does not vouch for the result.
bool PolynomialDistort::Undistort(const Eigen::Vector2d& point, Eigen::Vector2d& thetaPhi) const {
  const double rho = std::sqrt(point[0] * point[0] + point[1] * point[1]);
  const double phi = std::atan2(point[1], point[0]);
  double theta = rho;
  for (int i = 0; i < 20; ++i) theta = rho / (k0 + k1 * theta + k2 * theta * theta + k3 * theta * theta * theta);
  thetaPhi = {theta, phi};
  return true;
}

bool RadtanDistort::Distort(const Eigen::Vector2d& point, Eigen::Vector2d& out) const {
  out = model.distortAt(point, nullptr);
  return true;
}

// Newton's method from the distorted point itself: each round divides the remaining error by the
// Jacobian that distortAt fills in.
bool RadtanDistort::Undistort(const Eigen::Vector2d& target, Eigen::Vector2d& out) const {
  Eigen::Vector2d a = target;
  for (int update = 0; update < 20; ++update) {
    Eigen::Matrix2d j;
    const Eigen::Vector2d e = target - model.distortAt(a, &j);
    a += j.inverse() * e;
    // The error was taken before the step, so the point returned is already one step better than
    // this test demands.
    if (e.squaredNorm() < 1e-15) break;
  }
  out = a;
  return true;
}

void LensIntrinsics::Resize(double newWidth, double newHeight) {
  // Pixel centres run from 0 to width - 1, so the scale is the ratio of the sizes less one: 1200
  // to 2399 gives 2398 / 1199 = 2. The old size is needed here and is overwritten last.
  const double sx = (newWidth - 1) / (width - 1);
  const double sy = (newHeight - 1) / (height - 1);
  cx *= sx;
  cy *= sy;
  fx *= sx;
  fy *= sy;
  invFx = 1.0 / fx;
  invFy = 1.0 / fy;
  width = newWidth;
  height = newHeight;
}

void LensIntrinsics::SetIntrinsics(const ProjectionParams& p) {
  cx = p[0];
  cy = p[1];
  width = p[7];
  height = p[8];
  fx = p[9];
  fy = p[10];
  invFx = 1.0 / fx;
  invFy = 1.0 / fy;
}

namespace {

RadtanDistort RadtanFromParams(const ProjectionParams& p) {
  RadtanDistort d;
  d.model.k1 = p[2];
  d.model.k2 = p[3];
  d.model.p1 = p[4];
  d.model.p2 = p[5];
  d.model.k3 = p[6];
  return d;
}

}  // namespace

namespace fisheye {

DistortProjection::DistortProjection(const ProjectionParams& p) {
  SetIntrinsics(p);
  distortion = {p[2], p[3], p[4], p[5]};
}

bool DistortProjection::BackProject(const Eigen::Vector2d& pixel, Eigen::Vector3d& ray) const {
  Eigen::Vector2d a;
  const bool ok = distortion.Undistort(ToPlane(pixel), a);
  // a holds the angle from the axis and the azimuth, which makes the ray unit length by
  // construction.
  const double st = std::sin(a[0]);
  ray = {std::cos(a[1]) * st, std::sin(a[1]) * st, std::cos(a[0])};
  return ok;
}

bool DistortProjection::Project(const Eigen::Vector3d& ray, Eigen::Vector2d& pixel) const {
  double theta = std::atan2(std::sqrt(ray[0] * ray[0] + ray[1] * ray[1]), ray[2]);
  if (theta < 0) theta += 2 * M_PI;
  // The limit itself is refused, and the negated comparison refuses a NaN angle too.
  if (!(theta < maxAngle)) {
    pixel = {-1.0, -1.0};
    return false;
  }
  const double phi = std::atan2(ray[1], ray[0]);
  const double rho = distortion.Radius(theta);
  pixel = {std::cos(phi) * rho * fx + cx, std::sin(phi) * rho * fy + cy};
  return true;
}

}  // namespace fisheye

PinholeProjection::PinholeProjection(const ProjectionParams& p) : distortion(RadtanFromParams(p)) { SetIntrinsics(p); }

bool PinholeProjection::BackProject(const Eigen::Vector2d& pixel, Eigen::Vector3d& ray) const {
  Eigen::Vector2d m;
  const bool ok = distortion.Undistort(ToPlane(pixel), m);
  ray = {m[0], m[1], 1.0};
  return ok;
}

bool PinholeProjection::Project(const Eigen::Vector3d& ray, Eigen::Vector2d& pixel) const {
  Eigen::Vector2d m;
  distortion.Distort({ray[0] / ray[2], ray[1] / ray[2]}, m);
  pixel = ToPixel(m);
  return true;
}

void PinholeProjection::SetFieldOfView(double angle) { cosineLimit = std::cos(angle / 2); }

OmniProjection::OmniProjection(const ProjectionParams& p) : distortion(RadtanFromParams(p)), xi(p[11]) {
  SetIntrinsics(p);
}

// Lifts a plane point onto the unit sphere; g is x^2 + y^2, so the divisor is exactly the length
// of (x, y, z).
Eigen::Vector3d UnifiedRay(const Eigen::Vector2d& m, double xi) {
  const double g = m.squaredNorm();
  const double z = cameras::UnifiedLiftZ(g, xi);
  return Eigen::Vector3d(m[0], m[1], z) / std::sqrt(z * z + g);
}

bool OmniProjection::BackProject(const Eigen::Vector2d& pixel, Eigen::Vector3d& ray) const {
  Eigen::Vector2d m;
  distortion.Undistort(ToPlane(pixel), m);
  ray = UnifiedRay(m, xi);
  return true;
}

bool OmniProjection::Project(const Eigen::Vector3d& ray, Eigen::Vector2d& pixel) const {
  // A ray without x and y parts goes straight to the principal point. This also keeps a zero ray
  // away from the division by n.
  if (ray[0] * ray[0] + ray[1] * ray[1] > 0) {
    const double n = ray.norm();
    // The slack of 0.01 lets rays slightly past the limit through. After SetFieldOfView(2 * pi)
    // the bound is -1.01, below every cosine, so nothing is refused.
    if (cosineLimit - 0.01 > ray[2] / n) {
      pixel = {-1.0, -1.0};
      return false;
    }
    Eigen::Vector2d m;
    distortion.Distort(cameras::UnifiedPlanePoint(ray, n, xi), m);
    pixel = ToPixel(m);
  } else {
    pixel = {cx, cy};
  }
  return true;
}

// Takes the full angle, up to 2 pi; beyond that the cosine of the half angle would rise again and
// tighten the limit.
void OmniProjection::SetFieldOfView(double angle) { cosineLimit = std::cos(angle / 2); }

}  // namespace cor::internal
