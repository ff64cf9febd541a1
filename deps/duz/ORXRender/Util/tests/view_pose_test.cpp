// The view camera's pose: Euler quaternions, re-derived yaw and pitch,
// LookAt and RotateBetween against glm, the standard views.
#define GLM_ENABLE_EXPERIMENTAL
#include "Util/BaseCameraController.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include <glm/gtx/quaternion.hpp>

#include "Util/SphereViewMode.h"

namespace {

using orxrender::BaseCameraController;
using orxrender::EulerRotation;
using orxrender::SphereViewMode;

constexpr float kPi = 3.14159265358979323846f;

// The dot product is the cosine of half the angle between the rotations, so tol isn't an angle:
// 1e-6 still lets through about 0.003 radians.
void ExpectSameRotation(const glm::quat& a, const glm::quat& b, float tol) {
  // q and -q are one rotation.
  const float d = std::fabs(glm::dot(a, b));
  EXPECT_NEAR(d, 1.0f, tol) << a.x << " " << a.y << " " << a.z << " " << a.w << " vs " << b.x << " " << b.y << " "
                            << b.z << " " << b.w;
}

// Read from the right, roll is applied first, then pitch, then yaw. Angles up to 4 go past a half
// turn, and the components are compared with their sign, so q and -q would not both pass.
TEST(ViewPose, EulerIsTheAngleAxisProduct) {
  std::mt19937 rng(3);
  std::uniform_real_distribution<float> angle(-4.0f, 4.0f);
  for (int i = 0; i < 500; ++i) {
    const float y = angle(rng), p = angle(rng), r = angle(rng);
    const glm::quat expected = glm::angleAxis(y, glm::vec3(0, 1, 0)) * glm::angleAxis(p, glm::vec3(1, 0, 0)) *
                               glm::angleAxis(r, glm::vec3(0, 0, 1));
    const glm::quat q = EulerRotation(y, p, r);
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(q[k], expected[k], 2e-6) << i;
  }
}

TEST(ViewPose, YawAndPitchComeBackFromOrientations) {
  std::mt19937 rng(5);
  // The margin keeps yaw away from plus or minus pi, where rounding could return the same heading
  // with the opposite sign. Pitch stops at 89 degrees because yaw loses its meaning at the poles.
  std::uniform_real_distribution<float> yaw(-kPi + 1e-3f, kPi - 1e-3f);
  std::uniform_real_distribution<float> pitch(-89.0f * kPi / 180, 89.0f * kPi / 180);
  for (int i = 0; i < 1000; ++i) {
    BaseCameraController c(1);
    const float y = yaw(rng), p = pitch(rng);
    c.SetOrientation(EulerRotation(y, p, 0.0f));
    EXPECT_NEAR(c.GetYaw(), y, 1e-5) << i;
    EXPECT_NEAR(c.GetPitch(), p, 1e-5) << i;
  }
  BaseCameraController c(1);
  // The pose lists yaw, pitch, roll and distance in that order.
  c.SetPose({0.3f, 0.2f, 0.1f, 0.5f});
  EXPECT_EQ(c.GetOrientation(), EulerRotation(0.3f, 0.2f, 0.0f));
  // Setting the orientation derives yaw and pitch again from the quaternion. The roll of 0.1 must
  // survive this, as the view orientation below still expects it.
  c.SetOrientation(c.GetOrientation());
  EXPECT_NEAR(c.GetYaw(), 0.3f, 1e-6);
  EXPECT_NEAR(c.GetPitch(), 0.2f, 1e-6);
  // Roll enters only the view orientation.
  ExpectSameRotation(c.GetViewOrientation(), EulerRotation(0.3f, 0.2f, 0.1f), 1e-6f);
}

TEST(ViewPose, SmallTurnsAndPlainStores) {
  BaseCameraController c(1);
  c.SetYaw(0.5f);
  const glm::quat before = c.GetOrientation();
  // A turn of 0.00017 is dropped while 0.0002 is taken, so the threshold lies between them. The
  // exact comparisons show that neither the angle nor the quaternion moves for a dropped turn.
  c.SetYaw(0.5f + 0.00017f);
  EXPECT_EQ(c.GetYaw(), 0.5f);
  EXPECT_EQ(c.GetOrientation(), before);
  c.SetYaw(0.5f + 0.0002f);
  EXPECT_EQ(c.GetYaw(), 0.5f + 0.0002f);
  // The setters store what they are given: a field of view beyond a full turn and a negative
  // distance both come back unchanged.
  c.SetFov(9.0f);
  c.SetDistance(-3.0f);
  EXPECT_EQ(c.GetFov(), 9.0f);
  EXPECT_EQ(c.GetDistance(), -3.0f);
}

TEST(ViewPose, LookAt) {
  BaseCameraController c(1);
  c.LookAt({0, 0, -1});
  EXPECT_NEAR(c.GetYaw(), 0.0f, 1e-6);
  EXPECT_NEAR(c.GetPitch(), 0.0f, 1e-6);
  c.LookAt({0, 1, 0});
  // Only pitch is checked here, since a vertical direction has no horizontal part from which to
  // take a yaw.
  EXPECT_NEAR(c.GetPitch(), kPi / 2, 1e-6);
  std::mt19937 rng(9);
  std::uniform_real_distribution<float> u(-1.0f, 1.0f);
  for (int i = 0; i < 200; ++i) {
    // The vector is passed without normalising, so LookAt must cope with any length the draw
    // produces.
    const glm::vec3 v(u(rng), 0.9f * u(rng), u(rng));
    c.LookAt(v);
    const glm::vec3 forward = c.GetOrientation() * glm::vec3(0, 0, -1);
    const glm::vec3 n = glm::normalize(v);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(forward[k], n[k], 1e-5) << i;
    // Forward is (-sin yaw cos pitch, sin pitch, -cos yaw cos pitch), which gives these inverses.
    // Looking along (-1, 0, 0), for instance, means yaw = atan2(1, 0), a quarter turn to the left.
    EXPECT_NEAR(c.GetYaw(), std::atan2(-n.x, -n.z), 1e-5);
    EXPECT_NEAR(c.GetPitch(), std::asin(n.y), 1e-5);
  }
}

TEST(ViewPose, KeepYawAtThePoles) {
  BaseCameraController c(1);
  c.SetYaw(0.7f);
  c.SetKeepYawAtPoles(true);
  c.LookAt({0, 1, 0});
  // With the flag set, the old yaw must survive bit for bit at both poles, while pitch still
  // moves.
  EXPECT_EQ(c.GetYaw(), 0.7f);
  EXPECT_NEAR(c.GetPitch(), kPi / 2, 1e-6);
  c.LookAt({0, -1, 0});
  EXPECT_EQ(c.GetYaw(), 0.7f);
  c.SetKeepYawAtPoles(false);
  c.LookAt({0, 1, 0});
  // Without the flag yaw is derived afresh even at the pole. The test asks only that it changes,
  // not for a particular value.
  EXPECT_NE(c.GetYaw(), 0.7f);
}

TEST(ViewPose, RotateBetweenAgainstGlmRotation) {
  const struct {
    glm::vec3 a, b;
  } cases[] = {
      {{1, 0, 0}, {0, 0, -1}}, {{0, 0, -1}, {1, 0, 0}}, {{1, 0, 1}, {-1, 0, 2}},
      {{0, 0, -1}, {0, 0, 1}},  // opposite
      {{1, 0, 0}, {-1, 0, 0}},  // opposite
  };
  for (const auto& c : cases) {
    BaseCameraController cam(1);
    // A starting yaw of 0.2 keeps the view direction off the axes, so a turn about a wrong axis
    // shows up in the result.
    cam.SetPose({0.2f, 0.0f, 0.0f, 0.0f});
    const glm::vec3 before = cam.GetOrientation() * glm::vec3(0, 0, -1);
    // glm::rotation needs unit vectors, whereas RotateBetween below is given the raw ones, such as
    // (1, 0, 1).
    const glm::quat q = glm::rotation(glm::normalize(c.a), glm::normalize(c.b));
    cam.RotateBetween(c.a, c.b);
    // The camera turns against the rotation from a to b. For a = +x and b = -z, q is a quarter
    // turn to the left about y, so the view swings a quarter turn to the right, from yaw 0.2 to
    // 0.2 - pi/2.
    const glm::vec3 expected = glm::inverse(q) * before;
    const glm::vec3 forward = cam.GetOrientation() * glm::vec3(0, 0, -1);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(forward[k], expected[k], 1e-5) << c.a.x << c.b.x << " " << k;
    // The half turn is about an axis perpendicular to the first vector.
    if (glm::dot(glm::normalize(c.a), glm::normalize(c.b)) < -0.999f) {
      // These two checks are on glm's quaternion: w is the cosine of half the angle, so it is zero
      // for a half turn. Many axes would serve there, and the comparison above requires the
      // controller's choice to move the view as glm's does.
      EXPECT_NEAR(std::fabs(q.w), 0.0f, 1e-6);
      EXPECT_NEAR(glm::dot(glm::vec3(q.x, q.y, q.z), c.a), 0.0f, 1e-6);
    }
    // Yaw and pitch describe the new orientation.
    ExpectSameRotation(cam.GetOrientation(), EulerRotation(cam.GetYaw(), cam.GetPitch(), 0.0f), 1e-5f);
  }
}

TEST(ViewPose, ViewTransformAndScreenMapping) {
  BaseCameraController c(1);
  c.SetPose({0.4f, -0.3f, 0.0f, 0.6f});
  const glm::mat4 m = c.GetViewTransform();
  const glm::vec3 position(m[3]);
  const glm::vec3 back = c.GetOrientation() * glm::vec3(0, 0, 1);
  // The camera sits 0.6 behind the centre along its own +z axis and looks through the centre. The
  // middle ray therefore leaves the sphere exactly at the forward direction, as checked next.
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(position[k], 0.6f * back[k], 1e-6);
  glm::vec3 p;
  ASSERT_TRUE(c.ScreenToSphere({0.5f, 0.5f}, p));
  const glm::vec3 forward = -back;
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(p[k], forward[k], 1e-5);
  glm::vec2 s;
  ASSERT_TRUE(c.SphereToScreen(p, s));
  EXPECT_NEAR(s.x, 0.5f, 1e-5);
  EXPECT_NEAR(s.y, 0.5f, 1e-5);
}

TEST(ViewPose, StandardViews) {
  const SphereViewMode v = SphereViewMode::OfType(2, false);
  EXPECT_EQ(v.GetType(), 2);
  EXPECT_FALSE(v.IsAnimated());
  EXPECT_FLOAT_EQ(v.GetFov(), 137.0f * kPi / 180);
  EXPECT_FLOAT_EQ(v.GetPose().pitch, -kPi / 2);
  EXPECT_EQ(v.GetPose().distance, 1.0f);
  EXPECT_FLOAT_EQ(v.GetLimits().fovMin, 50.0f * kPi / 180);
  EXPECT_FLOAT_EQ(v.GetLimits().fovMax, 150.0f * kPi / 180);
  EXPECT_EQ(v.GetLimits().distanceMin, 0.01f);
  EXPECT_EQ(v.GetLimits().distanceMax, 1.8f);
  // A minimum of -FLT_MAX leaves pitch with no effective lower bound.
  EXPECT_EQ(v.GetLimits().pitchMin, -FLT_MAX);
  EXPECT_EQ(v.GetLimits().reservedMin, FLT_MIN);
  const struct {
    int type;
    // Angles are in degrees here and converted in the checks. Type 1 has both distance limits at
    // zero, which leaves the camera only the centre, and type 3 starts at its largest distance,
    // outside the unit sphere.
    float fovDeg, distance, distMin, distMax;
  } cases[] = {{0, 75, 0.6f, 0.01f, 1.8f}, {1, 90, 0, 0, 0}, {3, 75, 1.8f, 0.01f, 1.8f}};
  for (const auto& c : cases) {
    const SphereViewMode m = SphereViewMode::OfType(c.type, true);
    EXPECT_TRUE(m.IsAnimated());
    EXPECT_EQ(m.GetType(), c.type);
    EXPECT_NEAR(m.GetFov(), c.fovDeg * kPi / 180, 1e-6);
    EXPECT_EQ(m.GetPose().distance, c.distance);
    EXPECT_EQ(m.GetLimits().distanceMin, c.distMin);
    EXPECT_EQ(m.GetLimits().distanceMax, c.distMax);
    EXPECT_NEAR(m.GetLimits().fovMax, 140.0f * kPi / 180, 1e-6);
  }
  // A default view has type 100, and its equal fov limits leave no range to zoom in.
  const SphereViewMode d;
  EXPECT_EQ(d.GetType(), 100);
  EXPECT_FLOAT_EQ(d.GetFov(), 95.0f * kPi / 180);
  EXPECT_EQ(d.GetLimits().fovMin, d.GetLimits().fovMax);
  // A view built from explicit values has type 100 too, so the type can't tell it from a default
  // one. Its yaw starts at zero.
  const SphereViewMode a(0.1f, 1.0f, 0.5f, -1, 0.5f, 0.1f, 1, 2.0f, 0.9f, true);
  EXPECT_EQ(a.GetType(), 100);
  EXPECT_EQ(a.GetPose().pitch, 0.1f);
  EXPECT_EQ(a.GetPose().yaw, 0.0f);
  EXPECT_EQ(a.GetLimits().pitchMax, 1.0f);
  EXPECT_EQ(a.GetLimits().distanceMax, 0.9f);
}

// The call runs in a child process, and the text is matched against what that process prints
// before it dies. The number is part of the match, so the message must name the rejected type.
TEST(ViewPoseDeathTest, UnknownStandardView) {
  EXPECT_DEATH(SphereViewMode::OfType(4, false), "Unknown mode: 4");
}

}  // namespace
