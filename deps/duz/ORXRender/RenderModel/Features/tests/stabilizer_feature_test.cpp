// The stabiliser feature: the stabilising rotation of a frame (identity when
// off or without a stabiliser; the stabiliser's matrices at its gyro time,
// with or without the viewing direction) and the hand-over to its target.
#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>

#include "RenderModel/Features/StabilizerFeature.h"
#include "RenderObject/SphericalRenderObject.h"
#include "Stabilization/Stabilizer.h"

namespace orxrender_test {
namespace {

using namespace orxrender;

// Distinct matrices per time: the stabilised one turns about +Y, the
// stabilising one about +X, by the gyro time; gyro time = frame time + 5.
class FakeStabilizer : public Stabilizer {
 public:
  bool LoadData() override { return true; }
  bool UpdateGyroData() override { return false; }
  glm::mat4 GetStabilizedMatrix(double t) override {
    return glm::rotate(glm::mat4(1.0f), float(t) * 0.01f, glm::vec3(0, 1, 0));
  }
  glm::quat GetStabilizedQuaternion(double) override { return glm::quat(1, 0, 0, 0); }
  glm::quat GetStabilizerQuaternion(double) override { return glm::quat(1, 0, 0, 0); }
  glm::quat GetDirectionalQuaternion(double) override { return glm::quat(1, 0, 0, 0); }
  glm::mat4 GetStabilizerMatrix(double t) override {
    return glm::rotate(glm::mat4(1.0f), float(t) * 0.01f, glm::vec3(1, 0, 0));
  }
  glm::mat4 GetDirectionalMatrix(double) override { return glm::mat4(1.0f); }
  double GetGyroTimestamp(double frameTime) override { return frameTime + 5.0; }
  double GetSecondaryGyroTimestamp(double frameTime) override { return frameTime; }
  void SetStabType(int) override {}
  int GetStabType() override { return 0; }
  bool HasChangedSince(int, int& current) override {
    current = 0;
    return false;
  }
  void PrintInfo() override { printed++; }
  int printed = 0;
};

// A spherical object that is never drawn: only its stabiliser state matters.
class UndrawnSphere : public SphericalRenderObject {
 public:
  UndrawnSphere() : SphericalRenderObject("sphere") {}
  void PrepareRender(Oryol::Camera*, bool) override {}
  ShaderSetupMap ShaderSetups() override { return {}; }
  void ApplyTextureParams(const std::shared_ptr<MediaTexture>&) override {}
};

TEST(StabilizerFeature, TheFramesStabilisingRotation) {
  const glm::mat4 identity(1.0f);
  auto stabilizer = std::make_shared<FakeStabilizer>();
  struct Case {
    const char* name;
    bool enabled, withStabilizer, alternate;
    glm::mat4 expected;
  };
  const Case cases[] = {
      {"off", false, true, false, identity},
      {"no stabiliser", true, false, false, identity},
      {"with the viewing direction", true, true, false, stabilizer->GetStabilizedMatrix(45.0)},
      {"the stabilising rotation alone", true, true, true, stabilizer->GetStabilizerMatrix(45.0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StabilizerFeatureImpl feature;
    feature.SetStabilizerEnabled(c.enabled);
    if (c.withStabilizer) feature.SetStabilizer(stabilizer);
    feature.SetUseAlternateStabilizerMatrix(c.alternate);
    EXPECT_EQ(feature.IsStabilizerEnabled(), c.enabled);
    EXPECT_EQ(feature.GetStabilizationMatrix(40.0), c.expected);
  }
  EXPECT_EQ(stabilizer->printed, 3);  // each stabiliser set is printed
}

TEST(StabilizerFeature, TheTargetGetsTheStabiliserAndTheSwitch) {
  auto stabilizer = std::make_shared<FakeStabilizer>();
  StabilizerFeatureImpl feature;
  feature.SetStabilizerEnabled(true);
  feature.SetStabilizer(stabilizer);
  UndrawnSphere object;
  feature.SetTarget(&object);  // set before: handed over now
  EXPECT_EQ(feature.GetTarget(), &object);
  EXPECT_EQ(object.GetStabilizer(), stabilizer);
  EXPECT_TRUE(object.IsStabilizerEnabled());
  feature.SetStabilizerEnabled(false);  // set after: passed on at once
  EXPECT_FALSE(object.IsStabilizerEnabled());
  feature.SetStabilizer(nullptr);
  EXPECT_EQ(object.GetStabilizer(), nullptr);
  feature.SetTarget(nullptr);
  feature.SetStabilizerEnabled(true);  // no target: the object keeps its state
  EXPECT_FALSE(object.IsStabilizerEnabled());
}

}  // namespace
}  // namespace orxrender_test
