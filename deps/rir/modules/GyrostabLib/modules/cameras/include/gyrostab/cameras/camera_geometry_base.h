// The camera model interface: parameters, projection and back-projection of
// one lens, held by shared pointer.
#pragma once

#include <cstdint>

#include <Eigen/Core>

namespace cor::cameras {

class CameraGeometryBase {
 public:
  virtual ~CameraGeometryBase();
  // Blocks chosen by the three flags, stacked projection, distortion, shutter.
  virtual void setParameters(const Eigen::MatrixXd& params, bool projection, bool distortion, bool shutter) = 0;
  virtual void getParameters(Eigen::MatrixXd& params, bool projection, bool distortion, bool shutter) const = 0;
  virtual bool backProjectPoint(const Eigen::Ref<const Eigen::VectorXd>& imagePoint, Eigen::Vector3d& direction) const = 0;
  virtual bool projectPoint(const Eigen::Vector3d& point, Eigen::VectorXd& imagePoint) const = 0;
  virtual void scaleToImageSize(int32_t width, int32_t height) = 0;
  virtual int32_t imageWidth() const = 0;
  virtual int32_t imageHeight() const = 0;
};

}  // namespace cor::cameras
