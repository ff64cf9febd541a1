// The orientation routines of this build, and the gyro library's routines
// that this build's callers use under other names, against the formulas they
// stand for.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "cormedia_gyro/orientation_routines.h"
#include "gyrostab/gravity.h"
#include "gyrostab/orientation.h"
#include "gyrostab/view_direction.h"

namespace {

constexpr double kPi = 3.141592653589793;

Eigen::Matrix3d Rz(double a) { return Eigen::AngleAxisd(a, Eigen::Vector3d::UnitZ()).toRotationMatrix(); }
Eigen::Matrix3d Ry(double a) { return Eigen::AngleAxisd(a, Eigen::Vector3d::UnitY()).toRotationMatrix(); }
Eigen::Matrix3d Rx(double a) { return Eigen::AngleAxisd(a, Eigen::Vector3d::UnitX()).toRotationMatrix(); }

Eigen::Vector3d RandomUnit(std::mt19937& rng) {
  std::normal_distribution<double> n(0.0, 1.0);
  return Eigen::Vector3d(n(rng), n(rng), n(rng)).normalized();
}

// The single-precision slerp as the formula gives it.
Eigen::Vector3d SlerpFormula(const Eigen::Vector3d& a, const Eigen::Vector3d& b, double t) {
  const float x = static_cast<float>(a.dot(b));
  double wa = 1.0 - t, wb = t;
  if (!(x > 0.9995f)) {
    const float y = std::sqrt(1.0f - x * x);
    const float theta = std::atan2(y, x);
    wa = std::sin((1.0 - t) * theta) / y;
    wb = std::sin(t * theta) / y;
  }
  return double(float(wa)) * a + double(float(wb)) * b;
}

}  // namespace

TEST(OrientationRoutines, SlerpInSinglePrecisionFollowsTheFormula) {
  std::mt19937 rng(3);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  for (int i = 0; i < 300; ++i) {
    const Eigen::Vector3d a = RandomUnit(rng), b = RandomUnit(rng);
    const double t = u(rng);
    Eigen::Vector3d single, dbl;
    cor::SlerpUnitVector(a, b, single, t, cor::AnglePrecision::kSingle);
    cor::SlerpUnitVector(a, b, dbl, t);
    EXPECT_NEAR((single - SlerpFormula(a, b, t)).norm(), 0.0, 1e-12) << i;
    // The double form is the formula of the gyro library in double.
    const double x = a.dot(b);
    const double theta = std::atan2(std::sqrt(1 - x * x), x);
    const Eigen::Vector3d d = std::sin((1 - t) * theta) / std::sin(theta) * a + std::sin(t * theta) / std::sin(theta) * b;
    EXPECT_NEAR((dbl - d).norm(), 0.0, 1e-12) << i;
    EXPECT_NEAR((single - dbl).norm(), 0.0, 1e-5) << i;
  }
}

TEST(OrientationRoutines, SlerpThresholdAsFloats) {
  // Two unit vectors in the xy plane with a given dot product.
  auto pair = [](double dot) {
    const double angle = std::acos(dot);
    return std::make_pair(Eigen::Vector3d(1, 0, 0), Eigen::Vector3d(std::cos(angle), std::sin(angle), 0));
  };
  const float threshold = 0.9995f;
  const float above = std::nextafter(threshold, 2.0f);
  const double t = 0.3;
  // Exactly 0.9995 rounds to the threshold: not greater, the spherical branch.
  // The next float above: the linear branch.
  for (const auto& [dot, linear] : {std::pair<double, bool>{double(threshold), false}, {double(above), true}}) {
    auto [a, b] = pair(dot);
    ASSERT_EQ(static_cast<float>(a.dot(b)), static_cast<float>(dot));
    Eigen::Vector3d out;
    cor::SlerpUnitVector(a, b, out, t, cor::AnglePrecision::kSingle);
    const Eigen::Vector3d lin = double(float(1 - t)) * a + double(float(t)) * b;
    EXPECT_EQ(out == lin, linear) << dot;
    EXPECT_NEAR((out - SlerpFormula(a, b, t)).norm(), 0.0, 1e-15) << dot;
  }
  // a = b: the linear branch; t = 0 and 1 give the ends.
  const Eigen::Vector3d a(0, 0.6, 0.8), b(0.8, 0, 0.6);
  Eigen::Vector3d out;
  cor::SlerpUnitVector(a, a, out, 0.25, cor::AnglePrecision::kSingle);
  EXPECT_EQ(out, a * (double(float(0.75)) + double(float(0.25))));
  cor::SlerpUnitVector(a, b, out, 0.0, cor::AnglePrecision::kSingle);
  EXPECT_NEAR((out - a).norm(), 0.0, 1e-7);
  cor::SlerpUnitVector(a, b, out, 1.0, cor::AnglePrecision::kSingle);
  EXPECT_NEAR((out - b).norm(), 0.0, 1e-7);
}

