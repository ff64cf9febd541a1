#pragma once
// A stabiliser for the render objects' tests: a fixed stabilising rotation
// and viewing direction, a gyro time that is the frame time plus a delay, and
// a change counter the test bumps.
#include <vector>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>

#include "Stabilization/Stabilizer.h"

namespace orxrender_test {

class TestStabilizer : public orxrender::Stabilizer {
 public:
  TestStabilizer(const glm::mat4& stabilizing = glm::mat4(1.0f), const glm::mat4& direction = glm::mat4(1.0f))
      : stabilizing(stabilizing), direction(direction) {}

  bool LoadData() override { return true; }
  bool UpdateGyroData() override { return true; }
  glm::mat4 GetStabilizedMatrix(double time) override {
    askedTimes.push_back(time);
    return direction * stabilizing;
  }
  glm::quat GetStabilizedQuaternion(double) override { return glm::quat_cast(direction * stabilizing); }
  glm::quat GetStabilizerQuaternion(double) override { return glm::quat_cast(stabilizing); }
  glm::quat GetDirectionalQuaternion(double) override { return glm::quat_cast(direction); }
  glm::mat4 GetStabilizerMatrix(double time) override {
    askedTimes.push_back(time);
    return stabilizing;
  }
  glm::mat4 GetDirectionalMatrix(double) override { return direction; }
  double GetGyroTimestamp(double frameTime) override { return frameTime + delayMs; }
  double GetSecondaryGyroTimestamp(double frameTime) override { return frameTime + delayMs; }
  void SetStabType(int type) override { stabType = type; }
  int GetStabType() override { return stabType; }
  bool HasChangedSince(int version, int& current) override {
    polls++;
    current = counter;
    return version != counter;
  }

  glm::mat4 stabilizing;
  glm::mat4 direction;
  double delayMs = 12.5;
  int stabType = 0;
  int counter = 0;
  int polls = 0;
  std::vector<double> askedTimes;
};

}  // namespace orxrender_test
