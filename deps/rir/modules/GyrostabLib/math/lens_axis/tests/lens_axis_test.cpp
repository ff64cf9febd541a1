// Optical axis, back-to-back test and slow-motion rotation on the sample
// maker's two-lens offset text.
#include <cmath>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "gyrostab/lens_axis.h"
#include "gyrostab/offset/lens_offset.h"
#include "gyrostab/slow_motion.h"

namespace cor {
namespace {

using Eigen::AngleAxisd;
using Eigen::Quaterniond;
using Eigen::Vector3d;

// A two-lens offset text of 640 x 320 pixels (lens type 1).
const std::string kSampleOffset =
    "2_160.000_160.000_160.000_0.000_0.000_0.000_480.000_160.000_160.000_180.000_0.000_0.000_640_320_1";

Stabilizer::LensCalibrationArray Parse(const std::string& text) {
  Stabilizer::LensCalibrationArray lenses;
  EXPECT_EQ(Stabilizer::ParseOffset(text, lenses), 0);
  return lenses;
}

// The ray of a pixel of a polynomial lens, the radius solved by bisection.
Vector3d PolynomialRay(const Stabilizer::LensCalibration& lens, double u, double v) {
  const double x = (u - lens.cx) / lens.fx, y = (v - lens.cy) / lens.fy, rho = std::hypot(x, y);
  const auto& k = lens.coefficients;
  double lo = 0, hi = M_PI;
  for (int i = 0; i < 100; ++i) {
    const double t = (lo + hi) / 2;
    ((k[0] + k[1] * t + k[2] * t * t + k[3] * t * t * t) * t < rho ? lo : hi) = t;
  }
  const double phi = std::atan2(y, x);
  return {std::cos(phi) * std::sin(lo), std::sin(phi) * std::sin(lo), std::cos(lo)};
}

TEST(LensAxis, SampleOffsetLensesAreBackToBack) {
  Stabilizer::LensCalibrationArray lenses = Parse(kSampleOffset);
  ASSERT_EQ(lenses.count, 2);
  EXPECT_TRUE(LensesBackToBack(lenses));
  lenses[1].rotation = lenses[0].rotation * AngleAxisd(0.6, Vector3d::UnitX()).toRotationMatrix();
  EXPECT_FALSE(LensesBackToBack(lenses));
  lenses[1].rotation = lenses[0].rotation * Eigen::Matrix3d(AngleAxisd(M_PI, Vector3d::UnitZ()));
  EXPECT_TRUE(LensesBackToBack(lenses));
  lenses.Resize(1);
  EXPECT_FALSE(LensesBackToBack(lenses));
  lenses.Resize(3);
  EXPECT_FALSE(LensesBackToBack(lenses));
}

TEST(LensAxis, SourceOffsetLooksAlongTheFirstLensCentre) {
  const Stabilizer::LensCalibrationArray lenses = Parse(kSampleOffset);
  const Stabilizer::LensCalibration& lens = lenses[0];
  Quaterniond q;
  Stabilizer::CalcSourceOffsetQuaternion(q, kSampleOffset);
  const Vector3d centre = PolynomialRay(lens, 0.5 * lens.width - 0.5, 0.5 * lens.height - 0.5);
  const Vector3d expected = Quaterniond(lens.rotation).conjugate() * centre;
  EXPECT_LT((q * Vector3d(-1, 0, 0) - expected.normalized()).norm(), 1e-9);
  EXPECT_NEAR(q.toRotationMatrix()(2, 1), 0.0, 1e-12);  // the second axis is level
  EXPECT_NEAR(q.norm(), 1.0, 1e-12);

  // A text without a lens gives the identity.
  for (const char* text : {"", "x_y", "0_1"}) {
    Stabilizer::CalcSourceOffsetQuaternion(q, text);
    EXPECT_EQ(q.coeffs(), Quaterniond::Identity().coeffs()) << text;
  }
}

TEST(LensAxis, OpticalAxisOfALensOnItsAxis) {
  ProjectionParams p{99.5, 49.5, 1, 0, 0, 0, 0, 200, 100, 80, 80, 0};
  const internal::fisheye::DistortProjection lens(p);
  Quaterniond q;
  Stabilizer::OpticalAxisQuaternion(q, lens, Quaterniond::Identity());
  Eigen::Matrix3d expected;
  expected << 0, 0, 1, 0, -1, 0, 1, 0, 0;
  EXPECT_LT((q.toRotationMatrix() - expected).norm(), 1e-5);
  Quaterniond g;
  Stabilizer::OpticalAxisQuaternion(g, CreateGeometry(p, kFisheyeGeometry), Quaterniond::Identity());
  EXPECT_EQ(g.coeffs(), q.coeffs());
}

TEST(LensAxis, ViewExtentHelpers) {
  Eigen::Vector2d a, b;
  ProjectWithDistance(a, {0.3, -0.2, 0.9}, b, 0.0);
  EXPECT_EQ(a, b);
  EXPECT_NEAR(a[0], 0.3 / 0.9, 1e-15);
  ViewDescription view{90, 0.5, 0.75};
  ViewCornerOnPlane(a, view);
  EXPECT_NEAR(a.norm(), 1.5, 1e-12);
  EXPECT_NEAR(a[1] / a[0], 0.75, 1e-12);
  EXPECT_EQ(ViewRotationSlack(view, {a[0], a[1] + 1}), 1e-5);
  EXPECT_EQ(ViewRotationSlack(view, {a[0] + 1, a[1]}), 1e-5);
  EXPECT_GT(ViewRotationSlack(view, {a[0] + 0.5, a[1] + 0.5}), 1e-5);
  Vector3d d;
  PlanePointToSphereDirection(d, {0.4, -0.3}, 0.5);
  EXPECT_NEAR(d.norm(), 1.0, 1e-12);
}

// Quarter-turn sector (0 to 3) of an angle.
int Sector(double angle) {
  const double deg = std::fmod(std::fmod(angle, 2 * M_PI) + 2 * M_PI, 2 * M_PI) * 180 / M_PI;
  return static_cast<int>(std::floor((deg + 45) / 90)) % 4;
}

// An accelerometer reading whose gravity lies along d in the first lens's frame.
GyroSample SampleFor(const Vector3d& d) {
  Eigen::Matrix3d t;  // how a reading maps into the lens frame
  for (int i = 0; i < 3; ++i) {
    GyroSample s;
    s.accel = Vector3d::Unit(i);
    Vector3d column;
    Stabilizer::GravityInLensFrame(column, {s}, kSampleOffset, 7);
    t.col(i) = column;
  }
  GyroSample s;
  s.accel = t.transpose() * d;
  return s;
}

TEST(SlowMotion, GravityTurnsAboutTheLensAxisGiveQuarterTurns) {
  const double z = 0.3;
  // Gravity along -y of the first lens's frame reads 0 for a two-lens camera
  // (its first lens is turned half about its axis). A turn of gravity about
  // the lens axis as the image shows it (counter-clockwise on screen) asks for
  // the same clockwise turn of the picture.
  for (int k = 0; k < 4; ++k)
    for (double offset : {-0.5, 0.0, 0.6}) {
      const double a = -M_PI / 2 - k * M_PI / 2 + offset;
      const double xy = std::sqrt(1 - z * z);
      const GyroSample s = SampleFor({xy * std::cos(a), xy * std::sin(a), z});
      const double r = Stabilizer::ResolveSlowMotionRotation({s}, kSampleOffset, 7, 0.8);
      EXPECT_EQ(Sector(r), k) << k << " " << offset;
      EXPECT_GE(r, 0.0);
      EXPECT_LE(r, 2 * M_PI);
    }
}

TEST(SlowMotion, GravityNearTheAxisAndTextsWithoutLenses) {
  const double inf = std::numeric_limits<double>::infinity();
  for (double z : {0.79, 0.81, -0.81}) {
    const double xy = std::sqrt(1 - z * z);
    const GyroSample s = SampleFor({xy, 0, z});
    const double r = Stabilizer::ResolveSlowMotionRotation({s}, kSampleOffset, 7, 0.8);
    if (std::abs(z) > 0.8)
      EXPECT_EQ(r, inf) << z;
    else
      EXPECT_LT(r, inf) << z;
  }
  EXPECT_EQ(Stabilizer::ResolveSlowMotionRotation({GyroSample{}}, "not an offset", 7, 0.8), inf);

  // One lens: no half turn.
  Stabilizer::LensCalibrationArray lenses = Parse(kSampleOffset);
  Stabilizer::LensCalibrationArray one(1);
  one[0] = lenses[0];
  const GyroSample s = SampleFor({0.0, -0.9, 0.3});
  const double two = Stabilizer::ResolveSlowMotionRotationFromParams({s}, lenses, 7, 0.8);
  const double single = Stabilizer::ResolveSlowMotionRotationFromParams({s}, one, 7, 0.8);
  EXPECT_EQ((Sector(single) - Sector(two) + 4) % 4, 2);
}

TEST(SlowMotion, PlaneAnglesOfTheIdentity) {
  Vector3d a;
  MatrixToPlaneAngles(a, Eigen::Matrix3d::Identity(), true, false, false);
  EXPECT_EQ(a, Vector3d::Zero());
  EXPECT_TRUE(std::signbit(a[0]));
  EXPECT_TRUE(std::signbit(a[1]));
  QuaternionToPlaneAngles(a, Quaterniond(AngleAxisd(0.4, Vector3d::UnitZ())));
  EXPECT_NEAR(a[2], 0.4, 1e-12);
}

}  // namespace
}  // namespace cor
