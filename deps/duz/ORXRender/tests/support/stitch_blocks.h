#pragma once
// The blocks of the double-lens stitch programs as the double-lens stitch
// object fills them from the fisheye model of an offset (tests and
// benchmarks).
#include <algorithm>
#include <vector>

#include <glm/ext/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <glm/mat3x3.hpp>
#include <glm/mat4x4.hpp>

#include "CameraModel/FisheyeModel.h"

namespace orxrender_test {

inline void put(std::vector<float>& b, int index, const glm::mat4& m) {
  std::copy(glm::value_ptr(m), glm::value_ptr(m) + 16, b.begin() + index * 4);
}

// The double-lens stitch blocks as the double-lens stitch object fills them
// from the fisheye model of an offset: lens rotations R0 = M0 P and
// R1 = M1 Rz(180) P, identity content and frame rotations, lens 0's
// polynomial, field of view and image size, each lens's circle, the blend
// angle of the lens type; fragment: mirror flag, taper on, blend angle.
struct StitchBlocks {
  std::vector<float> vs = std::vector<float>(24 * 4, 0.0f);
  std::vector<float> fs = std::vector<float>(4, 0.0f);
  float blend = 0.0f;
};

inline StitchBlocks doubleStitchBlocks(const orxrender::FisheyeModel& model) {
  StitchBlocks b;
  const orxrender::FisheyeImageModel& l0 = model.GetModel(0);
  const orxrender::FisheyeImageModel& l1 = model.GetModel(1);
  const glm::mat3 p(orxrender::FisheyeBaseRotation());
  const glm::mat3 r0 = glm::mat3(l0.RotateMatrix()) * p;
  const glm::mat3 r1 = glm::mat3(glm::rotate(l1.RotateMatrix(), 3.14159265358979f, glm::vec3(0, 0, 1))) * p;
  put(b.vs, 0, glm::mat4(r0));
  put(b.vs, 4, glm::mat4(r1));
  put(b.vs, 8, glm::mat4(1.0f));
  put(b.vs, 12, glm::mat4(1.0f));
  b.blend = float(model.fisheyeParameter);
  const float lens[16] = {l0.c0,      l0.c1,       l0.c2,       l0.c3,  l0.c4,      l0.fovDegrees,
                          b.blend,    float(l0.width), float(l0.height), l0.centerX, l0.centerY, l0.radius,
                          l1.centerX, l1.centerY,  l1.radius,   1.0f};
  std::copy(lens, lens + 16, b.vs.begin() + 16 * 4);
  put(b.vs, 20, glm::mat4(1.0f));
  b.fs = {model.fisheyeFlag2 ? 1.0f : 0.0f, 1.0f, b.blend, 0.0f};
  return b;
}

}  // namespace orxrender_test
