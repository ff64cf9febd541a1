// Per-lens camera record of the gyro library, as read from and written to the
// camera's offset text.
#pragma once

#include <cstdint>
#include <memory>

#include <Eigen/Core>

namespace cor::Stabilizer {

struct RadiusLens;

// One lens: distortion, image size, intrinsics and pose.
struct LensCalibration {
  // 4 values (first always 1) for the polynomial fisheye, 5 (k1, k2, p1, p2,
  // k3) for the omnidirectional lens.
  Eigen::VectorXd coefficients;
  int32_t width = 0;
  int32_t height = 0;
  double fx = 0.0;
  double fy = 0.0;
  double cx = 0.0;
  double cy = 0.0;
  double xi = 0.0;
  int32_t lensType = -1;
  // 0 polynomial fisheye, 3 omnidirectional with radial-tangential
  // distortion, -1 unset.
  int32_t modelKind = -1;
  Eigen::Matrix3d rotation = Eigen::Matrix3d::Identity();
  Eigen::Vector3d translation = Eigen::Vector3d::Zero();
  // Bits 8 to 15 of the version token; carried, never interpreted.
  int32_t subVersion = 11;

  // Image-circle radius form of this lens (version 1 and 2 texts); the
  // inverse of RadiusLens::ToCalibration, the polynomial's constant term
  // included, so a radius read and written stays as it was.
  RadiusLens ToRadiusLens() const;
  // Whether the coefficients are its lens type's polynomial (to within
  // 1e-17): such a lens is written as version 1, its radius polynomial is its
  // type's with the constant term; any other is a lens of its own (version 2)
  // whose polynomial has none.
  bool HasLensTypeCoefficients() const;
};

// The radius form of one lens: the angle-to-radius polynomial in degrees, the
// nominal field of view and the image circle.
struct RadiusLens {
  double a[5] = {0.0, 1.0, 0.0, 0.0, 0.0};
  double fovDegrees = 0.0;
  int32_t lensType = -1;
  int32_t width = 0;
  int32_t height = 0;
  double cx = 0.0;
  double cy = 0.0;
  double r = 0.0;

  // The lens type's polynomial and field of view, with the given image and circle.
  static RadiusLens ForLensType(int32_t lensType, int32_t width, int32_t height, double cx, double cy, double r);

  // Fills coefficients, focal lengths, size, centre, lens type and model kind
  // of the record; its rotation, translation, xi and subVersion stay. The
  // focal lengths make the whole polynomial, constant term included, reach r
  // at half the field of view.
  void ToCalibration(LensCalibration& lens) const;
};

// A count and a heap block of that many records.
struct LensCalibrationArray {
  int32_t count = 0;
  std::unique_ptr<LensCalibration[]> lenses;

  LensCalibrationArray() = default;
  explicit LensCalibrationArray(int32_t n) { Resize(n); }
  LensCalibrationArray(const LensCalibrationArray& other);
  LensCalibrationArray& operator=(const LensCalibrationArray& other);
  LensCalibrationArray(LensCalibrationArray&&) noexcept = default;
  LensCalibrationArray& operator=(LensCalibrationArray&&) noexcept = default;

  // Same count: nothing changes. Another count: all records are replaced by
  // that many default records (none, and no block, for 0 or less).
  void Resize(int32_t n);

  LensCalibration& operator[](int32_t i) { return lenses[i]; }
  const LensCalibration& operator[](int32_t i) const { return lenses[i]; }
};

}  // namespace cor::Stabilizer
