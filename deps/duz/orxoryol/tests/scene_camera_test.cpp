// Camera projections against glm's own perspective and ortho functions;
// view matrices; plane and frustum tests.
#include <gtest/gtest.h>

#include <cmath>
#include <glm/gtc/matrix_transform.hpp>

#include "Engine/Base/Camera.h"
#include "Engine/Base/Plane.h"
#include "scene_log_capture.h"

using namespace Oryol;

namespace {
const glm::vec3 kUp(0, 1, 0);
constexpr float kPi = 3.14159265358979f;

// glm matrices are indexed by column first, so a[c][r] is row r of column c, and a failure prints
// its indices in that order.
void expectMatNear(const glm::mat4& a, const glm::mat4& b, float eps = 1e-5f) {
  for (int c = 0; c < 4; c++) {
    for (int r = 0; r < 4; r++) EXPECT_NEAR(a[c][r], b[c][r], eps) << "[" << c << "][" << r << "]";
  }
}
}  // namespace

TEST(PerspectiveCamera, MatchesGlmPerspective) {
  for (float fov : {0.5f, kPi / 2, 2.0f}) {
    for (float aspect : {1.0f, 4.0f / 3.0f, 0.5f}) {
      PerspectiveCamera cam(fov, aspect, "cam", kUp);
      // The short constructor takes no clip distances, so this also pins the defaults: near 0.01
      // and far 2000.
      expectMatNear(cam.GetProjectionMatrix(), glm::perspective(fov, aspect, 0.01f, 2000.0f), 1e-4f);
      PerspectiveCamera cam2(fov, aspect, 0.5f, 100.0f, "cam", kUp);
      expectMatNear(cam2.GetProjectionMatrix(), glm::perspective(fov, aspect, 0.5f, 100.0f), 1e-4f);
    }
  }
}

TEST(PerspectiveCamera, DefaultEntriesZoomAndScales) {
  PerspectiveCamera cam(kPi / 2, 1.0f, "cam", kUp);
  glm::mat4 p = cam.GetProjectionMatrix();
  // With a field of view of 90 degrees the vertical scale is 1 / tan(45 degrees) = 1, and an
  // aspect of 1 gives the same horizontally.
  EXPECT_NEAR(p[0][0], 1.0f, 1e-6f);
  EXPECT_NEAR(p[1][1], 1.0f, 1e-6f);
  EXPECT_FLOAT_EQ(p[2][2], -(2000.0f + 0.01f) / (2000.0f - 0.01f));
  EXPECT_FLOAT_EQ(p[3][2], -2.0f * 2000.0f * 0.01f / (2000.0f - 0.01f));
  EXPECT_EQ(p[2][3], -1.0f);
  EXPECT_EQ(p[2][0], 0.0f);
  EXPECT_EQ(p[3][3], 0.0f);
  cam.SetZoom(2);
  EXPECT_TRUE(cam.IsProjectionDirty());
  p = cam.GetProjectionMatrix();
  EXPECT_NEAR(p[0][0], 2.0f, 1e-5f);
  EXPECT_NEAR(p[1][1], 2.0f, 1e-5f);
  // Zoom 2 doubles the vertical scale to 2, so half the angle has a tangent of 0.5 and the full
  // angle is about 0.927 radians.
  EXPECT_FLOAT_EQ(cam.GetEffectiveFov(), 2.0f * std::atan(0.5f));
  // Zoom goes back to 1 so that the horizontal scale of 2 below comes from the frustum scale
  // alone.
  cam.SetZoom(1);
  cam.SetFrustumScaleX(2);
  p = cam.GetProjectionMatrix();
  EXPECT_NEAR(p[0][0], 2.0f, 1e-5f);
  EXPECT_NEAR(p[1][1], 1.0f, 1e-5f);
  // The effective field of view agrees with the projection's vertical scale.
  cam.SetFrustumScaleY(1.5f);
  EXPECT_NEAR(1.0f / std::tan(cam.GetEffectiveFov() / 2), cam.GetProjectionMatrix()[1][1], 1e-5f);
}

