// Orientation window kernels on single-axis paths with closed-form gains.
#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "gyrostab/geometry/project_boundary.h"
#include "gyrostab/orientation_windows.h"

namespace cor {
namespace {

using Eigen::AngleAxisd;
using Eigen::Quaterniond;
using Eigen::Vector3d;

// AngleAxisd expects a unit axis. With one axis shared by a whole path, smoothing acts on plain
// angles, which is what makes closed-form gains possible.
const Vector3d kAxis = Vector3d(0.3, -0.5, 0.8).normalized();

// Rotations about kAxis by a sin(2 pi f k) + offset, k = 0 .. n - 1.
QuaternionPath SinePath(int n, double amplitude, double f, double offset = 0.2) {
  QuaternionPath p;
  for (int k = 0; k < n; ++k) p.emplace_back(AngleAxisd(amplitude * std::sin(2 * M_PI * f * k) + offset, kAxis));
  return p;
}

// The signed angle about kAxis of a rotation about it (either sign of q).
double AngleAbout(const Quaterniond& q) {
  // The part along kAxis is the sine of half the angle. Flipping its sign together with w makes q
  // and -q read the same, with a result in [-pi, pi].
  const double s = q.vec().dot(kAxis);
  return 2 * std::atan2(q.w() < 0 ? -s : s, std::abs(q.w()));
}

double Between(const Quaterniond& a, const Quaterniond& b) { return a.angularDistance(b); }

TEST(OrientationWindows, LimitDeviationTurnsByTheLimit) {
  const Quaterniond r(AngleAxisd(0.7, Vector3d(1, 2, 3).normalized()));
  const Vector3d axis = Vector3d(-2, 1, 0.5).normalized();
  // The extra turn is applied on the left of r, so the check below recovers it as limited *
  // r.conjugate(), with the angle cut from 1.1 to 0.3 and the axis kept.
  const Quaterniond m = Quaterniond(AngleAxisd(1.1, axis)) * r;
  const Quaterniond limited = LimitDeviation(m, r, 0.3);
  const AngleAxisd e(limited * r.conjugate());
  EXPECT_NEAR(e.angle(), 0.3, 1e-12);
  EXPECT_LT((e.axis() - axis).norm(), 1e-12);
  // Within the limit (or equal to the raw orientation): the candidate itself.
  EXPECT_EQ(LimitDeviation(m, r, 1.2).coeffs(), m.coeffs());
  // With a limit of zero the threshold is cos(0) = 1, which w does not fall below, so the division
  // by the sine is never reached.
  EXPECT_EQ(LimitDeviation(r, r, 0.0).coeffs(), r.coeffs());
  // The negated quaternion is the same rotation and must be limited the short way round. The null
  // boundary is fine because this overload never reads it.
  Quaterniond flipped = m;
  flipped.coeffs() = -m.coeffs();
  EXPECT_NEAR(Between(LimitDeviation(flipped, r, 0.3, nullptr), r), 0.3, 1e-12);
}

TEST(OrientationWindows, ThreePointPassesHaveTheBoxGainToThePower) {
  const int n = 400, passes = 20;
  const double f = 0.03, a = 0.4;
  const QuaternionPath raw = SinePath(n, a, f);
  QuaternionPath p = raw;
  SmoothOrientationsBounded(p, raw, {}, std::make_shared<StereoscopicProjectBoundry>(), passes);
  // One equal-weight pass scales a sine of frequency f by (1 + 2 cos(2 pi f)) / 3, about 0.988
  // here, so 20 passes leave about 0.79; the constant 0.2 is unchanged. Samples move by up to
  // about 0.085 rad, so the expected values hold only while the boundary allows that much.
  const double gain = std::pow((1 + 2 * std::cos(2 * M_PI * f)) / 3, passes);
  // The fixed ends reach one sample further in every pass.
  for (int k = passes + 1; k < n - passes - 1; ++k)
    EXPECT_NEAR(AngleAbout(p[k]), gain * a * std::sin(2 * M_PI * f * k) + 0.2, 1e-9) << k;
  EXPECT_EQ(p.front().coeffs(), raw.front().coeffs());
  EXPECT_EQ(p.back().coeffs(), raw.back().coeffs());
}

TEST(OrientationWindows, WindowMeansHaveTheBoxGain) {
  const int n = 300, window = 9;
  // The amplitude is small because the outer-product mean matches the mean of the angles only
  // approximately, with an error that shrinks with the spread in the window; hence also the looser
  // tolerance of 1e-6.
  const double f = 0.04, a = 0.004;
  const QuaternionPath raw = SinePath(n, a, f);
  QuaternionPath p = raw;
  AverageOrientationsBounded(p, raw, {}, std::make_shared<StereoscopicProjectBoundry>(), window);
  const double w = 2 * M_PI * f;
  // The mean of nine equally spaced samples of a sine scales it by this ratio, about 0.80 here.
  const double gain = std::sin(window * w / 2) / (window * std::sin(w / 2));
  // Skips a window's length at both ends, where the means come from fewer samples and the gain
  // does not apply.
  for (int k = window; k < n - window; ++k)
    EXPECT_NEAR(AngleAbout(p[k]), gain * a * std::sin(w * k) + 0.2, 1e-6) << k;
  EXPECT_EQ(p.front().coeffs(), raw.front().coeffs());

  // Without a limit, out of place and in place alike.
  QuaternionPath out;
  AverageOrientations(raw, out, window);
  QuaternionPath same = raw;
  // The same vector serves as input and output. Exact equality with the separate output below
  // shows that no averaged value is read back as a sample.
  AverageOrientations(same, same, window);
  for (int k = window; k < n - window; ++k) {
    EXPECT_NEAR(AngleAbout(out[k]), gain * a * std::sin(w * k) + 0.2, 1e-6) << k;
    EXPECT_EQ(same[k].coeffs(), out[k].coeffs());
  }
}

TEST(OrientationWindows, EveryOutputStaysWithinItsLimit) {
  std::mt19937 rng(7);
  // Noise of 0.15 rad is well above the cap of 0.04, so unlimited means would often leave the
  // permitted range. The fixed seed keeps the path repeatable.
  std::normal_distribution<double> noise(0.0, 0.15);
  QuaternionPath raw;
  for (int k = 0; k < 200; ++k)
    raw.emplace_back(AngleAxisd(noise(rng), Vector3d::UnitX()) * AngleAxisd(noise(rng), Vector3d::UnitY()) *
                     AngleAxisd(0.02 * k, Vector3d::UnitZ()));
  // A limits vector shorter than the path: the cap alone beyond its end.
  std::vector<double> limits(120);
  // Every third entry is tighter than the cap and applies itself; the others are wider, so the cap
  // of 0.04 wins.
  for (size_t k = 0; k < limits.size(); ++k) limits[k] = k % 3 == 0 ? 0.01 : 0.5;
  const double cap = 0.04;
  const auto check = [&](const QuaternionPath& p, const char* what) {
    for (size_t k = 0; k < p.size(); ++k) {
      const double limit = k < limits.size() ? std::min(limits[k], cap) : cap;
      EXPECT_LE(Between(p[k], raw[k]), limit + 1e-12) << what << " " << k;
    }
  };
  QuaternionPath p = raw;
  SmoothOrientationsCapped(p, raw, limits, cap, 50);
  check(p, "smooth");
  p = raw;
  AverageOrientationsCapped(p, raw, limits, cap, 15);
  check(p, "average");
  p = raw;
  // This form takes degrees and no per-sample limits, so the results are held against the cap
  // alone. The limit refers to the path passed in, here equal to raw, however many passes run.
  SmoothOrientationsLimited(p, cap * 180 / M_PI, 30);
  for (size_t k = 0; k < p.size(); ++k) EXPECT_LE(Between(p[k], raw[k]), cap + 1e-12) << k;
}

TEST(OrientationWindows, ShortPathsAndWindows) {
  const QuaternionPath raw = SinePath(5, 0.3, 0.1);
  QuaternionPath p = raw;
  AverageOrientationsCapped(p, raw, {}, 1.0, 9);  // five samples: unchanged
  for (size_t k = 0; k < p.size(); ++k) EXPECT_EQ(p[k].coeffs(), raw[k].coeffs());
  // Two samples have no interior point, so neither smoother writes anything.
  QuaternionPath two(raw.begin(), raw.begin() + 2);
  QuaternionPath q = two;
  SmoothOrientationsCapped(q, two, {}, 1.0, 5);
  SmoothOrientationsLimited(q, 5.0, 3);
  EXPECT_EQ(q[1].coeffs(), two[1].coeffs());
  // A window longer than the path is bounded by it.
  QuaternionPath out;
  // A window of 40 over five samples is cut to half = 2, that is all five.
  AverageOrientations(raw, out, 40);
  ASSERT_EQ(out.size(), raw.size());
  for (const Quaterniond& o : out) EXPECT_NEAR(o.norm(), 1.0, 1e-12);
}

TEST(OrientationWindows, RotationVectorsUnwrap) {
  const QuaternionPath q = {Quaterniond(AngleAxisd(3.0, kAxis)), Quaterniond(AngleAxisd(-3.1, kAxis)),
                            Quaterniond::Identity()};
  std::vector<Vector3d> v;
  ToRotationVectorPath(q, v);
  EXPECT_LT((v[0] - 3.0 * kAxis).norm(), 1e-12);
  EXPECT_LT((v[1] - (2 * M_PI - 3.1) * kAxis).norm(), 1e-12);  // nearest to its predecessor
  // The identity fits both 0 and 2 pi along the axis. From 3.18, the distance to 2 pi is 3.10 and
  // to 0 is 3.18, so the full turn is nearer.
  EXPECT_LT((v[2] - 2 * M_PI * kAxis).norm(), 1e-12);
}

TEST(OrientationWindows, PitchYawStaysContinuousAcrossPi) {
  for (double pitch : {0.3, -1.2}) {
    std::pair<double, double> previous{pitch, M_PI - 0.6};
    // Yaw crosses pi in steps of 0.01 and each result becomes the next reference. The tolerance of
    // 0.02 leaves room for one step but not for a jump to the other solution, which lies half a
    // turn away in yaw.
    for (double yaw = M_PI - 0.6; yaw < M_PI + 0.6; yaw += 0.01) {
      const Quaterniond q = Quaterniond(AngleAxisd(yaw, Vector3d::UnitZ())) * AngleAxisd(pitch, Vector3d::UnitY());
      const auto r = ResolvePitchYaw(q, previous);
      // Angles: continuous up to whole turns.
      EXPECT_NEAR(std::remainder(r.first - previous.first, 2 * M_PI), 0.0, 0.02) << yaw;
      EXPECT_NEAR(std::remainder(r.second - previous.second, 2 * M_PI), 0.0, 0.02) << yaw;
      // Comparing with the angles put in shows that the chain stays on the solution it started
      // from; remainder ignores whole turns, as the results are not wrapped.
      EXPECT_NEAR(std::remainder(r.first - pitch, 2 * M_PI), 0.0, 1e-9) << yaw;
      EXPECT_NEAR(std::remainder(r.second - yaw, 2 * M_PI), 0.0, 1e-9) << yaw;
      previous = r;
    }
  }
  // A reference equal to one of the two solutions returns it.
  const Quaterniond q = Quaterniond(AngleAxisd(1.0, Vector3d::UnitZ())) * AngleAxisd(0.4, Vector3d::UnitY());
  const auto first = ResolvePitchYaw(q, {0.4, 1.0});
  EXPECT_NEAR(first.first, 0.4, 1e-12);
  EXPECT_NEAR(first.second, 1.0, 1e-12);
  // Pitch pi - 0.4 with yaw 1 + pi describes the same rotation once roll also gains half a turn.
  // The pitches differ by about 2.34, so pitch alone decides.
  const auto second = ResolvePitchYaw(q, {M_PI - 0.4, 1.0 + M_PI});
  EXPECT_NEAR(second.first, M_PI - 0.4, 1e-12);
  EXPECT_NEAR(second.second, 1.0 + M_PI, 1e-12);
}

}  // namespace
}  // namespace cor
