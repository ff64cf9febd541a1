/*
 * Computes where a direction falls in a lens image and how much each lens counts near the seam,
 * along with image row times and blends between orientations. The functions keep no state.
 * LensMatrix turns a direction into the lens frame that ProjectLens expects, whereas the seam
 * weights take the direction before that turn.
 */
#include "FisheyeMath.h"

#include <algorithm>
#include <cmath>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/geometric.hpp>

#include "CameraModel/FisheyeImageModel.h"
#include "CameraModel/FisheyeModel.h"

namespace cormedia {

namespace {
constexpr float kPi = 3.14159265358979323846f;
float degreesOf(float radians) { return radians * 180.0f / kPi; }
}  // namespace

float SeamSCurve(float x) {
  x = std::clamp(x, 0.0f, 1.0f);
  // Both branches give 0.5 at x = 0.5, so the curve has no step there; x = 0.25 gives about 0.014.
  if (x <= 0.5f) return 0.5f * std::pow(2.0f * x, 5.2f);
  return 1.0f - 0.5f * std::pow(2.0f * (1.0f - x), 5.2f);
}

float SeamAlpha(const glm::vec3& p, float blendDegrees) {
  // With a blend of 10 degrees the weight is 1 at 85 degrees from -z, 0.5 at 90 and 0 at 95.
  const float angle = degreesOf(std::atan2(std::hypot(p.x, p.y), -p.z));
  return std::clamp(((90.0f - angle) + blendDegrees / 2.0f) / blendDegrees, 0.0f, 1.0f);
}

float NarrowedBlendDegrees(const glm::vec3& p, float blendDegrees) {
  const glm::vec3 q = glm::normalize(p);
  if (q.y >= 0.0f) return blendDegrees;
  // For a blend of 20, q.y = -0.5 gives 18.75 degrees, and straight down gives the floor of 5.
  return std::clamp((1.0f - std::pow(-q.y, 4.0f)) * blendDegrees, 5.0f, blendDegrees);
}

float StitchWeight(const glm::vec3& p, float blendDegrees, bool narrowing) {
  const float b = narrowing ? NarrowedBlendDegrees(p, blendDegrees) : blendDegrees;
  return SeamSCurve(SeamAlpha(p, b));
}

float SphereWeight(const glm::vec3& p, float blendDegrees, bool narrowing) {
  if (p.y > 0.0f || narrowing) return StitchWeight(p, blendDegrees, p.y <= 0.0f && narrowing);
  // At p.y = 0 this equals the angle SeamAlpha uses, so the halves meet without a step.
  const float angle = std::fabs(degreesOf(std::atan2(p.x, -p.z)));
  const float a = (blendDegrees / 2.0f + 90.0f) - angle;
  return SeamSCurve(a / blendDegrees);
}

glm::vec3 PanoramaDirection(float u, float v, float theta) {
  (void)u;
  const float phi = kPi * (1.0f - v);
  return glm::vec3(-std::sin(phi) * std::sin(theta), std::cos(phi), std::sin(phi) * std::cos(theta));
}

float PanoramaLongitude(float u) { return 2.0f * kPi * u; }

float SingleLongitude(float u, float span) { return u * span + (kPi - span / 2.0f); }

glm::vec2 ProjectLens(const glm::vec3& p, const orxrender::FisheyeImageModel& lens) {
  const float half = lens.fovDegrees * 0.5f;
  // Directions beyond the field of view land on the rim, because at theta = half the ratio below
  // is 1 and r equals the radius.
  const float theta = std::min(degreesOf(std::atan2(std::hypot(p.x, p.y), p.z)), half);
  const float phi = std::atan2(p.y, p.x);
  auto map = [&](float a) { return lens.c0 + a * (lens.c1 + a * (lens.c2 + a * (lens.c3 + a * lens.c4))); };
  const float r = map(theta) / map(half) * lens.radius;
  return glm::vec2((r * std::cos(phi) + lens.centerX) / float(lens.width),
                   (r * std::sin(phi) + lens.centerY) / float(lens.height));
}

glm::mat3 BaseRotation() { return glm::mat3(orxrender::FisheyeBaseRotation()); }

glm::mat3 LensMatrix(const orxrender::FisheyeModel& model, int lens) {
  const glm::mat4 r = model.GetModel(size_t(lens)).RotateMatrix();
  if (lens == 0) return glm::mat3(r) * BaseRotation();
  // glm::rotate multiplies on the right, so the half turn acts before the lens rotation.
  return glm::mat3(glm::rotate(r, kPi, glm::vec3(0, 0, 1))) * BaseRotation();
}

std::pair<float, float> LensPolarRange(float fovDegrees, int fisheyeIndex) {
  const float half = fovDegrees * 0.5f * kPi / 180.0f;
  if (fisheyeIndex == 1) return {0.0f, half};
  return {kPi - half, kPi};
}

bool InPolarRange(const glm::vec3& p, const std::pair<float, float>& range) {
  const float a = std::atan2(std::hypot(p.x, p.y), p.z);
  return !(a > range.second || a < range.first);
}

bool ClippedByLayout1(const glm::vec2& t) { return t.y < 0.0f || t.y > 1.0f; }

double RowTime(double frameTime, double readout, double v) { return frameTime - readout / 2.0 + v * readout; }

float BandFraction(float z) { return (z + 0.05f) * 10.0f; }

glm::quat SlerpShortest(const glm::quat& a, glm::quat b, float t) {
  float c = glm::dot(a, b);
  if (c < 0.0f) {
    // A quaternion and its negative are the same rotation, so flipping b changes the path but not
    // the end orientation.
    b = -b;
    c = -c;
  }
  // Avoids dividing by a sine close to zero.
  if (c > 0.9999999f) return glm::normalize(a * (1.0f - t) + b * t);
  const float angle = std::acos(c);
  const float s = std::sin(angle);
  return a * (std::sin((1.0f - t) * angle) / s) + b * (std::sin(t * angle) / s);
}

}  // namespace cormedia
