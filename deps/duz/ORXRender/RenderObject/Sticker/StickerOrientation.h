#pragma once
// Where a sticker faces: the rotation that turns -Y (the direction sticker
// meshes face) onto the sticker's direction, either the shortest arc from
// the bottom pole or by the direction's polar and azimuth angles, and the
// sticker rotation with its roll about its own facing axis.
#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

namespace orxrender {

// rotateFromNadir: the shortest-arc rotation from (0, -1, 0) to direction (a
// half turn about an axis perpendicular to -Y for the opposite direction).
// Otherwise Ry(-a) * Rx(b), b = atan2(sqrt(x^2 + z^2), -y), a = atan2(x, -z).
glm::mat4 StickerOrientation(const glm::vec3& direction, bool rotateFromNadir);
// StickerOrientation * Ry(angle).
glm::mat4 StickerRotation(const glm::vec3& direction, float angle, bool rotateFromNadir);

}  // namespace orxrender
