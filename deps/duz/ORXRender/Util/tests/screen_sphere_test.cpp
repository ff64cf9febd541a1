// Screen points to sphere points and back, against a ray-sphere intersection
// solved in double precision.
#include "Util/ScreenSphere.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include <glm/gtc/quaternion.hpp>
#include <glm/gtc/matrix_transform.hpp>

namespace {

using orxrender::ScreenPointToViewDirection;
using orxrender::ViewDirectionToScreenPoint;

// The pose takes camera space to world space. glm stores columns, so the rotation fills columns 0
// to 2 and column 3 is the camera's position, which the tests read back as md[3].
glm::mat4 Camera(const glm::quat& q, const glm::vec3& t) {
  glm::mat4 m = glm::mat4_cast(q);
  m[3] = glm::vec4(t, 1.0f);
  return m;
}

// Four independent normal draws point equally in every direction of quaternion space, so
// normalising them gives uniformly spread rotations. Uniform draws would crowd towards the corners
// of a cube.
glm::quat RandomRotation(std::mt19937& rng) {
  std::normal_distribution<float> n;
  return glm::normalize(glm::quat(n(rng), n(rng), n(rng), n(rng)));
}

TEST(ScreenSphere, FarRootOfTheRayForCamerasInsideAndOutside) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  std::uniform_real_distribution<float> sym(-1.0f, 1.0f);
  int hits = 0, misses = 0;
  for (int i = 0; i < 4000; ++i) {
    // Odd rounds put the camera inside the unit sphere (radius 0 to 0.95), even rounds outside
    // (1.05 to 3.05). The gap keeps it off the surface, where rounding could decide which side it
    // is on.
    const float radius = i % 2 ? 0.95f * unit(rng) : 1.05f + 2.0f * unit(rng);
    glm::vec3 dir(sym(rng), sym(rng), sym(rng));
    if (glm::length(dir) < 1e-3f) continue;
    const glm::vec3 t = glm::normalize(dir) * radius;
    const glm::mat4 m = Camera(RandomRotation(rng), t);
    const float fov = 0.3f + 2.0f * unit(rng);
    const float aspect = 0.5f + 1.5f * unit(rng);
    const glm::vec2 screen(unit(rng), unit(rng));

    // The ray in double.
    const double tan = std::tan(double(fov) * 0.5);
    // Screen y grows downwards, hence 0.5 - y. The image plane is one unit high, so fov is the
    // vertical angle and aspect widens only x. With fov 90 degrees and aspect 2, screen (1, 0.5)
    // becomes (1, 0, -0.5).
    const glm::dvec4 q((screen.x - 0.5) * aspect, 0.5 - screen.y, -0.5 / tan, 1.0);
    const glm::dmat4 md(m);
    const glm::dvec3 td(md[3]);
    const glm::dvec3 d = glm::normalize(glm::dvec3(md * q) - td);
    const double b = glm::dot(td, d);
    // As d has length one, the quadratic is s*s + 2*b*s + (|t|^2 - 1) = 0, and this is a quarter
    // of its discriminant. Inside the sphere the last term is negative, so no ray misses.
    const double disc = b * b - (glm::dot(td, td) - 1.0);
    glm::vec3 out(42.0f);
    const bool ok = ScreenPointToViewDirection(screen, out, m, fov, aspect);
    if (std::fabs(disc) < 1e-4) continue;  // grazing rays: either answer is fair
    if (disc < 0) {
      EXPECT_FALSE(ok) << i;
      EXPECT_EQ(out, glm::vec3(42.0f));
      ++misses;
      continue;
    }
    // Inside, the roots have opposite signs and this one lies ahead. Outside they share a sign, so
    // a negative far root puts the whole sphere behind the camera.
    const double s = -b + std::sqrt(disc);
    if (s < 0) {
      EXPECT_FALSE(ok) << i;  // outside, looking away
      ++misses;
      continue;
    }
    ASSERT_TRUE(ok) << i;
    const glm::dvec3 expected = td + s * d;
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(out[k], expected[k], 1e-5) << i;
    ++hits;
  }
  EXPECT_GT(hits, 1000);
  EXPECT_GT(misses, 100);
}

