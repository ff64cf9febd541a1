// View boundaries on an ideal equidistant lens, checked against closed forms
// and a direct scan of the view's border rays.
#include <cmath>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "gyrostab/geometry/project_boundary.h"
#include "gyrostab/offset/lens_offset.h"
#include "gyrostab/offset/lens_type_tables.h"

namespace cor {
namespace {

using Eigen::AngleAxisd;
using Eigen::Quaterniond;
using Eigen::Vector2d;
using Eigen::Vector3d;

constexpr double kF = 280, kSize = 1000;
constexpr double kDeg = M_PI / 180;
constexpr double kViewFov = 60 * kDeg, kViewW = 640, kViewH = 360;

// k0 = 1, the principal point on the image centre; the lens rotation turns
// the lens's x axis onto its optical axis, so that with view mode 0 the
// identity orientation looks along the optical axis.
Stabilizer::LensCalibration EquidistantLens() {
  Stabilizer::LensCalibration lens;
  lens.coefficients = Eigen::Vector4d(1, 0, 0, 0);
  lens.width = lens.height = static_cast<int>(kSize);
  lens.cx = lens.cy = kSize / 2 - 0.5;
  lens.fx = lens.fy = kF;
  lens.lensType = 0;
  lens.modelKind = 0;
  lens.rotation = AngleAxisd(-M_PI / 2, Vector3d::UnitY()).toRotationMatrix();
  return lens;
}

double LensHalfFov() { return Stabilizer::LensTypeFieldOfView(0) / 2 * kDeg; }

std::shared_ptr<StereoscopicProjectBoundry> MakeBoundary(double xi = 0) {
  auto b = std::make_shared<StereoscopicProjectBoundry>();
  b->SetViewMode(0);
  EXPECT_TRUE(b->SetLensParameters(EquidistantLens()));
  EXPECT_TRUE(b->SetView(Eigen::Vector4d(xi, kViewFov, kViewW, kViewH)));
  return b;
}

// The view's own focal length and centre (xi = 0).
const double kCx = kViewW / 2 - 0.5, kCy = kViewH / 2 - 0.5, kViewF = kCx / std::tan(kViewFov / 2);

// Largest angle from the lens axis of the eight border rays, turned by L q C S*.
double BorderAngle(const ProjectBoundry& b, const Quaterniond& q) {
  const Quaterniond r = b.lensRotation * q * b.correction * b.snappedLensRotation.conjugate();
  double worst = 0;
  for (double y : {0.0, kViewH / 2, kViewH})
    for (double x : {0.0, kViewW / 2, kViewW}) {
      if (x == kViewW / 2 && y == kViewH / 2) continue;
      const Vector3d ray = r * Vector3d((x - kCx) / kViewF, (y - kCy) / kViewF, 1).normalized();
      worst = std::max(worst, std::acos(std::clamp(ray.z(), -1.0, 1.0)));
    }
  return worst;
}

// Smallest turn about the axis at which the border first reaches the image
// circle: a scan, then a fine bisection of the bracket it found.
double TouchAngle(const ProjectBoundry& b, const Vector3d& axis) {
  const auto inside = [&](double a) { return BorderAngle(b, Quaterniond(AngleAxisd(a, axis))) < LensHalfFov(); };
  double lo = 0;
  while (inside(lo + 1e-3)) lo += 1e-3;
  double hi = lo + 1e-3;
  for (int i = 0; i < 60; ++i) (inside((lo + hi) / 2) ? lo : hi) = (lo + hi) / 2;
  return lo;
}

double TurnAngle(const Quaterniond& q) { return 2 * std::acos(std::min(1.0, std::abs(q.w()))); }

TEST(ProjectBoundary, FreshBoundaryAndFactory) {
  StereoscopicProjectBoundry b;
  EXPECT_EQ(b.MaxDeviation(), 1.3962634015954636);
  EXPECT_EQ(b.correction.coeffs(), Eigen::Vector4d(0, 0, 1, 0));
  EXPECT_FALSE(b.geometry);
  Vector2d out;
  EXPECT_FALSE(b.ViewToLensPixel({1, 1}, out, Quaterniond::Identity()));
  EXPECT_FALSE(b.LensToViewPixel({1, 1}, out, Quaterniond::Identity()));
  EXPECT_TRUE(std::dynamic_pointer_cast<StereoscopicProjectBoundry>(CreateProjectBoundry(0)));
  EXPECT_TRUE(std::dynamic_pointer_cast<PerspectiveProjectBoundry>(CreateProjectBoundry(1)));
  EXPECT_FALSE(CreateProjectBoundry(2));
  EXPECT_EQ(SnapRotationToAxes(Quaterniond(AngleAxisd(0.2, Vector3d::UnitZ()))).coeffs(), Eigen::Vector4d(0, 0, 0, 1));
}

TEST(ProjectBoundary, WorkedViewValues) {
  auto b = MakeBoundary();
  ASSERT_TRUE(b->SetView(Eigen::Vector4d(1, M_PI / 2, 1920, 1080)));
  EXPECT_EQ(b->cx, 959.5);
  EXPECT_EQ(b->cy, 539.5);
  EXPECT_NEAR(b->fx, 959.5 * (std::cos(M_PI / 4) + 1) / std::sin(M_PI / 4), 1e-9);
  EXPECT_NEAR(b->fx, 2316.4, 0.05);
  EXPECT_EQ(b->GetViewSize(), Vector2d(1920, 1080));
  b->SetView(Eigen::Vector4d(1, M_PI / 2, 1920.7, 1080));
  EXPECT_EQ(b->GetViewSize(), Vector2d(1920, 1080));
}

TEST(ProjectBoundary, ClosedFormsOnAnEquidistantLens) {
  auto b = MakeBoundary();
  // The identity looks along the optical axis.
  EXPECT_LT((b->ViewToLensRotation(Quaterniond::Identity()) * Vector3d::UnitZ() - Vector3d::UnitZ()).norm(), 1e-12);
  EXPECT_NEAR(b->circleRadius, kF * LensHalfFov(), 1e-9);

  // Half of what the lens sees more than the view, on the tighter axis.
  const double lensFov = (std::hypot(500.5, 0.5) + std::hypot(499.5, 0.5)) / kF;
  const double viewVertical = 2 * std::atan(kCy / kViewF);
  EXPECT_NEAR(b->MaxDeviation(), std::min(lensFov - kViewFov, lensFov - viewVertical) / 2, 1e-12);

  // The corners are furthest out; the circle binds before the image edges.
  const double corner = std::atan(std::hypot(kViewW - kCx, kViewH - kCy) / kViewF);
  const Vector2d m = b->Margins(Quaterniond::Identity());
  EXPECT_NEAR(m[0], kF * (LensHalfFov() - corner), 1e-7);
  EXPECT_NEAR(m[1], kF * (LensHalfFov() - corner), 1e-7);
  EXPECT_EQ(b->identityMargins, m);
  EXPECT_DOUBLE_EQ(b->tolerance, m.maxCoeff() * 1e-4);
}

TEST(ProjectBoundary, BisectionsAgreeWithTheBorderScan) {
  auto b = MakeBoundary();
  // The bisections stop within `tolerance` pixels; the image radius grows by
  // kF pixels a radian.
  const double angleTolerance = 2 * b->tolerance / kF + 1e-5;
  for (const Vector3d& axis : std::vector<Vector3d>{Vector3d::UnitY(), Vector3d::UnitZ(), Vector3d(0, 0.6, 0.8), Vector3d(0.3, 0.9, 0.3).normalized()}) {
    const double touch = TouchAngle(*b, axis);
    ASSERT_LT(touch, 80 * kDeg);
    EXPECT_NEAR(b->MaxAngleAlongAxis(axis), touch, angleTolerance) << axis.transpose();
    const Quaterniond shrunk = b->ShrinkToBoundary(Quaterniond(AngleAxisd(80 * kDeg, axis)));
    EXPECT_NEAR(TurnAngle(shrunk), touch, 80 * kDeg / 4096 + angleTolerance) << axis.transpose();
    EXPECT_LT((shrunk.vec().normalized() - axis).norm(), 1e-12);
    EXPECT_GE(b->Margins(shrunk).minCoeff(), -b->tolerance);
  }
  // A roll about the optical axis keeps the view inside.
  EXPECT_EQ(b->MaxAngleAlongAxis(Vector3d::UnitX()), 1.3962634015954636);
  const Quaterniond rolled(AngleAxisd(10 * kDeg, Vector3d::UnitX()));
  EXPECT_NEAR(b->MaxTwistAngle(rolled, Vector3d::UnitX()), 70 * kDeg, 1e-12);
}

TEST(ProjectBoundary, ShrinkKeepsWhatIsInside) {
  auto b = MakeBoundary();
  const Quaterniond small(AngleAxisd(5 * kDeg, Vector3d(0, 0.6, 0.8)));
  const Vector2d m = b->Margins(small);
  EXPECT_EQ(b->ShrinkToBoundary(small).coeffs(), small.coeffs());
  EXPECT_EQ(b->ShrinkToMargin(small, m.minCoeff() - 1).coeffs(), small.coeffs());
  const Quaterniond shrunk = b->ShrinkToMargin(small, m.minCoeff());
  EXPECT_LT(TurnAngle(shrunk), 5 * kDeg);
  const Quaterniond tiny(1, 1e-8, 0, 0);
  EXPECT_EQ(b->ShrinkToMargin(tiny, 1e9).coeffs(), tiny.coeffs());
}

TEST(ProjectBoundary, PixelMappingsInvertEachOther) {
  const Quaterniond q(AngleAxisd(0.3, Vector3d(0.2, 0.7, 0.4).normalized()));
  std::vector<std::shared_ptr<ProjectBoundry>> boundaries = {MakeBoundary(0), MakeBoundary(0.6), MakeBoundary(1)};
  auto perspective = std::make_shared<PerspectiveProjectBoundry>();
  perspective->SetViewMode(0);
  perspective->SetLensParameters(EquidistantLens());
  ASSERT_TRUE(perspective->SetView(Eigen::Vector3d(kViewFov, kViewW, kViewH)));
  boundaries.push_back(perspective);
  for (const auto& b : boundaries)
    for (double y = 0; y <= kViewH; y += 40)
      for (double x = 0; x <= kViewW; x += 40) {
        Vector2d lens, view;
        ASSERT_TRUE(b->ViewToLensPixel({x, y}, lens, q));
        ASSERT_TRUE(b->LensToViewPixel(lens, view, q));
        EXPECT_NEAR(view[0], x, 1e-6);
        EXPECT_NEAR(view[1], y, 1e-6);
      }
  // With xi = 0 the sphere renderer's view is the pinhole view.
  for (double y = 0; y <= kViewH; y += 40)
    for (double x = 0; x <= kViewW; x += 40) {
      Vector2d a, p;
      boundaries[0]->ViewToLensPixel({x, y}, a, q);
      perspective->ViewToLensPixel({x, y}, p, q);
      EXPECT_NEAR(a[0], p[0], 1e-9);
      EXPECT_NEAR(a[1], p[1], 1e-9);
    }
  // A lens pixel behind the pinhole view maps to its centre.
  Vector2d lens, view;
  perspective->ViewToLensPixel({kCx, kCy}, lens, Quaterniond::Identity());
  ASSERT_TRUE(perspective->LensToViewPixel(lens, view, Quaterniond(AngleAxisd(M_PI, Vector3d::UnitY()))));
  EXPECT_EQ(view, Vector2d(kCx, kCy));
}

TEST(ProjectBoundary, LensesThatBuildNoModel) {
  auto b = MakeBoundary();
  const Vector2d margins = b->identityMargins;
  const double tolerance = b->tolerance, deviation = b->MaxDeviation();

  Stabilizer::LensCalibration unknown = EquidistantLens();
  unknown.modelKind = 1;
  EXPECT_FALSE(b->SetLensParameters(unknown));
  EXPECT_FALSE(b->geometry);
  // Without a lens model the view keeps its measurements.
  EXPECT_FALSE(b->SetView(Eigen::Vector4d(0.5, 1.2, 1920, 1080)));
  EXPECT_EQ(b->identityMargins, margins);
  EXPECT_EQ(b->tolerance, tolerance);
  EXPECT_EQ(b->MaxDeviation(), deviation);

  auto p = std::make_shared<PerspectiveProjectBoundry>();
  EXPECT_FALSE(p->SetView(Eigen::Vector3d(1.2, 1920, 1080)));
  EXPECT_EQ(p->tolerance, 0.0);

  b = MakeBoundary();
  for (const char* text : {"", "garbage", "1_2_3", "0_1"}) {
    EXPECT_FALSE(b->SetSourceLensOffset(text)) << text;
    EXPECT_FALSE(b->geometry) << text;
  }
  // The measurements report a view that does not fit.
  const Quaterniond turn(AngleAxisd(0.3, Vector3d::UnitY()));
  EXPECT_EQ(b->Margins(turn), Vector2d(0, 0));
  EXPECT_EQ(b->GetLensImageSize(), Vector2d(0, 0));
  EXPECT_EQ(b->MaxAngleAlongAxis(Vector3d::UnitY()), 0.0);
  EXPECT_EQ(b->MaxTwistAngle(turn, Vector3d::UnitY()), 0.0);
  EXPECT_EQ(b->ShrinkToBoundary(turn).coeffs(), Quaterniond::Identity().coeffs());
  const auto still = [](double) { return Quaterniond::Identity(); };
  EXPECT_TRUE(b->ExceedsBoundary(0, 0.03, true, still, still));
}

TEST(ProjectBoundary, OffsetsOfSeveralLenses) {
  Stabilizer::LensCalibrationArray lenses(3);
  for (int i = 0; i < 3; ++i) {
    lenses[i] = EquidistantLens();
    lenses[i].rotation = Eigen::Matrix3d(AngleAxisd(i * 2 * M_PI / 3, Vector3d::UnitZ()));
  }
  std::string text;
  ASSERT_EQ(Stabilizer::WriteOffset(lenses, text), 0);
  StereoscopicProjectBoundry b;
  // Three or more lenses: the first is installed, the call fails.
  EXPECT_FALSE(b.SetSourceLensOffset(text));
  ASSERT_TRUE(b.geometry);
  EXPECT_EQ(b.lensLayout, 2);
  EXPECT_EQ(b.GetLensImageSize(), Vector2d(kSize, kSize));

  // Two lenses not back to back.
  lenses.Resize(2);
  for (int i = 0; i < 2; ++i) {
    lenses[i] = EquidistantLens();
    lenses[i].rotation = Eigen::Matrix3d(AngleAxisd(i * M_PI / 2, Vector3d::UnitZ()));
  }
  ASSERT_EQ(Stabilizer::WriteOffset(lenses, text), 0);
  StereoscopicProjectBoundry two;
  EXPECT_TRUE(two.SetSourceLensOffset(text));
  EXPECT_EQ(two.lensLayout, 2);
}

TEST(ProjectBoundary, RollingShutterBorderCheck) {
  auto b = MakeBoundary();
  const auto still = [](double) { return Quaterniond::Identity(); };
  EXPECT_FALSE(b->ExceedsBoundary(0.5, 0.03, true, still, still));
  const auto away = [](double t) { return Quaterniond(AngleAxisd(t * 1.5, Vector3d::UnitY())); };
  EXPECT_FALSE(b->ExceedsBoundary(0.1, 0.03, true, away, still));
  EXPECT_TRUE(b->ExceedsBoundary(1.2, 0.03, true, away, still));
}

}  // namespace
}  // namespace cor
