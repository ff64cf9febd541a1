/*
 * Checks the rotation conversions, look-at frames, slerp and small frame helpers against OpenCV,
 * numeric derivatives or geometric properties. The shared vector list feeds the matrix and
 * round-trip tests with zero, tiny and half-turn cases as well as ordinary ones. ExpectRotation is
 * the common test for a proper rotation matrix, used where the exact entries matter less than
 * validity. Edge cases such as parallel directions, opposite vectors and a zero vector are covered
 * because a plain normalisation or division would break down there.
 */
#include "gyrostab/orientation.h"

#include <cmath>
#include <functional>

#include <gtest/gtest.h>
#include <opencv2/calib3d.hpp>
#include <opencv2/core/eigen.hpp>

namespace cor {
namespace {

using Eigen::Matrix3d;
using Eigen::Quaterniond;
using Eigen::Vector3d;

// Zero and 1e-9 test the small-angle handling, (0, 0, pi) the exact half turn, and (4, -3, 2),
// about 5.39 rad long, the range above pi.
const Vector3d kVectors[] = {
    {0, 0, 0},        {1e-9, 0, 0},     {0.3, -0.2, 0.1}, {0, 0, M_PI},
    {1.0, 2.0, -0.5}, {-2.5, 0.4, 1.1}, {4.0, -3.0, 2.0},
};

TEST(OrientationTest, RotationVectorToMatrixMatchesRodrigues) {
  for (const Vector3d& v : kVectors) {
    Matrix3d ours;
    RotationVectorToMatrix(v, ours);
    cv::Mat rvec = (cv::Mat_<double>(3, 1) << v.x(), v.y(), v.z()), rmat;
    cv::Rodrigues(rvec, rmat);
    Matrix3d cvm;
    // cv2eigen copies element by element into Eigen's layout, so OpenCV's row-major storage does
    // not end up transposed.
    cv::cv2eigen(rmat, cvm);
    EXPECT_LT((ours - cvm).norm(), 1e-12) << v.transpose();
  }
}

TEST(OrientationTest, RoundTrips) {
  for (const Vector3d& v : kVectors) {
    Quaterniond q;
    RotationVectorToQuaternion(v, q);
    EXPECT_NEAR(q.norm(), 1.0, 1e-12);
    Matrix3d m;
    RotationVectorToMatrix(v, m);
    EXPECT_LT((q.toRotationMatrix() - m).norm(), 1e-12) << v.transpose();
    Vector3d back;
    QuaternionToRotationVector(q, back);
    // Angles above pi come back as the equivalent turn the other way.
    Vector3d expected = v;
    const double a = v.norm();
    // For (4, -3, 2) the angle 5.385 becomes 5.385 - 6.283 = -0.898 about the same axis. The small
    // margin keeps the exact half turn from being flipped by rounding.
    if (a > M_PI + 1e-12) expected = v / a * (a - 2 * M_PI);
    if (a > 1e-6) {
      EXPECT_LT((back - expected).norm(), 1e-9) << v.transpose();
    } else {
      // For tiny angles only the size is checked, so returning zero is acceptable.
      EXPECT_LT(back.norm(), 1e-6);
    }
  }
  Vector3d z;
  QuaternionToRotationVector(Quaterniond::Identity(), z);
  EXPECT_EQ(z, Vector3d::Zero());
  Quaterniond q;
  RotationVectorToQuaternion(Vector3d(0, 0, M_PI), q);
  // coeffs() is ordered x, y, z, w, so this is z = 1 and w = 0, a half turn about z.
  EXPECT_LT((q.coeffs() - Eigen::Vector4d(0, 0, 1, 0)).norm(), 1e-15);
  const double s120 = std::sin(2 * M_PI / 3), c120 = std::cos(2 * M_PI / 3);
  // w is -0.5, which stands for 240 degrees about x; the shorter equivalent is -120 degrees, hence
  // the negative result.
  QuaternionToRotationVector(Quaterniond(c120, s120, 0, 0), z);
  EXPECT_LT((z - Vector3d(-2 * M_PI / 3, 0, 0)).norm(), 1e-12);

  std::vector<Quaterniond> qs;
  RotationVectorsToQuaternions({Vector3d::Zero(), Vector3d(0, 0, M_PI)}, qs);
  ASSERT_EQ(qs.size(), 2u);
  EXPECT_EQ(qs[0].coeffs(), Quaterniond::Identity().coeffs());
  EXPECT_LT((qs[1].coeffs() - Eigen::Vector4d(0, 0, 1, 0)).norm(), 1e-15);
}

TEST(OrientationTest, JacobianMatchesCentralDifferences) {
  // The Jacobian's rows are in w, x, y, z order, unlike coeffs(), so the numeric side has to be
  // reordered to match.
  auto wxyz = [](const Vector3d& v) {
    Quaterniond q;
    RotationVectorToQuaternion(v, q);
    return Eigen::Vector4d(q.w(), q.x(), q.y(), q.z());
  };
  for (const Vector3d& v : {Vector3d(0.3, -0.2, 0.1), Vector3d(1.0, 2.0, -0.5),
                            Vector3d(0, 0, 2.0), Vector3d(-2.5, 0.4, 1.1)}) {
    Quaterniond q;
    Eigen::Matrix<double, 4, 3> j;
    RotationVectorToQuaternionJacobian(v, q, j);
    const double h = 1e-6;
    for (int c = 0; c < 3; ++c) {
      Vector3d dv = Vector3d::Zero();
      dv[c] = h;
      // The truncation error of the central difference falls with h squared, which leaves room for
      // the 1e-8 tolerance.
      const Eigen::Vector4d numeric = (wxyz(v + dv) - wxyz(v - dv)) / (2 * h);
      EXPECT_LT((j.col(c) - numeric).norm(), 1e-8) << v.transpose() << " column " << c;
    }
  }
  Quaterniond q;
  Eigen::Matrix<double, 4, 3> j;
  RotationVectorToQuaternionJacobian(Vector3d::Zero(), q, j);
  Eigen::Matrix<double, 4, 3> limit = Eigen::Matrix<double, 4, 3>::Zero();
  // Near zero the quaternion is about (1, v / 2), so the w row vanishes and each vector component
  // has slope 0.5. The general formula would divide by the zero angle here.
  limit(1, 0) = limit(2, 1) = limit(3, 2) = 0.5;
  EXPECT_EQ(j, limit);
  EXPECT_EQ(q.coeffs(), Quaterniond::Identity().coeffs());
}

void ExpectRotation(const Matrix3d& m, const std::string& what) {
  // Orthonormal columns alone would also admit a mirror image; the determinant check below rules
  // that out.
  EXPECT_LT((m.transpose() * m - Matrix3d::Identity()).norm(), 1e-9) << what;
  EXPECT_NEAR(m.determinant(), 1.0, 1e-9) << what;
  EXPECT_TRUE(m.allFinite()) << what;
}

TEST(OrientationTest, LookAtFramesAreRotations) {
  struct Case {
    Vector3d d, u;
    // Marks an up vector along d or against it. It then gives no sideways direction, so the
    // variants without a fallback for this are not run on those cases.
    bool parallel;
  };
  const Case cases[] = {
      {{1, 0, 0}, {0, 0, 1}, false},  {{0.3, -2, 0.5}, {0, 0, 1}, false},
      {{0, 0, 2}, {0, 0, 1}, true},   {{0, 0, -1}, {0, 0, 1}, true},
      {{1, 1, 1}, {1, 1, 1}, true},   {{-0.2, 0.1, -3}, {0, 1, 0}, false},
  };
  const Vector3d f(1, 0, 0), r(0, 1, 0);
  for (const Case& c : cases) {
    const std::string what = "d " + std::to_string(c.d.x()) + "," + std::to_string(c.d.y()) +
                             "," + std::to_string(c.d.z());
    Matrix3d m;
    ExpectRotation(LookAtMatrix(m, c.d, c.u), "LookAt " + what);
    // Here the view direction is stored negated in the first column, while the nudged variant
    // below stores it negated in the third row; the two layouts are not interchangeable.
    EXPECT_LT((m.col(0) + c.d.normalized()).norm(), 1e-9);
    ExpectRotation(LookAtMatrixNudged(c.d, c.u, m), "Nudged " + what);
    EXPECT_LT((m.row(2).transpose() + c.d.normalized()).norm(), 1e-12);
    ExpectRotation(LookAtMatrixWithFallback(m, c.d, c.u, f, r, 1e-6), "Fallback " + what);
    ExpectRotation(LookAtMatrixLevelled(m, c.d, c.u, 1), "Levelled kept " + what);
    if (!c.parallel) {
      ExpectRotation(LookAtMatrixSideUp(m, c.d, c.u), "SideUp " + what);
      ExpectRotation(LookAtMatrixLevelled(m, c.d, c.u.normalized(), 0), "Levelled " + what);
      // Levelling removes the part of the direction along the up vector, leaving the first column
      // perpendicular to it.
      EXPECT_NEAR(m.col(0).dot(c.u.normalized()), 0.0, 1e-12);  // levelled direction
      ExpectRotation(LookAtMatrixLevelledWithFallback(m, c.d, c.u.normalized(), f, r, 0, 1e-6),
                     "Levelled fallback " + what);
    }
  }
  Matrix3d m;
  LookAtMatrix(m, Vector3d(1, 0, 0), Vector3d(0, 0, 1));
  Matrix3d expected;
  // Eigen's comma initialiser fills row by row. Looking along +x with z up gives diag(-1, -1, 1).
  expected << -1, 0, 0, 0, -1, 0, 0, 0, 1;
  EXPECT_LT((m - expected).norm(), 1e-15);
}

TEST(OrientationTest, SlerpEndsSpeedAndEdges) {
  const Vector3d a = Vector3d(1, 2, -0.5).normalized();
  const Vector3d b = Vector3d(-0.3, 0.4, 2).normalized();
  Vector3d out;
  EXPECT_LT((SlerpUnitVector(a, b, out, 0.0) - a).norm(), 1e-15);
  EXPECT_LT((SlerpUnitVector(a, b, out, 1.0) - b).norm(), 1e-15);
  const double total = std::acos(a.dot(b));
  Vector3d prev = a;
  for (int i = 1; i <= 10; ++i) {
    SlerpUnitVector(a, b, out, i / 10.0);
    EXPECT_NEAR(out.norm(), 1.0, 1e-12);
    // Each tenth of t must cover a tenth of the total angle. The clamp keeps rounding from pushing
    // the dot product past 1, where acos returns NaN.
    EXPECT_NEAR(std::acos(std::clamp(prev.dot(out), -1.0, 1.0)), total / 10, 1e-9);
    EXPECT_NEAR(out.dot(a.cross(b)), 0.0, 1e-12);  // stays on the great circle
    prev = out;
  }
  // Nearly equal vectors: the plain linear blend.
  const Vector3d c(0.9996, std::sqrt(1 - 0.9996 * 0.9996), 0);
  SlerpUnitVector(Vector3d::UnitX(), c, out, 0.5);
  // The blend is not renormalised: with a dot product of 0.9996 its midpoint has length about
  // 0.9999, so callers needing exact unit length must normalise it.
  EXPECT_LT((out - 0.5 * (Vector3d::UnitX() + c)).norm(), 1e-15);
  // Opposite vectors: a finite half-turn path from a to b.
  for (double t : {0.0, 0.25, 0.5, 1.0}) {
    SlerpUnitVector(Vector3d::UnitZ(), -Vector3d::UnitZ(), out, t);
    EXPECT_TRUE(out.allFinite()) << t;
    EXPECT_NEAR(out.norm(), 1.0, 1e-12);
    // Opposite vectors define no unique plane, so only the height is checked: t = 0.25 gives
    // cos(pi / 4), about 0.707.
    EXPECT_NEAR(out.z(), std::cos(t * M_PI), 1e-12);
  }
}

TEST(OrientationTest, FrameOperations) {
  const Vector3d v(0.3, -0.7, 0.2), w(-1, 0.5, 2);
  Matrix3d s;
  SkewMatrix(v, s);
  EXPECT_LT((s * w - v.cross(w)).norm(), 1e-15);

  Matrix3d m;
  RotationBetweenVectors(v, w, m);
  // The inputs are not unit length, so the function must normalise them itself.
  EXPECT_LT((m * v.normalized() - w.normalized()).norm(), 1e-12);

  Matrix3d a = Matrix3d::Identity(), b = Matrix3d::Identity();
  RotateAboutZDegrees(370, a);
  RotateAboutZDegrees(10, b);
  // Whole turns drop out, so 370 degrees equals 10, and the positive sine at (1, 0) fixes the
  // direction as counterclockwise.
  EXPECT_LT((a - b).norm(), 1e-12);
  EXPECT_NEAR(b(1, 0), std::sin(10 * M_PI / 180), 1e-15);

  // Azimuth and elevation: the frame's -x axis (after the half turn) points at v.
  AzimuthElevationMatrix(m, w, 0);
  ExpectRotation(m, "azimuth");
  // With an elevation argument of 0 only the heading counts: (-1, 0.5, 2) flattens to about
  // (-0.894, 0.447, 0).
  const Vector3d flat = Vector3d(w.x(), w.y(), 0).normalized();
  EXPECT_LT((m * Vector3d(-1, 0, 0) - flat).norm(), 1e-12);
  // A zero vector has no heading, yet the result must still be a finite rotation.
  AzimuthElevationMatrix(m, Vector3d::Zero(), 1);
  EXPECT_TRUE(m.allFinite());
  ExpectRotation(m, "zero vector");
  AzimuthElevationMatrix(m, w, 1);
  ExpectRotation(m, "elevation");

  const Quaterniond q(Eigen::AngleAxisd(0.4, Vector3d(1, 2, 3).normalized()));
  const Quaterniond f(Eigen::AngleAxisd(-1.1, Vector3d(0, 1, 1).normalized()));
  Quaterniond out;
  RotateAboutFrameX(out, q, 0.7, f);
  const Quaterniond expected =
      q * f.conjugate() * Quaterniond(Eigen::AngleAxisd(0.7, Vector3d::UnitX())) * f;
  // Coefficients are compared directly, so the product order and the quaternion's sign must both
  // match.
  EXPECT_LT((out.coeffs() - expected.coeffs()).norm(), 1e-15);

  const Matrix3d base = q.toRotationMatrix();
  AlignHeadingAboutZ(base, w, m);
  // The heading of w in the new frame is pi (it lies along -x, z free).
  const Vector3d u = m.transpose() * w;
  // Zero y alone would allow either end of the x axis; the sign check on x settles which one.
  EXPECT_NEAR(u.y(), 0.0, 1e-12);
  EXPECT_LT(u.x(), 0.0);
}

}  // namespace
}  // namespace cor
