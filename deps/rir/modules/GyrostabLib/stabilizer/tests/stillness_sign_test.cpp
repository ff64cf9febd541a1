// The stillness verdict does not depend on the signs of the quaternions: q and
// -q are one attitude, and the window mean's sign is the solver's choice.
#include <cmath>
#include <random>

#include <gtest/gtest.h>

#include "gyrostab/sample_filters.h"

namespace cor::Stabilizer {
namespace {

using Eigen::AngleAxisd;
using Eigen::Quaterniond;
using Eigen::Vector3d;

constexpr double kDeg = M_PI / 180.0;

Quaterniond RandomAttitude(std::mt19937& rng) {
  std::normal_distribution<double> n(0.0, 1.0);
  Eigen::Vector4d c(n(rng), n(rng), n(rng), n(rng));
  c.normalize();
  return Quaterniond(c[3], c[0], c[1], c[2]);
}

Quaterniond Flipped(const Quaterniond& q) { return Quaterniond(-q.coeffs()); }

// A small rotation about a random axis, at most `maxAngle` radians.
Quaterniond Jitter(std::mt19937& rng, double maxAngle) {
  std::normal_distribution<double> n(0.0, 1.0);
  std::uniform_real_distribution<double> u(0.0, maxAngle);
  const Vector3d axis = Vector3d(n(rng), n(rng), n(rng)).normalized();
  return Quaterniond(AngleAxisd(u(rng), axis));
}

TEST(StillnessSignTest, StillWindowsAtRandomAttitudesWithRandomSignsAreStill) {
  std::mt19937 rng(20261219);
  std::bernoulli_distribution flip(0.5);
  int moving = 0;
  const int windows = 200;
  for (int k = 0; k < windows; ++k) {
    const Quaterniond base = RandomAttitude(rng);
    StillnessWindow w;
    w.Configure(30, true);
    bool still = true;
    for (int i = 0; i < 60; ++i) {
      // Up to half a degree of jitter: inside the limit.
      Quaterniond q = base * Jitter(rng, 0.5 * kDeg);
      if (flip(rng)) q = Flipped(q);
      w.Push(q);
      still = still && w.IsStill();
    }
    if (!still) ++moving;
  }
  EXPECT_EQ(moving, 0) << "of " << windows << " still windows";
}

TEST(StillnessSignTest, AllSamplesOfOneSignAndTheirNegativesAgree) {
  // The same still window with every quaternion negated: the solver's mean may
  // come out with either sign in either case.
  std::mt19937 rng(7);
  for (int k = 0; k < 50; ++k) {
    const Quaterniond base = RandomAttitude(rng);
    StillnessWindow plus, minus;
    plus.Configure(20, true);
    minus.Configure(20, true);
    for (int i = 0; i < 40; ++i) {
      const Quaterniond q = base * Jitter(rng, 0.05 * kDeg);
      plus.Push(q);
      minus.Push(Flipped(q));
      ASSERT_TRUE(plus.IsStill()) << "window " << k << " sample " << i;
      ASSERT_TRUE(minus.IsStill()) << "window " << k << " sample " << i;
    }
  }
}

TEST(StillnessSignTest, ARealTurnStaysMovingWhateverTheSigns) {
  // 40 degrees per second sampled at 100 Hz: a full 30-sample window spans
  // 11.6 degrees, its ends lie far beyond the limit from the mean.
  std::mt19937 rng(11);
  std::bernoulli_distribution flip(0.5);
  for (int k = 0; k < 50; ++k) {
    const Quaterniond base = RandomAttitude(rng);
    std::normal_distribution<double> n(0.0, 1.0);
    const Vector3d axis = Vector3d(n(rng), n(rng), n(rng)).normalized();
    StillnessWindow w;
    w.Configure(30, true);
    for (int i = 0; i < 90; ++i) {
      Quaterniond q = base * Quaterniond(AngleAxisd(40.0 * kDeg * i * 0.01, axis));
      if (flip(rng)) q = Flipped(q);
      w.Push(q);
      if (i >= 29) { ASSERT_FALSE(w.IsStill()) << "window " << k << " sample " << i; }
    }
  }
}

}  // namespace
}  // namespace cor::Stabilizer
