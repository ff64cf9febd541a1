/*
 * Maps a viewing direction to a picture position in three steps: the angle from the z axis, the
 * radius that the lens polynomial gives for it, and the polar angle around the axis. Both public
 * projections end in ProjectClamped and differ in how they treat directions outside the field of
 * view. Centre, radius and picture size must be set before projecting, since the result is divided
 * by width and height.
 */
#include "CameraModel/FisheyeImageModel.h"

#include <algorithm>
#include <cmath>

#include <glm/ext/matrix_transform.hpp>

#include "llog/llog.h"

namespace orxrender {
namespace {

constexpr float kDegreesPerRadian = 57.29578f;
constexpr float kRadiansPerDegree = 0.017453292f;
constexpr float kQuarterTurn = 1.5707964f;

}  // namespace

FisheyeImageModel::FisheyeImageModel(const ZedeVazurozaRer::LensParameters& lens)
    : lensType(lens.lensType),
      c0(lens.c0),
      c1(lens.c1),
      c2(lens.c2),
      c3(lens.c3),
      c4(lens.c4),
      fovDegrees(static_cast<float>(lens.fovDegrees)) {
  // Computed once, so a later change to the coefficients or fovDegrees needs maxRadius updated
  // too.
  maxRadius = Polynomial(fovDegrees * 0.5f);
}

float FisheyeImageModel::Polynomial(float a) const {
  return c4 * powf(a, 4.0f) + c3 * powf(a, 3.0f) + c2 * powf(a, 2.0f) + c1 * a + c0;
}

float FisheyeImageModel::RadiusOfAngle(float thetaDegrees) const {
  return Polynomial(thetaDegrees) / maxRadius * radius;
}

// Ranges from 0 to 180 and doesn't depend on the vector's length; directions behind the lens give
// more than 90.
float FisheyeImageModel::ThetaDegrees(const glm::vec3& d) const {
  return atan2f(sqrtf(d.x * d.x + d.y * d.y), d.z) * kDegreesPerRadian;
}

void FisheyeImageModel::ProjectClamped(const glm::vec3& d, float theta, float* u,
                                       float* v) const {
  // On the axis atan2f(0, 0) is 0, so a non-zero c0 shifts the point along u only.
  const float phi = atan2f(d.y, d.x);
  const float rho = RadiusOfAngle(std::min(theta, fovDegrees * 0.5f));
  if (u) *u = (cosf(phi) * rho + centerX) / static_cast<float>(width);
  if (v) *v = (sinf(phi) * rho + centerY) / static_cast<float>(height);
}

float FisheyeImageModel::Project(const glm::vec3& direction, float* u, float* v) const {
  float uu = 0.0f;
  float vv = 0.0f;
  // Without outputs the result is u.
  ProjectClamped(direction, ThetaDegrees(direction), (u || !v) ? &uu : nullptr,
                 v ? &vv : nullptr);
  if (u) *u = uu;
  if (v) {
    *v = vv;
    return vv;
  }
  return uu;
}

bool FisheyeImageModel::ProjectWithMargin(const glm::vec3& direction, float marginDegrees,
                                          float* u, float* v) const {
  const float theta = ThetaDegrees(direction);
  // With 200° and a margin of 10°, 108° is accepted and drawn at the 100° edge, while 120° is
  // refused.
  if (theta > fovDegrees * 0.5f + marginDegrees) {
    if (u) *u = 0.0f;
    if (v) *v = 0.0f;
    return false;
  }
  ProjectClamped(direction, theta, u, v);
  return true;
}

glm::mat4 FisheyeImageModel::RotateMatrix() const {
  LLOG(VERBOSE) << "pitch:" << pitch << ", yaw:" << yaw << ", rol:" << roll;
  glm::mat4 m(1.0f);
  m = glm::rotate(m, pitch * kRadiansPerDegree + kQuarterTurn, glm::vec3(0.0f, 1.0f, 0.0f));
  m = glm::rotate(m, yaw * kRadiansPerDegree, glm::vec3(0.0f, 0.0f, 1.0f));
  m = glm::rotate(m, roll * kRadiansPerDegree, glm::vec3(1.0f, 0.0f, 0.0f));
  return m;
}

// Cycles the axes: x goes to y, y to z and z to x.
glm::mat4 FisheyeBaseRotation() {
  glm::mat4 m = glm::rotate(glm::mat4(1.0f), kQuarterTurn, glm::vec3(1.0f, 0.0f, 0.0f));
  return glm::rotate(m, kQuarterTurn, glm::vec3(0.0f, 1.0f, 0.0f));
}

}  // namespace orxrender
