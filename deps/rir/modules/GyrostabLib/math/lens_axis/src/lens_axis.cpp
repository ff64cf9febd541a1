/*
 * Turns lens calibrations into rotations that look along the optical axis, and measures how far a
 * view can turn within the picture. For the axis, the centre pixel is back-projected to a ray,
 * taken out of the lens frame by the inverse lens rotation and made the first axis of a frame. For
 * the view, the picture's edges and the view's corner are placed on the same plane, d + 1 in front
 * of the eye, so ViewRotationSlack needs an extent computed with the view's own distance.
 */
#include "gyrostab/lens_axis.h"

#include <algorithm>
#include <cmath>

#include "gyrostab/offset/lens_offset.h"
#include "gyrostab/orientation.h"
#include "gyrostab/view_direction.h"

namespace cor::Stabilizer {
namespace {

Eigen::Quaterniond& AxisFrame(Eigen::Quaterniond& out, const Eigen::Vector3d& ray, const Eigen::Quaterniond& qL) {
  const Eigen::Vector3d r = RotateByQuaternion(qL.conjugate(), ray);
  Eigen::Matrix3d m;
  // The ray is negated so that the frame's first column points along the ray itself.
  LookAtMatrix(m, -r, Eigen::Vector3d::UnitZ());
  out = Eigen::Quaterniond(m);
  return out;
}

Eigen::Vector2d CentrePixel(const Eigen::Vector2d& size) { return {0.5 * size[0] - 0.5, 0.5 * size[1] - 0.5}; }

}  // namespace

Eigen::Quaterniond& CalcSourceOffsetQuaternion(Eigen::Quaterniond& out, const std::string& offset) {
  LensCalibrationArray lenses;
  if (ParseOffset(offset, lenses) != 0 || lenses.count < 1) {
    out = Eigen::Quaterniond::Identity();
    return out;
  }
  const internal::fisheye::DistortProjection lens(BuildProjectionParams(lenses[0]));
  Eigen::Quaterniond o;
  OpticalAxisQuaternion(o, lens, Eigen::Quaterniond(lenses[0].rotation));
  // Eigen takes w first, so this is a half turn about z, applied before o. The result therefore
  // carries (-1, 0, 0), not (1, 0, 0), onto the centre ray.
  out = o * Eigen::Quaterniond(0.0, 0.0, 0.0, -1.0);
  return out;
}

Eigen::Quaterniond& OpticalAxisQuaternion(Eigen::Quaterniond& out, const internal::fisheye::DistortProjection& lens,
                                          const Eigen::Quaterniond& qL) {
  Eigen::Vector3d ray;
  lens.BackProject(CentrePixel(lens.GetImageSize()), ray);
  return AxisFrame(out, ray, qL);
}

Eigen::Quaterniond& OpticalAxisQuaternion(Eigen::Quaterniond& out, std::shared_ptr<GeometryWrapperBase> geometry,
                                          const Eigen::Quaterniond& qL) {
  Eigen::Vector3d ray = Eigen::Vector3d::Zero();
  geometry->BackProject(CentrePixel(geometry->GetImageSize()), ray);
  return AxisFrame(out, ray, qL);
}

}  // namespace cor::Stabilizer

namespace cor {

bool LensesBackToBack(const Stabilizer::LensCalibrationArray& lenses) {
  if (lenses.count != 2) return false;
  const Eigen::Quaterniond q0(lenses[0].rotation), q1(lenses[1].rotation);
  // What is left of the second lens's rotation once the first, turned half about z, is taken away;
  // an exact pair leaves no turn.
  const Eigen::Quaterniond r = q1 * (q0 * Eigen::Quaterniond(0.0, 0.0, 0.0, 1.0)).conjugate();
  return std::abs(r.w() - 1.0) < 0.2617993877991494;
}

Eigen::Vector2d& ProjectWithDistance(Eigen::Vector2d& out, const Eigen::Vector3d& ray, Eigen::Vector2d& out2, double d) {
  // The eye sits at z = -d and the plane at z = 1. With d = 0 this is plain x / z; otherwise the
  // ray's length matters too. A ray with z = -d has no image.
  out = {(d + 1) * ray[0] / (d + ray[2]), (d + 1) * ray[1] / (d + ray[2])};
  out2 = out;
  return out;
}

Eigen::Vector2d& LensViewExtent(Eigen::Vector2d& out, const internal::fisheye::DistortProjection& lens,
                                const Eigen::Quaterniond& q, double d) {
  const double w = lens.width, h = lens.height;
  const Eigen::Vector2d pixels[4] = {{0.5 * w, 0.0}, {0.5 * w, h - 1}, {0.0, 0.5 * h}, {w - 1, 0.5 * h}};
  Eigen::Vector2d p[4];
  for (int i = 0; i < 4; ++i) {
    Eigen::Vector3d ray;
    lens.BackProject(pixels[i], ray);
    Eigen::Vector2d unused;
    ProjectWithDistance(p[i], RotateByQuaternion(q, ray), unused, d);
  }
  // Pixels 2 and 3 are the left and right edges, 0 and 1 the top and bottom. The nearer edge of
  // each pair counts, so the extent fits on both sides.
  out = {std::min(std::abs(p[2][0]), std::abs(p[3][0])), std::min(std::abs(p[0][1]), std::abs(p[1][1]))};
  return out;
}

Eigen::Vector2d& ViewCornerOnPlane(Eigen::Vector2d& out, const ViewDescription& view) {
  // The field of view spans the diagonal: 90 degrees at distance 0.5 give a corner 1.5 from the
  // centre, and aspect 0.75 splits that into (1.2, 0.9).
  const double a = std::tan(view.fovDegrees * M_PI / 180.0 / 2) * (view.distance + 1);
  const double beta = std::atan2(view.aspect, 1.0);
  out = {a * std::cos(beta), a * std::sin(beta)};
  return out;
}

Eigen::Vector3d& PlanePointToSphereDirection(Eigen::Vector3d& out, const Eigen::Vector2d& p, double d) {
  const double phi = std::atan2(p[1], p[0]);
  const double alpha = std::atan2(p.norm(), d + 1);
  const double beta = Stabilizer::CalcRenderFovAdjust(d, 2 * alpha, 1);
  out = {std::cos(phi) * std::cos(beta / 2), std::sin(phi) * std::cos(beta / 2), std::sin(beta / 2)};
  return out;
}

double ViewRotationSlack(const ViewDescription& view, const Eigen::Vector2d& extent) {
  Eigen::Vector2d corner;
  ViewCornerOnPlane(corner, view);
  // The negated comparisons also send NaN here; a corner level with the extent on one axis already
  // counts as no room.
  if (!(corner[0] < extent[0]) || !(corner[1] < extent[1])) return 1e-5;
  const double d = view.distance;
  Eigen::Vector3d e, f, g;
  PlanePointToSphereDirection(e, extent, d);
  PlanePointToSphereDirection(f, {corner[0], extent[1]}, d);
  PlanePointToSphereDirection(g, {extent[0], corner[1]}, d);
  const auto angle = [](const Eigen::Vector3d& a, const Eigen::Vector3d& b) {
    return std::acos(a.normalized().dot(b.normalized()));
  };
  return std::min(angle(e, f), angle(e, g));
}

}  // namespace cor