TEST(PerspectiveCamera, CacheAndCopy) {
  PerspectiveCamera a(1.0f, 2.0f, 0.1f, 50.0f, "a", kUp);
  a.GetProjectionMatrix();
  EXPECT_FALSE(a.IsProjectionDirty());
  a.GetProjectionMatrix();
  EXPECT_FALSE(a.IsProjectionDirty());
  a.SetFov(1.2f);
  a.SetZoom(3);
  a.SetFrustumScaleY(0.5f);
  a.SetPosition(glm::vec3(1, 2, 3));
  PerspectiveCamera b(0.1f, 1.0f, "b", kUp);
  // Fills b's cache with its old parameters. If the copy did not mark b dirty, the comparison
  // below would see this stale matrix.
  b.GetProjectionMatrix();
  a.CopyParametersTo(b);
  EXPECT_TRUE(b.IsProjectionDirty());
  expectMatNear(b.GetProjectionMatrix(), a.GetProjectionMatrix());
  // The copy covers projection parameters, not the transform: a stands at (1, 2, 3) while b stays
  // at the origin.
  EXPECT_EQ(b.Position(), glm::vec3(0.0f));
  b.UpdateProjectionMatrix();
  EXPECT_FALSE(b.IsProjectionDirty());
}

TEST(OrthographicCamera, MatchesGlmOrthoAndZoomsAboutTheCentre) {
  OrthographicCamera cam;
  EXPECT_EQ(cam.Name(), "OrthographicCamera");
  glm::mat4 p = cam.GetProjectionMatrix();
  expectMatNear(p, glm::ortho(-1.0f, 1.0f, -1.0f, 1.0f, 0.1f, 2000.0f));
  // Near 0.1 and far 2000 are 1999.9 apart and add up to 2000.1, which gives the two depth
  // entries.
  EXPECT_FLOAT_EQ(p[2][2], -2.0f / 1999.9f);
  EXPECT_FLOAT_EQ(p[3][2], -2000.1f / 1999.9f);
  // The camera takes top before bottom, here 50 then 0, while glm::ortho takes bottom before top.
  OrthographicCamera box(0, 100, 50, 0, "box", kUp);
  p = box.GetProjectionMatrix();
  expectMatNear(p, glm::ortho(0.0f, 100.0f, 0.0f, 50.0f, 0.1f, 2000.0f));
  // The box's corners (0, 0) and (100, 50) must land on -1 and 1 in both axes.
  EXPECT_NEAR((p * glm::vec4(0, 0, -1, 1)).x, -1.0f, 1e-6f);
  EXPECT_NEAR((p * glm::vec4(100, 50, -1, 1)).x, 1.0f, 1e-6f);
  EXPECT_NEAR((p * glm::vec4(0, 0, -1, 1)).y, -1.0f, 1e-6f);
  EXPECT_NEAR((p * glm::vec4(100, 50, -1, 1)).y, 1.0f, 1e-6f);
  box.SetZoom(2);
  const glm::mat4 z = box.GetProjectionMatrix();
  // The x scale goes from 2 / 100 = 0.02 to 0.04, so the visible width shrinks from 100 to 50,
  // from x = 25 to x = 75.
  EXPECT_FLOAT_EQ(z[0][0], 2 * p[0][0]);
  EXPECT_FLOAT_EQ(z[1][1], 2 * p[1][1]);
  // The centre (50, 25) still maps to the origin.
  EXPECT_NEAR((z * glm::vec4(50, 25, -1, 1)).x, 0.0f, 1e-6f);
  EXPECT_NEAR((z * glm::vec4(50, 25, -1, 1)).y, 0.0f, 1e-6f);
  OrthographicCamera full(-2, 2, 1, -1, 1, 10, "full", kUp);
  expectMatNear(full.GetProjectionMatrix(), glm::ortho(-2.0f, 2.0f, -1.0f, 1.0f, 1.0f, 10.0f));
}

