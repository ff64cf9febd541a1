// Panorama-to-lens maps and the fisheye point projection.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include <opencv2/core.hpp>

#include "LensOffset/LensModel.h"
#include "Source/LensTables.h"
#include "maps/dewarp_lens.h"
#include "maps/fisheye_points.h"
#include "maps/sphere_maps.h"

namespace {

using Map = std::unique_ptr<float[]>;
constexpr double kPi = 3.14159265358979323846;

// A one-lens record in a 1000 × 1000 image.
cor::DewarpLens oneLens(int lensType) {
  cor::DewarpLens lens;
  lens.fov = cor::lensTypeFov(lensType);
  lens.centerX = 500.0f;
  lens.centerY = 480.0f;
  lens.radius = 420.0f;
  lens.width = 1000;
  lens.height = 1000;
  lens.lensType = lensType;
  lens.layout = 1;
  return lens;
}

std::vector<float> rotationOf(const cor::DewarpAngles& a, float roll) {
  std::vector<float> R(9);
  cor::dewarpLensRotation(a, roll, nullptr, R.data());
  return R;
}

// The panorama grid direction of pixel (c, r).
cv::Vec3d gridDirection(int c, int r, int W, int H, bool normalised) {
  const double Wp = normalised ? W - 1 : W, Hp = normalised ? H - 1 : H;
  const double theta = r * kPi / Hp, phi = 2 * kPi - c * 2 * kPi / Wp;
  return {std::cos(phi) * std::sin(theta), std::sin(phi) * std::sin(theta), std::cos(theta)};
}

class LensTypes : public ::testing::TestWithParam<int> {};

// Angles (0, −90, 0) make the lens rotation the identity, so panorama row r
// lies r·180 / H degrees off the axis.
TEST_P(LensTypes, HalfFieldOfViewLandsOnTheCircle) {
  const int type = GetParam();
  const cor::DewarpLens lens = oneLens(type);
  const cor::DewarpAngles angles{0.0f, -90.0f, 0.0f};
  const int W = 360, H = 3600;  // 0.05 degrees a row
  const int edgeRow = static_cast<int>(std::lround(lens.fov / 2 * H / 180.0));
  ASSERT_NEAR(edgeRow * 180.0 / H, lens.fov / 2, 1e-9);
  const std::vector<float> R = rotationOf(angles, 0.0f);
  for (int form = 0; form < 2; ++form) {
    SCOPED_TRACE(form == 0 ? "single" : "double");
    Map map(form == 0 ? cor::createSphereMap(lens, angles, 1000, 1000, W, H, 0, edgeRow - 1, W, 3,
                                             0.0f, 0.0f, 0)
                      : cor::createSphereMapDouble(lens.centerX, lens.centerY, lens.radius, 1000,
                                                   1000, 1000, 1000, W, H, type, R.data(), 0,
                                                   edgeRow - 1, W, 3, 0.0f, 0));
    for (int c = 0; c < W; ++c) {
      const float* at = &map[(W + c) * 2];  // the rectangle's second row: the edge row
      ASSERT_NEAR(std::hypot(at[0] - lens.centerX, at[1] - lens.centerY), lens.radius, 2e-2)
          << "column " << c;
      const float* beyond = &map[(2 * W + c) * 2];
      ASSERT_EQ(beyond[0], 0.0f);
      ASSERT_EQ(beyond[1], 0.0f);
    }
  }
}

// A panorama pixel through either builder, then back to a direction with the
// transposed lens rotation, gives the panorama direction again.
TEST_P(LensTypes, SphereMapsInvertThroughPixelToDirection) {
  const int type = GetParam();
  const cor::DewarpLens lens = oneLens(type);
  const cor::DewarpAngles angles{3.0f, -71.0f, 12.0f};
  const float roll = 25.0f;
  const int W = 96, H = 48;
  const std::vector<float> R = rotationOf(angles, roll);
  const cv::Mat Rt = cv::Mat(3, 3, CV_32F, const_cast<float*>(R.data())).t();
  Map single(cor::createSphereMap(lens, angles, 1000, 1000, W, H, 0, 0, 0, 0, roll, 0.0f, 0));
  Map twice(cor::createSphereMapDouble(lens.centerX, lens.centerY, lens.radius, 1000, 1000, 1000,
                                       1000, W, H, type, R.data(), 0, 0, 0, 0, 0.0f, 0));
  int visible = 0;
  for (int r = 0; r < H; ++r) {
    for (int c = 0; c < W; ++c) {
      const cv::Vec3d want = gridDirection(c, r, W, H, false);
      for (const float* e : {&single[(r * W + c) * 2], &twice[(r * W + c) * 2]}) {
        if (e[0] == 0.0f && e[1] == 0.0f) continue;
        ++visible;
        float d[3];
        cor::fisheyePixelToDirection(d, e, lens.centerX, lens.centerY, lens.radius, Rt, lens.fov,
                                     type);
        const double cosine = want.dot(cv::Vec3d(d[0], d[1], d[2]));
        ASSERT_LT(std::acos(std::min(1.0, cosine)), 1e-3) << c << ", " << r;
      }
    }
  }
  EXPECT_GT(visible, W * H / 2);
}

// Pixel to direction and back is the identity inside the circle; on the
// circle the linear branch gives half the field of view.
TEST_P(LensTypes, PixelDirectionRoundTrip) {
  const int type = GetParam();
  const float fov = cor::lensTypeFov(type), cx = 960.0f, cy = 940.0f, R = 900.0f;
  const cv::Mat I = cv::Mat::eye(3, 3, CV_32F);
  for (float g : {0.0f, 1.0f, 200.0f, 640.0f, 899.0f}) {
    for (float psi : {0.3f, 2.0f, 4.4f}) {
      const float p[2] = {cx + g * std::cos(psi), cy + g * std::sin(psi)};
      float d[3], back[2];
      cor::fisheyePixelToDirection(d, p, cx, cy, R, I, fov, type);
      EXPECT_NEAR(std::hypot(std::hypot(d[0], d[1]), d[2]), 1.0, 1e-5);
      cor::fisheyeDirectionToPixel(back, d, cx, cy, R, I, fov, type);
      EXPECT_NEAR(back[0], p[0], 0.05) << g;
      EXPECT_NEAR(back[1], p[1], 0.05) << g;
    }
  }
  for (float g : {R, 2 * R}) {
    const float p[2] = {cx, cy + g};
    float d[3];
    cor::fisheyePixelToDirection(d, p, cx, cy, R, I, fov, type);
    EXPECT_NEAR(d[2], std::cos(fov / 2 * g / R * kPi / 180.0), 1e-5);
  }
}

INSTANTIATE_TEST_SUITE_P(, LensTypes, ::testing::Values(3, 16, 19, 33));

// The direction-matrix builder agrees with the double-precision builder
// (normalised by its own rule) wherever it neither clamps nor rejects.
TEST(SphereMapFromDirections, AgreesWithDoubleBuilder) {
  const int type = 16, W = 128, H = 64, Wl = 1000, Hl = 1000;
  const cor::DewarpLens lens = oneLens(type);
  const std::vector<float> R = rotationOf(cor::DewarpAngles{-4.0f, 8.0f, 30.0f}, 0.0f);
  cv::Mat dirs(H, W, CV_32FC3);
  for (int r = 0; r < H; ++r) {
    for (int c = 0; c < W; ++c)
      dirs.at<cv::Vec3f>(r, c) = cv::Vec3f(gridDirection(c, r, W, H, true));
  }
  // Output wider than the rectangle: only the given columns are written.
  cv::Mat out(H, W + 5, CV_32FC2, cv::Scalar(-7, -7));
  const cv::Mat Rm(3, 3, CV_32F, const_cast<float*>(R.data()));
  cor::buildSphereMapFromDirections(out, dirs, lens.centerX, lens.centerY, lens.radius, type, Wl,
                                    Hl, W, H, Rm);
  Map ref(cor::createSphereMapDouble(lens.centerX, lens.centerY, lens.radius, Wl, Hl, Wl, Hl, W, H,
                                     type, R.data(), 0, 0, 0, 0, 0.0f, 1));
  int compared = 0;
  for (int r = 0; r < H; ++r) {
    for (int c = 0; c < W; ++c) {
      const cv::Vec2f got = out.at<cv::Vec2f>(r, c);
      ASSERT_GE(got[0], 0.0f);
      ASSERT_LE(got[0], (Wl - 1.0f) / Wl);
      const float* e = &ref[(r * W + c) * 2];
      if ((e[0] == 0.0f && e[1] == 0.0f) || got[0] == 0.0f || got[1] == 0.0f) continue;
      ++compared;
      EXPECT_NEAR(got[0] * Wl, e[0] * (Wl - 1), 0.02);
      EXPECT_NEAR(got[1] * Hl, e[1] * (Hl - 1), 0.02);
    }
    EXPECT_EQ(out.at<cv::Vec2f>(r, W)[0], -7.0f);
  }
  EXPECT_GT(compared, W * H / 3);
}

// A circle reaching past the image: positions beyond it are clamped onto the
// last column and row (and onto 0), never rejected.
TEST(SphereMapFromDirections, ClampsInsteadOfRejecting) {
  const int W = 88, H = 44, Wl = 640, Hl = 480;  // no row exactly at 100 degrees
  cv::Mat dirs(H, W, CV_32FC3);
  for (int r = 0; r < H; ++r) {
    for (int c = 0; c < W; ++c)
      dirs.at<cv::Vec3f>(r, c) = cv::Vec3f(gridDirection(c, r, W, H, false));
  }
  const cv::Mat I = cv::Mat::eye(3, 3, CV_32F);
  cv::Mat out(H, W, CV_32FC2);
  cor::buildSphereMapFromDirections(out, dirs, 600.0f, 100.0f, 300.0f, 19, Wl, Hl, W, H, I);
  int right = 0, top = 0;
  for (int r = 0; r < H; ++r) {
    for (int c = 0; c < W; ++c) {
      const cv::Vec2f e = out.at<cv::Vec2f>(r, c);
      const bool visible = r * 180.0 / H <= 100.0;
      if (!visible) {
        EXPECT_EQ(e, cv::Vec2f(0, 0));
        continue;
      }
      EXPECT_LE(e[0], (Wl - 1.0f) / Wl);
      EXPECT_LE(e[1], (Hl - 1.0f) / Hl);
      right += e[0] == (Wl - 1.0f) / Wl;
      top += e[1] == 0.0f && e[0] != 0.0f;
    }
  }
  EXPECT_GT(right, 0);
  EXPECT_GT(top, 0);
}

// A rectangle map holds the rectangle's entries of the whole map; the
// normalised grid repeats the first longitude in the last column.
TEST(SphereMap, RectangleAndNormalisedGrid) {
  cor::DewarpLens lens = oneLens(19);
  const cor::DewarpAngles angles{0.0f, -90.0f, 0.0f};
  const int W = 64, H = 32;
  Map whole(cor::createSphereMap(lens, angles, 800, 600, W, H, 0, 0, 0, W, 0.0f, 0.0f, 1));
  Map part(cor::createSphereMap(lens, angles, 800, 600, W, H, 10, 7, 20, 9, 0.0f, 0.0f, 1));
  for (int r = 0; r < 9; ++r) {
    for (int c = 0; c < 20; ++c) {
      ASSERT_EQ(part[(r * 20 + c) * 2], whole[((r + 7) * W + c + 10) * 2]);
      ASSERT_EQ(part[(r * 20 + c) * 2 + 1], whole[((r + 7) * W + c + 10) * 2 + 1]);
    }
  }
  for (int r = 0; r < H; ++r) {
    EXPECT_NEAR(whole[(r * W) * 2], whole[(r * W + W - 1) * 2], 1e-4);
    for (int c = 0; c < W; ++c) {
      const float* e = &whole[(r * W + c) * 2];
      EXPECT_LT(800 * e[0], 799.0f);
      EXPECT_LT(600 * e[1], 599.0f);
    }
  }
}

// A layout other than 1 and 2 leaves visible entries unwritten and writes
// (0, 0) for invisible ones; layout 2 keeps each lens on its own half.
TEST(SphereMap, LayoutDecidesWhatIsWritten) {
  cor::DewarpLens lens = oneLens(16);
  const cor::DewarpAngles angles{0.0f, -90.0f, 0.0f};
  const int W = 48, H = 24;
  std::vector<float> map(W * H * 2, -5.0f);
  lens.layout = 0;
  cor::buildSphereMap(map.data(), lens, angles, 1000, 1000, W, H, 0, 0, 0, 0, 0.0f, 0.0f, 0);
  for (int r = 0; r < H; ++r) {
    const bool visible = r * 180.0 / H <= lens.fov / 2;
    EXPECT_EQ(map[r * W * 2], visible ? -5.0f : 0.0f) << r;
  }
  lens.layout = 2;
  for (float cx : {300.0f, 700.0f}) {
    lens.centerX = cx;
    lens.radius = 250.0f;
    Map m(cor::createSphereMap(lens, angles, 1000, 1000, W, H, 0, 0, 0, 0, 0.0f, 0.0f, 0));
    int kept = 0;
    for (int i = 0; i < W * H; ++i) {
      const float x = m[2 * i];
      if (x == 0.0f && m[2 * i + 1] == 0.0f) continue;
      ++kept;
      if (cx < 500.0f) {
        EXPECT_LT(x, 500.0f);
      } else {
        EXPECT_GE(x, 500.0f);
      }
    }
    EXPECT_GT(kept, 0);
  }
}

}  // namespace
