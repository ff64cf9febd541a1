// The model of one fisheye lens image: where a viewing direction in the lens
// frame falls in the picture, and the lens's mounting rotation.
//
// Matrices are glm's: 4×4 single precision, column-major, acting on column
// vectors, so M · R applies R first.
#pragma once

#include <cstdint>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include "Source/LensTables.h"

namespace orxrender {

class FisheyeImageModel {
 public:
  FisheyeImageModel() = default;
  // Copies the lens type, coefficients and field of view; centre, radius,
  // angles and picture size start at 0; maxRadius = P(fovDegrees / 2).
  explicit FisheyeImageModel(const ZedeVazurozaRer::LensParameters& lens);

  // ρ(θ) = P(θ) / maxRadius · radius, pixels, for θ in degrees from the
  // optical axis. No clamping.
  float RadiusOfAngle(float thetaDegrees) const;

  // Normalised picture position (u, v) of a direction (z along the optical
  // axis). Directions beyond half the field of view land on the lens circle.
  // Each output is computed only when given; returns v when v is asked for,
  // else u.
  float Project(const glm::vec3& direction, float* u = nullptr, float* v = nullptr) const;

  // As Project, but a direction more than `marginDegrees` beyond the edge of the
  // field of view is refused: 0 goes to each given output and the result is
  // false.
  bool ProjectWithMargin(const glm::vec3& direction, float marginDegrees, float* u = nullptr,
                         float* v = nullptr) const;

  // The lens's mounting rotation:
  //   R(pitch + 90°, y) · R(yaw, z) · R(roll, x).
  glm::mat4 RotateMatrix() const;

  int32_t lensType = 0;
  float c0 = 0.0f;
  float c1 = 0.0f;
  float c2 = 0.0f;
  float c3 = 0.0f;
  float c4 = 0.0f;
  float fovDegrees = 0.0f;
  float centerX = 0.0f;  // centre of the lens circle, pixels
  float centerY = 0.0f;
  float radius = 0.0f;  // radius of the lens circle, pixels
  float yaw = 0.0f;     // mounting angles, degrees
  float pitch = 0.0f;
  float roll = 0.0f;
  int32_t width = 0;  // size of the picture centre and radius refer to
  int32_t height = 0;
  float maxRadius = 0.0f;  // P(fovDegrees / 2)

 private:
  float Polynomial(float thetaDegrees) const;
  float ThetaDegrees(const glm::vec3& direction) const;
  void ProjectClamped(const glm::vec3& direction, float thetaDegrees, float* u, float* v) const;
};

// The fixed rotation R(90°, x) · R(90°, y).
glm::mat4 FisheyeBaseRotation();

}  // namespace orxrender
