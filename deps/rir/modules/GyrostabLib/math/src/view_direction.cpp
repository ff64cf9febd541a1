/*
 * Computes view rotations, a 2D roll correction and field-of-view conversions. The angles are in
 * radians, and the sphere conversions model a viewer set back by d from the centre of a sphere of
 * radius r, which ZoomSphereFov chains with r = 1.
 */
#include "gyrostab/view_direction.h"

#include <algorithm>
#include <cmath>

#include "gyrostab/orientation.h"

namespace cor::Stabilizer {
namespace {
constexpr double kPi = 3.141592653589793;
}

Eigen::Quaterniond& GetDirectionalQuaternion(const Eigen::Quaterniond& q, Eigen::Quaterniond& out,
                                             const Eigen::Vector3d& v) {
  const Eigen::Vector3d w = q.conjugate() * v;
  Eigen::Matrix3d m;
  LookAtMatrix(m, w, Eigen::Vector3d::UnitZ());
  out = Eigen::Quaterniond(m);
  return out;
}

Eigen::MatrixXd& Get2DImageRotationFixMatrix(Eigen::MatrixXd& out, const Eigen::Quaterniond& q,
                                             int width, int height) {
  const Eigen::Matrix3d r = q.toRotationMatrix();
  double phi = std::atan2(r(0, 2), r(1, 2));
  const double rho = std::atan2(std::sqrt(r(0, 2) * r(0, 2) + r(1, 2) * r(1, 2)), r(2, 2));
  double tau;
  // Both branches lead to alpha = pi - phi, up to a full turn. The exception is an untilted view:
  // the identity gives phi = 0 and tau = -0.0, so alpha stays 0 and the image is not turned.
  if (phi > 0.0) {
    phi -= kPi;
    tau = rho;
  } else {
    tau = -rho;
  }
  double alpha = -phi;
  if (tau < 0.0 || tau > kPi) alpha += kPi;
  const double cx = width * 0.5;
  const double cy = height * 0.5;
  const double c = std::cos(alpha);
  const double s = std::sin(alpha);
  out.resize(2, 3);
  // The translation column keeps the image centre (cx, cy) fixed.
  out << c, s, (1.0 - c) * cx - s * cy,  //
      -s, c, s * cx + (1.0 - c) * cy;
  return out;
}

double CalcRenderFovAdjust(double d, double fov, double r) {
  const double half = fov / 2;
  // Undoes SphereFovToViewerFov by the law of sines: with d = r, a viewer's 90 degrees become 180.
  // The clamp keeps asin from returning NaN when d exceeds r.
  return 2.0 * (std::asin(std::clamp(std::sin(half) * d / r, -1.0, 1.0)) + half);
}

double SphereFovToViewerFov(double d, double fov, double r) {
  const double half = fov / 2;
  return 2.0 * std::atan2(r * std::sin(half), r * std::cos(half) + d);
}

double PlaneFovFromShiftedViewer(double d, double fov, double r) {
  // Needs d below r: d = 0.5, r = 1 and 90 degrees give 2 * atan(2), about 127 degrees.
  return 2.0 * std::atan(std::tan(fov / 2) * r / (r - d));
}

double ScaleFovTangent(double fov, double k) { return 2.0 * std::atan(k * std::tan(fov / 2)); }

std::pair<double, double>& SplitAlongSlope(std::pair<double, double>& out, double a, double b) {
  // (a, b) is a length and a slope: a = 5, b = 0.75 gives n = 1.25 and the pair (4, 3).
  const double n = std::sqrt(b * b + 1.0);
  out = {a / n, a * b / n};
  return out;
}

double ZoomSphereFov(double fov, double k, double d) {
  const double h = SphereFovToViewerFov(d, fov, 1.0);
  const double z = ScaleFovTangent(h, k);
  return CalcRenderFovAdjust(d, z, 1.0);
}

}  // namespace cor::Stabilizer