TEST(OrientationRoutines, LookAtRotationAndLookAtWorldUp) {
  std::mt19937 rng(5);
  for (int i = 0; i < 200; ++i) {
    const Eigen::Vector3d d = RandomUnit(rng);
    // LookAtRotation (AzimuthElevationMatrix): Rz(atan2(d.y, d.x) - π) · Ry(π/2 - acos(d.z)).
    const double yaw = double(std::atan2(float(d.y()), float(d.x())));
    Eigen::Matrix3d m;
    cor::AzimuthElevationMatrix(m, d, 1, cor::AnglePrecision::kSingle);
    EXPECT_NEAR((m - Rz(yaw - kPi) * Ry(kPi / 2 - std::acos(d.z()))).norm(), 0.0, 1e-12);
    cor::AzimuthElevationMatrix(m, d * 3.0, 0, cor::AnglePrecision::kSingle);
    EXPECT_NEAR((m - Rz(yaw - kPi)).norm(), 0.0, 1e-12);
    cor::AzimuthElevationMatrix(m, d, 1);
    EXPECT_NEAR((m - Rz(std::atan2(d.y(), d.x()) - kPi) * Ry(kPi / 2 - std::acos(d.z()))).norm(), 0.0, 1e-12);
    // LookAtWorldUp(M) is LookAtRotation(M's third row, with pitch).
    const Eigen::Quaterniond q(Eigen::AngleAxisd(3.0 * std::abs(d.x()), RandomUnit(rng)));
    const Eigen::Matrix3d r = q.toRotationMatrix();
    cor::AzimuthElevationMatrix(m, r.row(2).transpose(), 1, cor::AnglePrecision::kSingle);
    EXPECT_NEAR((cormedia::LookAtWorldUp(r) - m).norm(), 0.0, 1e-12);
    EXPECT_NEAR((cormedia::ApplyLookAtWorldUp(r) - r * m).norm(), 0.0, 1e-12);
  }
  const Eigen::Matrix3d up = cormedia::LookAtWorldUp(Eigen::Matrix3d::Identity());
  EXPECT_NEAR((up * Eigen::Vector3d(1, 0, 0) - Eigen::Vector3d(0, 0, -1)).norm(), 0.0, 1e-15);
  EXPECT_NEAR((up - Rz(-kPi) * Ry(kPi / 2)).norm(), 0.0, 1e-15);
  Eigen::Matrix3d look;
  cor::AzimuthElevationMatrix(look, Eigen::Vector3d(0, 0, 1), 1, cor::AnglePrecision::kSingle);
  EXPECT_NEAR((up - look).norm(), 0.0, 1e-15);
}

TEST(OrientationRoutines, YawPitchTowards) {
  std::mt19937 rng(9);
  for (int i = 0; i < 100; ++i) {
    const Eigen::Quaterniond q(Eigen::AngleAxisd(2.0, RandomUnit(rng)));
    // v along q's body z axis: β = 0, a pitch of π/2 about x after the yaw of
    // atan2(0, 0) - π (turns about z keep the axis exactly).
    const Eigen::Quaterniond qz(Eigen::AngleAxisd(0.1 * i, Eigen::Vector3d::UnitZ()));
    const Eigen::Quaterniond along = cormedia::YawPitchTowards(qz, qz * Eigen::Vector3d(0, 0, 1));
    EXPECT_NEAR((along.toRotationMatrix() - Rz(-kPi) * Rx(kPi / 2)).norm(), 0.0, 1e-15) << i;
    // Any unit v: Rz(ψ') · Rx(π/2 - acos(m.z)).
    const Eigen::Vector3d v = RandomUnit(rng);
    const Eigen::Vector3d m = q.conjugate() * v;
    double psi = double(std::atan2(float(m.y()), float(m.x())));
    if (psi < 0) psi += 2 * kPi;
    const Eigen::Matrix3d expected = Rz(psi - kPi) * Rx(kPi / 2 - std::acos(m.z()));
    EXPECT_NEAR((cormedia::YawPitchTowards(q, v).toRotationMatrix() - expected).norm(), 0.0, 1e-12);
    EXPECT_NEAR(cormedia::TurnTowards(q, v).angularDistance(q * cormedia::YawPitchTowards(q, v)), 0.0, 1e-15);
  }
}

