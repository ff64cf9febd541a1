// Sticker orientation as a table against glm: where -Y goes, what the
// opposite direction does, and the roll about the facing axis.
#include <gtest/gtest.h>

#include <cmath>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>

#include "RenderObject/Sticker/StickerOrientation.h"

namespace orxrender_test {
namespace {

using orxrender::StickerOrientation;
using orxrender::StickerRotation;

constexpr float kPi = 3.14159265358979f;

// The fourth component is 0, so a translation in the matrix has no effect and what comes back is
// the turned direction alone.
glm::vec3 turn(const glm::mat4& m, const glm::vec3& v) { return glm::vec3(m * glm::vec4(v, 0.0f)); }

float maxDifference(const glm::mat4& a, const glm::mat4& b) {
  float m = 0.0f;
  for (int c = 0; c < 4; c++) {
    for (int r = 0; r < 4; r++) m = std::max(m, std::abs(a[c][r] - b[c][r]));
  }
  return m;
}

// Pinning where -Y lands leaves the roll about that direction open, so rows with a known rotation
// compare the whole matrix as well.
TEST(StickerOrientation, TurnsMinusYOntoTheDirection) {
  const glm::vec3 down(0, -1, 0);
  const glm::mat4 identity(1.0f);
  struct Case {
    const char* name;
    glm::vec3 direction;
    bool fromNadir;
    glm::mat4 expected;  // against glm's own rotations; zero matrix: only check -Y
  };
  // The products apply right to left. For the +X row, the quarter turn about +X takes -Y to -Z,
  // then the negative quarter turn about +Y takes -Z to +X.
  const Case cases[] = {
      {"nadir, from nadir: identity", {0, -1, 0}, true, identity},
      {"nadir by angles", {0, -1, 0}, false, glm::mat4(0.0f)},
      {"forward by angles: b = pi/2, a = 0", {0, 0, -1}, false,
       glm::rotate(identity, kPi / 2, glm::vec3(1, 0, 0))},
      {"right by angles: a = pi/2, b = pi/2", {1, 0, 0}, false,
       glm::rotate(identity, -kPi / 2, glm::vec3(0, 1, 0)) * glm::rotate(identity, kPi / 2, glm::vec3(1, 0, 0))},
      {"forward from nadir: a quarter turn about +X", {0, 0, -1}, true,
       glm::rotate(identity, kPi / 2, glm::vec3(1, 0, 0))},
      {"oblique by angles", glm::normalize(glm::vec3(0.3f, 0.5f, -0.8f)), false, glm::mat4(0.0f)},
      {"oblique from nadir", glm::normalize(glm::vec3(-0.6f, -0.2f, 0.7f)), true, glm::mat4(0.0f)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const glm::mat4 o = StickerOrientation(c.direction, c.fromNadir);
    const glm::vec3 d = turn(o, down);
    EXPECT_LT(glm::length(d - glm::normalize(c.direction)), 1e-5f);
    // The zero matrix can serve as the marker because no rotation equals it.
    if (c.expected != glm::mat4(0.0f)) {
      EXPECT_LT(maxDifference(o, c.expected), 1e-5f);
    }
  }
}

// -Y and +Y are opposite, so their cross product is zero and gives no axis. The test therefore
// accepts any perpendicular axis instead of naming one.
TEST(StickerOrientation, TheZenithFromNadirIsAHalfTurnAboutAnAxisPerpendicularToMinusY) {
  const glm::mat4 o = StickerOrientation(glm::vec3(0, 1, 0), true);
  EXPECT_LT(glm::length(turn(o, glm::vec3(0, -1, 0)) - glm::vec3(0, 1, 0)), 1e-5f);
  // A half turn: applied twice it is the identity, and its axis stays put.
  EXPECT_LT(maxDifference(o * o, glm::mat4(1.0f)), 1e-5f);
  // A unit quaternion holds cos(angle / 2) in w and the axis times sin(angle / 2) in x, y, z. For
  // a half turn w is 0 and the vector part has length 1, so normalising it is well defined.
  const glm::quat q = glm::quat_cast(o);
  const glm::vec3 axis = glm::normalize(glm::vec3(q.x, q.y, q.z));
  EXPECT_NEAR(std::abs(q.w), 0.0f, 1e-5f);
  EXPECT_NEAR(glm::dot(axis, glm::vec3(0, 1, 0)), 0.0f, 1e-5f);
}

TEST(StickerOrientation, TheRollTurnsAboutTheStickersFacingAxis) {
  const glm::vec3 direction = glm::normalize(glm::vec3(0.4f, -0.3f, -0.85f));
  for (bool fromNadir : {false, true}) {
    SCOPED_TRACE(fromNadir);
    for (float angle : {0.0f, 0.6f, -2.0f}) {
      const glm::mat4 m = StickerRotation(direction, angle, fromNadir);
      // The centre stays on the direction; the sticker's x axis turns about it.
      EXPECT_LT(glm::length(turn(m, glm::vec3(0, -1, 0)) - direction), 1e-5f);
      // The orientation without roll is the baseline, so the comparison isolates what the angle
      // adds.
      const glm::vec3 x0 = turn(StickerOrientation(direction, fromNadir), glm::vec3(1, 0, 0));
      const glm::vec3 x1 = turn(m, glm::vec3(1, 0, 0));
      // The sign flips because the orientation takes -Y to the direction and so +Y to its
      // opposite. A roll of 0.6 about the sticker's own +Y is therefore a turn of -0.6 about the
      // direction.
      const glm::mat4 aboutDirection = glm::rotate(glm::mat4(1.0f), -angle, direction);
      EXPECT_LT(glm::length(turn(aboutDirection, x0) - x1), 1e-5f) << angle;
    }
  }
}

}  // namespace
}  // namespace orxrender_test
