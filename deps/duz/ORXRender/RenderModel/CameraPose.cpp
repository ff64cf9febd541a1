/*
 * Turns perspective parameters into a symmetric frustum matrix, with zoom and the two scales
 * folded into the edges.
 */
#include "RenderModel/CameraPose.h"

#include <cmath>

namespace orxrender {

glm::mat4 ProjectionMatrix(const PerspectiveParams& p) {
  // Zoom shrinks the half height: fov pi/2, near 0.01 and zoom 2 give t = 0.005, so m[1][1]
  // becomes 2.
  const float t = static_cast<float>(std::tan(static_cast<double>(p.fov) / 2.0) * p.nearPlane / p.zoom);
  const float w = 2.0f * t * p.aspect;
  const float right = w / 2.0f / p.scaleX;
  const float left = -right;
  const float top = t / p.scaleY;
  const float bottom = -top;
  const float n = p.nearPlane, f = p.farPlane;
  glm::mat4 m(0.0f);
  m[0][0] = 2.0f * n / (right - left);
  m[1][1] = 2.0f * n / (top - bottom);
  m[2][0] = (right + left) / (right - left);
  m[2][1] = (top + bottom) / (top - bottom);
  m[2][2] = -(f + n) / (f - n);
  m[2][3] = -1.0f;
  m[3][2] = -2.0f * f * n / (f - n);
  return m;
}

}  // namespace orxrender
