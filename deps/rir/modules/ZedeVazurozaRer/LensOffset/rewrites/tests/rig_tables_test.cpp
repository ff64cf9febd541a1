// Rig tables: lens records, seam patches and lens descriptors.
#include <gtest/gtest.h>

#include <cmath>

#include <Eigen/Geometry>

#include "LensOffset/LensModel.h"
#include "LensOffset/RigTables.h"
#include "Source/LensTables.h"

namespace {

// Rz(z)·Ry(y) with Eigen.
Eigen::Matrix3f ZY(double z, double y) {
  // The y turn acts first, then the z turn. The product is formed in double and cast at the end,
  // which keeps rounding below the 1e-5 used in the comparison.
  const double d = M_PI / 180.0;
  return (Eigen::AngleAxisd(z * d, Eigen::Vector3d::UnitZ()) * Eigen::AngleAxisd(y * d, Eigen::Vector3d::UnitY()))
      .toRotationMatrix()
      .cast<float>();
}

void ExpectRotation(const cv::Matx33f& m, const Eigen::Matrix3f& e, const std::string& what) {
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(m(r, c), e(r, c), 1e-5) << what << " " << r << c;
}

TEST(RigTables, LensRecords) {
  std::vector<cor::LensAngleRecord> records;
  cor::GetNominalLensRecords(records, 0);
  ASSERT_EQ(records.size(), 3u);
  // Columns are roll, pitch, yaw and lens index. Angles are stored unwrapped, so −240 is expected
  // as such and not as 120.
  const float settled[3][4] = {{90, 0, 0, 0}, {90, -120, 0, 1}, {-240, 0, 0, 2}};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(records[i].roll, settled[i][0]);
    EXPECT_EQ(records[i].pitch, settled[i][1]);
    EXPECT_EQ(records[i].yaw, settled[i][2]);
    EXPECT_EQ(records[i].lens, settled[i][3]);
  }
  cor::GetNominalLensRecords(records, 7);
  ASSERT_EQ(records.size(), 5u);
  EXPECT_EQ(records[3].yaw, -270.0f);
  EXPECT_EQ(records[4].pitch, -90.0f);
  EXPECT_EQ(records[4].yaw, 180.0f);
  // The vector still holds the five records from the call before, so an unknown type has to clear
  // it.
  cor::GetNominalLensRecords(records, 3);
  EXPECT_TRUE(records.empty());

  // Ring records agree with the lens model's default angles.
  for (int type : {6, 7, 8}) {
    cor::GetRingLensRecords(records, type);
    std::vector<float> roll, pitch, yaw;
    cor::GetDefaultLensAngles(roll, pitch, yaw, type);
    ASSERT_EQ(records.size(), roll.size()) << type;
    for (size_t k = 0; k < records.size(); ++k) {
      EXPECT_EQ(records[k].roll, roll[k]);
      EXPECT_EQ(records[k].pitch, pitch[k]);
      EXPECT_EQ(records[k].yaw, yaw[k]);
      EXPECT_EQ(records[k].lens, static_cast<int>(k));
    }
  }
  cor::GetRingLensRecords(records, 9);
  EXPECT_TRUE(records.empty());
}

TEST(RigTables, SeamPatches) {
  // Starting with three entries shows that an unsupported type empties the list instead of leaving
  // it alone.
  std::vector<cor::SeamPatch> patches(3);
  cor::MakeSeamPatchesType9(patches, 6);
  EXPECT_TRUE(patches.empty());
  cor::MakeSeamPatchesType9(patches, 9);
  ASSERT_EQ(patches.size(), 12u);
  // Six neighbouring lens pairs with two patches each; the last pair wraps around, 5 to 0. For k =
  // 2 and j = 1 the index is 5 and the rotation ZY(−150, −45).
  for (int k = 0; k < 6; ++k) {
    for (int j = 0; j < 2; ++j) {
      const cor::SeamPatch& p = patches[2 * k + j];
      EXPECT_EQ(p.index, 2 * k + j);
      EXPECT_EQ(p.lensA, k);
      EXPECT_EQ(p.lensB, (k + 1) % 6);
      EXPECT_EQ(p.param0, 300);
      EXPECT_EQ(p.param1, 400);
      EXPECT_EQ(p.param2, 30.0f);
      ExpectRotation(p.rotation, ZY(-30 - 60 * k, j == 0 ? 45 : -45), "type 9");
    }
  }

  const struct {
    int lenses, layout;
    size_t count;
    double start;
  } layouts[] = {{6, 0, 30, -30}, {7, 1, 30, -60}, {6, 2, 30, 0}, {6, 6, 90, 0}, {5, 0, 0, 0}, {6, 3, 0, 0}};
  // The rows with count 0 check only that the list is emptied, as their inner loop never runs.
  for (const auto& l : layouts) {
    cor::MakeSeamPatches(patches, l.lenses, l.layout);
    ASSERT_EQ(patches.size(), l.count) << l.layout;
    for (size_t n = 0; n < patches.size(); ++n) {
      // Patches come in groups of five, with y angles 70, 35, 0, −35 and −70. Patch 37 belongs to
      // group 7 with j = 2, so its y angle is 0.
      const int g = static_cast<int>(n / 5), j = static_cast<int>(n % 5);
      const cor::SeamPatch& p = patches[n];
      const int lens = l.layout == 6 ? g / 3 : g;
      // Layout 6 has three groups per lens pair, 30 degrees apart. Group 7 belongs to lens 2 and
      // gets −30 · 1 − 60 · 2 = −150.
      const double z = l.layout == 6 ? -30.0 * (g % 3) - 60.0 * (g / 3) : l.start - 60.0 * g;
      // All five patches of a group carry the same index, that of the first one, unlike the type 9
      // patches above, which are numbered singly.
      EXPECT_EQ(p.index, 5 * g);
      EXPECT_EQ(p.group, g);
      EXPECT_EQ(p.lensA, lens);
      EXPECT_EQ(p.lensB, (lens + 1) % 6);
      ExpectRotation(p.rotation, ZY(z, 70 - 35 * j), "layout " + std::to_string(l.layout));
    }
  }
}

TEST(RigTables, LensDescriptors) {
  std::vector<cor::LensDescriptor> d;
  cor::MakeLensDescriptors(d, {7, 8}, {1, 2}, {3, 4}, {5, 6}, {7, 8}, {10, 200});
  ASSERT_EQ(d.size(), 2u);
  EXPECT_FLOAT_EQ(d[0].fovDegrees, static_cast<float>(orxrender::ResolveLensFovDegrees(10)));
  // A lens type without a known field of view still gets a descriptor, with 0 degrees.
  EXPECT_EQ(d[1].fovDegrees, 0.0f);
  EXPECT_EQ(d[1].id, 8);
  EXPECT_EQ(d[1].values[3], 8);
  EXPECT_EQ(d[1].lensType, 200);
  EXPECT_EQ(d[0].param0, 2048);
  EXPECT_EQ(d[0].param1, 1024);
  EXPECT_EQ(d[0].flag, 0);
  // The first list sets the number of descriptors; the shorter lists are filled up with 0.
  cor::MakeLensDescriptorsFlagged(d, {1}, {}, {}, {}, {}, {});
  ASSERT_EQ(d.size(), 1u);
  EXPECT_EQ(d[0].flag, 1);
  EXPECT_EQ(d[0].values[0], 0);
  // Fixes the record at 56 bytes, so a field added or widened in a way that changes this size
  // stops the build.
  static_assert(sizeof(cor::LensDescriptor) == 14 * 4);
}

}  // namespace
