#pragma once
// A plane with a unit normal, and the six planes of a view volume taken
// from a projection * view (* model) matrix (Gribb-Hartmann).
#include <cmath>
#include <glm/geometric.hpp>
#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include "Core/Assertion.h"

namespace Oryol {

template <typename T>
class PlaneT {
 public:
  using vec3 = glm::vec<3, T, glm::defaultp>;

  PlaneT() = default;
  PlaneT(T a, T b, T c, T d) { Set(a, b, c, d); }

  // Normalises (a, b, c) and d by the length of (a, b, c).
  void Set(T a, T b, T c, T d) {
    const T length = std::sqrt(a * a + b * b + c * c);
    o_assert_msg(length != 0, "plane set, invalid parameters");
    normal = vec3(a, b, c) / length;
    distance = d / length;
  }
  // Signed distance: >= 0 on the inner side.
  T SignedDistance(const vec3& p) const { return glm::dot(normal, p) - distance; }

  vec3 normal{0};
  T distance = 0;
};

using Plane = PlaneT<float>;

class Frustum {
 public:
  enum Side { Near = 0, Far, Left, Right, Top, Bottom, NumPlanes };

  explicit Frustum(const glm::mat4& m) {
    const glm::vec4 r0(m[0][0], m[1][0], m[2][0], m[3][0]);
    const glm::vec4 r1(m[0][1], m[1][1], m[2][1], m[3][1]);
    const glm::vec4 r2(m[0][2], m[1][2], m[2][2], m[3][2]);
    const glm::vec4 r3(m[0][3], m[1][3], m[2][3], m[3][3]);
    const glm::vec4 rows[NumPlanes] = {r3 + r2, r3 - r2, r3 + r0, r3 - r0, r3 - r1, r3 + r1};
    for (int i = 0; i < NumPlanes; i++) planes[i].Set(rows[i].x, rows[i].y, rows[i].z, -rows[i].w);
  }

  bool IsPointInside(const glm::vec3& p) const {
    for (const Plane& plane : planes) {
      if (plane.SignedDistance(p) < 0) return false;
    }
    return true;
  }
  // Inside or crossing the boundary.
  bool IsSphereInside(const glm::vec3& centre, float radius) const {
    for (const Plane& plane : planes) {
      if (plane.SignedDistance(centre) < -radius) return false;
    }
    return true;
  }

  Plane planes[NumPlanes];
};

}  // namespace Oryol
