// View direction toward a stored direction, the 2D roll fix of an image and
// field-of-view conversions for a viewer set back from the sphere's centre.
#pragma once

#include <utility>

#include <Eigen/Core>
#include <Eigen/Geometry>

namespace cor::Stabilizer {

// The orientation that looks along v as seen in the frame that q describes.
Eigen::Quaterniond& GetDirectionalQuaternion(const Eigen::Quaterniond& q, Eigen::Quaterniond& out,
                                             const Eigen::Vector3d& v);

// A 2x3 affine rotation about the image centre that removes the roll of q.
Eigen::MatrixXd& Get2DImageRotationFixMatrix(Eigen::MatrixXd& out, const Eigen::Quaterniond& q,
                                             int width, int height);

// Full angles in radians. A viewer at distance d behind the centre of a sphere of radius r.
double CalcRenderFovAdjust(double d, double fov, double r);     // viewer to sphere
double SphereFovToViewerFov(double d, double fov, double r);    // sphere to viewer
double PlaneFovFromShiftedViewer(double d, double fov, double r);
double ScaleFovTangent(double fov, double k);
std::pair<double, double>& SplitAlongSlope(std::pair<double, double>& out, double a, double b);
double ZoomSphereFov(double fov, double k, double d);

}  // namespace cor::Stabilizer
