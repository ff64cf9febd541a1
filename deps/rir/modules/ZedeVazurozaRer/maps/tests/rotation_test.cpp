/*
 * Checks the in-place 3×3 rotation and multiplication helpers against Eigen on row-major float
 * data. The parameterised suite turns one general matrix about one axis and compares the result
 * with Eigen's product. The plain tests pin down the signs and element layout, the order of
 * chained turns, and multiplication into the left operand.
 */
#include "maps/rotation.h"

#include <gtest/gtest.h>

#include <Eigen/Geometry>

namespace {

using RowMat = Eigen::Matrix<float, 3, 3, Eigen::RowMajor>;

// Neither symmetric nor a rotation, so multiplying on the wrong side gives a different result;
// from the identity both sides would agree.
RowMat start() {
  RowMat m;
  m << 0.9f, -0.2f, 0.3f, 0.1f, 0.8f, -0.5f, -0.4f, 0.6f, 0.7f;
  return m;
}

struct Case {
  char axis;
  float degrees;
};

class RotationTest : public ::testing::TestWithParam<Case> {};

TEST_P(RotationTest, MultipliesOnTheRightLikeEigen) {
  const Case c = GetParam();
  RowMat m = start();
  Eigen::Vector3f axis = c.axis == 'x'   ? Eigen::Vector3f::UnitX()
                         : c.axis == 'y' ? Eigen::Vector3f::UnitY()
                                         : Eigen::Vector3f::UnitZ();
  // The product is stored before the calls below change m in place. Angles past a full turn must
  // still match: 450 degrees acts as 90, and -721 as -1.
  const RowMat expected =
      m * Eigen::AngleAxisf(c.degrees * float(EIGEN_PI) / 180.0f, axis).toRotationMatrix();
  if (c.axis == 'x') cor::rotateX(c.degrees, m.data());
  if (c.axis == 'y') cor::rotateY(c.degrees, m.data());
  if (c.axis == 'z') cor::rotateZ(c.degrees, m.data());
  EXPECT_TRUE(m.isApprox(expected, 1e-5f)) << m << "\nexpected\n" << expected;
}

INSTANTIATE_TEST_SUITE_P(Angles, RotationTest,
                         ::testing::Values(Case{'x', 90}, Case{'x', -90}, Case{'x', 450},
                                           Case{'x', -450}, Case{'y', 90}, Case{'y', -450},
                                           Case{'y', 33.5f}, Case{'z', 90}, Case{'z', -90},
                                           Case{'z', 450}, Case{'z', -450}, Case{'z', -721}));

TEST(Rotation, ZByNinetyFromIdentityAndItsTranspose) {
  float m[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  cor::rotateZ(450, m);
  const float expected[9] = {0, -1, 0, 1, 0, 0, 0, 0, 1};
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(m[i], expected[i], 1e-6f) << i;
  float t[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  cor::rotateZ(-90, t);
  // The swapped index reads expected as its transpose: t[1] is compared with expected[3], which is
  // 1.
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(t[r * 3 + c], expected[c * 3 + r], 1e-6f);
}

TEST(Rotation, ChainTurnsAboutTheLastAxisFirst) {
  // Identity, then Y, Z, X: Ry·Rz·Rx; a vector is turned about X first.
  float m[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  cor::rotateY(30, m);
  cor::rotateZ(-40, m);
  cor::rotateX(75, m);
  const Eigen::Matrix3f expected =
      (Eigen::AngleAxisf(30 * float(EIGEN_PI) / 180, Eigen::Vector3f::UnitY()) *
       Eigen::AngleAxisf(-40 * float(EIGEN_PI) / 180, Eigen::Vector3f::UnitZ()) *
       Eigen::AngleAxisf(75 * float(EIGEN_PI) / 180, Eigen::Vector3f::UnitX()))
          .toRotationMatrix();
  EXPECT_TRUE(Eigen::Map<RowMat>(m).isApprox(RowMat(expected), 1e-5f));
}

TEST(Rotation, MultiplyReadsTheWholeOldMatrix) {
  RowMat m = start();
  RowMat r;
  r << 0.2f, 1.5f, -0.7f, 0.4f, -1.1f, 0.9f, 2.0f, 0.3f, 0.6f;
  // Needs the old m, so it is computed first. The new first element is 0.9·0.2 − 0.2·0.4 + 0.3·2.0
  // = 0.7, yet its neighbour still needs the old 0.9.
  const RowMat expected = m * r;
  cor::multiply3x3(m.data(), r.data());
  EXPECT_TRUE(m.isApprox(expected, 1e-6f));
}

}  // namespace
