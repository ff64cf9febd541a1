// Between a point on the screen of a view and a point on the unit sphere the
// panorama is drawn on. The camera may sit inside or outside the sphere, so
// a screen point maps through a ray-sphere intersection (the far one).
// Pure functions, any thread.
#pragma once

#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

namespace orxrender {

// `screen` is normalised to the view ((0, 0) top left, (1, 1) bottom right);
// `cameraTransform` maps camera space (looking along -z, y up) to world
// space; `fov` is vertical in radians, `aspect` width over height. False
// when the ray misses the sphere; `out` is written only on success.
bool ScreenPointToViewDirection(const glm::vec2& screen, glm::vec3& out, const glm::mat4& cameraTransform,
                                float fov, float aspect);

// False without writing when the point lies before the near or beyond the far
// plane; otherwise writes the screen point and answers whether it lies on
// the screen.
bool ViewDirectionToScreenPoint(const glm::vec3& point, glm::vec2& out, const glm::mat4& cameraTransform,
                                float fov, float aspect);

}  // namespace orxrender