TEST(ScreenSphere, VisiblePointsRoundTrip) {
  std::mt19937 rng(11);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  for (int i = 0; i < 2000; ++i) {
    // Each coordinate stays within 0.4 of zero, so the camera is at most 0.7 from the centre and
    // each ray must hit.
    const glm::vec3 t = glm::vec3(unit(rng) - 0.5f, unit(rng) - 0.5f, unit(rng) - 0.5f) * 0.8f;
    const glm::mat4 m = Camera(RandomRotation(rng), t);
    const float fov = 0.5f + 1.5f * unit(rng);
    const float aspect = 0.6f + unit(rng);
    // The 0.02 border keeps rounding from pushing the returned point off screen, which would turn
    // the result false.
    const glm::vec2 screen(0.02f + 0.96f * unit(rng), 0.02f + 0.96f * unit(rng));
    glm::vec3 p;
    ASSERT_TRUE(ScreenPointToViewDirection(screen, p, m, fov, aspect));
    EXPECT_NEAR(glm::length(p), 1.0f, 1e-5);
    glm::vec2 back;
    ASSERT_TRUE(ViewDirectionToScreenPoint(p, back, m, fov, aspect)) << i;
    EXPECT_NEAR(back.x, screen.x, 1e-4) << i;
    EXPECT_NEAR(back.y, screen.y, 1e-4) << i;
  }
}

TEST(ScreenSphere, TheFourCases) {
  const glm::vec2 centre(0.5f, 0.5f);
  glm::vec3 p;
  ASSERT_TRUE(ScreenPointToViewDirection(centre, p, glm::mat4(1.0f), 1.2f, 1.5f));
  EXPECT_NEAR(p.x, 0.0f, 1e-6);
  EXPECT_NEAR(p.y, 0.0f, 1e-6);
  EXPECT_NEAR(p.z, -1.0f, 1e-6);

  // Outside, looking at the sphere: the far point.
  const glm::mat4 outside = glm::translate(glm::mat4(1.0f), glm::vec3(0, 0, 2));
  // From z = 2 the ray down -z meets the sphere at distances 1 and 3. The far one gives z = -1,
  // the near one would give +1.
  ASSERT_TRUE(ScreenPointToViewDirection(centre, p, outside, 1.2f, 1.5f));
  EXPECT_NEAR(p.z, -1.0f, 1e-6);
  EXPECT_NEAR(glm::length(glm::vec2(p.x, p.y)), 0.0f, 1e-6);

  // Outside, looking away.
  const glm::mat4 away = glm::rotate(outside, float(M_PI), glm::vec3(0, 1, 0));
  // glm::rotate multiplies on the right, so the camera turns about its own y axis and stays at z =
  // 2. The value 9 shows whether a miss writes to p.
  p = glm::vec3(9.0f);
  EXPECT_FALSE(ScreenPointToViewDirection(centre, p, away, 1.2f, 1.5f));
  EXPECT_EQ(p, glm::vec3(9.0f));

  // Behind the camera: false, untouched.
  glm::vec2 s(7.0f, 7.0f);
  EXPECT_FALSE(ViewDirectionToScreenPoint(glm::vec3(0, 0, 1), s, glm::mat4(1.0f), 1.2f, 1.5f));
  EXPECT_EQ(s, glm::vec2(7.0f, 7.0f));

  // The centre and back.
  ASSERT_TRUE(ScreenPointToViewDirection(centre, p, glm::mat4(1.0f), 1.2f, 1.5f));
  ASSERT_TRUE(ViewDirectionToScreenPoint(p, s, glm::mat4(1.0f), 1.2f, 1.5f));
  EXPECT_NEAR(s.x, 0.5f, 1e-6);
  EXPECT_NEAR(s.y, 0.5f, 1e-6);

  // Off screen: written, but false.
  EXPECT_FALSE(ViewDirectionToScreenPoint(glm::normalize(glm::vec3(0.9f, 0, -0.1f)), s, glm::mat4(1.0f), 1.2f, 1.5f));
  EXPECT_GT(s.x, 1.0f);
}

}  // namespace
