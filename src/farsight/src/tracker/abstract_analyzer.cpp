/*
 * Turns a longitude and colatitude in radians into a stored orientation: angles to a unit vector,
 * vector to a yaw and pitch rotation, and the inverse of that to a quaternion in x, y, z, w order.
 */
#include "farsight/tracker/abstract_analyzer.h"

#include <algorithm>
#include <cmath>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>

namespace atelier {

glm::vec3 directionFromAngles(float longitude, float colatitude) {
  return {-std::sin(longitude) * std::sin(colatitude), std::cos(colatitude),
          std::cos(longitude) * std::sin(colatitude)};
}

glm::mat4 orientationFromDirection(const glm::vec3& direction) {
  const float length = glm::length(direction);
  const float yaw = std::atan2(-direction.x, -direction.z);
  // The clamp stops rounding from pushing the ratio past 1, where asin gives NaN; a zero vector
  // gets pitch 0.
  const float pitch = length > 0.0f ? std::asin(std::clamp(direction.y / length, -1.0f, 1.0f)) : 0.0f;
  const glm::mat4 ry = glm::rotate(glm::mat4(1.0f), yaw, glm::vec3(0.0f, 1.0f, 0.0f));
  const glm::mat4 rx = glm::rotate(glm::mat4(1.0f), pitch, glm::vec3(1.0f, 0.0f, 0.0f));
  // Pitch is applied first, then yaw, which together carry -z onto the direction.
  return ry * rx;
}

std::array<float, 4> quaternionOf(const glm::mat4& rotation) {
  const glm::quat q = glm::normalize(glm::quat_cast(rotation));
  return {q.x, q.y, q.z, q.w};
}

std::array<float, 4> orientationFromAngles(float longitude, float colatitude) {
  return quaternionOf(glm::inverse(orientationFromDirection(directionFromAngles(longitude, colatitude))));
}

}  // namespace atelier
