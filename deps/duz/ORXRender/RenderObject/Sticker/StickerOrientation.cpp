/*
 * Builds rotations that carry the sticker's -y axis onto a direction, either by the shortest arc
 * or by a tilt about x followed by a turn about y.
 */
#include "RenderObject/Sticker/StickerOrientation.h"

#include <cmath>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/gtx/quaternion.hpp>

namespace orxrender {

glm::mat4 StickerOrientation(const glm::vec3& direction, bool rotateFromNadir) {
  if (rotateFromNadir) {
    return glm::mat4_cast(glm::rotation(glm::vec3(0.0f, -1.0f, 0.0f), glm::normalize(direction)));
  }
  const float x = direction.x, y = direction.y, z = direction.z;
  // The tilt is 0 for straight down and 90 degrees at the horizon.
  const float b = std::atan2(std::sqrt(x * x + z * z), -y);
  const float a = std::atan2(x, -z);
  return glm::rotate(glm::mat4(1.0f), -a, glm::vec3(0.0f, 1.0f, 0.0f)) *
         glm::rotate(glm::mat4(1.0f), b, glm::vec3(1.0f, 0.0f, 0.0f));
}

// The spin about y acts first, so it leaves the -y axis on the direction.
glm::mat4 StickerRotation(const glm::vec3& direction, float angle, bool rotateFromNadir) {
  return StickerOrientation(direction, rotateFromNadir) *
         glm::rotate(glm::mat4(1.0f), angle, glm::vec3(0.0f, 1.0f, 0.0f));
}

}  // namespace orxrender
