// Set-up of the template blender: interface defaults, offsets, direction map,
// lens maps and blend weights.
#include <gtest/gtest.h>

#include <cmath>

#include "TemplateBlender/TemplateBlenderImpl.h"
#include "template_test_util.h"

namespace cor {
namespace {

TEST(TemplateBlenderBase, LensFieldOfViewTable) {
  const std::pair<int, float> cases[] = {{1, 220.0f}, {8, 220.0f}, {37, 133.774f}, {5, 0.0f},
                                         {51, 0.0f},  {258, 210.0f}, {33, 200.0f}};
  for (auto [type, fov] : cases) EXPECT_FLOAT_EQ(TemplateBlenderBase::lensFovOfType(type), fov);
}

TEST(TemplateBlenderBase, SwitchesWhiteLevelAndStop) {
  TemplateBlenderImpl b;
  // The base keeps colour adjustment for types 0-3 and 13-16; the CPU class for 0 and 13.
  b.setBlenderType(2);
  // The qualified call skips the override and tests the base rule alone; type 2 is where the two
  // differ, on in the base and off through setColorAdjust of the CPU class.
  b.TemplateBlenderBase::setColorAdjust(true);
  EXPECT_TRUE(b.colorAdjustEnabled);
  b.setBlenderType(4);
  b.TemplateBlenderBase::setColorAdjust(true);
  EXPECT_FALSE(b.colorAdjustEnabled);
  b.setBlenderType(2);
  b.setColorAdjust(true);
  EXPECT_FALSE(b.colorAdjustEnabled);
  b.setBlenderType(0);
  b.setColorAdjust(true);
  EXPECT_TRUE(b.colorAdjustEnabled);

  b.whiteLevelCode = 3;
  EXPECT_EQ(b.getMaxVal(0), cv::Scalar(16383, 16383, 16383, 0));
  b.whiteLevelCode = 9;
  EXPECT_EQ(b.getMaxVal(0), cv::Scalar(255, 255, 255, 0));

  // The first request returns 0 and leaves the flag at -1; a second one finds the stop already
  // asked for and returns -1.
  EXPECT_EQ(b.requestStop(), 0);
  EXPECT_EQ(b.stopFlag.load(), -1);
  EXPECT_EQ(b.requestStop(), -1);
}

TEST(TemplateBlenderSetup, RejectedOffsetLeavesTheBlenderUninitialised) {
  TemplateBlenderImpl b;
  b.setBlenderType(0);
  b.init("2_abc_not an offset");
  EXPECT_FALSE(b.isInitialised());
  // The output starts at 7 so that the check below can tell that a refused blend left it
  // untouched.
  cv::Mat frame(480, 960, CV_8UC3, cv::Scalar::all(9)), out(40, 80, CV_8UC3, cv::Scalar::all(7));
  EXPECT_EQ(b.blendImage(frame, out), -1);
  EXPECT_EQ(cv::countNonZero(out.reshape(1) != 7), 0);
  b.init(testutil::smallOffset());
  EXPECT_TRUE(b.isInitialised());
  EXPECT_EQ(b.lensCount, 2);
  EXPECT_EQ(b.offsetSubtype, 2);
  EXPECT_FLOAT_EQ(b.lensFov[0], 210.0f);
}

TEST(TemplateBlenderSetup, DirectionMapIdentities) {
  TemplateBlenderImpl b;
  // An odd height gives a true middle row: of rows 0 to 32, row 16 is the horizon and rows 0 and
  // 32 are the poles.
  b.setTemplateSize(64, 33);
  b.init(testutil::smallOffset());
  const cv::Mat d = b.copyDirectionMap().toMat();
  ASSERT_EQ(d.size(), cv::Size(64, 33));
  for (int j = 0; j < 64; ++j) {
    EXPECT_EQ(d.at<cv::Vec3f>(0, j), cv::Vec3f(0, 0, 1)) << j;
    const cv::Vec3f n = d.at<cv::Vec3f>(32, j);
    EXPECT_NEAR(n[0], 0.0f, 1e-6);
    EXPECT_NEAR(n[1], 0.0f, 1e-6);
    EXPECT_EQ(n[2], -1.0f);
  }
  // Unit length matters beyond this test: the weight test takes the angle to lens 0 straight from
  // acos of the x component.
  for (int i = 0; i < 33; ++i)
    for (int j = 0; j < 64; ++j) EXPECT_NEAR(cv::norm(d.at<cv::Vec3f>(i, j)), 1.0, 1e-6);
  // Column 0 looks along +X, the centre column along −X.
  EXPECT_NEAR(d.at<cv::Vec3f>(16, 0)[0], 1.0f, 1e-6);
  EXPECT_NEAR(d.at<cv::Vec3f>(16, 32)[0], -1.0f, 1e-6);
}

// Defaults: weights ramp from 85° to 95° off lens 0's axis (+X), sum to 1, and
// the coverage bits follow them.
TEST(TemplateBlenderSetup, WeightsRampSumToOneAndDriveCoverage) {
  TemplateBlenderImpl b;
  b.init(testutil::smallOffset());
  const int W = b.templateWidth, H = b.templateHeight;
  const cv::Mat d = b.directionMap.toMat();
  // The first and last rows are left out because they repeat their neighbours, as checked after
  // the loop, instead of following the ramp at the pole itself.
  for (int i = 1; i < H - 1; ++i) {
    for (int j = 0; j < W; ++j) {
      const float l = b.leftWeight.at<float>(i, j), r = b.rightWeight.at<float>(i, j);
      ASSERT_NEAR(l + r, 1.0f, 1e-6);
      const unsigned bits = b.coverageIndex.at<unsigned char>(i, j);
      ASSERT_EQ((bits & 1u) != 0, l > 0.0f);
      ASSERT_EQ((bits & 2u) != 0, r > 0.0f);
      // Rounding can leave x slightly above 1, where acos gives NaN, hence the clamp.
      const double theta = std::acos(std::clamp(double(d.at<cv::Vec3f>(i, j)[0]), -1.0, 1.0)) *
                           180.0 / M_PI;
      // At 87.5° the ramp gives 1 - 2.5 / 10 = 0.75, and on the seam at 90° both lenses get 0.5.
      const double expected = theta <= 85.0 ? 1.0 : theta >= 95.0 ? 0.0 : 1.0 - (theta - 85.0) / 10.0;
      ASSERT_NEAR(l, expected, 1e-4) << i << ", " << j;
    }
  }
  EXPECT_EQ(cv::norm(b.leftWeight.row(0), b.leftWeight.row(1), cv::NORM_INF), 0.0);
  EXPECT_EQ(cv::norm(b.leftWeight.row(H - 1), b.leftWeight.row(H - 2), cv::NORM_INF), 0.0);
  // The stereo modes give both lenses 1 − w.
  TemplateBlenderImpl s;
  s.setBlendMode(7);
  s.init(testutil::smallOffset());
  EXPECT_EQ(cv::norm(s.leftWeight, s.rightWeight, cv::NORM_INF), 0.0);
  EXPECT_EQ(s.fadeMap.size(), cv::Size(s.templateWidth, s.templateHeight));
  EXPECT_TRUE(b.fadeMap.empty());
}

TEST(TemplateBlenderSetup, IdentityRotationReturnsThePoint) {
  TemplateBlenderImpl b;
  b.init(testutil::smallOffset());
  b.setRotationMatrix(cv::Mat::eye(3, 3, CV_32F));
  for (auto [x0, y0] : {std::pair{10.0f, 20.0f}, {400.0f, 200.0f}, {799.5f, 1.0f}, {123.25f, 398.0f}}) {
    float x = x0, y = y0;
    b.rotateTemplatePoint(x, y);
    EXPECT_NEAR(x, x0, 2e-3) << x0;
    EXPECT_NEAR(y, y0, 2e-3) << y0;
  }
  float x = 0.0f, y = 200.0f;
  b.rotateTemplatePoint(x, y);
  // Columns 0 and 800 are the same direction on the 800-wide template, so a point on the edge may
  // come back on either side.
  EXPECT_TRUE(std::fabs(x) < 1e-3 || std::fabs(x - 800.0f) < 1e-3);
  // A rotated blend of a constant frame stays that constant.
  cv::Mat frame(480, 960, CV_8UC3, cv::Scalar::all(90)), out(50, 100, CV_8UC3, cv::Scalar::all(0));
  EXPECT_EQ(b.blendImage(frame, out), 0);
  // reshape(1) lays the channels side by side, since countNonZero takes one channel; 89 is
  // accepted for a blend that ends a hair below 90.
  EXPECT_EQ(cv::countNonZero((out.reshape(1) != 90) & (out.reshape(1) != 89)), 0);
}

TEST(TemplateBlenderSetup, BlendAngleCapOnlyDecreases) {
  TemplateBlenderImpl b;
  b.setBlendWidth(2.0f);
  b.init(testutil::smallOffset());
  EXPECT_FLOAT_EQ(b.blendAngleCap, 1.0f);
  b.setBlendWidth(10.0f);
  b.init(testutil::smallOffset());
  // The cap of 1 from the first set-up survives the second init, so widening the blend on the same
  // object does not raise it.
  EXPECT_FLOAT_EQ(b.blendAngleCap, 1.0f);
}

// Lens type 33 keeps two weight sets; with the alternative weights set 1 shares
// set 0's weights and its coverage (a blend with set 1 is not black).
TEST(TemplateBlenderSetup, LensType33WeightSets) {
  TemplateBlenderImpl plain;
  plain.init(testutil::smallOffset(33));
  std::vector<cv::Mat> sets;
  plain.getWeightSets(sets);
  ASSERT_EQ(sets.size(), 2u);
  EXPECT_GT(cv::norm(sets[0], sets[1], cv::NORM_INF), 0.0);

  TemplateBlenderImpl alt;
  alt.alternativeWeights = true;
  alt.init(testutil::smallOffset(33));
  alt.getWeightSets(sets);
  ASSERT_EQ(sets.size(), 2u);
  // Comparing data pointers shows one shared buffer, not equal copies, so a write through one set
  // appears in the other.
  EXPECT_EQ(sets[0].data, sets[1].data);
  alt.selectWeightSet(1);
  EXPECT_GT(cv::countNonZero(alt.coverageIndex), 0);
  cv::Mat frame(480, 960, CV_8UC3, cv::Scalar::all(120)), out(100, 200, CV_8UC3, cv::Scalar::all(0));
  EXPECT_EQ(alt.blendImage(frame, out), 0);
  EXPECT_EQ(cv::countNonZero(out.reshape(1) == 0), 0);
}

TEST(TemplateBlenderSetup, MapConversionsAndSmallInverseMap) {
  TemplateBlenderImpl b;
  b.setMapsUnfolded(1);
  b.init(testutil::smallOffset());
  TemplateBlenderImpl folded;
  folded.init(testutil::smallOffset());
  // Unfolded lens 0 doubles u, lens 1 takes (u − 0.5)·2; unseen points stay (0, 0).
  const cv::Mat a = folded.lensMaps, u = b.lensMaps;
  for (int i = 0; i < a.rows; i += 7) {
    for (int j = 0; j < a.cols; j += 5) {
      const cv::Vec2f f = a.at<cv::Vec2f>(i, j), g = u.at<cv::Vec2f>(i, j);
      // Unseen points must skip the conversion: in lens 1's half a u of 0 would turn into (0 -
      // 0.5) * 2 = -1.
      if (f[0] <= 0.0f) {
        EXPECT_EQ(g[0], f[0]);
      } else if (i < a.rows / 2) {
        EXPECT_FLOAT_EQ(g[0], f[0] * 2.0f);
      } else {
        EXPECT_FLOAT_EQ(g[0], (f[0] - 0.5f) * 2.0f);
      }
    }
  }
  // Lens type 17 builds fall-off gains and the 400 × 200 coarse maps; lens 0's
  // inverse map lands in [W/2, 1.5·W).
  TemplateBlenderImpl g;
  g.init(testutil::smallOffset(17));
  ASSERT_EQ(g.gainMap.size(), cv::Size(g.templateWidth, 2 * g.templateHeight));
  // cv::Size puts the width first: 200 columns and 400 rows, with lens 0 in the upper 200.
  ASSERT_EQ(g.coarseLensMaps.size(), cv::Size(200, 400));
  int seen = 0;
  for (int i = 0; i < 200; ++i) {
    for (int j = 0; j < 200; ++j) {
      const cv::Vec2f e = g.coarseLensMaps.at<cv::Vec2f>(i, j);
      if (e[0] == -1.0f) continue;
      ++seen;
      // Lens 0 looks at column 0, where the panorama wraps, so its columns are kept in one
      // unbroken turn around W: with W = 800, column 10 is stored as 810 and column 790 as it is.
      EXPECT_GE(e[0], g.templateWidth / 2.0f);
      EXPECT_LT(e[0], 1.5f * g.templateWidth);
    }
  }
  // Without this count a map of nothing but -1 would pass the loop unchecked.
  EXPECT_GT(seen, 100);
  EXPECT_TRUE(folded.gainMap.empty());
}

}  // namespace
}  // namespace cor
