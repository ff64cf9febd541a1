// Projection models against OpenCV's pinhole, fisheye and omnidirectional
// models; analytic Jacobians against central differences; round trips.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include <opencv2/calib3d.hpp>
#include <opencv2/ccalib/omnidir.hpp>

#include "gyrostab/cameras/omni_projection.h"
#include "gyrostab/cameras/pinhole_projection.h"
#include "gyrostab/cameras/polynomial_distortion.h"
#include "gyrostab/cameras/radial_tangential_distortion.h"
#include "numeric_jacobian.h"

namespace cor::cameras {
namespace {

using Omni = OmniProjection<RadialTangentialDistortion>;
using Fisheye = fisheye::PinholeProjection<PolynomialDistortion>;
using testing::CentralDifferences;

// Unequal focal lengths and an off-centre principal point expose swapped axes or a wrong sign.
Omni MakeOmni(double xi, const RadialTangentialDistortion& d) { return Omni(xi, 810, 790, 640.3, 480.7, 1280, 960, d); }
Fisheye MakeFisheye(const PolynomialDistortion& d) { return Fisheye(600, 610, 960.5, 958.2, 1920, 1920, d); }

cv::Mat CameraMatrix(double fx, double fy, double cx, double cy) {
  return (cv::Mat_<double>(3, 3) << fx, 0, cx, 0, fy, cy, 0, 0, 1);
}

// Directions within `maxAngle` of the optical axis, at random distances.
std::vector<cv::Point3d> Rays(double maxAngle, int n, unsigned seed) {
  // A fixed seed gives the same rays on each run, so a failure can be repeated.
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> angle(0.0, maxAngle), azimuth(-M_PI, M_PI), dist(0.5, 5.0);
  std::vector<cv::Point3d> out;
  for (int i = 0; i < n; ++i) {
    const double t = angle(rng), p = azimuth(rng), d = dist(rng);
    // Spherical to Cartesian with t measured from the z axis; z stays positive as long as maxAngle
    // is below pi / 2.
    out.emplace_back(d * std::sin(t) * std::cos(p), d * std::sin(t) * std::sin(p), d * std::cos(t));
  }
  return out;
}

Eigen::Vector3d E(const cv::Point3d& p) { return {p.x, p.y, p.z}; }

TEST(Projection, OmniAgainstOpenCvOmnidir) {
  const double xi = 0.9;
  // k3 is zero because OpenCV's omnidirectional model takes four coefficients: k1, k2, p1, p2.
  const Omni omni = MakeOmni(xi, RadialTangentialDistortion(-0.12, 0.03, 0.0011, -0.0007, 0.0));
  const std::vector<cv::Point3d> rays = Rays(1.3, 200, 1);
  std::vector<cv::Point2d> expected;
  const cv::Mat k = CameraMatrix(omni.fx(), omni.fy(), omni.cx(), omni.cy());
  const cv::Mat d = (cv::Mat_<double>(1, 4) << -0.12, 0.03, 0.0011, -0.0007);
  // Zero rotation and translation mean the rays are already in the camera frame.
  cv::omnidir::projectPoints(rays, expected, cv::Vec3d(0, 0, 0), cv::Vec3d(0, 0, 0), k, xi, d);
  std::vector<cv::Point2d> pixels;
  for (size_t i = 0; i < rays.size(); ++i) {
    Eigen::Vector2d uv;
    // The return value is not needed: the pixels are compared whether or not they fall inside the
    // image.
    omni.projectPoint(E(rays[i]), uv);
    EXPECT_NEAR(uv[0], expected[i].x, 1e-7);
    EXPECT_NEAR(uv[1], expected[i].y, 1e-7);
    pixels.emplace_back(uv[0], uv[1]);
  }
  // Back-projection: the ray through OpenCV's perspective-normalised point.
  std::vector<cv::Point2d> plane;
  // The matrix wraps the address of xi without copying it, hence the const_cast; xi must outlive
  // xiMat.
  const cv::Mat xiMat(1, 1, CV_64F, const_cast<double*>(&xi));
  cv::omnidir::undistortPoints(pixels, plane, k, d, xiMat, cv::Matx33d::eye());
  for (size_t i = 0; i < pixels.size(); ++i) {
    Eigen::Vector3d p;
    omni.backProjectPoint(Eigen::Vector2d(pixels[i].x, pixels[i].y), p);
    // The ray has no fixed length, so it is divided by z before the comparison. At 1.3 rad the
    // ratio reaches about 3.6, and the tolerance grows with it.
    EXPECT_NEAR(p[0] / p[2], plane[i].x, 1e-6 * std::max(1.0, std::abs(plane[i].x)));
    EXPECT_NEAR(p[1] / p[2], plane[i].y, 1e-6 * std::max(1.0, std::abs(plane[i].y)));
    // And the ray is the one projected.
    EXPECT_LT((p.normalized() - E(rays[i]).normalized()).norm(), 1e-8);
  }
}

TEST(Projection, OmniWithZeroXiAgainstOpenCvPinhole) {
  const RadialTangentialDistortion dist(-0.21, 0.07, 0.0013, -0.0008, 0.011);
  // With xi = 0 the denominator p[2] + xi * norm becomes z, the ordinary perspective division.
  const Omni omni = MakeOmni(0.0, dist);
  const std::vector<cv::Point3d> rays = Rays(0.7, 200, 2);
  std::vector<cv::Point2d> expected;
  // OpenCV takes the coefficients in the same order: k1, k2, p1, p2, k3.
  const cv::Mat d = (cv::Mat_<double>(1, 5) << dist.k1, dist.k2, dist.p1, dist.p2, dist.k3);
  cv::projectPoints(rays, cv::Vec3d(0, 0, 0), cv::Vec3d(0, 0, 0),
                    CameraMatrix(omni.fx(), omni.fy(), omni.cx(), omni.cy()), d, expected);
  for (size_t i = 0; i < rays.size(); ++i) {
    Eigen::Vector2d uv;
    omni.projectPoint(E(rays[i]), uv);
    EXPECT_NEAR(uv[0], expected[i].x, 1e-7);
    EXPECT_NEAR(uv[1], expected[i].y, 1e-7);
  }
  // A point behind the camera is not visible to a plain pinhole.
  EXPECT_FALSE(omni.isPointVisible(Eigen::Vector3d(0.1, 0, -1)));
}

TEST(Projection, FisheyeAgainstOpenCvFisheye) {
  const double k3 = -0.021;
  // OpenCV's fisheye radius is theta + k1 theta^3 + ..., so its first coefficient is the third one
  // here. The leading coefficient must be 1 and the even powers 0 for the two models to agree.
  const Fisheye fish = MakeFisheye(PolynomialDistortion(1.0, 0.0, k3, 0.0));
  // Staying 0.2 rad short of a right angle keeps z well above zero, which the comparison of x / z
  // below needs.
  const std::vector<cv::Point3d> rays = Rays(M_PI / 2 - 0.2, 200, 3);
  const cv::Mat k = CameraMatrix(fish.fx(), fish.fy(), fish.cx(), fish.cy());
  const cv::Vec4d d(k3, 0, 0, 0);
  std::vector<cv::Point2d> expected;
  cv::fisheye::projectPoints(rays, expected, cv::Vec3d(0, 0, 0), cv::Vec3d(0, 0, 0), k, d);
  std::vector<cv::Point2d> normalised;
  cv::fisheye::undistortPoints(expected, normalised, k, d);
  for (size_t i = 0; i < rays.size(); ++i) {
    Eigen::Vector2d uv;
    fish.projectPoint(E(rays[i]), uv);
    EXPECT_NEAR(uv[0], expected[i].x, 1e-7);
    EXPECT_NEAR(uv[1], expected[i].y, 1e-7);
    Eigen::Vector3d p;
    // The input is OpenCV's pixel, so an error in projectPoint cannot hide one in the inverse.
    fish.backProjectPoint(Eigen::Vector2d(expected[i].x, expected[i].y), p);
    // The fisheye model returns a unit direction, unlike the lift of the sphere model.
    EXPECT_NEAR(p.norm(), 1.0, 1e-12);
    const double scale = 1e-6 * std::max(1.0, std::abs(normalised[i].x) + std::abs(normalised[i].y));
    EXPECT_NEAR(p[0] / p[2], normalised[i].x, scale);
    EXPECT_NEAR(p[1] / p[2], normalised[i].y, scale);
  }
}

// Point, homogeneous and back-projection Jacobians of both models against
// central differences, the optical axis and the principal point included.
template <typename Model>
void CheckJacobians(const Model& model, const std::vector<Eigen::Vector3d>& points) {
  // The lambdas start from empty vectors, so the calls themselves size the results.
  auto project = [&](const Eigen::VectorXd& p) {
    Eigen::VectorXd uv;
    model.projectPoint(p, uv);
    return uv;
  };
  auto projectHomogeneous = [&](const Eigen::VectorXd& h) {
    Eigen::VectorXd uv;
    model.projectHomogeneousPoint(h, uv);
    return uv;
  };
  auto backProject = [&](const Eigen::VectorXd& uv) {
    Eigen::VectorXd p;
    model.backProjectPoint(uv, p);
    return p;
  };
  for (const Eigen::Vector3d& p : points) {
    // Adds the point to failure messages, which would otherwise not tell the loop passes apart.
    SCOPED_TRACE(::testing::Message() << "point " << p.transpose());
    Eigen::VectorXd uv;
    Eigen::MatrixXd j;
    model.projectPointWithJacobian(p, uv, j);
    ASSERT_TRUE(j.allFinite());
    EXPECT_LT((j - CentralDifferences(project, p, 1e-6)).norm(), 1e-4 * std::max(1.0, j.norm()));

    // -2 times (p, 1) stands for the same point p, and it exercises the branch for negative w.
    const Eigen::Vector4d h(-p[0] * 2, -p[1] * 2, -p[2] * 2, -2.0);
    Eigen::VectorXd uvh;
    Eigen::MatrixXd jh;
    model.projectHomogeneousPointWithJacobian(h, uvh, jh);
    EXPECT_LT((uvh - uv).norm(), 1e-9);
    // The fourth column is compared too: a step of 1e-6 does not change the sign of w, so the
    // numeric derivative by w is zero as well.
    EXPECT_LT((jh - CentralDifferences(projectHomogeneous, h, 1e-6)).norm(), 1e-4 * std::max(1.0, jh.norm()));

    Eigen::VectorXd ray;
    Eigen::MatrixXd jb;
    // Uses the pixel just projected. ASSERT is used because ray and jb have no meaning after a
    // failure.
    ASSERT_TRUE(model.backProjectPointWithJacobian(uv, ray, jb));
    ASSERT_TRUE(jb.allFinite());
    // The step is in pixels. With coordinates near 1000 and a ray that moves about 1e-3 per pixel,
    // a step as small as 1e-6 would be lost in rounding.
    EXPECT_LT((jb - CentralDifferences(backProject, uv, 1e-3)).norm(), 1e-6 * std::max(1.0, jb.norm()));
  }
}

TEST(Projection, JacobiansAgainstCentralDifferences) {
  // The first point is on the optical axis, where the azimuth is undefined and the Jacobian has to
  // come from a limit.
  const std::vector<Eigen::Vector3d> points = {{0, 0, 2}, {0.3, -0.2, 1.5}, {-1.0, 0.7, 0.9}, {0.5, 0.4, 3.0}};
  CheckJacobians(MakeOmni(0.9, RadialTangentialDistortion::testInstance()), points);
  // xi = 1.6 covers the case of xi above 1.
  CheckJacobians(MakeOmni(1.6, RadialTangentialDistortion(-0.05, 0.01, 0.001, 0.0005, 0.0)), points);
  CheckJacobians(MakeFisheye(PolynomialDistortion(0.98, -0.01, -0.02, 0.002)), points);
  // Exactly at the principal point, too.
  const Fisheye fish = MakeFisheye(PolynomialDistortion(0.98, -0.01, -0.02, 0.002));
  Eigen::VectorXd ray;
  Eigen::MatrixXd jb;
  fish.backProjectPointWithJacobian(Eigen::Vector2d(fish.cx(), fish.cy()), ray, jb);
  Eigen::Matrix<double, 3, 2> limit = Eigen::Matrix<double, 3, 2>::Zero();
  // Near the axis the x of a unit ray is about theta, theta is r / 0.98, and r is the pixel offset
  // over fx. With fx = 600 this gives 1 / 588, about 0.0017 per pixel; the third row is zero
  // because z is at its maximum.
  limit(0, 0) = 1.0 / (0.98 * fish.fx());
  limit(1, 1) = 1.0 / (0.98 * fish.fy());
  EXPECT_LT((jb - limit).norm(), 1e-15);
  EXPECT_EQ(ray, Eigen::Vector3d(0, 0, 1));
}

TEST(Projection, IntrinsicAndDistortionJacobians) {
  const Omni omni = MakeOmni(0.9, RadialTangentialDistortion::testInstance());
  const Fisheye fish = MakeFisheye(PolynomialDistortion::testInstance());
  const Eigen::Vector3d p(0.3, -0.2, 1.5);
  auto omniByIntrinsics = [&](const Eigen::VectorXd& q) {
    // Changes a copy, so `omni` keeps its parameters for the analytic Jacobian.
    Omni m = omni;
    m.setParameters(q);
    Eigen::VectorXd uv;
    m.projectPoint(p, uv);
    return uv;
  };
  Eigen::VectorXd q;
  omni.getParameters(q);
  Eigen::MatrixXd j;
  omni.intrinsicsJacobian(p, j);
  EXPECT_LT((j - CentralDifferences(omniByIntrinsics, q, 1e-6)).norm(), 1e-5);
  auto fishByIntrinsics = [&](const Eigen::VectorXd& q) {
    Fisheye m = fish;
    m.setParameters(q);
    Eigen::VectorXd uv;
    m.projectPoint(p, uv);
    return uv;
  };
  fish.getParameters(q);
  // j still has the omni model's five columns, so this call must also resize it to four.
  fish.intrinsicsJacobian(p, j);
  EXPECT_LT((j - CentralDifferences(fishByIntrinsics, q, 1e-6)).norm(), 1e-5);
}

// project(backProject(pixel)) == pixel over the image grid.
template <typename Model>
int RoundTrips(const Model& model) {
  int checked = 0;
  for (int v = 0; v < model.height(); v += 40) {
    for (int u = 0; u < model.width(); u += 40) {
      Eigen::Vector3d ray;
      // Pixels without a ray are skipped and not counted, so the caller can tell from the count
      // whether any were missing.
      if (!model.backProjectPoint(Eigen::Vector2d(u, v), ray)) continue;
      // Starts outside the image so that a projection that writes nothing fails the checks below.
      Eigen::Vector2d uv(-1, -1);
      model.projectPoint(ray, uv);
      EXPECT_NEAR(uv[0], u, 1e-6) << "pixel " << u << ", " << v;
      EXPECT_NEAR(uv[1], v, 1e-6) << "pixel " << u << ", " << v;
      ++checked;
    }
  }
  return checked;
}

TEST(Projection, RoundTripsOverTheImage) {
  const Omni omni = MakeOmni(0.9, RadialTangentialDistortion::testInstance());
  const Fisheye fish = MakeFisheye(PolynomialDistortion(0.98, -0.01, -0.02, 0.002));
  // 32 x 24 = 768 pixels. The sizes are multiples of 40, so the quotients match the loop counts
  // exactly, and equality means that no pixel was skipped.
  const int omniPixels = (omni.width() / 40) * (omni.height() / 40);
  EXPECT_EQ(RoundTrips(omni), omniPixels);
  EXPECT_EQ(RoundTrips(fish), (fish.width() / 40) * (fish.height() / 40));
}

TEST(Projection, VisibilityAndSpecialPoints) {
  const RadialTangentialDistortion none;
  // xi = 0 is a plain pinhole.
  const Omni pinhole = MakeOmni(0.0, none);
  Eigen::Vector2d uv = Eigen::Vector2d::Zero();
  EXPECT_TRUE(pinhole.projectPoint(Eigen::Vector3d(0.1, 0.2, 2.0), uv));
  // x / z = 0.05 and y / z = 0.1, which give the pixel (680.8, 559.7).
  EXPECT_NEAR(uv[0], 810 * 0.05 + 640.3, 1e-12);
  EXPECT_NEAR(uv[1], 790 * 0.1 + 480.7, 1e-12);
  // At z = 0 the perspective division has no finite result.
  EXPECT_FALSE(pinhole.isPointVisible(Eigen::Vector3d(0.1, 0.2, 0.0)));
  // xi = 2: a point with z = -0.4 |p| still projects; back-projection fails beyond rho^2 = 1/3.
  const Omni wide = MakeOmni(2.0, none);
  // For xi = 2 the limit is 1 / xi, so a point is visible while z is above -0.5 times its length.
  EXPECT_DOUBLE_EQ(wide.fovLimit(), 0.5);
  Eigen::VectorXd out;
  // The vector has unit length, so its z of -0.4 is directly comparable with the limit; the one
  // with -0.6 below lies past it.
  const Eigen::Vector3d behind(std::sqrt(1 - 0.16), 0.0, -0.4);
  EXPECT_TRUE(wide.projectPoint(behind, out));
  Eigen::VectorXd stale(3);
  EXPECT_FALSE(wide.projectPoint(Eigen::Vector3d(0.8, 0.0, -0.6), stale));
  // The output is resized from three to two entries although the point is not visible.
  EXPECT_EQ(stale.size(), 2);
  Eigen::Vector3d ray;
  // With no distortion rho is the pixel offset over fx. 0.6 squared is 0.36, above 1/3, which
  // makes 1 + (1 - xi^2) rho^2 negative; 0.5 squared is 0.25 and still lifts.
  EXPECT_FALSE(wide.backProjectPoint(Eigen::Vector2d(640.3 + 810 * 0.6, 480.7), ray));
  EXPECT_TRUE(wide.backProjectPoint(Eigen::Vector2d(640.3 + 810 * 0.5, 480.7), ray));
  // The principal point.
  EXPECT_TRUE(wide.backProjectPoint(Eigen::Vector2d(640.3, 480.7), ray));
  // At rho = 0 the lift is 1 - 2 * 1 / (2 + 1) = 1/3, so the direction is right but its length is
  // not 1.
  EXPECT_NEAR(ray[2], 1 - 2.0 / 3.0, 1e-15);
  EXPECT_EQ(ray.head<2>(), Eigen::Vector2d(0, 0));
  // Fisheye: (1, 0, 0) lands at cx + fx pi / 2 but is not visible (z = 0).
  const Fisheye fish = MakeFisheye(PolynomialDistortion());
  EXPECT_FALSE(fish.projectPoint(Eigen::Vector3d(1, 0, 0), uv));
  // The default coefficients give r = theta = pi / 2. The pixel is written although the call
  // returned false.
  EXPECT_NEAR(uv[0], fish.cx() + fish.fx() * M_PI / 2, 1e-9);
  EXPECT_FALSE(fish.backProjectPoint(Eigen::Vector2d(-5, 10), ray));
  // The pixel is outside the image, yet the fisheye model still fills in a unit ray.
  EXPECT_NEAR(ray.norm(), 1.0, 1e-12);
  // Image bounds.
  EXPECT_TRUE(fish.isInsideImage(Eigen::Vector2d(0, 0)));
  EXPECT_TRUE(fish.isInsideImage(Eigen::Vector2d(1919.5, 0)));
  EXPECT_FALSE(fish.isInsideImage(Eigen::Vector2d(1920, 0)));
  EXPECT_FALSE(fish.isInsideImage(Eigen::Vector2d(0, 1920)));
  EXPECT_FALSE(fish.isInsideImage(Eigen::Vector2d(std::nan(""), 3)));
  // Homogeneous outputs end with w = 0.
  Eigen::VectorXd h(2);
  fish.backProjectToHomogeneous(Eigen::Vector2d(900, 900), h);
  EXPECT_EQ(h.size(), 4);
  EXPECT_EQ(h[3], 0.0);
}

TEST(Projection, OmniRandomPoints) {
  const Omni omni = MakeOmni(0.9, RadialTangentialDistortion::testInstance());
  for (int i = 0; i < 20; ++i) {
    const Eigen::Vector2d uv = omni.randomImagePoint();
    // Random pixels keep off the border: strictly above 0 and below the last column and row.
    EXPECT_TRUE(uv[0] > 0 && uv[0] < omni.width() - 1 && uv[1] > 0 && uv[1] < omni.height() - 1);
    const Eigen::Vector3d p = omni.randomVisiblePoint(3.0);
    // The argument is the distance of the point from the camera centre.
    EXPECT_NEAR(p.norm(), 3.0, 1e-12);
    EXPECT_TRUE(omni.isPointVisible(p));
  }
}

TEST(Projection, OmniBackProjectionFailsWhenTheInverseDoesNotConverge) {
  // For x (1 - 0.5 x^2) = 1 the iteration started at 1 cycles between 1 and 0.
  const Omni omni(0.5, 800, 800, 640, 480, 1280, 960, RadialTangentialDistortion(-0.5, 0, 0, 0, 0));
  Eigen::Vector3d ray;
  // (1440 - 640) / 800 = 1 is the plane coordinate that the distortion cannot reach; 0.3 below
  // lies under its peak of about 0.544 and converges.
  EXPECT_FALSE(omni.backProjectPoint(Eigen::Vector2d(640 + 800, 480), ray));
  EXPECT_TRUE(omni.backProjectPoint(Eigen::Vector2d(640 + 800 * 0.3, 480), ray));
}

}  // namespace
}  // namespace cor::cameras
