/*
 * Checks how gravity is estimated from accel samples, along with quaternion averaging, sample
 * decimation and mount offsets. Most rotation checks apply the result to (0, 0, -1) and compare it
 * with the expected accel direction. Inputs are small and built by hand, so the expected values
 * can be worked out on paper.
 */
#include "gyrostab/gravity.h"

#include <cmath>

#include <gtest/gtest.h>

#include "gyrostab/orientation.h"

namespace cor {
namespace {

using Eigen::Quaterniond;
using Eigen::Vector3d;

// The mean must cover the winning bin alone: the 30 vectors near +x would otherwise pull it
// sideways.
TEST(GravityTest, VoteOfSeventyAgainstThirty) {
  std::vector<Vector3d> v;
  Vector3d sum70 = Vector3d::Zero();
  for (int i = 0; i < 70; ++i) {
    // The x and y parts stay within 0.04, so z remains the largest component and these vectors
    // fall into the -z bin.
    v.emplace_back(0.01 * (i % 5), -0.02 * (i % 3), -1.0 - 0.001 * i);
    sum70 += v.back();
  }
  for (int i = 0; i < 30; ++i) v.emplace_back(1.0, 0.1, 0.0);
  Vector3d m;
  DominantAxisMean(m, v);
  EXPECT_LT((m - sum70 / 70).norm(), 1e-15);

  std::vector<GyroSample> s(v.size());
  for (std::size_t i = 0; i < v.size(); ++i) s[i].accel = v[i];
  Quaterniond q;
  EstimateGravityRotation(q, s, 3, true);  // the code is ignored when already remapped
  EXPECT_LT((q * Vector3d(0, 0, -1) - m.normalized()).norm(), 1e-12);
  // The check above cannot see an extra turn about z, since that leaves (0, 0, -1) in place. The
  // small total angle rules one out.
  EXPECT_LT(q.angularDistance(Quaterniond::Identity()), 0.05);
}

TEST(GravityTest, TiesAndAxisTests) {
  // Equal counts go to the bin earlier in +x, -x, +y, -y, +z, -z.
  std::vector<Vector3d> v = {{0, 0, -2}, {0, 0, -2}, {0, 3, 0}, {0, 3, 0}};
  Vector3d m;
  DominantAxisMean(m, v);
  // The -z vectors come first in the input, so the result shows that the bin order decides a tie
  // and the input order does not.
  EXPECT_EQ(m, Vector3d(0, 3, 0));
  struct Case {
    Vector3d v;
    int axis;
  };
  // Equal x and y sizes go to the x axis, with the sign of x choosing the bin. The zero and NaN
  // rows pin the fallback indices 1 and 0.
  const Case cases[] = {
      {{1, 1, 0.5}, 0},  {{-1, 1, 0.5}, 1}, {{0, 0, 0}, 1},   {{0.1, 2, 0}, 2},
      {{0, -2, 1}, 3},   {{0, 0, 5}, 4},    {{0.1, 0, -5}, 5}, {{NAN, NAN, NAN}, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DominantAxisIndex(c.v), c.axis) << c.v.transpose();
    Vector3d u;
    // Zero and NaN vectors have no direction to compare with, so their index alone is checked.
    if (c.v.allFinite() && c.v.norm() > 0) {
      AxisUnitVector(u, c.axis);
      EXPECT_GT(u.dot(c.v), 0.0);
    }
  }
  Vector3d u;
  // An index outside 0 to 5 falls back to +z.
  EXPECT_EQ(AxisUnitVector(u, 9), Vector3d(0, 0, 1));
  EXPECT_EQ(DominantAxisMean(m, {}), Vector3d::Zero());
  Quaterniond q;
  EXPECT_EQ(EstimateGravityRotation(q, {}, 0, false).coeffs(), Quaterniond::Identity().coeffs());
}

TEST(GravityTest, EstimateRemapsCopies) {
  const Vector3d g = Vector3d(0.2, -0.95, 0.1).normalized();
  std::vector<GyroSample> s(5);
  for (auto& x : s) x.accel = g;
  // The expected direction comes from remapping a separate copy with the same code, 0, that the
  // estimate is given.
  GyroSample remapped = s[0];
  remapped.RemapAxes(0);
  Quaterniond q;
  EstimateGravityRotation(q, s, 0, false);
  EXPECT_EQ(s[0].accel, g);  // the caller's samples are untouched
  EXPECT_LT((q * Vector3d(0, 0, -1) - remapped.accel).norm(), 1e-12);
}

TEST(GravityTest, QuaternionMeans) {
  const Vector3d axis = Vector3d(1, -2, 0.5).normalized();
  for (double theta : {0.1, 0.7, 1.5}) {
    const Quaterniond p(Eigen::AngleAxisd(theta, axis));
    const Quaterniond n(Eigen::AngleAxisd(-theta, axis));
    // q and -q are the same rotation, so the two bits of `signs` try the four sign combinations.
    // Opposite turns must average to the identity in each, which a plain sum of coefficients would
    // miss when the signs differ.
    for (int signs = 0; signs < 4; ++signs) {
      Quaterniond a = p, b = n;
      if (signs & 1) a.coeffs() *= -1;
      if (signs & 2) b.coeffs() *= -1;
      Quaterniond mean;
      AverageQuaternions(mean, {a, b});
      EXPECT_LT(mean.angularDistance(Quaterniond::Identity()), 1e-12) << theta << " " << signs;
      AverageQuaternionsWeighted(mean, {a, b}, {2.0, 2.0});
      EXPECT_LT(mean.angularDistance(Quaterniond::Identity()), 1e-12);
    }
  }
  const Quaterniond q(Eigen::AngleAxisd(0.9, axis));
  Quaterniond mean;
  Quaterniond minus = q;
  minus.coeffs() *= -1;
  AverageQuaternions(mean, {q, minus});
  // The absolute value accepts either sign of the mean. Adding q and -q directly would have given
  // zero.
  EXPECT_NEAR(std::fabs(mean.coeffs().dot(q.coeffs())), 1.0, 1e-12);
  // A weight of zero removes a quaternion.
  AverageQuaternionsWeighted(mean, {q, Quaterniond::Identity()}, {1.0, 0.0, 5.0});
  // The third weight has no matching quaternion and must not affect the result.
  EXPECT_NEAR(std::fabs(mean.coeffs().dot(q.coeffs())), 1.0, 1e-12);
  AverageQuaternions(mean, {});
  EXPECT_EQ(mean.coeffs(), Eigen::Vector4d(1, 0, 0, 0));
}

TEST(GravityTest, DecimateSamples) {
  std::vector<GyroSample> s(10);
  for (int i = 0; i < 10; ++i) {
    s[i].accel = Vector3d(i, 2 * i, 0);
    s[i].gyro = Vector3d(0, 0, -i);
    s[i].aux = Vector3d(1, 1, 1);
    s[i].timestamp = 0.1 * i;
  }
  const std::vector<GyroSample> original = s;
  // A factor of zero or less leaves the samples as they are.
  for (int k : {0, -3}) {
    std::vector<GyroSample> same = original;
    DecimateSamples(same, k);
    ASSERT_EQ(same.size(), 10u);
  }
  DecimateSamples(s, 3);
  ASSERT_EQ(s.size(), 3u);
  for (int n = 0; n < 3; ++n) {
    // Each output is the mean of three neighbours: inputs 0, 1, 2 give 1, then 3, 4, 5 give 4. The
    // fields, timestamp included, are averaged alike.
    EXPECT_NEAR(s[n].accel.x(), 3 * n + 1, 1e-12);
    EXPECT_NEAR(s[n].gyro.z(), -(3 * n + 1), 1e-12);
    EXPECT_NEAR(s[n].timestamp, 0.1 * (3 * n + 1), 1e-12);
    EXPECT_NEAR(s[n].aux.y(), 1.0, 1e-15);
  }
  std::vector<GyroSample> two_k(original.begin(), original.begin() + 6);
  DecimateSamples(two_k, 3);
  // The sizes here follow (size - 1) / k: 10 by 3 gives 3, 6 by 3 gives 1 and 10 by 1 gives 9. A
  // group counts only if another sample follows it.
  EXPECT_EQ(two_k.size(), 1u);
  std::vector<GyroSample> ones = original;
  DecimateSamples(ones, 1);
  EXPECT_EQ(ones.size(), 9u);
}

TEST(GravityTest, LevelAlignmentAndMountOffset) {
  GyroSample s;
  s.accel = Vector3d(0.3, -0.1, -0.9);
  Eigen::Matrix3d m;
  GravityAlignmentMatrix(m, s, -1);
  EXPECT_LT((m * Vector3d(0, 0, -1) - s.accel.normalized()).norm(), 1e-12);
  // Code -1 above uses the sample as it is, while 0 remaps the axes first, so the expected
  // direction is taken from a remapped copy.
  GravityAlignmentMatrix(m, s, 0);
  GyroSample r = s;
  r.RemapAxes(0);
  EXPECT_LT((m * Vector3d(0, 0, -1) - r.accel.normalized()).norm(), 1e-12);

  Quaterniond q;
  const Quaterniond turn(Eigen::AngleAxisd(0.3, Vector3d::UnitZ()));
  LevelQuaternionFromSample(q, s, -1, turn);
  EXPECT_NEAR(q.norm(), 1.0, 1e-12);

  Vector3d v(1, 2, 3);
  const Vector3d o(0.1, 0.2, 0.3);
  // This code has no mount offset, so v must stay exactly equal, even with a turn given.
  SubtractMountOffset(v, o, turn, 23);
  EXPECT_EQ(v, Vector3d(1, 2, 3));
  SubtractMountOffset(v, o, Quaterniond::Identity(), Stabilizer::COR_EGRET2_STEADIX);
  // p = (-1, 0, 0): v - (o.x + 0, o.y + 1, o.z + 0).
  EXPECT_LT((v - Vector3d(0.9, 0.8, 2.7)).norm(), 1e-15);
}

}  // namespace
}  // namespace cor
