// The lens cube map: texels against a direct projection, face choice, edge
// clamping and the weight ramp.
#include <cmath>

#include <gtest/gtest.h>

#include <opencv2/core.hpp>

#include "steadix/cubic2fisheye_map.h"
#include "steadix_test_util.h"

namespace steadix {
namespace {

const float kStitcherRotation[9] = {-1, 0, 0, 0, -1, 0, 0, 0, 1};
const float kIdentity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};

int NonZero(const cv::Mat& data) {
  return cv::countNonZero(cv::Mat(1, int(data.total() * data.channels()), CV_32F, data.data));
}

Eigen::Vector3d TexelDirection(int face, int i, int j, int S, float focal) {
  const double s = 1.0 / (S * focal);
  const double x = (2 * j - S) * s, y = (2 * i - S) * s;
  switch (face) {
    case 0: return {1, y, -x};
    case 1: return {-1, y, x};
    case 2: return {x, 1, -y};
    case 3: return {x, -1, y};
    case 4: return {x, y, 1};
    default: return {-x, y, -1};
  }
}

TEST(CubeMapTest, TexelsAreTheDirectProjection) {
  FisheyeImageModel lens(16, 961.5, 958.25, 955, 1.5f, -2.0f, 178.0f, 1920, 1920);
  lens.halfTurn = 1;
  Cubic2FisheyeMap cube;
  cube.Init(lens, kStitcherRotation, 64, 0.95f);
  ASSERT_EQ(cube.Size(), 64);
  const Eigen::Matrix3d M = test::LensMatrix(lens, kStitcherRotation);
  const double inner = 180 - 105, outer = 105;
  int checked = 0;
  for (int f = 0; f < 6; ++f) {
    for (int i = 0; i < 64; i += 3) {
      for (int j = 0; j < 64; j += 5) {
        const test::LensPixel p = test::ProjectClosedForm(lens, M * TexelDirection(f, i, j, 64, 0.95f));
        const CubeTexel t = cube.Face(f).at<CubeTexel>(i, j);
        const double w = p.thetaDegrees < inner ? 1 : p.thetaDegrees < outer ? (outer - p.thetaDegrees) / 30 : 0;
        ASSERT_NEAR(t.u * 1920, p.x, 0.05) << f << " " << i << " " << j;
        ASSERT_NEAR(t.v * 1920, p.y, 0.05);
        ASSERT_NEAR(t.w, w, 1e-4);
        // A lookup along a texel centre reads that texel (border texels with a
        // focal below 1 look into the neighbouring face's quadrant).
        if (std::abs(2 * i - 64) >= 60 || std::abs(2 * j - 64) >= 60) continue;
        const Eigen::Vector3d d = TexelDirection(f, i, j, 64, 0.95f) * 2.5;
        const float df[3] = {float(d.x()), float(d.y()), float(d.z())};
        const CubeTexel l = cube.LookupDirection(df);
        ASSERT_NEAR(l.u, t.u, 1e-4);
        ASSERT_NEAR(l.v, t.v, 1e-4);
        ASSERT_NEAR(l.w, t.w, 1e-3);
        ++checked;
      }
    }
  }
  EXPECT_GT(checked, 1000);
}

TEST(CubeMapTest, FaceTiesAndEdgeClamping) {
  Cubic2FisheyeMap cube(8, 1.0f);
  // Face f holds (column, row, f).
  for (int f = 0; f < 6; ++f) {
    cv::Mat face = cube.Face(f);
    for (int i = 0; i < 8; ++i) {
      for (int j = 0; j < 8; ++j) face.at<CubeTexel>(i, j) = CubeTexel{float(j), float(i), float(f)};
    }
  }
  struct Tie {
    float d[3];
    int face;
  };
  const Tie ties[] = {{{1, 1, 0.5f}, 2},  {{-1, -1, 0}, 3},   {{1, -0.5f, 1}, 4}, {{-1, 0, -1}, 5},
                      {{0.2f, 1, 1}, 2},  {{0, -1, -1}, 3},   {{1, 1, 1}, 2},     {{1, 0.1f, 0}, 0},
                      {{-1, 0.1f, 0.2f}, 1}, {{0, 0, 1}, 4}};
  for (const Tie& t : ties) {
    EXPECT_EQ(cube.LookupDirection(t.d).w, float(t.face)) << t.d[0] << "," << t.d[1] << "," << t.d[2];
  }
  struct At {
    float column, row, u, v;
  };
  const At at[] = {{3.25f, 4.5f, 3.25f, 4.5f}, {7.0f, 2.5f, 7, 2.5f}, {11.0f, 2.5f, 7, 2.5f},
                   {-2.0f, 1.25f, 0, 1.25f},   {2.5f, -1.0f, 2.5f, 0}, {9, 9, 7, 7}, {-1, 30, 0, 7}};
  for (const At& a : at) {
    const CubeTexel t = cube.Sample(1, a.column, a.row);
    EXPECT_FLOAT_EQ(t.u, a.u) << a.column << "," << a.row;
    EXPECT_FLOAT_EQ(t.v, a.v) << a.column << "," << a.row;
    EXPECT_EQ(t.w, 1.0f);
  }
}

TEST(CubeMapTest, WeightRampAndLensesWithoutAFieldOfView) {
  struct Case {
    int lensType;  // 12: 200°, 3: 170°
    double theta;
    float w;
  };
  const Case cases[] = {{12, 60, 1}, {12, 80, 1}, {12, 85, 0.75f}, {12, 90, 0.5f}, {12, 100, 0}, {12, 120, 0},
                        {3, 80, 1},  {3, 94, 1},  {3, 96, 0},      {3, 150, 0}};
  for (int lensType : {12, 3}) {
    FisheyeImageModel lens(lensType, 500, 500, 480, 0, 0, 0, 1000, 1000);
    Cubic2FisheyeMap cube;
    cube.Init(lens, kIdentity, 256, 1.0f);
    const Eigen::Matrix3d M = test::LensMatrix(lens, kIdentity);
    for (const Case& c : cases) {
      if (c.lensType != lensType) continue;
      for (double psi : {0.3, 2.0, 4.4}) {
        const double t = c.theta * M_PI / 180;
        const Eigen::Vector3d s(std::sin(t) * std::cos(psi), std::sin(t) * std::sin(psi), std::cos(t));
        const Eigen::Vector3d d = M.transpose() * s;
        const float df[3] = {float(d.x()), float(d.y()), float(d.z())};
        EXPECT_NEAR(cube.LookupDirection(df).w, c.w, 0.02) << lensType << " at " << c.theta;
      }
    }
  }

  // Before the first Init, and for a lens type without a field of view, every
  // texel is (0, 0, 0).
  Cubic2FisheyeMap cube(16, 1.0f);
  EXPECT_EQ(NonZero(cube.Data()), 0);
  const float data0 = cube.Data().ptr<float>()[0];
  EXPECT_EQ(data0, 0.0f);
  cube.Init(FisheyeImageModel(12, 500, 500, 480, 0, 0, 0, 1000, 1000), kIdentity, 16, 1.0f);
  const uchar* before = cube.Data().data;
  EXPECT_GT(NonZero(cube.Data()), 0);
  cube.Init(FisheyeImageModel(5, 500, 500, 480, 0, 0, 0, 1000, 1000), kIdentity, 16, 1.0f);
  EXPECT_EQ(cube.Data().data, before);  // same size: no new table
  EXPECT_EQ(NonZero(cube.Data()), 0);
  cube.Init(FisheyeImageModel(12, 500, 500, 480, 0, 0, 0, 1000, 1000), kIdentity, 24, 1.0f);
  EXPECT_EQ(cube.Size(), 24);
  EXPECT_EQ(cube.Face(5).rows, 24);
  EXPECT_EQ(cube.Stacked().rows, 6 * 24);
  EXPECT_EQ(cube.Face(2).data, cube.Stacked().ptr(2 * 24));
}

}  // namespace
}  // namespace steadix