TEST(OrientationRoutines, TheGyroLibraryRoutinesByTheirCallersNames) {
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> u(0.1, 2.5);
  for (int i = 0; i < 100; ++i) {
    const double a = u(rng), k = u(rng), r = 1.0, d = u(rng) * 0.3;
    // ScaleFov: 2 atan(tan(a/2) k).
    EXPECT_NEAR(cor::Stabilizer::ScaleFovTangent(a, k), 2 * std::atan(std::tan(a / 2) * k), 1e-12);
    // CalcProjectedFov: 2 atan(tan(a/2) r / (r - d)).
    EXPECT_NEAR(cor::Stabilizer::PlaneFovFromShiftedViewer(d, a, r), 2 * std::atan(std::tan(a / 2) * r / (r - d)),
                1e-12);
    // CalcRenderFovAdjust: 2 (asin(clamp(sin(a/2) d / r, -1, 1)) + a/2).
    EXPECT_NEAR(cor::Stabilizer::CalcRenderFovAdjust(d, a, r),
                2 * (std::asin(std::clamp(std::sin(a / 2) * d / r, -1.0, 1.0)) + a / 2), 1e-12);
    // LockRotation: first axis x = -v normalised, y = normalise(x × l), then
    // y × x. Taken literally (x, y, y × x) is a reflection; the gyro library's
    // LookAtMatrix keeps the first and third axes and turns the second into
    // l × x, which makes the frame a rotation.
    const Eigen::Vector3d v = RandomUnit(rng) * 2.0, l = RandomUnit(rng);
    Eigen::Matrix3d lock;
    cor::LookAtMatrix(lock, v, l);
    const Eigen::Vector3d x = -v.normalized();
    const Eigen::Vector3d y = x.cross(l).normalized();
    Eigen::Matrix3d expected;
    expected.col(0) = x;
    expected.col(1) = -y;
    expected.col(2) = y.cross(x);
    EXPECT_NEAR((lock - expected).norm(), 0.0, 1e-12) << i;
    EXPECT_NEAR(lock.determinant(), 1.0, 1e-12);
  }
  // LookAtRotationUp (LookAtMatrixLevelledWithFallback): without the
  // follow-pitch flag v loses its component along u; x = -v normalised; the
  // second axis from u (u × x), else from l ((x × l) × x) when |x × u| < s,
  // else from f (f × x) when |x × l| < s too; the third completes the frame.
  struct UpCase {
    Eigen::Vector3d v, u, f, l;
    int follow;
    Eigen::Vector3d second;  // the expected second axis before normalising
  };
  const double s = 0.01;
  const Eigen::Vector3d z(0, 0, 1);
  const UpCase upCases[] = {
      {Eigen::Vector3d(1, 2, 0.5), z, Eigen::Vector3d(0, 1, 0), Eigen::Vector3d(1, 0, 0), 1,
       z.cross(-Eigen::Vector3d(1, 2, 0.5).normalized())},
      {Eigen::Vector3d(1, 2, 0.5), z, Eigen::Vector3d(0, 1, 0), Eigen::Vector3d(1, 0, 0), 0,
       z.cross(-Eigen::Vector3d(1, 2, 0).normalized())},
      {Eigen::Vector3d(0, 0, 2), z, Eigen::Vector3d(0, 1, 0), Eigen::Vector3d(1, 0.5, 0), 1,
       Eigen::Vector3d(-z.cross(Eigen::Vector3d(1, 0.5, 0)).cross(-z))},
      {Eigen::Vector3d(0, 0, 2), z, Eigen::Vector3d(0, 1, 0), Eigen::Vector3d(0, 0, 1), 1,
       Eigen::Vector3d(0, 1, 0).cross(-z)},
  };
  for (const UpCase& c : upCases) {
    Eigen::Matrix3d m;
    cor::LookAtMatrixLevelledWithFallback(m, c.v, c.u, c.f, c.l, c.follow, s);
    const Eigen::Vector3d level = c.follow ? c.v : Eigen::Vector3d(c.v - c.v.dot(c.u) * c.u);
    const Eigen::Vector3d x = -level.normalized();
    EXPECT_NEAR((m.col(0) - x).norm(), 0.0, 1e-12);
    EXPECT_NEAR((m.col(1) - c.second.normalized()).norm(), 0.0, 1e-12) << c.v.transpose();
    EXPECT_NEAR((m.col(2) - x.cross(m.col(1))).norm(), 0.0, 1e-12);
    EXPECT_NEAR(m.determinant(), 1.0, 1e-12);
  }
  // The dominant-direction vote in single precision: magnitudes equal as
  // floats go to the earlier axis.
  const double tiny = 1e-12;
  const std::vector<Eigen::Vector3d> votes = {Eigen::Vector3d(0.5, 0.5 + tiny, 0), Eigen::Vector3d(0.5, 0.5 + tiny, 0),
                                              Eigen::Vector3d(0, 0, -1)};
  Eigen::Vector3d mean;
  cor::DominantAxisMean(mean, votes, cor::AnglePrecision::kSingle);
  EXPECT_EQ(cor::DominantAxisIndex(votes[0], cor::AnglePrecision::kSingle), 0);  // +x on a float tie
  EXPECT_EQ(cor::DominantAxisIndex(votes[0]), 2);                                 // +y in double
  EXPECT_NEAR((mean - votes[0]).norm(), 0.0, 1e-15);
}
