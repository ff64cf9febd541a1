// The lens of a clip as a camera model behind one interface, the factory that
// builds it from a lens record, and the measurements the view boundary takes
// from it.
#pragma once

#include <memory>

#include <Eigen/Core>

#include "gyrostab/geometry/lens_projections.h"
#include "gyrostab/offset/lens_calibration.h"

namespace cor {

class GeometryWrapperBase {
 public:
  virtual ~GeometryWrapperBase() = default;
  virtual void Resize(double width, double height) = 0;
  virtual bool BackProject(const Eigen::Vector2d& pixel, Eigen::Vector3d& ray) const = 0;
  virtual bool Project(const Eigen::Vector3d& ray, Eigen::Vector2d& pixel) const = 0;
  virtual Eigen::Vector2d GetImageSize() const = 0;
  virtual Eigen::Vector2d GetPrincipalPoint() const = 0;
  // Full angle in radians.
  virtual void SetFieldOfView(double angle) = 0;
};

template <typename Projection>
class GeometryWrapper : public GeometryWrapperBase {
 public:
  explicit GeometryWrapper(std::shared_ptr<Projection> projection) : projection_(std::move(projection)) {}

  void Resize(double width, double height) override { projection_->Resize(width, height); }
  bool BackProject(const Eigen::Vector2d& pixel, Eigen::Vector3d& ray) const override {
    return projection_->BackProject(pixel, ray);
  }
  bool Project(const Eigen::Vector3d& ray, Eigen::Vector2d& pixel) const override {
    return projection_->Project(ray, pixel);
  }
  Eigen::Vector2d GetImageSize() const override { return projection_->GetImageSize(); }
  Eigen::Vector2d GetPrincipalPoint() const override { return projection_->GetPrincipalPoint(); }
  void SetFieldOfView(double angle) override { projection_->SetFieldOfView(angle); }

  const Projection& projection() const { return *projection_; }

 private:
  std::shared_ptr<Projection> projection_;
};

// Projection codes of the lens record.
enum GeometryCode : int { kFisheyeGeometry = 0, kPinholeGeometry = 2, kUnifiedGeometry = 3 };

// 0 fisheye polynomial, 2 pinhole, 3 unified; empty for any other code.
std::shared_ptr<GeometryWrapperBase> CreateGeometry(const ProjectionParams& p, int code);

// The record's values in the order CreateGeometry reads them; coefficients the
// record lacks are 0, and only its first five are used.
ProjectionParams BuildProjectionParams(const Stabilizer::LensCalibration& lens);

// Mean angle from the axis of the rays of the pixels x to the left and right
// of the image centre.
double HalfAngleAt(const GeometryWrapperBase& g, double x);
double GeometryHorizontalFov(const GeometryWrapperBase& g);
double GeometryVerticalFov(const GeometryWrapperBase& g);
// Radius in pixels of the circle in which the lens images rays up to `angle`
// from its axis.
double PixelRadiusOfAngle(const GeometryWrapperBase& g, double angle);

}  // namespace cor
