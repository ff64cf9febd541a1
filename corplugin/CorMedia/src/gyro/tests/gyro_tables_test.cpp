// The gyro-type tables against Eigen's own compositions.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "cormedia_gyro/gyro_type_tables.h"
#include "gyrostab/gyro_sample.h"

using namespace cormedia::Stabilizer;

namespace {

constexpr double kPi = 3.141592653589793;

// Equal as rotations or as stored values (q and -q differ here: the tables
// give signed quaternions).
void ExpectQuat(const Eigen::Quaterniond& q, double x, double y, double z, double w, double tol = 1e-12) {
  EXPECT_NEAR(q.x(), x, tol);
  EXPECT_NEAR(q.y(), y, tol);
  EXPECT_NEAR(q.z(), z, tol);
  EXPECT_NEAR(q.w(), w, tol);
}

Eigen::Quaterniond AngleAxis(double angle, const Eigen::Vector3d& axis) {
  return Eigen::Quaterniond(Eigen::AngleAxisd(angle, axis));
}

}  // namespace

TEST(GyroTypeTables, StepAndBaseRotationsAreTheirAngleAxisCompositions) {
  const double s = 0.707106781186548, c = 0.866025403784438;
  // The step rotation of each type as an angle about x (π a half turn, 2π/3
  // the 120° turn, 0 none); the base rotations' angle-axis meanings.
  const std::pair<int, double> steps[] = {{-1, 0}, {0, kPi},   {2, kPi},  {3, 2 * kPi / 3}, {6, 0},   {7, 0},
                                          {8, kPi}, {9, kPi}, {10, kPi}, {16, kPi},        {24, 2 * kPi / 3}, {130, kPi}};
  ASSERT_EQ(GyroTypeStepRotations().size(), 12u);
  ASSERT_EQ(GyroTypeBaseRotations().size(), 12u);
  for (const auto& [type, angle] : steps) {
    for (int n : {-2, -1, 0, 1, 2, 3, 5}) {
      const Eigen::Quaterniond expected = AngleAxis(angle * n, Eigen::Vector3d::UnitX());
      const Eigen::Quaterniond got = GetGyroTypeStepRotation(0, n, type);
      EXPECT_NEAR(got.angularDistance(expected), 0.0, 1e-7) << type << " " << n;
      EXPECT_NEAR(GetGyroTypeStepRotation(7, 7 + n, type).angularDistance(got), 0.0, 1e-12);
      // The type's rotation is base ⊗ step^n.
      EXPECT_NEAR(GetGyroTypeRotation(n, type).angularDistance(GyroTypeBaseRotations().at(type) * expected), 0.0,
                  1e-7);
    }
  }
  // Known step rotations, written out.
  ExpectQuat(GetGyroTypeStepRotation(0, 1, 0), 1, 0, 0, 0, 1e-12);
  ExpectQuat(GetGyroTypeStepRotation(0, 2, 0), 0, 0, 0, -1, 1e-12);
  ExpectQuat(GetGyroTypeStepRotation(0, 3, 3), 0, 0, 0, -1, 1e-12);
  ExpectQuat(GetGyroTypeStepRotation(1, 0, 0), -1, 0, 0, 0, 1e-12);
  for (int n : {-3, 0, 1, 7}) {
    ExpectQuat(GetGyroTypeStepRotation(0, n, 12), 0, 0, 0, 1, 0);
    ExpectQuat(GetGyroTypeRotation(n, 12), 0, -s, 0, s, 0);
  }
  ExpectQuat(GetGyroTypeRotation(0, 7), -0.5, -0.5, 0.5, 0.5, 0);
  ExpectQuat(GyroTypeStepRotations().at(3), c, 0, 0, 0.5, 0);
  // The base rotation of -1, 2, 3, 6, 130: -90° about y.
  for (int type : {-1, 2, 3, 6, 130})
    EXPECT_NEAR(GyroTypeBaseRotations().at(type).angularDistance(AngleAxis(-kPi / 2, Eigen::Vector3d::UnitY())), 0.0,
                1e-14);
  // A type against itself is the identity.
  for (const auto& [type, angle] : steps)
    for (int n : {0, 1, 4}) EXPECT_NEAR(GetRelativeGyroTypeRotation(n, type, type).angularDistance(Eigen::Quaterniond::Identity()), 0.0, 1e-7);
  // Relative rotation is A ⊗ conj(B).
  const Eigen::Quaterniond rel = GetRelativeGyroTypeRotation(1, 3, 7);
  EXPECT_NEAR(rel.angularDistance(GetGyroTypeRotation(1, 3) * GetGyroTypeRotation(1, 7).conjugate()), 0.0, 1e-15);
}

