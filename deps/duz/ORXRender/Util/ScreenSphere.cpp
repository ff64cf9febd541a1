/*
 * Casts a screen point as a ray from the camera onto the unit sphere around the origin, and
 * projects a world point back to the screen. Both take the same camera transform, fov and aspect.
 */
#include "Util/ScreenSphere.h"

#include <cmath>

#include <glm/geometric.hpp>
#include <glm/matrix.hpp>
#include <glm/vec4.hpp>

#include "RenderModel/CameraPose.h"

namespace orxrender {

bool ScreenPointToViewDirection(const glm::vec2& screen, glm::vec3& out, const glm::mat4& cameraTransform,
                                float fov, float aspect) {
  // A point on the plane where the view is 1 high: at 90 degrees that plane is z = -0.5. Screen y
  // grows downwards, hence the flipped sign.
  const glm::vec4 q((screen.x - 0.5f) * aspect, 0.5f - screen.y, -0.5f / std::tan(fov * 0.5f), 1.0f);
  const glm::vec3 p(cameraTransform * q);
  const glm::vec3 t(cameraTransform[3]);
  const glm::vec3 d = glm::normalize(p - t);
  const float r = glm::length(t);
  const float s = -glm::dot(t, d);
  // The point of the ray's line nearest the origin. From (0, 0, 0.6) looking along -z, s is 0.6, c
  // the origin and the hit (0, 0, -1).
  const glm::vec3 c = t + s * d;
  const float cc = glm::dot(c, c);
  glm::vec3 result;
  if (s < 0.0f) {
    if (r > 1.0f) return false;
    if (r == 1.0f) {
      result = t;
    } else {
      result = t + (std::sqrt(1.0f - cc) - glm::length(t - c)) * d;
    }
  } else {
    if (std::sqrt(cc) > 1.0f) return false;
    result = t + (glm::length(t - c) + std::sqrt(1.0f - cc)) * d;
  }
  out = result;
  return true;
}

bool ViewDirectionToScreenPoint(const glm::vec3& point, glm::vec2& out, const glm::mat4& cameraTransform,
                                float fov, float aspect) {
  const glm::vec4 v = glm::inverse(cameraTransform) * glm::vec4(point, 1.0f);
  const glm::vec4 clip = ProjectionMatrix(PerspectiveParams(fov, aspect, 0.01f, 2000.0f, 1.0f, 1.0f, 1.0f)) * v;
  const float z = clip.z / clip.w;
  if (z < 0.0f || z > 1.0f) return false;
  const float u = (clip.x / clip.w + 1.0f) * 0.5f;
  const float w = (1.0f - clip.y / clip.w) * 0.5f;
  out = glm::vec2(u, w);
  return u >= 0.0f && u <= 1.0f && w >= 0.0f && w <= 1.0f;
}

}  // namespace orxrender