TEST(Camera, ViewMatrixIsInverseWorld) {
  PerspectiveCamera cam(1.0f, 1.0f, "cam", kUp);
  cam.SetPosition(glm::vec3(0, 0, 5));
  // A camera moved to z = 5 sees the world shifted by -5.
  expectMatNear(cam.GetViewMatrix(), glm::translate(glm::mat4(1.0f), glm::vec3(0, 0, -5)));
  EXPECT_TRUE(cam.IsCamera());
  EXPECT_FALSE(cam.IsRenderObject());
}

TEST(Plane, SetNormalises) {
  Plane p;
  p.Set(0, 0, 2, 4);
  EXPECT_EQ(p.normal, glm::vec3(0, 0, 1));
  // The normal (0, 0, 2) has length 2, and the distance is divided by it as well: 4 / 2 = 2.
  EXPECT_EQ(p.distance, 2.0f);
  // A zero normal has no length to divide by, so it stops the process instead of producing NaNs.
  EXPECT_ENGINE_DEATH(p.Set(0, 0, 0, 1), "plane set, invalid parameters");
}

TEST(Frustum, IdentityIsTheClipCube) {
  // With the identity matrix clip space equals world space, so the planes are the cube faces at -1
  // and 1. Points on a face count as inside.
  const Frustum f(glm::mat4(1.0f));
  EXPECT_TRUE(f.IsPointInside(glm::vec3(0, 0, 0)));
  EXPECT_TRUE(f.IsPointInside(glm::vec3(1, 0, 0)));
  EXPECT_TRUE(f.IsPointInside(glm::vec3(-1, -1, 1)));
  EXPECT_FALSE(f.IsPointInside(glm::vec3(1.01f, 0, 0)));
  EXPECT_FALSE(f.IsPointInside(glm::vec3(0, 0, -1.01f)));
  // The centre lies 0.5 beyond the face at x = 1: radius 0.6 reaches back into the cube, 0.4 does
  // not.
  EXPECT_TRUE(f.IsSphereInside(glm::vec3(1.5f, 0, 0), 0.6f));
  EXPECT_FALSE(f.IsSphereInside(glm::vec3(1.5f, 0, 0), 0.4f));
}

TEST(Frustum, CameraFrustumAgreesWithClipSpace) {
  PerspectiveCamera cam(kPi / 2, 1.5f, 0.1f, 100.0f, "cam", kUp);
  cam.SetPosition(glm::vec3(1, 2, 3));
  cam.LookAt(glm::vec3(0, 0, -10));
  const glm::mat4 vp = cam.GetProjectionMatrix() * cam.GetViewMatrix();
  const Frustum f(vp);
  // Points tested against the clip-space inequalities directly.
  for (int i = 0; i < 200; i++) {
    // Fixed pseudo-scattered points, the same on each run: x and y within 60 of zero, z from 5
    // down to -115, so a few can fall behind the camera at z = 3.
    const glm::vec3 p(std::sin(i * 1.7f) * 60, std::cos(i * 0.9f) * 60, -std::fabs(std::sin(i * 0.3f)) * 120 + 5);
    const glm::vec4 c = vp * glm::vec4(p, 1);
    // Behind the camera w is negative and no absolute value can be at or below it, so such points
    // count as outside.
    const bool inClip = std::fabs(c.x) <= c.w && std::fabs(c.y) <= c.w && std::fabs(c.z) <= c.w;
    // Close to a face the two methods may round to different sides. At w = 50 the band is about
    // 0.05 wide on either side, and points inside it are skipped.
    const float margin = 1e-3f * std::fabs(c.w) + 1e-4f;
    const bool clearlyIn = std::fabs(c.x) < c.w - margin && std::fabs(c.y) < c.w - margin && std::fabs(c.z) < c.w - margin;
    const bool clearlyOut = std::fabs(c.x) > c.w + margin || std::fabs(c.y) > c.w + margin || std::fabs(c.z) > c.w + margin;
    if (clearlyIn || clearlyOut) {
      EXPECT_EQ(f.IsPointInside(p), inClip) << i;
    }
  }
}
