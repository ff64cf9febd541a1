#pragma once
// Between normalised screen points and directions of the view sphere, as a
// render model's camera maps them (the sticker feature picks and bounds its
// stickers through it). Implemented by the sphere and plane-stitching models.
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

namespace orxrender {

class SphereSceneFeature {
 public:
  // False when the point's ray misses the sphere.
  virtual bool PointToDirection(const glm::vec2& point, glm::vec3& direction) = 0;
  // False when the direction falls outside the view.
  virtual bool DirectionToPoint(const glm::vec3& direction, glm::vec2& point) = 0;
  virtual ~SphereSceneFeature() = default;
};

}  // namespace orxrender
