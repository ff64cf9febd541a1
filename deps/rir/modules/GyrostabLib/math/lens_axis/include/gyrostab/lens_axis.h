// Geometry taken from the lens offset: the orientation of the first lens's
// optical centre, whether two lenses sit back to back, and the extent of a
// lens image as an off-centre viewer sees it.
#pragma once

#include <memory>
#include <string>

#include <Eigen/Core>
#include <Eigen/Geometry>

#include "gyrostab/geometry/geometry_wrapper.h"
#include "gyrostab/geometry/lens_projections.h"
#include "gyrostab/offset/lens_calibration.h"

namespace cor::Stabilizer {

// The source-offset rotation of a lens offset text: the optical-axis frame of
// its first lens, turned half about z. The identity for a text that does not
// parse into a lens.
Eigen::Quaterniond& CalcSourceOffsetQuaternion(Eigen::Quaterniond& out, const std::string& offset);

// The frame whose first axis is the ray of the image centre, turned by the
// inverse lens rotation qL, with z up.
Eigen::Quaterniond& OpticalAxisQuaternion(Eigen::Quaterniond& out, const internal::fisheye::DistortProjection& lens,
                                          const Eigen::Quaterniond& qL);
Eigen::Quaterniond& OpticalAxisQuaternion(Eigen::Quaterniond& out, std::shared_ptr<GeometryWrapperBase> geometry,
                                          const Eigen::Quaterniond& qL);

}  // namespace cor::Stabilizer

namespace cor {

// What the extent functions know of a rendered view.
struct ViewDescription {
  double fovDegrees = 0.0;  // diagonal
  double distance = 0.0;    // viewer distance behind the centre, sphere radii
  double aspect = 1.0;      // height over width
};

// Exactly two lenses whose orientations differ by about a half turn about z.
bool LensesBackToBack(const Stabilizer::LensCalibrationArray& lenses);

// Half extents of the lens image, turned by q, in the plane of a viewer at distance d.
Eigen::Vector2d& LensViewExtent(Eigen::Vector2d& out, const internal::fisheye::DistortProjection& lens,
                                const Eigen::Quaterniond& q, double d);
// The view's corner in the viewer's plane.
Eigen::Vector2d& ViewCornerOnPlane(Eigen::Vector2d& out, const ViewDescription& view);
// How far (radians) the view can turn before its corner leaves the extent;
// 1e-5 when the corner already lies on or beyond it.
double ViewRotationSlack(const ViewDescription& view, const Eigen::Vector2d& extent);
Eigen::Vector3d& PlanePointToSphereDirection(Eigen::Vector3d& out, const Eigen::Vector2d& p, double d);
// The ray (not normalised) seen from distance d; written to both outputs.
Eigen::Vector2d& ProjectWithDistance(Eigen::Vector2d& out, const Eigen::Vector3d& ray, Eigen::Vector2d& out2, double d);

// q v q*.
inline Eigen::Vector3d RotateByQuaternion(const Eigen::Quaterniond& q, const Eigen::Vector3d& v) {
  return (q * Eigen::Quaterniond(0.0, v[0], v[1], v[2]) * q.conjugate()).vec();
}

}  // namespace cor
