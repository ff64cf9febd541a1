/*
 * Builds the view and projection matrices of perspective and orthographic cameras. The view matrix
 * is worked out on each call from the node's world transform, while the projection matrix is
 * cached and rebuilt by its getter when projectionDirty is set. Code that changes a projection
 * parameter must set that flag, or the getter returns the old matrix.
 */
#include "Engine/Base/Camera.h"

#include <cmath>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/matrix.hpp>

namespace Oryol {

glm::mat4 Camera::GetViewMatrix() { return glm::inverse(GetWorldMatrix()); }

// -------------------------------------------------------------- perspective

PerspectiveCamera::PerspectiveCamera(float32 fov_, float32 aspect_, const std::string& name, const glm::vec3& up)
    : Camera(name, up), fov(fov_), aspect(aspect_) {}

PerspectiveCamera::PerspectiveCamera(float32 fov_, float32 aspect_, float32 near, float32 far,
                                     const std::string& name, const glm::vec3& up)
    : Camera(name, up), fov(fov_), aspect(aspect_), near_(near), far_(far) {}

void PerspectiveCamera::UpdateProjectionMatrix() {
  // Half the height of the near plane, with fov as the full vertical angle in radians. For near 1,
  // fov pi/2 and zoom 1 it is 1; aspect 2 then gives a width of 4. Zoom 2 halves both.
  float32 t = static_cast<float32>(static_cast<float64>(near_) * std::tan(static_cast<float64>(fov) / 2.0) /
                                   static_cast<float64>(zoom));
  const float32 height = 2.0f * t;
  const float32 width = aspect * height;
  const float32 l = -width / 2.0f / frustumScaleX;
  const float32 r = width / 2.0f / frustumScaleX;
  const float32 b = -t / frustumScaleY;
  // Divided only now, because width above must come from the unscaled height.
  t = t / frustumScaleY;
  projectionMatrix = glm::frustum(l, r, b, t, near_, far_);
  projectionDirty = false;
}

glm::mat4 PerspectiveCamera::GetProjectionMatrix() {
  if (projectionDirty) UpdateProjectionMatrix();
  return projectionMatrix;
}

float32 PerspectiveCamera::GetEffectiveFov() const {
  return 2.0f * std::atan2(std::tan(fov / 2.0f) / frustumScaleY / zoom, 1.0f);
}

void PerspectiveCamera::CopyParametersTo(PerspectiveCamera& other) const {
  other.fov = fov;
  other.aspect = aspect;
  other.near_ = near_;
  other.far_ = far_;
  other.zoom = zoom;
  other.frustumScaleX = frustumScaleX;
  other.frustumScaleY = frustumScaleY;
  // The other camera's cached matrix was built from its old values.
  other.projectionDirty = true;
}

// ------------------------------------------------------------- orthographic

OrthographicCamera::OrthographicCamera() : Camera("OrthographicCamera", glm::vec3(0, 1, 0)) {}

OrthographicCamera::OrthographicCamera(float32 l, float32 r, float32 t, float32 b, const std::string& name,
                                       const glm::vec3& up)
    : Camera(name, up), left(l), right(r), top(t), bottom(b) {}

OrthographicCamera::OrthographicCamera(float32 l, float32 r, float32 t, float32 b, float32 near, float32 far,
                                       const std::string& name, const glm::vec3& up)
    : Camera(name, up), left(l), right(r), top(t), bottom(b), near_(near), far_(far) {}

void OrthographicCamera::UpdateProjectionMatrix() {
  // Zoom shrinks the box about its centre: left 0, right 100 and zoom 2 give 25 to 75.
  const float32 cx = (left + right) / 2.0f;
  const float32 dx = (right - left) / (2.0f * zoom);
  const float32 cy = (top + bottom) / 2.0f;
  const float32 dy = (top - bottom) / (2.0f * zoom);
  projectionMatrix = glm::ortho(cx - dx, cx + dx, cy - dy, cy + dy, near_, far_);
  projectionDirty = false;
}

glm::mat4 OrthographicCamera::GetProjectionMatrix() {
  if (projectionDirty) UpdateProjectionMatrix();
  return projectionMatrix;
}

}  // namespace Oryol
