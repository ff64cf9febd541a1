#pragma once
// Helpers of the fisheye objects' GL tests: the turn from the render frame
// into the synthetic camera's world, frustum planes in double precision and
// a pinhole camera from the centre.
#include <cmath>
#include <memory>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>

#include "CameraModel/FisheyeImageModel.h"
#include "Engine/Base/Camera.h"

namespace orxrender_test {

// Render frame to the synthetic camera's world: Rz(180) R(90, x) R(90, y).
inline glm::dmat3 RenderToCameraWorld() {
  return glm::dmat3(glm::rotate(glm::dmat4(1.0), 3.14159265358979323846, glm::dvec3(0, 0, 1))) *
         glm::dmat3(glm::dmat4(orxrender::FisheyeBaseRotation()));
}

// Gribb-Hartmann planes of a matrix, normalised; a point p is inside plane
// q when dot(q.xyz, p) + q.w >= 0.
inline std::vector<glm::dvec4> FrustumPlanes(const glm::dmat4& m) {
  std::vector<glm::dvec4> out;
  const glm::dvec4 r0(m[0][0], m[1][0], m[2][0], m[3][0]), r1(m[0][1], m[1][1], m[2][1], m[3][1]),
      r2(m[0][2], m[1][2], m[2][2], m[3][2]), r3(m[0][3], m[1][3], m[2][3], m[3][3]);
  for (const glm::dvec4& p : {r3 + r2, r3 - r2, r3 + r0, r3 - r0, r3 - r1, r3 + r1}) {
    out.push_back(p / glm::length(glm::dvec3(p)));
  }
  return out;
}

// Yaw about y, then pitch about x (degrees).
inline glm::quat YawPitch(double yawDegrees, double pitchDegrees) {
  const double d = 3.14159265358979323846 / 180.0;
  return glm::angleAxis(float(yawDegrees * d), glm::vec3(0, 1, 0)) *
         glm::angleAxis(float(pitchDegrees * d), glm::vec3(1, 0, 0));
}

// A perspective camera at the centre with a vertical field of view in
// degrees, the aspect of w x h and an orientation.
inline std::shared_ptr<Oryol::PerspectiveCamera> Pinhole(float fovDegrees, int w, int h, const glm::quat& q) {
  auto p = std::make_shared<Oryol::PerspectiveCamera>(float(fovDegrees * 3.14159265358979323846 / 180.0),
                                                      float(w) / float(h), "view", glm::vec3(0, 1, 0));
  p->SetQuaternion(q);
  return p;
}

}  // namespace orxrender_test
