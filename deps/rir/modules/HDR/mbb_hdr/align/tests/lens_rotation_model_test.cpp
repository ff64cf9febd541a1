// The bracket alignment's lens model: the coefficients and focal scale against
// their closed form over the lens-type table, pixel → ray → pixel round trips,
// the offset texts it reads and rejects, the inverse's failure and the warp
// table's coarse grid.
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/core.hpp>

#include "Source/LensTables.h"
#include "mbb_hdr/LensRotationModel.h"

namespace {

constexpr double kDegreesPerRadian = 57.29577951308232;
// Every lens type of the table (and one code that reaches a type by its low byte).
std::vector<int> TableLensTypes() {
  std::vector<int> types;
  for (int type = 0; type < 256; ++type)
    if (orxrender::ResolveLensFovDegrees(type) != 0.0) types.push_back(type);
  types.push_back(528);
  return types;
}
const std::vector<int> kLensTypes = TableLensTypes();

std::string OneLensOffset(double r, double cx, double cy, int w, int h, int type) {
  return "1_" + std::to_string(r) + "_" + std::to_string(cx) + "_" + std::to_string(cy) + "_0_0_0_" +
         std::to_string(w) + "_" + std::to_string(h) + "_" + std::to_string(type);
}

struct Lens {
  int count = -7;
  float cx = -7, cy = -7, r = -7, s = -7;
  std::vector<float> c;
  int w = -7, h = -7;
  bool Read(const std::string& text, int index) {
    return rir::ReadLensFromOffset(text, index, count, cx, cy, r, c, s, w, h);
  }
};

// Pixel of a ray through the forward model.
cv::Point2d PixelOfRay(const cv::Point3f& ray, float cx, float cy, float s, const std::vector<float>& c) {
  const float theta = std::acos(std::min(1.0f, ray.z));
  const float phi = std::atan2(ray.y, ray.x);
  const float rho = rir::LensRadiusOfAngle(theta, s, c);
  return {cx + rho * std::cos(phi), cy + rho * std::sin(phi)};
}

TEST(LensRotationModel, CoefficientsAndFocalScaleFollowTheLensTable) {
  for (int type : kLensTypes) {
    SCOPED_TRACE(type);
    Lens lens;
    ASSERT_TRUE(lens.Read(OneLensOffset(950.0, 960.0, 955.0, 1920, 1920, type), 0));
    std::vector<double> d;
    orxrender::ResolveLensDistortionCoefficients(d, type);
    const double k = kDegreesPerRadian;
    const float c[7] = {1.0f, static_cast<float>(d[2] * k / d[1]), static_cast<float>(d[3] * k * k / d[1]),
                        static_cast<float>(d[4] * k * k * k / d[1]), 0.0f, 0.0f, 0.0f};
    ASSERT_EQ(lens.c.size(), 7u);
    for (int i = 0; i < 7; ++i) EXPECT_FLOAT_EQ(lens.c[i], c[i]) << i;
    const double beta = orxrender::ResolveLensFovDegrees(type) * M_PI / 360.0;
    const double s = 950.0 / (beta + c[1] * beta * beta + c[2] * std::pow(beta, 3) + c[3] * std::pow(beta, 4));
    EXPECT_NEAR(lens.s, s, 1e-5 * s);
    // Half the field of view lands on the circle.
    EXPECT_NEAR(rir::LensRadiusOfAngle(static_cast<float>(beta), lens.s, lens.c), 950.0, 1e-2);
  }
}

TEST(LensRotationModel, PixelRayPixelRoundTripsOverTheCircle) {
  struct Model {
    std::string name;
    float s;
    std::vector<float> c;
  };
  std::vector<Model> models;
  for (int type : kLensTypes) {
    Lens lens;
    ASSERT_TRUE(lens.Read(OneLensOffset(950.0, 960.0, 960.0, 1920, 1920, type), 0));
    models.push_back({"type " + std::to_string(type), lens.s, lens.c});
  }
  // The equidistant model of a lens type without a table entry, d = (0, 1, 0, 0, 0).
  models.push_back({"equidistant", static_cast<float>(950.0 / (105.0 / kDegreesPerRadian)),
                    {1, 0, 0, 0, 0, 0, 0}});
  const float cx = 960.0f, cy = 960.0f;
  for (const Model& m : models) {
    SCOPED_TRACE(m.name);
    std::vector<cv::Point2f> points;
    for (int y = 10; y < 1920; y += 37)
      for (int x = 10; x < 1920; x += 37)
        if (std::hypot(x - cx, y - cy) <= 950.0) points.emplace_back(x + 0.25f, y + 0.5f);
    std::vector<cv::Point3f> rays;
    std::vector<uint8_t> lifted;
    rir::LiftPointsToRays(points, rays, cx, cy, m.s, m.c, &lifted);
    ASSERT_EQ(rays.size(), points.size());
    // The inverse stops once the radius is within 0.01 px, so the round trip
    // holds to that tolerance. On the widest lenses (220°, 170°) its passes
    // converge too slowly in the outermost per mille of the radius: those
    // points are not lifted (and leave the pair lists), all others are.
    double worst = 0.0;
    for (size_t i = 0; i < points.size(); ++i) {
      if (!lifted[i]) {
        EXPECT_GT(cv::norm(points[i] - cv::Point2f(cx, cy)), 0.99 * 950.0) << points[i];
        continue;
      }
      EXPECT_NEAR(cv::norm(cv::Vec3d(rays[i].x, rays[i].y, rays[i].z)), 1.0, 1e-6);
      const cv::Point2d back = PixelOfRay(rays[i], cx, cy, m.s, m.c);
      worst = std::max(worst, cv::norm(back - cv::Point2d(points[i])));
    }
    EXPECT_LT(worst, 0.01);
    // The centre lifts onto the optical axis.
    rir::LiftPointsToRays({cv::Point2f(cx, cy)}, rays, cx, cy, m.s, m.c);
    EXPECT_NEAR(rays[0].x, 0.0f, 1e-6f);
    EXPECT_NEAR(rays[0].y, 0.0f, 1e-6f);
    EXPECT_NEAR(rays[0].z, 1.0f, 1e-6f);
  }
}

TEST(LensRotationModel, ReadsOffsetTextsByPosition) {
  // One lens, nine numbers: lens type last, width and height before it.
  Lens one;
  ASSERT_TRUE(one.Read("1_900.5_950.25_940.75_1_2_3_1920_1920_16", 0));
  EXPECT_EQ(one.count, 1);
  EXPECT_FLOAT_EQ(one.r, 900.5f);
  EXPECT_FLOAT_EQ(one.cx, 950.25f);
  EXPECT_FLOAT_EQ(one.cy, 940.75f);
  EXPECT_EQ(one.w, 1920);
  EXPECT_EQ(one.h, 1920);
  Lens reference;
  ASSERT_TRUE(reference.Read(OneLensOffset(900.5, 950.25, 940.75, 1920, 1920, 16), 0));
  EXPECT_EQ(one.c, reference.c);
  EXPECT_FLOAT_EQ(one.s, reference.s);

  // Two lenses (the camera's own text): lens type of f[14] for both.
  const std::string two =
      "2_960.000_961.000_962.000_0.000_0.000_0.000_950.000_2880.000_963.000_0.000_0.000_180.000_3840_1920_528";
  Lens l0, l1;
  ASSERT_TRUE(l0.Read(two, 0));
  ASSERT_TRUE(l1.Read(two, 1));
  EXPECT_EQ(l0.count, 2);
  EXPECT_FLOAT_EQ(l0.r, 960.0f);
  EXPECT_FLOAT_EQ(l0.cx, 961.0f);
  EXPECT_FLOAT_EQ(l0.cy, 962.0f);
  EXPECT_FLOAT_EQ(l1.r, 950.0f);
  EXPECT_FLOAT_EQ(l1.cx, 2880.0f);
  EXPECT_FLOAT_EQ(l1.cy, 963.0f);
  EXPECT_EQ(l1.w, 3840);
  EXPECT_EQ(l1.h, 1920);
  EXPECT_EQ(l0.c, reference.c);  // 528 selects lens type 16 by its low byte
  Lens beyond;
  EXPECT_FALSE(beyond.Read(two, 2));
  EXPECT_EQ(beyond.count, 2);
  EXPECT_EQ(beyond.r, -7.0f);

  // Six lenses: an index below the count answers true, but no lens values.
  Lens six;
  EXPECT_TRUE(six.Read("6_1_2_3_4_5_6_7_8_9_10_11_12_13_14_15_16", 0));
  EXPECT_EQ(six.count, 6);
  EXPECT_EQ(six.r, -7.0f);
  EXPECT_TRUE(six.c.empty());

  // Texts that cannot be read: false, only the count as read, nothing else written.
  struct Case {
    const char* text;
    int index;
    int count;
  };
  const Case rejected[] = {
      {"1_900_950_940_0_0_0_1920_1920", 0, 1},                        // eight numbers
      {"1", 0, 1},                                                    // none
      {"2_960_960_960_0_0_0_960_2880_960_0_0_180_3840_1920", 1, 2},   // fourteen numbers
      {"1_900_950_abc_0_0_0_1920_1920_16", 0, 1},                     // a token not a number
      {"1_900_950_940_0_0_0_1920_1920_16_x", 0, 1},                   // a trailing token not a number
      {"1_nan_950_940_0_0_0_1920_1920_16", 0, 1},                     // not a finite number
      {"1_900_950_inf_0_0_0_1920_1920_16", 0, 1},
      {"1_900_950_940_0_0_0_1920_1e30_16", 0, 1},                     // no integer holds it
      {"x_900_950_940_0_0_0_1920_1920_16", 0, 0},                     // no count
      {"", 0, 0},
      {"1_900_950_940_0_0_0_1920_1920_200", 0, 1},                    // no field of view: no focal scale
      {"1_0_950_940_0_0_0_1920_1920_16", 0, 1},                       // no radius
  };
  for (const Case& k : rejected) {
    SCOPED_TRACE(k.text);
    Lens lens;
    EXPECT_FALSE(lens.Read(k.text, k.index));
    EXPECT_EQ(lens.count, k.count);
    EXPECT_EQ(lens.r, -7.0f);
    EXPECT_EQ(lens.cx, -7.0f);
    EXPECT_EQ(lens.s, -7.0f);
    EXPECT_EQ(lens.w, -7);
    EXPECT_TRUE(lens.c.empty());
  }
}

TEST(LensRotationModel, UnreachableRadiusIsDroppedNotUsedAsAnAngle) {
  Lens lens;
  ASSERT_TRUE(lens.Read(OneLensOffset(950.0, 960.0, 960.0, 1920, 1920, 16), 0));
  // Far beyond the largest radius the polynomial reaches.
  EXPECT_EQ(rir::InvertLensPolynomial(1e7f, lens.s, lens.c), -1.0f);

  // The pair with the unreachable point leaves both lists; the others stay aligned.
  const std::vector<cv::Point2f> a = {{960, 960}, {1e7f, 960}, {1000, 900}};
  const std::vector<cv::Point2f> b = {{970, 950}, {990, 980}, {1e7f, 1e7f}};
  const std::vector<cv::Point2f> c = {{900, 950}, {990, 980}, {1200, 1210}};
  std::vector<cv::Point3f> ra, rb;
  rir::LiftPointPairsToRays(a, b, ra, rb, 960, 960, lens.s, lens.c);
  ASSERT_EQ(ra.size(), 1u);
  ASSERT_EQ(rb.size(), 1u);
  EXPECT_NEAR(ra[0].z, 1.0f, 1e-6f);
  rir::LiftPointPairsToRays(c, c, ra, rb, 960, 960, lens.s, lens.c);
  EXPECT_EQ(ra.size(), 3u);

  // A grid cell without an angle is outside the circle.
  cv::Mat mask(2, 2, CV_8UC1, cv::Scalar(255));
  cv::Mat grid;
  rir::BuildRayGrid(grid, mask, 20, 1e7f, 10.0f, lens.s, lens.c);
  ASSERT_EQ(grid.type(), CV_32FC3);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(grid.at<cv::Vec3f>(i / 2, i % 2), cv::Vec3f(-1, -1, -1));
  // And the warp maps such cells onto their own centre.
  cv::Mat warp(20, 20, CV_32FC2);
  ASSERT_TRUE(rir::BuildRotationWarpMap(warp, 2e7f, 1e7f, 10.0f, lens.s, lens.c,
                                        cv::Matx33d(0, -1, 0, 1, 0, 0, 0, 0, 1)));
  EXPECT_EQ(warp.at<cv::Vec2f>(7, 3), cv::Vec2f(9.5f, 9.5f));
}

TEST(LensRotationModel, WarpMapOfTheIdentityAndTheCircleEdge) {
  Lens lens;
  ASSERT_TRUE(lens.Read(OneLensOffset(470.0, 480.0, 480.0, 960, 960, 16), 0));
  cv::Mat warp(960, 960, CV_32FC2);
  ASSERT_TRUE(rir::BuildRotationWarpMap(warp, 470.0f, 480.0f, 480.0f, lens.s, lens.c, cv::Matx33d::eye()));
  double worst = 0.0;
  for (int y = 0; y < 960; y += 7)
    for (int x = 0; x < 960; x += 7)
      if (std::hypot(x - 480.0, y - 480.0) < 440.0)
        worst = std::max(worst, cv::norm(cv::Vec2d(warp.at<cv::Vec2f>(y, x)) - cv::Vec2d(x, y)));
  EXPECT_LT(worst, 0.05);

  // One grid cell (a 20-pixel map), its centre (10, 10) exactly on the circle:
  // outside, so it maps onto its own centre; a hair larger circle takes it in.
  const cv::Matx33d turn(0.995, -0.0998, 0, 0.0998, 0.995, 0, 0, 0, 1);
  cv::Mat cell(20, 20, CV_32FC2);
  ASSERT_TRUE(rir::BuildRotationWarpMap(cell, 40.0f, 10.0f, 50.0f, lens.s, lens.c, turn));
  EXPECT_EQ(cell.at<cv::Vec2f>(0, 0), cv::Vec2f(9.5f, 9.5f));
  EXPECT_EQ(cell.at<cv::Vec2f>(19, 19), cv::Vec2f(9.5f, 9.5f));
  ASSERT_TRUE(rir::BuildRotationWarpMap(cell, 40.01f, 10.0f, 50.0f, lens.s, lens.c, turn));
  EXPECT_GT(cv::norm(cv::Vec2d(cell.at<cv::Vec2f>(0, 0)) - cv::Vec2d(9.5, 9.5)), 1.0);

  // A side that is not a multiple of 20: trunc(side · 0.05) cells stretched over it.
  cv::Mat odd(50, 70, CV_32FC2);
  EXPECT_TRUE(rir::BuildRotationWarpMap(odd, 1.0f, 1000.0f, 1000.0f, lens.s, lens.c, cv::Matx33d::eye()));
  EXPECT_EQ(odd.at<cv::Vec2f>(0, 0), cv::Vec2f(9.5f, 9.5f));       // 2 × 3 cells, all outside
  EXPECT_EQ(odd.at<cv::Vec2f>(49, 69), cv::Vec2f(49.5f, 29.5f));

  // Under 20 pixels on a side there is no grid: the map stays as it is.
  cv::Mat small(19, 40, CV_32FC2, cv::Scalar(3, 4));
  EXPECT_FALSE(rir::BuildRotationWarpMap(small, 8.0f, 9.0f, 9.0f, lens.s, lens.c, cv::Matx33d::eye()));
  EXPECT_EQ(small.at<cv::Vec2f>(5, 5), cv::Vec2f(3, 4));
}

}  // namespace
