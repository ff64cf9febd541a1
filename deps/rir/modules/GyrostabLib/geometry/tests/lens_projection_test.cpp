// Lens models of the view boundary against OpenCV's projections, and their
// round trips.
#include <cmath>
#include <random>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/calib3d.hpp>
#include <opencv2/ccalib/omnidir.hpp>

#include "gyrostab/geometry/geometry_wrapper.h"

namespace cor {
namespace {

constexpr double kW = 1200, kH = 1000;

// cx, cy, coefficients, width, height, fx, fy, xi.
ProjectionParams Params(std::array<double, 5> c, double f, double xi) {
  // The principal point is off the centre and fy is 2 percent above fx, so mixing up x and y would
  // change the results.
  return {601.3, 498.7, c[0], c[1], c[2], c[3], c[4], kW, kH, f, f * 1.02, xi};
}

cv::Matx33d CameraMatrix(const ProjectionParams& p) { return {p[9], 0, p[0], 0, p[10], p[1], 0, 0, 1}; }

// Directions fill a cone of maxAngle around the axis, and the lengths vary from 0.5 to 4 because a
// projection must depend on direction alone. The fixed seed makes the rays the same on every run.
std::vector<cv::Point3d> Rays(double maxAngle, int n, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> angle(0.0, maxAngle), azimuth(-M_PI, M_PI), dist(0.5, 4.0);
  std::vector<cv::Point3d> out;
  for (int i = 0; i < n; ++i) {
    const double t = angle(rng), a = azimuth(rng), d = dist(rng);
    out.emplace_back(d * std::sin(t) * std::cos(a), d * std::sin(t) * std::sin(a), d * std::cos(t));
  }
  return out;
}

// expected must hold one pixel for each ray, in the same order. A refused ray ends this helper at
// once, since its pixel would be meaningless.
void ExpectProjectsAs(const GeometryWrapperBase& g, const std::vector<cv::Point3d>& rays,
                      const std::vector<cv::Point2d>& expected) {
  for (size_t i = 0; i < rays.size(); ++i) {
    Eigen::Vector2d uv;
    ASSERT_TRUE(g.Project({rays[i].x, rays[i].y, rays[i].z}, uv));
    EXPECT_NEAR(uv[0], expected[i].x, 1e-7) << i;
    EXPECT_NEAR(uv[1], expected[i].y, 1e-7) << i;
  }
}

TEST(LensProjection, PinholeMatchesOpenCv) {
  const ProjectionParams p = Params({-0.21, 0.07, 0.0013, -0.0008, 0.011}, 700, 0);
  const auto g = CreateGeometry(p, kPinholeGeometry);
  // The cone stays at 0.6, about 34 degrees, well in front of the plane z = 0 where the pinhole
  // division breaks down.
  const auto rays = Rays(0.6, 200, 1);
  std::vector<cv::Point2d> expected;
  const cv::Mat d = (cv::Mat_<double>(1, 5) << p[2], p[3], p[4], p[5], p[6]);  // k1, k2, p1, p2, k3
  cv::projectPoints(rays, cv::Vec3d(0, 0, 0), cv::Vec3d(0, 0, 0), CameraMatrix(p), d, expected);
  ExpectProjectsAs(*g, rays, expected);
}

TEST(LensProjection, UnifiedMatchesOpenCvOmnidir) {
  // The last coefficient is zero because omnidir takes only four; with a k3 the two models would
  // differ.
  const ProjectionParams p = Params({-0.12, 0.03, 0.0011, -0.0007, 0.0}, 420, 0.9);
  const auto g = CreateGeometry(p, kUnifiedGeometry);
  // 1.6 is about 91.7 degrees, so some rays may point slightly backwards, which the unified model
  // can image and a pinhole cannot.
  const auto rays = Rays(1.6, 200, 2);
  std::vector<cv::Point2d> expected;
  const cv::Mat d = (cv::Mat_<double>(1, 4) << p[2], p[3], p[4], p[5]);
  cv::omnidir::projectPoints(rays, expected, cv::Vec3d(0, 0, 0), cv::Vec3d(0, 0, 0), cv::Mat(CameraMatrix(p)), p[11], d);
  ExpectProjectsAs(*g, rays, expected);
}

TEST(LensProjection, EquidistantFisheyeMatchesOpenCvFisheye) {
  // With k0 = 1 and the rest zero the radius equals the angle. OpenCV's fisheye polynomial has a
  // fixed leading 1, so its four zero coefficients describe the same lens.
  const ProjectionParams p = Params({1, 0, 0, 0, 0}, 380, 0);
  const auto g = CreateGeometry(p, kFisheyeGeometry);
  const auto rays = Rays(M_PI / 2, 200, 3);
  std::vector<cv::Point2d> expected;
  cv::fisheye::projectPoints(rays, expected, cv::Vec3d(0, 0, 0), cv::Vec3d(0, 0, 0), CameraMatrix(p), cv::Vec4d(0, 0, 0, 0));
  ExpectProjectsAs(*g, rays, expected);
}

// Every model: the ray of each pixel of a grid projects back onto the pixel.
TEST(LensProjection, BackProjectionRoundTripsOverTheImage) {
  struct Case {
    int code;
    ProjectionParams params;
  };
  const Case cases[] = {
      {kFisheyeGeometry, Params({1.0, -0.02, 0.004, -0.001, 0}, 330, 0)},
      {kPinholeGeometry, Params({-0.08, 0.01, 0.0006, -0.0004, 0.002}, 900, 0)},
      {kUnifiedGeometry, Params({-0.05, 0.008, 0.0004, -0.0003, 0.001}, 500, 0.8)},
  };
  for (const Case& c : cases) {
    const auto g = CreateGeometry(c.params, c.code);
    ASSERT_TRUE(g) << c.code;
    // The fisheye's corner pixels lie more than 2.3 radians off the axis, beyond its default
    // limit, so Project would refuse their rays without this.
    g->SetFieldOfView(2 * M_PI);
    // The grid includes u = 1200 and v = 1000, the outer border that the view checks also use, not
    // just the pixel centres.
    for (double v = 0; v <= kH; v += 50)
      for (double u = 0; u <= kW; u += 50) {
        Eigen::Vector3d ray;
        ASSERT_TRUE(g->BackProject({u, v}, ray));
        Eigen::Vector2d back;
        ASSERT_TRUE(g->Project(ray, back)) << c.code << " " << u << " " << v;
        EXPECT_NEAR(back[0], u, 1e-6) << c.code << " " << u << " " << v;
        EXPECT_NEAR(back[1], v, 1e-6) << c.code << " " << u << " " << v;
      }
  }
}

// Checks the Newton inversion on its own, without intrinsics or rays, over a square whose corners
// reach a radius of about 1.13.
TEST(LensProjection, RadtanUndistortInvertsDistort) {
  internal::RadtanDistort d;
  d.model = {-0.2, 0.05, 0.001, -0.0007, 0.003};
  for (double y = -0.8; y <= 0.8; y += 0.1)
    for (double x = -0.8; x <= 0.8; x += 0.1) {
      Eigen::Vector2d distorted, back;
      d.Distort({x, y}, distorted);
      d.Undistort(distorted, back);
      EXPECT_NEAR(back[0], x, 1e-7);
      EXPECT_NEAR(back[1], y, 1e-7);
    }
}

TEST(LensProjection, LimitsAndAxis) {
  const ProjectionParams p = Params({1, 0, 0, 0, 0}, 380, 0.7);
  // The fisheye refuses rays at its maximum angle (95 degrees).
  internal::fisheye::DistortProjection fish(p);
  // 95 degrees in radians. The rays 1e-9 to either side are far enough apart for atan2 to tell
  // them from the limit.
  const double a = 1.6580627893946132;
  Eigen::Vector2d uv;
  EXPECT_TRUE(fish.Project({std::sin(a - 1e-9), 0, std::cos(a - 1e-9)}, uv));
  EXPECT_FALSE(fish.Project({std::sin(a + 1e-9), 0, std::cos(a + 1e-9)}, uv));
  EXPECT_EQ(uv, Eigen::Vector2d(-1, -1));
  // The full angle is halved to pi / 4, and the next ray lies exactly there, which shows that the
  // limit itself is excluded.
  fish.SetFieldOfView(M_PI / 2);
  EXPECT_FALSE(fish.Project({1, 0, 1}, uv));  // exactly 45 degrees
  // The limit is now pi: a ray 1e-6 short of straight back passes, while the exact backward axis,
  // at pi, does not.
  fish.SetFieldOfView(2 * M_PI);
  EXPECT_TRUE(fish.Project({1e-6, 0, -1}, uv));
  EXPECT_FALSE(fish.Project({0, 0, -1}, uv));
  Eigen::Vector3d ray;
  fish.BackProject({p[0], p[1]}, ray);
  // Exact equality holds because the angle is 0, whose sine and cosine are exactly 0 and 1.
  EXPECT_EQ(ray, Eigen::Vector3d(0, 0, 1));

  // The unified model images its axis at the principal point, whatever its distortion.
  ProjectionParams distorted = p;
  distorted[2] = 0.3;
  const auto unified = CreateGeometry(distorted, kUnifiedGeometry);
  ASSERT_TRUE(unified->Project({0, 0, 2}, uv));
  EXPECT_EQ(uv, Eigen::Vector2d(p[0], p[1]));
  // The cosine is -0.3 / 1.044 = -0.287, about 106.7 degrees. The slack in Project moves the bound
  // from 100 to only about 100.6, so the ray is still refused.
  EXPECT_FALSE(unified->Project({1, 0, -0.3}, uv));  // beyond 100 degrees

  const auto pinhole = CreateGeometry(p, kPinholeGeometry);
  pinhole->BackProject({p[0], p[1]}, ray);
  EXPECT_EQ(ray, Eigen::Vector3d(0, 0, 1));
  EXPECT_TRUE(pinhole->Project({0.1, 0, -1}, uv));  // no limit

  EXPECT_FALSE(CreateGeometry(p, 1));
  EXPECT_FALSE(CreateGeometry(p, -1));
}

TEST(LensProjection, ResizeKeepsFirstAndLastPixelCentres) {
  const ProjectionParams p = Params({1, 0.01, 0, 0, 0}, 380, 0);
  const auto g = CreateGeometry(p, kFisheyeGeometry);
  // Resizing to the current size scales by 1199 / 1199, exactly 1, so the principal point can be
  // compared without a tolerance.
  g->Resize(kW, kH);
  EXPECT_EQ(g->GetImageSize(), Eigen::Vector2d(kW, kH));
  EXPECT_EQ(g->GetPrincipalPoint(), Eigen::Vector2d(p[0], p[1]));
  Eigen::Vector3d first, last;
  g->BackProject({0, 0}, first);
  g->BackProject({kW - 1, kH - 1}, last);
  // The scale is exactly 2 in both directions, so pixel 1199 moves to 2398 and must keep its ray,
  // just as pixel 0 does.
  g->Resize(2 * kW - 1, 2 * kH - 1);
  Eigen::Vector3d first2, last2;
  g->BackProject({0, 0}, first2);
  g->BackProject({2 * kW - 2, 2 * kH - 2}, last2);
  EXPECT_LT((first - first2).norm(), 1e-12);
  EXPECT_LT((last - last2).norm(), 1e-12);
}

TEST(LensProjection, ParamsFromRecordTakeAtMostFiveCoefficients) {
  Stabilizer::LensCalibration lens;
  lens.cx = 1;
  lens.cy = 2;
  lens.width = 3;
  lens.height = 4;
  lens.fx = 5;
  lens.fy = 6;
  lens.xi = 7;
  // The values are 11 to 17; 16 and 17 must be dropped instead of running over the width that
  // follows the coefficients.
  lens.coefficients = Eigen::VectorXd::LinSpaced(7, 11, 17);
  EXPECT_EQ(BuildProjectionParams(lens), (ProjectionParams{1, 2, 11, 12, 13, 14, 15, 3, 4, 5, 6, 7}));
  // With two coefficients the other three places must read zero, not move the width forward.
  lens.coefficients = Eigen::Vector2d(11, 12);
  EXPECT_EQ(BuildProjectionParams(lens), (ProjectionParams{1, 2, 11, 12, 0, 0, 0, 3, 4, 5, 6, 7}));
}

TEST(LensProjection, FieldsOfViewAndCircleOfAnEquidistantLens) {
  const ProjectionParams p{499.5, 499.5, 1, 0, 0, 0, 0, 1000, 1000, 280, 280, 0};
  const auto g = CreateGeometry(p, kFisheyeGeometry);
  g->SetFieldOfView(2 * M_PI);
  // The pixels 500 to each side of (500, 500); the principal point is (499.5, 499.5).
  const double fov = (std::hypot(500.5, 0.5) + std::hypot(499.5, 0.5)) / 280;
  // The image is square and the principal point is offset equally in x and y, so both fields of
  // view have the same value.
  EXPECT_NEAR(GeometryHorizontalFov(*g), fov, 1e-12);
  EXPECT_NEAR(GeometryVerticalFov(*g), fov, 1e-12);
  // This lens images 280 pixels a radian, so 1.2 gives a radius of 336, whatever the offset of the
  // principal point.
  EXPECT_NEAR(PixelRadiusOfAngle(*g, 1.2), 280 * 1.2, 1e-9);
}

}  // namespace
}  // namespace cor
