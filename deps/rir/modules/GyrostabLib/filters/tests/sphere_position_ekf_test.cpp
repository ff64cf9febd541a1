/*
 * Checks the direction filter from its first measurement to its long-run behaviour. Exact cases
 * cover anchoring and noise settings, and one quarter turn is compared with a gain worked out by
 * hand. Longer runs then measure jitter reduction around a fixed direction and the lag behind a
 * steady turn.
 */
#include "gyrostab/sphere_position_ekf.h"

#include <cmath>
#include <random>

#include <Eigen/Geometry>
#include <gtest/gtest.h>

namespace cor {
namespace {

using Eigen::Vector3d;

// atan2 of cross and dot stays accurate for tiny angles, where acos of the dot product loses
// digits, and needs no unit vectors.
double AngleDeg(const Vector3d& a, const Vector3d& b) {
  return std::atan2(a.cross(b).norm(), a.dot(b)) * 180 / M_PI;
}

TEST(SpherePositionEKFilterTest, ConstructionAndFirstMeasurements) {
  SpherePositionEKFilter f;
  EXPECT_FALSE(f.initialised);
  EXPECT_EQ(f.covariance, 10.0 * Eigen::Matrix3d::Identity());
  EXPECT_EQ(f.measurementNoise, 40.0 * Eigen::Matrix3d::Identity());
  EXPECT_EQ(f.processNoise, 0.5 * Eigen::Matrix3d::Identity());
  Vector3d out;
  EXPECT_EQ(f.Filter(out, Vector3d::UnitX()), Vector3d::UnitX());
  // A repeated measurement leaves a zero residual, so the correction is exactly the identity.
  EXPECT_EQ(f.Filter(out, Vector3d::UnitX()), Vector3d::UnitX());

  // A zero first measurement is stored but does not anchor.
  SpherePositionEKFilter g;
  EXPECT_EQ(g.Filter(out, Vector3d::Zero()), Vector3d::Zero());
  EXPECT_FALSE(g.initialised);
  EXPECT_EQ(g.Filter(out, Vector3d::UnitY()), Vector3d::UnitY());
  EXPECT_TRUE(g.initialised);

  // New noise also drops the anchor, which is why the last check can demand exact equality.
  g.SetNoise(2, 10, 0.5);
  EXPECT_EQ(g.measurementNoise.diagonal(), Vector3d(5, 5, 10));
  const Vector3d z = Vector3d(0.3, -0.2, 0.9).normalized();
  EXPECT_EQ(g.Filter(out, z), z);  // re-anchored
}

TEST(SpherePositionEKFilterTest, WorkedQuarterTurn) {
  SpherePositionEKFilter f;
  Vector3d out;
  f.Filter(out, Vector3d::UnitX());
  f.Filter(out, Vector3d::UnitY());
  // The quarter turn is twice the reference angle of pi/4, so the scale is 0.02^(2^1.2), about
  // 0.000125.
  const double scale = std::pow(0.02, std::pow((M_PI / 2) / 0.78539816325, 1.2));
  EXPECT_NEAR(f.measurementScale, scale, 1e-12);
  EXPECT_NEAR(f.measurementScale, 0.00012497, 1e-8);
  // 11 is the initial covariance 10 plus 0.5 from each of two predictions; the anchoring update
  // does not reduce it. The noise is 40 * scale, about 0.005, which leaves the output 0.04 degrees
  // short of 90.
  const double turn = 11 * (M_PI / 2) / (11 + 40 * scale);
  EXPECT_NEAR(std::atan2(out.y(), out.x()), turn, 1e-6);
  EXPECT_NEAR(AngleDeg(Vector3d::UnitX(), out), 89.96, 0.005);
  EXPECT_NEAR(out.z(), 0.0, 1e-9);  // the numerical Jacobian leaves a trace off the plane
  EXPECT_NEAR(out.norm(), 1.0, 1e-12);

  // A zero measurement now leaves the direction where it is.
  const Vector3d before = out;
  f.Filter(out, Vector3d::Zero());
  EXPECT_LT((out - before).norm(), 1e-15);
  EXPECT_EQ(f.measurementScale, 1.0);
}

TEST(SpherePositionEKFilterTest, HalvesJitterAndStaysOnTheSphere) {
  const Vector3d d = Vector3d(1, 0.5, 0.2).normalized();
  // Two unit vectors spanning the plane across d, so the noise tilts the direction both ways.
  const Vector3d p1 = d.unitOrthogonal(), p2 = d.cross(p1);
  std::mt19937 rng(7);
  std::normal_distribution<double> noise(0.0, 0.03);
  SpherePositionEKFilter f;
  Vector3d out;
  double in2 = 0, out2 = 0;
  int n = 0;
  for (int i = 0; i < 2000; ++i) {
    const Vector3d z = (d + noise(rng) * p1 + noise(rng) * p2).normalized();
    f.Filter(out, z);
    EXPECT_NEAR(out.norm(), 1.0, 1e-12);
    // Skips the start, where the large initial covariance makes the filter follow the noise more
    // closely.
    if (i < 200) continue;
    in2 += std::pow(AngleDeg(z, d), 2);
    out2 += std::pow(AngleDeg(out, d), 2);
    ++n;
  }
  EXPECT_LT(std::sqrt(out2 / n), 0.5 * std::sqrt(in2 / n));
}

TEST(SpherePositionEKFilterTest, ConstantTurnSettlesToAConstantLag) {
  SpherePositionEKFilter f;
  Vector3d out;
  const double step = 0.01;
  std::vector<double> lag;
  for (int i = 0; i < 3000; ++i) {
    const Vector3d z(std::cos(step * i), std::sin(step * i), 0);
    f.Filter(out, z);
    EXPECT_NEAR(out.norm(), 1.0, 1e-12);
    // By now the turn has passed 28 radians while atan2 stays within pi, so the difference has to
    // be wrapped.
    if (i >= 2800) {
      EXPECT_NEAR(out.z(), 0.0, 1e-7);
      // Behind the measurement, in the plane of the turn.
      lag.push_back(std::remainder(step * i - std::atan2(out.y(), out.x()), 2 * M_PI));
    }
  }
  // A positive lag means the output trails the measurement.
  EXPECT_GT(lag.front(), 0.0);
  for (double l : lag) EXPECT_NEAR(l, lag.front(), 1e-9);
}

}  // namespace
}  // namespace cor