TEST(GyroTypeTables, BodyMatrices) {
  Eigen::Matrix3d first, second;
  first << -1, 0, 0, 0, 0, -1, 0, -1, 0;
  second << 0, 0, -1, -1, 0, 0, 0, 1, 0;
  EXPECT_EQ(GetGyroTypeBodyMatrix(16), first);
  EXPECT_EQ(GetGyroTypeBodyMatrix(15), first);
  for (int type : {130, 0, -1, 7}) EXPECT_EQ(GetGyroTypeBodyMatrix(type), second);
}

TEST(GyroTypeTables, RemapRowByRow) {
  cor::GyroSample in;
  in.accel = Eigen::Vector3d(1, 2, 3);
  in.gyro = Eigen::Vector3d(4, 5, 6);
  in.aux = Eigen::Vector3d(7, 8, 9);
  in.timestamp = 1.5;
  using V = Eigen::Vector3d;
  struct Row {
    std::vector<int> types;
    V a, w;
  };
  const Row rows[] = {
      {{0, 14}, V(-2, -3, -1), V(5, 6, 4)},
      {{1}, V(-3, 1, -2), V(-6, 4, -5)},
      {{2, 18, 127}, V(-3, 1, 2), V(6, -4, -5)},
      {{3}, V(1, 2, -3), V(-4, -5, 6)},
      {{4, 119}, V(3, -1, 2), V(-6, 4, -5)},
      {{6, 10, 126}, V(-3, -1, -2), V(6, 4, 5)},
      {{7}, V(-3, -2, 1), V(6, 5, -4)},
      {{8}, V(3, -2, -1), V(-6, 5, 4)},
      {{9}, V(3, 1, -2), V(-6, -4, 5)},
      {{16, 120}, V(-2, 3, 1), V(5, -6, -4)},
      {{17}, V(2, 3, -1), V(-5, -6, 4)},
      {{21, 24}, V(2, -1, -3), V(-5, 4, 6)},
      {{23, 25}, V(-2, 1, -3), V(5, -4, 6)},
      {{117}, V(3, 1, 2), V(6, 5, 4)},
      {{125, 130}, V(-3, 2, 1), V(-6, 5, 4)},
      {{128}, V(-3, 1, -2), V(-6, 5, -4)},
      {{129}, V(3, -1, -2), V(6, -4, -5)},
      {{131}, V(-3, 2, -1), V(6, -5, 4)},
      {{5, 19, 20, 26, 27, 28, 30, 31, 50, 116, 132, 200, -1, -7}, V(1, 2, 3), V(4, 5, 6)},
  };
  for (const Row& row : rows) {
    for (int type : row.types) {
      cor::GyroSample s = in;
      RemapSample(s, type);
      EXPECT_EQ(s.accel, row.a) << type;
      EXPECT_EQ(s.gyro, row.w) << type;
      EXPECT_EQ(s.aux, in.aux) << type;
      EXPECT_EQ(s.timestamp, in.timestamp) << type;
      // Against the gyro library's own table: 17 and 129 differ, the codes it
      // has and this build lacks differ, every other listed code agrees.
      cor::GyroSample desktop = in;
      desktop.RemapAxes(type);
      const bool differs = type == 17 || type == 129 || type == 19 || type == 20 || type == 26 || type == 27 ||
                           type == 28 || type == 30 || type == 31 || type == 50 || type == 116 || type == 132;
      EXPECT_EQ(desktop.accel == s.accel && desktop.gyro == s.gyro, !differs) << type;
    }
  }
}

