// One projection model (with its distortion), a shutter and a mask policy
// behind the camera model interface.
#pragma once

#include <algorithm>
#include <cstdint>

#include <Eigen/Core>

#include "gyrostab/cameras/camera_geometry_base.h"
#include "gyrostab/cameras/camera_policies.h"

namespace cor::cameras {

// Puts a concrete projection, with the distortion it holds, behind the virtual camera interface:
// point calls are forwarded to projection_, and stacked parameter vectors are cut into blocks.
// Where a method takes the three flags, the order is projection, distortion, shutter, and a block
// left out takes no room, so later ones move up. setParameters, getParameters, addToParameters and
// ParameterJacobian must agree on that order, since a step computed from the Jacobian's columns is
// applied purely by position.
template <typename ProjectionT, typename ShutterT, typename MaskT>
class CameraGeometry : public CameraGeometryBase {
 public:
  // Copies the projection together with its embedded distortion; shutter and mask are
  // default-constructed.
  explicit CameraGeometry(const ProjectionT& projection) : projection_(projection) {}
  ~CameraGeometry() override = default;

  void setParameters(const Eigen::MatrixXd& params, bool projection, bool distortion, bool shutter) override {
    // Start of the next selected block: after a four-parameter projection the distortion is read
    // from row 4, but from row 0 when projection is false. The caller must supply enough rows for
    // the chosen blocks.
    Eigen::Index row = 0;
    if (projection) {
      const int32_t n = projectionParameterCount();
      projection_.setParameters(params.block(0, 0, n, 1));
      row += n;
    }
    if (distortion) {
      const auto shape = projection_.distortion().parameterBlockShape();
      projection_.distortion().setParameters(params.block(row, 0, shape[0], shape[1]));
      row += shape[0];
    }
    // The 0 x 0 block carries no values, which fits a shutter without parameters such as
    // GlobalShutter.
    if (shutter) shutter_.setParameters(params.block(row, 0, 0, 0));
  }

  void getParameters(Eigen::MatrixXd& params, bool projection, bool distortion, bool shutter) const override {
    const Eigen::Index rows = selectedParameterCount(projection, distortion, shutter);
    // Selecting only the shutter, or nothing, gives a matrix without columns; otherwise the result
    // is a single column.
    const Eigen::Index cols = (projection || distortion) ? 1 : 0;
    params.resize(rows, cols);
    // resize leaves fresh entries uninitialised, and no shutter block is copied below, so rows
    // counted for a shutter would stay zero.
    params.setZero();
    Eigen::Index row = 0;
    if (projection) {
      Eigen::VectorXd block;
      projection_.getParameters(block);
      params.block(row, 0, block.size(), 1) = block;
      row += block.size();
    }
    if (distortion) {
      Eigen::VectorXd block;
      projection_.distortion().getParameters(block);
      params.block(row, 0, block.size(), 1) = block;
    }
  }

  bool backProjectPoint(const Eigen::Ref<const Eigen::VectorXd>& imagePoint, Eigen::Vector3d& direction) const override {
    return projection_.backProjectPoint(imagePoint, direction);
  }
  bool projectPoint(const Eigen::Vector3d& point, Eigen::VectorXd& imagePoint) const override {
    return projection_.projectPoint(point, imagePoint);
  }
  void scaleToImageSize(int32_t width, int32_t height) override { projection_.scaleToImageSize(width, height); }
  int32_t imageWidth() const override { return projection_.width(); }
  int32_t imageHeight() const override { return projection_.height(); }

