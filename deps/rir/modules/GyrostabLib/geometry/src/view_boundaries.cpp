/*
 * Implements two virtual views, one rendered through the unit sphere and one as a plain pinhole.
 * SetView turns a field of view and a size into a centre and focal lengths, then measures the view
 * against the installed lens. The mappings use those values: a view pixel becomes a unit ray, is
 * rotated into the lens and projected there, and the opposite direction uses the conjugate
 * rotation. SetView therefore has to come before either mapping, and it returns false if no lens
 * model is installed.
 */
#include <algorithm>
#include <cmath>

#include "gyrostab/cameras/unified_sphere.h"
#include "gyrostab/geometry/project_boundary.h"
#include "gyrostab/lens_axis.h"

namespace cor {
namespace {

// Half the view size less half a pixel, after cutting the size to an integer.
double CentreOf(double size) { return std::trunc(size) * 0.5 - 0.5; }

// Converts a distance on the image plane to the angle at the sphere's centre, the projection
// centre lying xi behind it. For a distance of 1, xi = 1 gives 45 + 45 = 90 degrees and xi = 0
// gives 45. The clamp keeps asin defined when xi exceeds 1.
double SphereHalfAngle(double planeTangent, double xi) {
  const double phi = std::atan(planeTangent);
  return phi + std::asin(std::clamp(xi * std::sin(phi), -1.0, 1.0));
}

}  // namespace

bool StereoscopicProjectBoundry::SetView(const Eigen::VectorXd& view) {
  if (view.size() < 4) return false;
  const double xi = view[0], fov = view[1];
  distance = xi;
  cx = CentreOf(view[2]);
  cy = CentreOf(view[3]);
  const double s = std::sin(fov / 2), c = std::cos(fov / 2);
  // A sphere point at angle a lands at sin(a) / (cos(a) + xi), so this puts the view's edge at fov
  // / 2. For xi = 1, 90 degrees and a width of 1920, fx = 959.5 * 1.7071 / 0.7071 = 2316.4.
  fx = cx * (c + xi) / s;
  const double phi = std::atan2(cy, cx * (c + xi) / s);
  const double theta = 2 * (phi + std::asin(xi * std::sin(phi)));
  // A view one pixel high has cy = 0 and no vertical angle, which would make the formula below 0 /
  // 0.
  if (theta <= 0) {
    fy = fx;
  } else {
    const double h = theta / 2;
    fy = cy * (std::cos(h) + xi) / std::sin(h);
  }
  invFx = 1.0 / fx;
  invFy = 1.0 / fy;
  // The scale above is already updated at this point, but the margins, tolerance and maxDeviation
  // keep their earlier values.
  if (!geometry) return false;
  const double thetaH = SphereHalfAngle(cx * invFx, xi);
  const double thetaV = SphereHalfAngle(cy * invFx, xi);
  // Half the spare angle on the tighter axis: a lens spanning 204.6 degrees and a view of 60 leave
  // 72.3 each way.
  maxDeviation = std::min(GeometryHorizontalFov(*geometry) - 2 * thetaH, GeometryVerticalFov(*geometry) - 2 * thetaV) / 2;
  MeasureIdentityView();
  return true;
}

bool StereoscopicProjectBoundry::ViewToLensPixel(const Eigen::Vector2d& view, Eigen::Vector2d& lens,
                                                 const Eigen::Quaterniond& q) const {
  if (!geometry) return false;
  const Eigen::Vector2d m((view[0] - cx) * invFx, (view[1] - cy) * invFy);
  const Eigen::Vector3d ray = internal::UnifiedRay(m, distance);
  return geometry->Project(RotateByQuaternion(ViewToLensRotation(q), ray), lens);
}

bool StereoscopicProjectBoundry::LensToViewPixel(const Eigen::Vector2d& lens, Eigen::Vector2d& view,
                                                 const Eigen::Quaterniond& q) const {
  if (!geometry) return false;
  Eigen::Vector3d r;
  if (!geometry->BackProject(lens, r)) return false;
  const Eigen::Vector3d v = RotateByQuaternion(ViewToLensRotation(q).conjugate(), r);
  if (v[0] * v[0] + v[1] * v[1] > 0) {
    const Eigen::Vector2d m = cameras::UnifiedPlanePoint(v, v.norm(), distance);
    view = {fx * m[0] + cx, fy * m[1] + cy};
  } else {
    view = {cx, cy};
  }
  return true;
}

bool PerspectiveProjectBoundry::SetView(const Eigen::VectorXd& view) {
  if (view.size() < 3) return false;
  const double fov = view[0];
  cx = CentreOf(view[1]);
  cy = CentreOf(view[2]);
  // This is 1 / tan(fov / 2); at 90 degrees it is 1 and fx equals cx.
  const double k = std::tan(M_PI / 2 - fov / 2);
  fx = k * cx;
  const double phi = std::atan2(cy, k * cx);
  // phi is the vertical half angle that fx implies, so fy comes out equal to fx apart from
  // rounding, giving square pixels.
  fy = 2 * phi > 0 ? std::tan(M_PI / 2 - phi) * cy : fx;
  invFx = 1.0 / fx;
  invFy = 1.0 / fy;
  if (!geometry) return false;
  MeasureIdentityView();
  return true;
}

bool PerspectiveProjectBoundry::ViewToLensPixel(const Eigen::Vector2d& view, Eigen::Vector2d& lens,
                                                const Eigen::Quaterniond& q) const {
  if (!geometry) return false;
  const double d = (view[0] - cx) * invFx, e = (view[1] - cy) * invFy;
  const Eigen::Vector3d ray = Eigen::Vector3d(d, e, 1.0) / std::sqrt(d * d + e * e + 1);
  return geometry->Project(RotateByQuaternion(ViewToLensRotation(q), ray), lens);
}

bool PerspectiveProjectBoundry::LensToViewPixel(const Eigen::Vector2d& lens, Eigen::Vector2d& view,
                                                const Eigen::Quaterniond& q) const {
  if (!geometry) return false;
  Eigen::Vector3d r;
  if (!geometry->BackProject(lens, r)) return false;
  const Eigen::Vector3d v = RotateByQuaternion(ViewToLensRotation(q).conjugate(), r).normalized();
  // Directions at or behind the plane z = 0 have no pixel in a pinhole view; they get the centre,
  // and the result is still true.
  if (v[2] > 0)
    view = {fx * v[0] / v[2] + cx, fy * v[1] / v[2] + cy};
  else
    view = {cx, cy};
  return true;
}

}  // namespace cor