TEST(GyroTypeTables, PlaneRotationAngleFollowsEulerZxz) {
  std::mt19937 rng(7);
  std::normal_distribution<double> n(0.0, 1.0);
  for (int i = 0; i < 500; ++i) {
    const Eigen::Quaterniond q = Eigen::Quaterniond(n(rng), n(rng), n(rng), n(rng)).normalized();
    const Eigen::Matrix3d r = q.toRotationMatrix();
    // Eigen 3.4's eulerAngles(2, 0, 2) ends by negating all three angles
    // (an axis order of even parity); the angles the rule reads are those
    // before that step, e0 in [-π, 0].
    const Eigen::Vector3d e = -r.eulerAngles(2, 0, 2);
    ASSERT_LE(e[0], 1e-15);
    ASSERT_GE(e[0], -kPi - 1e-15);
    const double expected = (-e[1] < 0.0 || -e[1] > kPi) ? kPi - e[0] : -e[0];
    const double got = PlaneRotationAngleOfMatrix(r);
    EXPECT_NEAR(got, expected, 1e-9) << i;
    EXPECT_GE(got, 0.0);
    EXPECT_LE(got, 2 * kPi);
  }
}

TEST(GyroTypeTables, PlaneRotationAngleOfATiltedCamera) {
  // A camera of gyro type 7 rolled by r about its viewing axis: the resting
  // accelerometer in the sensor axes follows from the camera-frame gravity
  // by the inverse of the type's remap (new a = (-a.z, -a.y, a.x)).
  const int type = 7;
  auto sampleFor = [](const Eigen::Vector3d& cameraGravity) {
    cor::GyroSample s;
    // Invert new = (-a.z, -a.y, a.x): a.x = new.z, a.y = -new.y, a.z = -new.x.
    s.accel = Eigen::Vector3d(cameraGravity.z(), -cameraGravity.y(), -cameraGravity.x());
    return s;
  };
  const Eigen::Quaterniond m = GetGyroTypeRotation(0, type);
  for (double roll : {0.1, 0.7, 1.6, 2.9, 4.0, 5.5}) {
    // The camera-frame gravity of a rotation q_g = m ⊗ Rz(roll) ⊗ Rx(tilt).
    const Eigen::Quaterniond qg = m * Eigen::Quaterniond(Eigen::AngleAxisd(roll, Eigen::Vector3d::UnitZ())) *
                                  Eigen::Quaterniond(Eigen::AngleAxisd(0.6, Eigen::Vector3d::UnitX()));
    const Eigen::Vector3d g = qg * Eigen::Vector3d(0, 0, -1);
    const std::vector<cor::GyroSample> samples(3, sampleFor(g));
    cor::GyroSample check = samples[0];
    RemapSample(check, type);
    ASSERT_NEAR((check.accel - g).norm(), 0.0, 1e-12);
    // The shortest arc from (0, 0, -1) to g, seen against m, as Z-X-Z angles.
    Eigen::Quaterniond arc;
    arc.setFromTwoVectors(Eigen::Vector3d(0, 0, -1), g.normalized());
    const double expected = PlaneRotationAngleOfMatrix((m.conjugate() * arc).toRotationMatrix());
    const double got = CalcPlaneRotationAngle(samples, type);
    EXPECT_NEAR(got, expected, 1e-12) << roll;
    EXPECT_GE(got, 0.0);
    EXPECT_LE(got, 2 * kPi);
  }
  // Level and upright: the shortest arc is the identity against m.
  EXPECT_NEAR(CalcPlaneRotationAngle({}, type), PlaneRotationAngleOfMatrix(m.conjugate().toRotationMatrix()), 1e-15);
}