  // From here on the virtual methods are not part of CameraGeometryBase, so a caller holding only
  // a base pointer cannot reach them.
  virtual void cameraParameterJacobian(const Eigen::Vector3d& point, Eigen::MatrixXd& jacobian, bool projection,
                                       bool distortion, bool shutter) const {
    ParameterJacobian(point, jacobian, projection, distortion, shutter);
  }
  virtual void homogeneousCameraParameterJacobian(const Eigen::Vector4d& point, Eigen::MatrixXd& jacobian,
                                                  bool projection, bool distortion, bool shutter) const {
    // A homogeneous point and its negative are the same point, so a negative w flips the sign to
    // keep the ray on the correct side of the camera: (1, 2, -4, -2) becomes (-1, -2, 4), the
    // direction of (-0.5, -1, 2). Dividing by w is not needed where the model's parameter
    // derivatives depend on direction alone; w = 0 is used as it is.
    const Eigen::Vector3d p = point[3] < 0 ? Eigen::Vector3d(-point.head<3>()) : Eigen::Vector3d(point.head<3>());
    ParameterJacobian(p, jacobian, projection, distortion, shutter);
  }
  virtual double imagePointTimeOffset() const { return 0.0; }
  virtual bool projectPointWithJacobian(const Eigen::Vector3d& point, Eigen::VectorXd& imagePoint,
                                        Eigen::MatrixXd& jacobian) const {
    return projection_.projectPointWithJacobian(point, imagePoint, jacobian);
  }
  virtual bool projectHomogeneousPointWithJacobian(const Eigen::Vector4d& point, Eigen::VectorXd& imagePoint,
                                                   Eigen::MatrixXd& jacobian) const {
    return projection_.projectHomogeneousPointWithJacobian(point, imagePoint, jacobian);
  }
  virtual bool projectHomogeneousPoint(const Eigen::Vector4d& point, Eigen::VectorXd& imagePoint) const {
    return projection_.projectHomogeneousPoint(point, imagePoint);
  }
  virtual bool backProjectPointWithJacobian(const Eigen::Ref<const Eigen::VectorXd>& imagePoint,
                                            Eigen::VectorXd& direction, Eigen::MatrixXd& jacobian) const {
    return projection_.backProjectPointWithJacobian(imagePoint, direction, jacobian);
  }
  virtual bool backProjectToHomogeneousWithJacobian(const Eigen::Ref<const Eigen::VectorXd>& imagePoint,
                                                    Eigen::VectorXd& point, Eigen::MatrixXd& jacobian) const {
    return projection_.backProjectToHomogeneousWithJacobian(imagePoint, point, jacobian);
  }
  virtual bool backProjectToHomogeneous(const Eigen::Ref<const Eigen::VectorXd>& imagePoint,
                                        Eigen::VectorXd& point) const {
    return projection_.backProjectToHomogeneous(imagePoint, point);
  }
  virtual bool isInsideImage(const Eigen::Ref<const Eigen::VectorXd>& imagePoint) const {
    return projection_.isInsideImage(imagePoint);
  }
  virtual bool isPointVisible(const Eigen::Vector3d& point) const { return projection_.isPointVisible(point); }
  virtual bool isHomogeneousPointVisible(const Eigen::Vector4d& point) const {
    return projection_.isHomogeneousPointVisible(point);
  }
  virtual double maxImagePointTimeOffset() const { return 0.0; }
  virtual int32_t tag() const { return tag_; }
  virtual void setTag(int32_t tag) { tag_ = tag; }
  virtual int32_t imagePointDimension() const { return 2; }
  virtual bool hasMask() const { return false; }
  virtual int32_t projectionParameterCount() const { return projection_.parameterCount(); }
  virtual int32_t distortionParameterCount() const { return projection_.distortion().parameterCount(); }
  virtual int32_t shutterParameterCount() const { return shutter_.parameterCount(); }
  // Reads delta as one packed array of selectedParameterCount values for the same flags. The
  // pointer moves only past selected blocks, so with projection false delta[0] is the first
  // distortion coefficient.
  virtual void addToParameters(const double* delta, bool projection, bool distortion, bool shutter) {
    if (projection) {
      projection_.addToParameters(delta);
      delta += projectionParameterCount();
    }
    if (distortion) {
      projection_.distortion().addToParameters(delta);
      delta += distortionParameterCount();
    }
    if (shutter) shutter_.addToParameters(delta);
  }
  // Sizes the outputs of getParameters and the Jacobians; four projection and four distortion
  // parameters without a shutter count give 8.
  virtual int32_t selectedParameterCount(bool projection, bool distortion, bool shutter) const {
    return (projection ? projectionParameterCount() : 0) + (distortion ? distortionParameterCount() : 0) +
           (shutter ? shutterParameterCount() : 0);
  }
  // The time offset is constantly 0, so its derivative is a 1 x N row of zeros, still sized to the
  // selected parameters.
  virtual void timeOffsetJacobian(const Eigen::Ref<const Eigen::VectorXd>& /*imagePoint*/, Eigen::MatrixXd& jacobian,
                                  bool projection, bool distortion, bool shutter) const {
    jacobian.setZero(1, selectedParameterCount(projection, distortion, shutter));
  }
  virtual bool reservedFlag() const { return false; }

  const ProjectionT& projection() const { return projection_; }

 private:
  // Fills a 2 x N matrix, one row per pixel coordinate. With four projection and four distortion
  // parameters, columns 0 to 3 hold the intrinsics and 4 to 7 the distortion. Shutter columns, if
  // counted, keep the zeros set at the start.
  void ParameterJacobian(const Eigen::Vector3d& p, Eigen::MatrixXd& jacobian, bool projection, bool distortion,
                         bool shutter) const {
    jacobian.setZero(2, selectedParameterCount(projection, distortion, shutter));
    Eigen::Index col = 0;
    if (projection) {
      Eigen::MatrixXd block;
      projection_.intrinsicsJacobian(p, block);
      jacobian.middleCols(col, block.cols()) = block;
      col += block.cols();
    }
    if (distortion) {
      Eigen::MatrixXd block;
      projection_.distortionJacobian(p, block);
      jacobian.middleCols(col, block.cols()) = block;
    }
  }

  int32_t tag_ = 0;
  // Also owns the distortion, which is why coefficients are reached through
  // projection_.distortion().
  ProjectionT projection_;
  ShutterT shutter_;
  MaskT mask_;
};

}  // namespace cor::cameras
