/*
 * Builds a shared camera geometry of one of two concrete types, from a lens record or from a model
 * name with two number lists. Both entry functions choose the model, check how many values they
 * were given, and then call a common maker. The makers index raw pointers without a check of their
 * own, so the count check has to come first. An unknown kind or name, or too few values, ends in
 * std::runtime_error.
 */
#include "gyrostab/cameras/camera_geometry_factory.h"

#include <stdexcept>

namespace cor::cameras {
namespace {

using OmniGeometry = CameraGeometry<OmniProjection<RadialTangentialDistortion>, GlobalShutter, NoMask>;
using FisheyeGeometry =
    CameraGeometry<fisheye::PinholeProjection<PolynomialDistortion>, GlobalShutter, NoMask>;

void RequireAtLeast(size_t have, size_t need) {
  // Surplus values pass and are ignored by the makers.
  if (have < need) throw std::runtime_error("too few camera parameters");
}

// p holds fx, fy, cx, cy and d the four polynomial coefficients, lowest power first.
std::shared_ptr<CameraGeometryBase> MakeFisheye(const double* p, const double* d, int32_t width, int32_t height) {
  return std::make_shared<FisheyeGeometry>(fisheye::PinholeProjection<PolynomialDistortion>(
      p[0], p[1], p[2], p[3], width, height, PolynomialDistortion(d[0], d[1], d[2], d[3])));
}

// xi is a separate argument because a lens record keeps it in its own field, while a named model
// has it at the front of the projection list.
std::shared_ptr<CameraGeometryBase> MakeOmni(double xi, const double* p, const double* d, int32_t width,
                                             int32_t height) {
  return std::make_shared<OmniGeometry>(OmniProjection<RadialTangentialDistortion>(
      xi, p[0], p[1], p[2], p[3], width, height, RadialTangentialDistortion(d[0], d[1], d[2], d[3], d[4])));
}

}  // namespace

std::shared_ptr<CameraGeometryBase> CreateCameraGeometry(const cor::Stabilizer::LensCalibration& lens) {
  const double intrinsics[4] = {lens.fx, lens.fy, lens.cx, lens.cy};
  const Eigen::VectorXd& c = lens.coefficients;
  switch (lens.modelKind) {
    case 0:
      RequireAtLeast(c.size(), 4);
      return MakeFisheye(intrinsics, c.data(), lens.width, lens.height);
    case 3:
      RequireAtLeast(c.size(), 5);
      return MakeOmni(lens.xi, intrinsics, c.data(), lens.width, lens.height);
    default:
      throw std::runtime_error("not implement type");
  }
}

std::shared_ptr<CameraGeometryBase> CreateCameraGeometryByName(const std::string& modelType,
                                                               const std::vector<double>& projection,
                                                               const std::vector<double>& distortion,
                                                               int32_t width, int32_t height) {
  // The match is exact and case-sensitive.
  if (modelType == "pinhole-poly" || modelType == "pinhole-polynomial") {
    RequireAtLeast(projection.size(), 4);
    RequireAtLeast(distortion.size(), 4);
    return MakeFisheye(projection.data(), distortion.data(), width, height);
  }
  if (modelType == "omni-radtan") {
    RequireAtLeast(projection.size(), 5);
    RequireAtLeast(distortion.size(), 5);
    // For {0.9, 810, 790, 640.3, 480.7} this passes xi = 0.9 and a pointer to 810, so the maker
    // again sees fx, fy, cx, cy.
    return MakeOmni(projection[0], projection.data() + 1, distortion.data(), width, height);
  }
  throw std::runtime_error("not implement type");
}

}  // namespace cor::cameras
