#include "maps/direction_blend.h"

#include <cmath>

#include <gtest/gtest.h>

namespace {

using cor::blendDirectionsByPathDeviation;
using Eigen::Vector3d;

constexpr double kPi = 3.14159265358979323846;

// Steps whose running sums lie on a circle of radius r about the origin in
// the xy plane, `delta` radians apart (the path starts at (r, 0, 0)).
std::vector<Vector3d> CircleSteps(int count, double r, double delta) {
  std::vector<Vector3d> steps;
  Vector3d previous = Vector3d::Zero();
  for (int i = 0; i < count; ++i) {
    const Vector3d p(r * std::cos(i * delta), r * std::sin(i * delta), 0.0);
    steps.push_back(p - previous);
    previous = p;
  }
  return steps;
}

void ExpectNear(const Vector3d& a, const Vector3d& b, double tol) {
  EXPECT_NEAR((a - b).norm(), 0.0, tol) << a.transpose() << " vs " << b.transpose();
}

TEST(DirectionBlend, StraightPathKeepsTheSteps) {
  const std::vector<Vector3d> steps(12, Vector3d(0.3, -0.2, 0.9));
  std::vector<Vector3d> dirs;
  std::vector<double> devs;
  blendDirectionsByPathDeviation(steps, dirs, devs, 3, 0.01, 0.1);
  ASSERT_EQ(dirs.size(), steps.size());
  ASSERT_EQ(devs.size(), steps.size());
  for (size_t i = 0; i < steps.size(); ++i) {
    EXPECT_EQ(dirs[i], steps[i]);
    EXPECT_NEAR(devs[i], 0.0, 1e-12);
  }
}

TEST(DirectionBlend, ZeroHalfWindowMeasuresNoDeviation) {
  const std::vector<Vector3d> steps = CircleSteps(9, 2.0, 0.4);
  std::vector<Vector3d> dirs(3, Vector3d::Ones());
  std::vector<double> devs(20, 5.0);
  blendDirectionsByPathDeviation(steps, dirs, devs, 0, 1e-9, 1.0);
  ASSERT_EQ(dirs.size(), steps.size());
  ASSERT_EQ(devs.size(), steps.size());
  for (size_t i = 0; i < steps.size(); ++i) {
    EXPECT_EQ(dirs[i], steps[i]);
    EXPECT_EQ(devs[i], 0.0);
  }
}

// On a circle of radius r the chord between the points n steps away lies
// r·(1 − cos nδ) inside the point (the sagitta), towards the centre.
TEST(DirectionBlend, ArcPointsToTheCentreWithTheSagitta) {
  const double r = 5.0, delta = 0.05;
  const int n = 4, count = 40;
  const std::vector<Vector3d> steps = CircleSteps(count, r, delta);
  std::vector<Vector3d> dirs;
  std::vector<double> devs;
  const double sagitta = r * (1.0 - std::cos(n * delta));
  blendDirectionsByPathDeviation(steps, dirs, devs, n, sagitta / 4, sagitta / 2);
  for (int i = 0; i < count; ++i) {
    if (i < n || i >= count - n) {
      EXPECT_EQ(dirs[i], steps[i]) << i;
      EXPECT_EQ(devs[i], 0.0) << i;
      continue;
    }
    EXPECT_NEAR(devs[i], sagitta, 1e-12) << i;
    const Vector3d towardsCentre(-std::cos(i * delta), -std::sin(i * delta), 0.0);
    ExpectNear(dirs[i], towardsCentre, 1e-9);
  }
}

// Three steps with n = 1: d = (v2 − v1) / 2 = (0, 1, 0), so h = 1 and the blend
// runs on the unit circle from v1 = (1, 0, 0) to d: at t the result is the unit
// vector t·90 degrees from v1.
TEST(DirectionBlend, BandBlendsAlongTheGreatCircle) {
  const std::vector<Vector3d> steps = {Vector3d(0.5, 0.25, 0.0), Vector3d(1, 0, 0),
                                       Vector3d(1, 2, 0)};
  struct Case {
    double a, b, t;
  };
  for (const Case& c : {Case{0.5, 1.5, 0.5}, Case{0.0, 4.0, 0.25}, Case{1.0, 2.0, 0.0},
                        Case{0.0, 1.0, 1.0}, Case{0.9, 1.3, 0.25}}) {
    std::vector<Vector3d> dirs;
    std::vector<double> devs;
    blendDirectionsByPathDeviation(steps, dirs, devs, 1, c.a, c.b);
    EXPECT_NEAR(devs[1], 1.0, 1e-15);
    const double angle = c.t * kPi / 2;
    ExpectNear(dirs[1], Vector3d(std::cos(angle), std::sin(angle), 0.0), 1e-12);
    EXPECT_EQ(dirs[0], steps[0]);
    EXPECT_EQ(dirs[2], steps[2]);
  }
}

TEST(DirectionBlend, InputsAreClampedToTheSequence) {
  std::vector<Vector3d> dirs(4, Vector3d::Ones());
  std::vector<double> devs(4, 1.0);
  blendDirectionsByPathDeviation({}, dirs, devs, 2, 0.1, 0.2);
  EXPECT_TRUE(dirs.empty());
  EXPECT_TRUE(devs.empty());

  const std::vector<Vector3d> steps = CircleSteps(7, 1.0, 0.6);
  std::vector<Vector3d> zeroDirs;
  std::vector<double> zeroDevs;
  blendDirectionsByPathDeviation(steps, zeroDirs, zeroDevs, 0, 0.1, 0.2);
  for (int n : {-1, -100}) {
    blendDirectionsByPathDeviation(steps, dirs, devs, n, 0.1, 0.2);
    EXPECT_EQ(dirs, zeroDirs);
    EXPECT_EQ(devs, zeroDevs);
  }
  // Half windows from N/2 up to beyond N leave no middle: every entry keeps its step.
  for (int n : {4, 7, 8, 1000}) {
    blendDirectionsByPathDeviation(steps, dirs, devs, n, 0.0, 0.0);
    ASSERT_EQ(dirs.size(), steps.size());
    for (size_t i = 0; i < steps.size(); ++i) {
      EXPECT_EQ(dirs[i], steps[i]) << n;
      EXPECT_EQ(devs[i], 0.0) << n;
    }
  }
}

// With b <= a there is no band: below a the step, from a on the unit deviation.
TEST(DirectionBlend, EmptyBandIsAHardStepAtTheLowerThreshold) {
  const std::vector<Vector3d> steps = {Vector3d(0.5, 0.25, 0.0), Vector3d(1, 0, 0),
                                       Vector3d(1, 2, 0)};  // h = 1 at step 1
  struct Case {
    double a, b;
    bool step;
  };
  for (const Case& c : {Case{1.5, 1.5, true}, Case{1.5, 0.5, true}, Case{1.0, 1.0, false},
                        Case{1.0, 0.2, false}, Case{0.5, 0.5, false}}) {
    std::vector<Vector3d> dirs;
    std::vector<double> devs;
    blendDirectionsByPathDeviation(steps, dirs, devs, 1, c.a, c.b);
    ExpectNear(dirs[1], c.step ? steps[1] : Vector3d(0, 1, 0), 1e-15);
    EXPECT_TRUE(std::isfinite(dirs[1].norm()));
    EXPECT_EQ(devs[1], 1.0);
  }
}

}  // namespace
