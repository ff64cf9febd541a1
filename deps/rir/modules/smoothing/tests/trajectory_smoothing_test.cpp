/*
 * Checks sign alignment and windowed averaging of quaternion sequences, plus scalar moving
 * averages, against hand-worked tables and references built with Eigen. A unit quaternion and its
 * negation are the same rotation, so the helpers compare either up to sign or with one sign taken
 * from the first sample and applied to the whole sequence. The smoothing calls overwrite their
 * argument, so tests that still need the raw input copy it beforehand. Random cases use generators
 * with fixed seeds.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include <Eigen/Geometry>

#include "smoothing/trajectory_smoothing.h"

namespace atelier {
namespace {

constexpr double kDegree = M_PI / 180.0;

// Eigen's constructor takes w first, while Quaternion is brace-initialised as x, y, z, w. Going
// through this pair of converters keeps the two orders from being mixed up.
Eigen::Quaterniond ToEigen(const Quaternion& q) { return Eigen::Quaterniond(q.w, q.x, q.y, q.z); }

Quaternion FromEigen(const Eigen::Quaterniond& q) {
  return {static_cast<float>(q.x()), static_cast<float>(q.y()), static_cast<float>(q.z()),
          static_cast<float>(q.w())};
}

// Components are widened before multiplying, so the sum is formed in double. A positive result
// means both quaternions lie in the same hemisphere, that is, there is no sign jump between them.
double Dot(const Quaternion& a, const Quaternion& b) {
  return double(a.x) * b.x + double(a.y) * b.y + double(a.z) * b.z + double(a.w) * b.w;
}

Quaternion Negated(const Quaternion& q) { return {-q.x, -q.y, -q.z, -q.w}; }

// Largest component difference of a and s·b.
double Distance(const Quaternion& a, const Quaternion& b, double s = 1.0) {
  // Because s is a double, the differences are not rounded to float. With s = 1 the result is 0.0
  // only when the components are equal, and -0 counts as equal to 0, which the exact comparisons
  // in the sign table need after a negation.
  return std::max({std::fabs(a.x - s * b.x), std::fabs(a.y - s * b.y), std::fabs(a.z - s * b.z),
                   std::fabs(a.w - s * b.w)});
}

// Largest distance of a from b or from -b, whichever is nearer.
double DistanceUpToSign(const Quaternion& a, const Quaternion& b) {
  return std::min(Distance(a, b, 1.0), Distance(a, b, -1.0));
}

Eigen::Quaterniond Rotation(double angle, Eigen::Vector3d axis) {
  return Eigen::Quaterniond(Eigen::AngleAxisd(angle, axis.normalized()));
}

Eigen::Vector3d RandomAxis(std::mt19937& rng) {
  // Normalising independent Gaussian components gives a direction uniform over the sphere, with no
  // bias towards the coordinate axes.
  std::normal_distribution<double> g;
  return Eigen::Vector3d(g(rng), g(rng), g(rng)).normalized();
}

Quaternion RandomUnit(std::mt19937& rng) {
  std::normal_distribution<double> g;
  return FromEigen(Eigen::Quaterniond(g(rng), g(rng), g(rng), g(rng)).normalized());
}

void ExpectPositiveSteps(const std::vector<Quaternion>& q, const char* what) {
  // Writing the bound as i + 1 < size avoids the unsigned wrap that size() - 1 would give on an
  // empty sequence.
  for (size_t i = 0; i + 1 < q.size(); ++i) {
    EXPECT_GT(Dot(q[i], q[i + 1]), 0.0) << what << ": step " << i;
  }
}

// ---------------------------------------------------------------------------
// Axis and angle.

TEST(QuaternionAxisAngle, IdentityAndHalfTurn) {
  double x, y, z, angle;
  // The identity has no defined axis, so the contract is an exact placeholder: the x axis with a
  // tiny non-zero angle.
  QuaternionToAxisAngle(0, 0, 0, 1, x, y, z, angle);
  EXPECT_EQ(x, 1);
  EXPECT_EQ(y, 0);
  EXPECT_EQ(z, 0);
  EXPECT_EQ(angle, 1e-6);
  QuaternionToAxisAngle(0, 1, 0, 0, x, y, z, angle);
  EXPECT_DOUBLE_EQ(x, 0);
  EXPECT_DOUBLE_EQ(y, 1);
  EXPECT_DOUBLE_EQ(z, 0);
  EXPECT_DOUBLE_EQ(angle, M_PI);
  // Against Eigen's angle-axis for a random rotation.
  std::mt19937 rng(3);
  for (int i = 0; i < 100; ++i) {
    Quaternion q = RandomUnit(rng);
    // Eigen reports angles in [0, π]. A sample with negative w would describe the same rotation by
    // an angle above π about the opposite axis, so it is moved to the w >= 0 form before
    // comparing.
    if (q.w < 0) q = Negated(q);
    const Eigen::AngleAxisd expected(ToEigen(q).normalized());
    QuaternionToAxisAngle(q.x, q.y, q.z, q.w, x, y, z, angle);
    EXPECT_NEAR(angle, expected.angle(), 1e-5);
    EXPECT_NEAR(x, expected.axis().x(), 1e-5);
    EXPECT_NEAR(y, expected.axis().y(), 1e-5);
    EXPECT_NEAR(z, expected.axis().z(), 1e-5);
  }
}

// ---------------------------------------------------------------------------
// Sign pass.

TEST(QuaternionSigns, Cases) {
  struct Case {
    const char* name;
    std::vector<Quaternion> in, out;
  };
  // These are half angles: (s1, 0, 0, c1) is a 2° turn about x, and s2, c2 give a 4° turn.
  const float s1 = static_cast<float>(std::sin(1 * kDegree)), c1 = static_cast<float>(std::cos(1 * kDegree));
  const float s45 = static_cast<float>(std::sin(45 * kDegree));
  const float s2 = static_cast<float>(std::sin(2 * kDegree)), c2 = static_cast<float>(std::cos(2 * kDegree));
  // In each row the first sample comes back unchanged and sets the sign for what follows. "chain"
  // shows that a sample is compared with its already corrected predecessor: the third entry stays
  // because the second was flipped first. In "axes decide" the dot product is s1·s2 - c1·c2 = -cos
  // 3°, about -0.999, yet nothing flips because both axes point along +z.
  const Case cases[] = {
      {"opposite axes", {{0, 0, 0.6f, 0.8f}, {0, 0, -0.6f, -0.8f}},
       {{0, 0, 0.6f, 0.8f}, {0, 0, 0.6f, 0.8f}}},
      {"same axis kept", {{0, 0, 0.6f, 0.8f}, {0, 0, 0.8f, 0.6f}},
       {{0, 0, 0.6f, 0.8f}, {0, 0, 0.8f, 0.6f}}},
      {"single", {{0, 0, -0.6f, -0.8f}}, {{0, 0, -0.6f, -0.8f}}},
      {"empty", {}, {}},
      // The identity's axis is a placeholder and the negated identity's is
      // zero: the four-dimensional dot product decides.
      {"identity then negated", {{0, 0, 0, 1}, {0, 0, 0, -1}}, {{0, 0, 0, 1}, {0, 0, 0, 1}}},
      {"negated then identity", {{0, 0, 0, -1}, {0, 0, 0, 1}}, {{0, 0, 0, -1}, {0, 0, 0, -1}}},
      {"identity then about -x", {{0, 0, 0, 1}, {-s1, 0, 0, c1}}, {{0, 0, 0, 1}, {-s1, 0, 0, c1}}},
      {"about -x then identity", {{-s1, 0, 0, c1}, {0, 0, 0, 1}}, {{-s1, 0, 0, c1}, {0, 0, 0, 1}}},
      {"about -x then negated identity", {{-s1, 0, 0, c1}, {0, 0, 0, -1}},
       {{-s1, 0, 0, c1}, {0, 0, 0, 1}}},
      // A negated identity with rounding left in its vector part: the axis is
      // that rounding over sin(π) ≈ 1e-16, here (0.008, 0, 0).
      {"about x then rounded negated identity", {{s1, 0, 0, c1}, {1e-18f, 0, 0, -1}},
       {{s1, 0, 0, c1}, {-1e-18f, 0, 0, 1}}},
      // Axes at right angles give equal lengths: the dot product decides.
      {"right angle", {{s45, 0, 0, s45}, {0, -s45, 0, -s45}}, {{s45, 0, 0, s45}, {0, s45, 0, s45}}},
      // Elsewhere the axes decide, even where the dot product would not agree.
      {"axes decide", {{0, 0, s1, c1}, {0, 0, s2, -c2}}, {{0, 0, s1, c1}, {0, 0, s2, -c2}}},
      {"chain", {{0, 0, 0.6f, 0.8f}, {0, 0, -0.6f, -0.8f}, {0, 0, 0.6f, 0.8f}, {0, 0, -0.8f, -0.6f}},
       {{0, 0, 0.6f, 0.8f}, {0, 0, 0.6f, 0.8f}, {0, 0, 0.6f, 0.8f}, {0, 0, 0.8f, 0.6f}}},
  };
  for (const Case& c : cases) {
    std::vector<Quaternion> q = c.in;
    AlignQuaternionSigns(q);
    // Fatal on a size mismatch, since the loop below indexes both vectors.
    ASSERT_EQ(q.size(), c.out.size()) << c.name;
    for (size_t i = 0; i < q.size(); ++i) {
      EXPECT_EQ(Distance(q[i], c.out[i]), 0.0) << c.name << ": " << i;
    }
  }
}

TEST(QuaternionSigns, OutOfRangeScalarNegatesNothing) {
  // A scalar of -1.5 lies outside the domain of acos. The dot product here is -0.36 - 1.2 = -1.56,
  // so a rule based on it alone would flip the second sample; the expected result is that it
  // stays.
  std::vector<Quaternion> q = {{0, 0, 0.6f, 0.8f}, {0, 0, -0.6f, -1.5f}};
  AlignQuaternionSigns(q);
  EXPECT_EQ(q[1].w, -1.5f);
}

// ---------------------------------------------------------------------------
// Windowed average.

TEST(QuaternionAverage, ConstantSequenceComesBackUpToOneSign) {
  std::mt19937 rng(11);
  std::bernoulli_distribution flip(0.5);
  for (int trial = 0; trial < 20; ++trial) {
    const Quaternion q = RandomUnit(rng);
    for (const bool randomSigns : {false, true}) {
      std::vector<Quaternion> seq(30, q);
      if (randomSigns) {
        for (Quaternion& s : seq) {
          if (flip(rng)) s = Negated(s);
        }
      }
      SmoothQuaternions(seq, 10);
      // The average may come back as q or -q, so the first output fixes the sign and the rest must
      // share it.
      const double sign = Dot(seq[0], q) > 0 ? 1.0 : -1.0;
      for (size_t i = 0; i < seq.size(); ++i) {
        ASSERT_LT(Distance(seq[i], q, sign), 1e-6) << trial << " " << randomSigns << " " << i;
      }
    }
  }
}

TEST(QuaternionAverage, HalfWindowZeroNormalisesAndAligns) {
  // The inputs have lengths 2, 0.5 and 0.5. With a window of one sample, each is scaled to unit
  // length, and the second must also end up with the sign of its neighbours.
  std::vector<Quaternion> q = {{0, 0, 1.2f, 1.6f}, {0, 0, -0.3f, -0.4f}, {0, 0, 0, 0.5f}};
  SmoothQuaternions(q, 0);
  const std::vector<Quaternion> expected = {{0, 0, 0.6f, 0.8f}, {0, 0, 0.6f, 0.8f}, {0, 0, 0, 1}};
  const double sign = q[0].w > 0 ? 1.0 : -1.0;
  for (size_t i = 0; i < q.size(); ++i) EXPECT_LT(Distance(q[i], expected[i], sign), 1e-6) << i;
  std::vector<Quaternion> none;
  SmoothQuaternions(none, 3);
  EXPECT_TRUE(none.empty());
}

// For samples within 5° of a common orientation the principal eigenvector is
// the normalised sum of the sign-aligned samples, to second order.
TEST(QuaternionAverage, SmallRotationsMatchTheNormalisedSum) {
  std::mt19937 rng(5);
  std::uniform_real_distribution<double> angles(0.0, 5.0 * kDegree);
  std::bernoulli_distribution flip(0.5);
  for (int trial = 0; trial < 20; ++trial) {
    const Eigen::Quaterniond mean = ToEigen(RandomUnit(rng));
    std::vector<Quaternion> seq(40);
    for (Quaternion& s : seq) {
      // The perturbation is multiplied on the right of the mean, so each sample is at most 5° away
      // from it before its sign is randomly flipped.
      s = FromEigen(mean * Rotation(angles(rng), RandomAxis(rng)));
      if (flip(rng)) s = Negated(s);
    }
    // The reference sums need the raw samples, which the smoothing overwrites.
    const std::vector<Quaternion> input = seq;
    // Half windows run from 1 to 10, each used by two trials.
    const int h = 1 + trial % 10;
    SmoothQuaternions(seq, h);
    for (int i = 0; i < static_cast<int>(seq.size()); ++i) {
      Eigen::Vector4d sum = Eigen::Vector4d::Zero();
      // The window is cut off at the ends rather than padded: for i = 0 and h = 10 it covers
      // indices 0 to 10, eleven samples. Signed indices are needed because i - h can be negative.
      for (int k = std::max(0, i - h); k <= std::min<int>(seq.size() - 1, i + h); ++k) {
        const Eigen::Quaterniond s = ToEigen(input[k]);
        // Flipping each sample into the mean's hemisphere undoes the random negation; otherwise
        // opposite signs would cancel in the sum.
        sum += (s.dot(mean) < 0 ? -1.0 : 1.0) * s.coeffs();
      }
      sum.normalize();  // x, y, z, w
      const Quaternion expected = {float(sum[0]), float(sum[1]), float(sum[2]), float(sum[3])};
      ASSERT_LT(DistanceUpToSign(seq[i], expected), 1e-4) << "trial " << trial << " index " << i;
    }
    ExpectPositiveSteps(seq, "small rotations");
  }
}

TEST(QuaternionAverage, WindowOfTwoIsTheSlerpMidpoint) {
  std::mt19937 rng(9);
  // At most 120° between the rotations means a·b is at least cos 60° = 0.5. The normalised a + b
  // is then the midpoint of the shorter arc, which is also the one slerp follows.
  std::uniform_real_distribution<double> angles(1.0 * kDegree, 120.0 * kDegree);
  for (int trial = 0; trial < 50; ++trial) {
    const Eigen::Quaterniond a = ToEigen(RandomUnit(rng));
    const Eigen::Quaterniond b = a * Rotation(angles(rng), RandomAxis(rng));
    // Even trials pass -b, which must not change the average.
    std::vector<Quaternion> seq = {FromEigen(a), FromEigen(trial % 2 ? b : Eigen::Quaterniond(-b.coeffs()))};
    SmoothQuaternions(seq, 1);
    const Quaternion mid = FromEigen(a.slerp(0.5, b));
    EXPECT_LT(DistanceUpToSign(seq[0], mid), 1e-6) << trial;
    // With h = 1 both windows hold both samples, so the two outputs must agree, sign included.
    EXPECT_LT(Distance(seq[1], seq[0]), 1e-6) << trial;
  }
}

// A path about one axis from -20° to +20° that passes through the identity,
// and a track that starts at the identity: no sign jump after smoothing,
// whatever the input signs.
TEST(QuaternionAverage, PathsThroughTheIdentityKeepTheirSign) {
  std::mt19937 rng(13);
  std::bernoulli_distribution flip(0.5);
  // Both +x and -x are listed because the identity's placeholder axis is +x: it agrees with one
  // path and opposes the other.
  std::vector<Eigen::Vector3d> axes = {{1, 0, 0}, {-1, 0, 0}, {0, 0, 1}, {0.6, -0.8, 0}};
  for (int i = 0; i < 6; ++i) axes.push_back(RandomAxis(rng));
  for (const Eigen::Vector3d& axis : axes) {
    for (const int h : {1, 3, 10}) {
      std::vector<Quaternion> through, start;
      for (int k = -20; k <= 20; ++k) through.push_back(FromEigen(Rotation(k * kDegree, axis)));
      for (int k = 0; k <= 30; ++k) start.push_back(FromEigen(Rotation(0.5 * k * kDegree, axis)));
      for (std::vector<Quaternion>* path : {&through, &start}) {
        for (const bool randomSigns : {false, true}) {
          std::vector<Quaternion> q = *path;
          if (randomSigns) {
            for (Quaternion& s : q) {
              if (flip(rng)) s = Negated(s);
            }
          }
          SmoothQuaternions(q, h);
          // The checks sit in a shared helper, so the trace records which axis and half window a
          // failure belongs to.
          SCOPED_TRACE(testing::Message() << "axis " << axis.transpose() << " h " << h);
          ExpectPositiveSteps(q, path == &through ? "through the identity" : "from the identity");
        }
        // The sign pass alone also leaves no jump.
        std::vector<Quaternion> q = *path;
        for (Quaternion& s : q) {
          if (flip(rng)) s = Negated(s);
        }
        // The sign pass carries the first sample's sign down the sequence, so that sample gets its
        // original sign back and only the later ones stay random.
        q.front() = (*path).front();
        AlignQuaternionSigns(q);
        ExpectPositiveSteps(q, "sign pass");
      }
    }
  }
}

// ---------------------------------------------------------------------------
// Moving averages.

void ExpectValues(const std::vector<float>& got, const std::vector<float>& expected) {
  // A fatal failure returns from this helper only; the calling test carries on.
  ASSERT_EQ(got.size(), expected.size());
  for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], expected[i], 1e-5) << i;
}

TEST(MovingAverage, CentredMean) {
  std::vector<float> v = {1, 2, 3, 4, 5};
  MovingAverage(v, 1);
  // End windows shrink and divide by the samples they hold: (1 + 2) / 2 = 1.5 and (4 + 5) / 2 =
  // 4.5.
  ExpectValues(v, {1.5f, 2, 3, 4, 4.5f});
  v = {0, 0, 10, 0, 0};
  MovingAverage(v, 2);
  ExpectValues(v, {10 / 3.0f, 2.5f, 2, 2.5f, 10 / 3.0f});
}

TEST(MovingAverage, EndRamps) {
  std::vector<float> v = {0, 0, 10, 0, 0};
  MovingAverageWithEndRamps(v, 2);
  // The plain means are 10/3, 2.5, 2, 2.5, 10/3. The head weights the mean by i / h, so index 0
  // keeps its input and index 1 becomes 0.5·0 + 0.5·2.5 = 1.25. The tail covers h - 1 = 1 value,
  // so only index 4 returns to its input.
  ExpectValues(v, {0, 1.25f, 2, 2.5f, 0});
  // Longer: the head blends the first h values, the tail the last h - 1.
  v = {0, 0, 0, 0, 0, 0, 0, 9, 0, 0, 0, 0, 0, 0};
  std::vector<float> plain = v;
  MovingAverage(plain, 3);
  MovingAverageWithEndRamps(v, 3);
  std::vector<float> expected = plain;
  expected[0] = 0;
  expected[1] = (1 - 1 / 3.0f) * 0 + (1 / 3.0f) * plain[1];
  expected[2] = (1 - 2 / 3.0f) * 0 + (2 / 3.0f) * plain[2];
  // With h = 3 the tail blends indices 13 and 12 only; index 11 keeps the plain mean.
  expected[13] = 0;
  expected[12] = (1 / 3.0f) * plain[12];
  ExpectValues(v, expected);
}

TEST(MovingAverage, HalfWindowZeroAndLongWindows) {
  const std::vector<float> original = {3, -1, 4, 1, -5, 9};
  for (const auto average : {&MovingAverage, &MovingAverageWithEndRamps}) {
    std::vector<float> v = original;
    average(v, 0);
    EXPECT_EQ(v, original);
    std::vector<float> empty;
    average(empty, 4);
    EXPECT_TRUE(empty.empty());
  }
  // A window longer than the sequence averages all of it.
  std::vector<float> v = {1, 2, 3};
  MovingAverage(v, 10);
  ExpectValues(v, {2, 2, 2});
  // The head still ramps; the tail needs at least h values and is skipped.
  v = {1, 2, 3};
  MovingAverageWithEndRamps(v, 10);
  // Head weights are i / 10 here: index 1 gives 0.9·2 + 0.1·2 = 2, and index 2 gives 0.8·3 + 0.2·2
  // = 2.8.
  ExpectValues(v, {1, 2, 0.8f * 3 + 0.2f * 2});
  // With exactly h values the tail runs over what the head left.
  // Plain means 3, 3, 3; the head gives 1, (2/3)·5 + (1/3)·3, 3; the tail
  // sets index 2 back to 3 and blends index 1 again: (2/3)·5 + (1/3)·13/3.
  v = {1, 5, 3};
  MovingAverageWithEndRamps(v, 3);
  // The middle value is 30/9 + 13/9 = 43/9. Blending the tail with the plain mean 3 instead would
  // give 13/3, so this pins the order of head before tail.
  ExpectValues(v, {1, 43 / 9.0f, 3});
}

TEST(TrajectorySmoothingDeathTest, NegativeHalfWindowIsACallerFault) {
  std::vector<float> v = {1, 2};
  std::vector<Quaternion> q(2);
  // The statement runs in a child process that must die with this text on stderr, so the failed
  // check has to report both operands and the operator in this form.
  EXPECT_DEATH(MovingAverage(v, -1), "halfWindow, 0, >=");
  EXPECT_DEATH(MovingAverageWithEndRamps(v, -1), "halfWindow, 0, >=");
  EXPECT_DEATH(SmoothQuaternions(q, -1), "halfWindow, 0, >=");
}

}  // namespace
}  // namespace atelier
