/*
 * Turns a lens calibration into a camera model and measures angles and radii through it.
 * BuildProjectionParams packs the record into a flat array, and CreateGeometry passes that array
 * to the projection its code selects. The measuring functions then probe the model with Project,
 * BackProject and the image size. An unknown code gives a null pointer, so callers must test the
 * result before measuring.
 */
#include "gyrostab/geometry/geometry_wrapper.h"

#include <algorithm>
#include <cmath>

namespace cor {
namespace {

template <typename Projection>
std::shared_ptr<GeometryWrapperBase> Wrap(const ProjectionParams& p) {
  return std::make_shared<GeometryWrapper<Projection>>(std::make_shared<Projection>(p));
}

// A zero vector, which HalfAngleAt passes if BackProject leaves its output unset, gives acos(0), a
// right angle, not a division by zero.
double AxisAngle(const Eigen::Vector3d& r) {
  const double n2 = r.squaredNorm();
  return n2 > 0 ? std::acos(r[2] / std::sqrt(n2)) : std::acos(r[2]);
}

}  // namespace

std::shared_ptr<GeometryWrapperBase> CreateGeometry(const ProjectionParams& p, int code) {
  switch (code) {
    case kFisheyeGeometry:
      return Wrap<internal::fisheye::DistortProjection>(p);
    case kPinholeGeometry:
      return Wrap<internal::PinholeProjection>(p);
    case kUnifiedGeometry:
      return Wrap<internal::OmniProjection>(p);
    default:
      return nullptr;
  }
}

ProjectionParams BuildProjectionParams(const Stabilizer::LensCalibration& lens) {
  ProjectionParams p{};
  p[0] = lens.cx;
  p[1] = lens.cy;
  const auto n = std::min<Eigen::Index>(lens.coefficients.size(), 5);
  // With two coefficients p[4] to p[6] keep their zeros; a sixth one would land on the width in
  // p[7], hence the cap at five.
  for (Eigen::Index i = 0; i < n; ++i) p[2 + i] = lens.coefficients[i];
  p[7] = lens.width;
  p[8] = lens.height;
  p[9] = lens.fx;
  p[10] = lens.fy;
  p[11] = lens.xi;
  return p;
}

// Averages the angles of the pixels x to the right and left of the image centre, because a
// principal point off the centre makes them differ.
double HalfAngleAt(const GeometryWrapperBase& g, double x) {
  const Eigen::Vector2d size = g.GetImageSize();
  Eigen::Vector3d a = Eigen::Vector3d::Zero(), b = Eigen::Vector3d::Zero();
  g.BackProject({size[0] / 2 + x, size[1] / 2}, a);
  g.BackProject({size[0] / 2 - x, size[1] / 2}, b);
  return (AxisAngle(a) + AxisAngle(b)) / 2;
}

double GeometryHorizontalFov(const GeometryWrapperBase& g) { return 2 * HalfAngleAt(g, g.GetImageSize()[0] / 2); }

double GeometryVerticalFov(const GeometryWrapperBase& g) { return 2 * HalfAngleAt(g, g.GetImageSize()[1] / 2); }

// The rays lie at the angle on opposite sides of the axis, so the principal point cancels in a -
// b. The model's limit must lie beyond the angle: two refused rays both give (-1, -1) and thus
// radius 0.
double PixelRadiusOfAngle(const GeometryWrapperBase& g, double angle) {
  Eigen::Vector2d a = Eigen::Vector2d::Zero(), b = Eigen::Vector2d::Zero();
  g.Project({0.0, std::sin(angle), std::cos(angle)}, a);
  g.Project({0.0, -std::sin(angle), std::cos(angle)}, b);
  return (a - b).norm() / 2;
}

}  // namespace cor
