// Focal lengths, principal point, image size and the embedded distortion of
// a projection model: pixel = focal length * plane coordinate + principal point.
#pragma once

#include <cstdint>

#include <Eigen/Core>

namespace cor::cameras::detail {

// Maps between plane coordinates and pixels for the projection models derived from it, and keeps
// the inverse focal lengths cached for the way back. Derived models expose the focal lengths as
// writable parameters, so updatePlaneValues must run after every such write; otherwise toPlane and
// inverseFocal use stale values.
template <typename DistortionT>
class PlaneIntrinsics {
 public:
  double fx() const { return fx_; }
  double fy() const { return fy_; }
  double cx() const { return cx_; }
  double cy() const { return cy_; }
  int32_t width() const { return width_; }
  int32_t height() const { return height_; }
  double invFx() const { return invFx_; }
  double invFy() const { return invFy_; }
  const DistortionT& distortion() const { return distortion_; }
  DistortionT& distortion() { return distortion_; }
  // Changes only the stored size; focal lengths and principal point stay as they were.
  void setImageSize(int32_t width, int32_t height) {
    width_ = width;
    height_ = height;
  }

 protected:
  PlaneIntrinsics(double fx, double fy, double cx, double cy, int32_t width, int32_t height,
                  const DistortionT& distortion)
      : fx_(fx), fy_(fy), cx_(cx), cy_(cy), width_(width), height_(height), distortion_(distortion) {
    updatePlaneValues();
  }

  void updatePlaneValues() {
    invFx_ = 1.0 / fx_;
    invFy_ = 1.0 / fy_;
  }
  // With fx = 500 and cx = 320, plane x = 0.2 gives pixel 420, and toPlane returns (420 - 320) /
  // 500 = 0.2.
  Eigen::Vector2d toPixel(const Eigen::Vector2d& m) const { return {fx_ * m[0] + cx_, fy_ * m[1] + cy_}; }
  Eigen::Vector2d toPlane(const Eigen::Vector2d& uv) const { return {(uv[0] - cx_) * invFx_, (uv[1] - cy_) * invFy_}; }
  Eigen::Matrix2d focal() const { return Eigen::Vector2d(fx_, fy_).asDiagonal(); }
  Eigen::Matrix2d inverseFocal() const { return Eigen::Vector2d(invFx_, invFy_).asDiagonal(); }

  double fx_;
  double fy_;
  double cx_;
  double cy_;
  int32_t width_;
  int32_t height_;
  double invFx_ = 0.0;
  double invFy_ = 0.0;
  DistortionT distortion_;
};

}  // namespace cor::cameras::detail
