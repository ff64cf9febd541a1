/*
 * Checks GyroSample's axis remapping by comparing RemapAxes with signed-axis rows written out by
 * hand. MakeSample builds the same sample for each check, and Apply works out the expected vector
 * without using the library's table. One test walks that table directly for duplicate codes and
 * malformed rows, while others go through RemapAxes with known, unknown and aliased codes. The
 * rest pin the zero start state and the code-to-name lookup.
 */
#include "gyrostab/gyro_sample.h"

#include <set>
#include <string>

#include <gtest/gtest.h>

namespace cor {
namespace {

using Stabilizer::GyroAxisMap;

// All ten numbers differ, so a swapped axis, a lost sign or a mix-up between fields changes at
// least one comparison.
GyroSample MakeSample() {
  GyroSample s;
  s.accel = Eigen::Vector3d(1, 2, 3);
  s.gyro = Eigen::Vector3d(4, 5, 6);
  s.aux = Eigen::Vector3d(7, 8, 9);
  s.timestamp = 10.5;
  return s;
}

// Applies a written-out mapping "(-y, -z, -x)" style given as signed axes.
Eigen::Vector3d Apply(const Eigen::Vector3d& v, int a, int b, int c) {
  // Axis numbers count from 1 so that the sign can carry the direction; a zero would index v[-1].
  // For v = (1, 2, 3) and axes (-2, -3, -1) the result is (-2, -3, -1).
  Eigen::Vector3d out;
  const int axes[3] = {a, b, c};
  for (int i = 0; i < 3; ++i) out[i] = (axes[i] < 0 ? -1 : 1) * v[std::abs(axes[i]) - 1];
  return out;
}

TEST(GyroSampleTest, StartsAtZero) {
  GyroSample s;
  EXPECT_EQ(s.accel, Eigen::Vector3d::Zero());
  EXPECT_EQ(s.gyro, Eigen::Vector3d::Zero());
  EXPECT_EQ(s.aux, Eigen::Vector3d::Zero());
  EXPECT_EQ(s.timestamp, 0.0);
}

TEST(GyroSampleTest, EveryRemapEntryIsASignedPermutation) {
  std::size_t n = 0;
  const GyroAxisMap* maps = Stabilizer::GyroAxisMaps(&n);
  std::set<int> codes;
  for (std::size_t i = 0; i < n; ++i) {
    // insert().second is false when the code is already in the set, which catches a second row for
    // one code.
    EXPECT_TRUE(codes.insert(maps[i].code).second) << "code " << maps[i].code << " twice";
    for (const signed char* axes : {maps[i].accel, maps[i].gyro}) {
      std::set<int> used;
      for (int k = 0; k < 3; ++k) {
        const int a = std::abs(axes[k]);
        EXPECT_GE(a, 1);
        EXPECT_LE(a, 3);
        used.insert(a);
      }
      // Three distinct values within 1 to 3 can only be a permutation; the signs are left free.
      EXPECT_EQ(used.size(), 3u) << "code " << maps[i].code;
    }
  }
  EXPECT_EQ(n, 39u);  // 28 named codes (7 once) plus 11 unnamed
}

struct RemapCase {
  int code;
  int accel[3];
  int gyro[3];
};

TEST(GyroSampleTest, RemapsAccelAndGyroIndependently) {
  // Rows written out as signed axes (1 x, 2 y, 3 z): code 0 is (-y, -z, -x) / (y, z, x).
  const RemapCase cases[] = {
      {0, {-2, -3, -1}, {2, 3, 1}},
      {20, {3, -1, -2}, {3, 1, 2}},
      {30, {3, 2, 1}, {-3, -1, -2}},
      {128, {-3, 1, -2}, {-3, 2, -1}},
      {132, {3, -1, 2}, {-3, -1, -2}},
  };
  for (const RemapCase& c : cases) {
    GyroSample s = MakeSample();
    const GyroSample before = s;
    // The remap works in place, so the expected vectors have to come from the copy taken before
    // it.
    s.RemapAxes(c.code);
    EXPECT_EQ(s.accel, Apply(before.accel, c.accel[0], c.accel[1], c.accel[2])) << c.code;
    EXPECT_EQ(s.gyro, Apply(before.gyro, c.gyro[0], c.gyro[1], c.gyro[2])) << c.code;
    EXPECT_EQ(s.aux, before.aux);
    EXPECT_EQ(s.timestamp, before.timestamp);
  }
}

TEST(GyroSampleTest, UnknownCodesLeaveTheSampleAndAliasesMatchCodeZero) {
  for (int code : {5, 11, -1, 133, -7, 1000}) {
    GyroSample s = MakeSample();
    s.RemapAxes(code);
    EXPECT_EQ(s.accel, MakeSample().accel) << code;
    EXPECT_EQ(s.gyro, MakeSample().gyro) << code;
  }
  GyroSample ref = MakeSample();
  ref.RemapAxes(0);
  for (int code : {14, 17, 28}) {
    GyroSample s = MakeSample();
    s.RemapAxes(code);
    EXPECT_EQ(s.accel, ref.accel) << code;
    EXPECT_EQ(s.gyro, ref.gyro) << code;
  }
  // The remap is not its own inverse: accel goes (1, 2, 3) to (-2, -3, -1) to (3, 1, 2), so a
  // caller must apply it once per sample.
  GyroSample twice = MakeSample();
  twice.RemapAxes(0);
  twice.RemapAxes(0);
  EXPECT_NE(twice.accel, MakeSample().accel);
}

TEST(GyroSampleTest, Names) {
  EXPECT_STREQ(Stabilizer::GyroTypeName(7), "COR_WEARABLE_B2I");
  EXPECT_EQ(Stabilizer::COR_WEARABLE_Z90, 7);
  EXPECT_STREQ(Stabilizer::GyroTypeName(0), "COR_KESTREL2_GYRO");
  EXPECT_STREQ(Stabilizer::GyroTypeName(130), "COR_ROBIN_SINGLE_BACK_Z90");
  EXPECT_STREQ(Stabilizer::GyroTypeName(-1), "COR_UNKNOW");
  // Code 14 remaps like code 0 yet has no name of its own, so having a table row does not imply
  // having a name.
  EXPECT_STREQ(Stabilizer::GyroTypeName(14), "Unknown");
  EXPECT_STREQ(Stabilizer::GyroTypeName(5), "Unknown");
}

}  // namespace
}  // namespace cor
