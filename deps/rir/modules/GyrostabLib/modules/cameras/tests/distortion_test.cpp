// Distortion models: Jacobians against central differences, inverses, and
// the inverse that does not converge.
#include <gtest/gtest.h>

#include "gyrostab/cameras/polynomial_distortion.h"
#include "gyrostab/cameras/radial_tangential_distortion.h"
#include "numeric_jacobian.h"

namespace cor::cameras {
namespace {

using testing::CentralDifferences;

TEST(Distortion, RadialTangentialJacobians) {
  const RadialTangentialDistortion d(-0.21, 0.07, 0.0013, -0.0008, 0.011);
  // At the origin the distortion terms vanish and the Jacobian is the identity; the other points
  // bring in the mixed and tangential terms.
  for (const Eigen::Vector2d& y : {Eigen::Vector2d(0, 0), Eigen::Vector2d(0.3, -0.2), Eigen::Vector2d(-0.6, 0.5)}) {
    Eigen::Vector2d out = y;
    Eigen::MatrixXd j;
    // Works in place: out goes in as y and comes back distorted, while j is the derivative at y.
    d.distortWithJacobian(out, j);
    auto forward = [&](const Eigen::VectorXd& x) {
      // distort overwrites its argument, so the lambda works on a copy.
      Eigen::VectorXd v = x;
      d.distort(v);
      return v;
    };
    EXPECT_LT((j - CentralDifferences(forward, y, 1e-6)).norm(), 1e-8);
    // Coefficient Jacobian.
    Eigen::MatrixXd pj(3, 3);
    d.parameterJacobian(y, pj);
    ASSERT_EQ(pj.rows(), 2);
    ASSERT_EQ(pj.cols(), 5);
    auto byCoefficients = [&](const Eigen::VectorXd& c) {
      // The point stays fixed and the coefficients vary, so a fresh object takes all five from c.
      RadialTangentialDistortion e;
      e.setParameters(c);
      Eigen::VectorXd v = y;
      e.distort(v);
      return v;
    };
    Eigen::MatrixXd c;
    d.getParameters(c);
    EXPECT_LT((pj - CentralDifferences(byCoefficients, c, 1e-6)).norm(), 1e-8);
    // Inverse and its Jacobian.
    Eigen::VectorXd back = out;
    Eigen::Matrix2d g;
    EXPECT_TRUE(d.undistortWithJacobian(back, g));
    // Looser than the Jacobian checks, because the iteration accepts a residual of about 3e-8.
    EXPECT_LT((back - y).norm(), 1e-7);
    auto inverse = [&](const Eigen::VectorXd& x) {
      Eigen::VectorXd v = x;
      d.undistort(v);
      return v;
    };
    // The inverse is differentiated at the distorted point, its input.
    EXPECT_LT((g - CentralDifferences(inverse, out, 1e-6)).norm(), 1e-6);
  }
}

TEST(Distortion, RadialTangentialIdentityAndNonConvergence) {
  const RadialTangentialDistortion zero;
  Eigen::Vector2d p(0.4, -0.3);
  Eigen::Matrix2d j;
  EXPECT_TRUE(zero.distortWithJacobian(p, j));
  // With zero coefficients the added terms are exactly zero, so equality holds without a
  // tolerance.
  EXPECT_EQ(p, Eigen::Vector2d(0.4, -0.3));
  EXPECT_EQ(j, Eigen::Matrix2d::Identity());
  EXPECT_TRUE(zero.undistort(p));
  EXPECT_EQ(p, Eigen::Vector2d(0.4, -0.3));
  // Solving x (1 - 0.5 x^2) = 1 from x = 1, the iteration cycles between 1 and 0.
  const RadialTangentialDistortion folded(-0.5, 0, 0, 0, 0);
  Eigen::Vector2d cycling(1.0, 0.0);
  EXPECT_FALSE(folded.undistort(cycling));
  // The curve peaks near 0.544 at x = 0.816, so 0.5 has a solution and 1 has none on this branch.
  Eigen::Vector2d reachable(0.5, 0.0);
  EXPECT_TRUE(folded.undistort(reachable));
}

TEST(Distortion, PolynomialForwardInverseAndJacobians) {
  const PolynomialDistortion d(0.98, -0.01, -0.02, 0.002);
  // These are (theta, phi) pairs. phi stays between -pi and pi so that atan2 in the inverse
  // returns the same angle, and theta = 2.0 lies beyond a right angle.
  for (const Eigen::Vector2d& a : {Eigen::Vector2d(0.1, 0.3), Eigen::Vector2d(1.2, -2.5), Eigen::Vector2d(2.0, 3.0)}) {
    Eigen::Vector2d plane = a;
    Eigen::Matrix2d j;
    d.distortWithJacobian(plane, j);
    auto forward = [&](const Eigen::VectorXd& x) {
      Eigen::VectorXd v = x;
      d.distort(v);
      return v;
    };
    EXPECT_LT((j - CentralDifferences(forward, a, 1e-6)).norm(), 1e-8);
    Eigen::MatrixXd pj;
    d.parameterJacobian(a, pj);
    auto byCoefficients = [&](const Eigen::VectorXd& c) {
      PolynomialDistortion e;
      e.setParameters(c);
      Eigen::VectorXd v = a;
      e.distort(v);
      return v;
    };
    Eigen::VectorXd c;
    d.getParameters(c);
    EXPECT_LT((pj - CentralDifferences(byCoefficients, c, 1e-6)).norm(), 1e-8);
    Eigen::Vector2d back = plane;
    Eigen::Matrix2d g;
    EXPECT_TRUE(d.undistortWithJacobian(back, g));
    EXPECT_LT((back - a).norm(), 1e-9);
    // g is taken at the recovered angles and j at the original ones; they are mutual inverses as
    // long as r and its derivative are not zero.
    EXPECT_LT((g * j - Eigen::Matrix2d::Identity()).norm(), 1e-9);
  }
  // Identity coefficients: the start point is the answer.
  const PolynomialDistortion identity;
  Eigen::Vector2d p(0.3, -0.4);
  identity.undistort(p);
  EXPECT_DOUBLE_EQ(p[0], 0.5);
  EXPECT_DOUBLE_EQ(p[1], std::atan2(-0.4, 0.3));
}

TEST(Distortion, ParameterShapes) {
  Eigen::MatrixXd m(3, 3);
  RadialTangentialDistortion::testInstance().getParameters(m);
  EXPECT_EQ(m.rows(), 5);
  EXPECT_EQ(m.cols(), 1);
  // k3 sits in the last row, after the tangential pair.
  EXPECT_EQ(m(4, 0), 0.00001);
  PolynomialDistortion p = PolynomialDistortion::testInstance();
  p.getParameters(m);
  EXPECT_EQ(m.rows(), 4);
  EXPECT_EQ(m(1, 0), -0.001);
  const double delta[4] = {0.5, 1, 2, 3};
  p.addToParameters(delta);
  // The test instance has k1 = 1.0, and the added 0.5 gives 1.5.
  EXPECT_DOUBLE_EQ(p.k1, 1.5);
  // reset goes back to the identity mapping, k1 = 1, and not to all zeros.
  p.reset();
  EXPECT_EQ(p.k1, 1.0);
  EXPECT_EQ(p.k4, 0.0);
  EXPECT_EQ((RadialTangentialDistortion().parameterBlockShape()), (std::array<int32_t, 2>{5, 1}));
  EXPECT_EQ((PolynomialDistortion().parameterBlockShape()), (std::array<int32_t, 2>{4, 1}));
}

}  // namespace
}  // namespace cor::cameras
