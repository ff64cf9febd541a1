/*
 * Tells a sphere-covering object when its stabilisation changed, which matrix to use, and how
 * large a texture box one output pixel should average. Change detection compares the remembered
 * stabiliser, enabled flag and counter with the current ones, and each poll updates that counter.
 * The box size comes from the pass camera's geometry and the scene's viewport.
 */
#include "RenderObject/SphericalRenderObject.h"

#include <cmath>

#include <glm/geometric.hpp>

#include "Engine/Base/Camera.h"
#include "Stabilization/Stabilizer.h"
#include "llog/llog.h"

namespace orxrender {

namespace {
constexpr float kPi = 3.14159265358979323846f;
}  // namespace

SphericalRenderObject::SphericalRenderObject(const std::string& name) : TextureRenderObject(name) {}

SphericalRenderObject::~SphericalRenderObject() = default;

float SphericalRenderObject::GetContentMaxAngle() { return kPi; }

glm::mat4 SphericalRenderObject::GetStabilizationMatrix() {
  if (!stabilizerEnabled || !stabilizer) return glm::mat4(1.0f);
  const double t = stabilizer->GetGyroTimestamp(sampleTime);
  return useAlternateStabilizerMatrix ? stabilizer->GetStabilizerMatrix(t) : stabilizer->GetStabilizedMatrix(t);
}

bool SphericalRenderObject::pollStabilizer(int32_t since) {
  int current = since;
  const bool changed = stabilizer->HasChangedSince(since, current);
  // Stored even when nothing changed, so the next poll starts from the latest counter.
  stabilizerVersion = current;
  return changed;
}

bool SphericalRenderObject::CheckStabilizerUpdate() {
  if (!stabilizerTracked) {
    lastStabilizerEnabled = stabilizerEnabled;
    stabilizerTracked = true;
    lastStabilizer = stabilizer.get();
    if (stabilizer) pollStabilizer(-1);
    return true;
  }
  const bool before = lastStabilizer != nullptr && lastStabilizerEnabled;
  const bool now = stabilizer != nullptr && stabilizerEnabled;
  if (before != now) {
    lastStabilizerEnabled = stabilizerEnabled;
    // The raw pointer serves only for comparing identity; it is not dereferenced.
    lastStabilizer = stabilizer.get();
    if (stabilizer) {
      pollStabilizer(stabilizerVersion);
    } else {
      stabilizerVersion = 0;
    }
    return true;
  }
  if (!now) return false;
  if (stabilizer.get() != lastStabilizer) {
    lastStabilizer = stabilizer.get();
    pollStabilizer(stabilizerVersion);
    return true;
  }
  return pollStabilizer(stabilizerVersion);
}

glm::vec2 SphericalRenderObject::GetFilteringBoxSize(int width, int height) {
  if (fixedFilteringBoxSize != 0.0f) return glm::vec2(fixedFilteringBoxSize);
  Oryol::Camera* camera = passCamera;
  CHECK(camera != nullptr);
  auto* perspective = dynamic_cast<Oryol::PerspectiveCamera*>(camera);
  if (perspective == nullptr) return TextureRenderObject::GetFilteringBoxSize(width, height);
  const float d = glm::length(perspective->Position());
  float fov = perspective->GetEffectiveFov();
  int dim = height;
  const float roll = std::fabs(CameraRollDegrees(perspective->Quaternion()));
  if (std::fabs(roll - 90.0f) <= 1.0f || std::fabs(roll - 270.0f) <= 1.0f) {
    // At a quarter turn of roll the texture's width lies along the view's height, so the
    // horizontal angle is used: 60 degrees at aspect 2 become about 98.
    fov = 2.0f * std::atan(perspective->GetAspect() * std::tan(fov / 2.0f));
    dim = width;
  }
  const float h = fov / 2.0f;
  // Sine rule on the unit sphere: d = 1 and h = 30 degrees give 60. Once sin(h) * d exceeds 1,
  // asin returns NaN.
  float alpha = d < 0.01f ? h : std::asin(std::sin(h) * d) + h;
  auto* scene = dynamic_cast<Oryol::Scene*>(FindScene());
  float viewportHeight = scene ? static_cast<float>(scene->viewport[3]) : 0.0f;
  const float content = GetContentMaxAngle();
  if (std::isnan(alpha)) {
    // The view edge misses the unit sphere: the sphere's own edge as seen
    // from the camera.
    alpha = std::acos(1.0f / d);
    // Shrinks the viewport to the part the sphere fills: d = 3 and h = 30 degrees scale it by
    // about 0.61.
    viewportHeight = viewportHeight * std::tan(kPi / 2.0f - alpha) / std::tan(h);
  }
  // Without a scene the height is 0, and this avoids the division.
  if (viewportHeight == 0.0f) return glm::vec2(0.0f);
  // From the centre, h = 45 degrees, dim 2000 and a viewport of 1000 give 1.
  return glm::vec2(alpha * static_cast<float>(dim) / (content / 2.0f) / viewportHeight);
}

}  // namespace orxrender
