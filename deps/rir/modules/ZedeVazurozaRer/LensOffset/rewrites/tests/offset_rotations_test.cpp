// Turns of one- and two-lens offsets and lens-angle rebasing, against
// cv::rotate, Eigen rotations and cv::Rodrigues.
#include <gtest/gtest.h>

#include <cmath>

#include <Eigen/Geometry>
#include <opencv2/calib3d.hpp>
#include <opencv2/core/eigen.hpp>
#include <opencv2/imgproc.hpp>

#include "LensOffset/OffsetRotations.h"
#include "offset_fixtures.h"

namespace {

using namespace offset_fixtures;

constexpr double kDeg = M_PI / 180.0;

// Ry(pitch + 90)·Rz(yaw)·Rx(roll) in double precision with Eigen.
Eigen::Matrix3d LensRotationOf(const View& v, int i) {
  // The rightmost factor acts first: roll, then yaw, then pitch with its 90 degree offset. These
  // turns do not commute, so the order must stay as it is.
  return (Eigen::AngleAxisd((v.pitch[i] + 90.0) * kDeg, Eigen::Vector3d::UnitY()) *
          Eigen::AngleAxisd(v.yaw[i] * kDeg, Eigen::Vector3d::UnitZ()) *
          Eigen::AngleAxisd(v.roll[i] * kDeg, Eigen::Vector3d::UnitX()))
      .toRotationMatrix();
}

Eigen::Matrix3d HalfTurnZ() { return Eigen::AngleAxisd(M_PI, Eigen::Vector3d::UnitZ()).toRotationMatrix(); }

// Rotation from lens 0 (turned by a half turn) to lens 1.
Eigen::Matrix3d Relative(const View& v) {
  // The transpose of a rotation is its inverse. For the default angles the result is a half turn
  // about y, which is two lenses back to back.
  return LensRotationOf(v, 1) * (LensRotationOf(v, 0) * HalfTurnZ()).transpose();
}

// Default angles of camera type 2: roll 0 and 180.
View Defaults() {
  // Only the angles are filled; sizes, centres and radii stay empty, so this view suits
  // LensRotationOf and Relative alone.
  View v;
  v.roll = {0.0f, 180.0f};
  v.pitch = {0.0f, 0.0f};
  v.yaw = {0.0f, 0.0f};
  return v;
}

// Angle in radians of the turn from a to b, 0 when they are equal. Rotations are compared this way
// because different roll, pitch and yaw triples can describe the same one.
double AngleBetween(const Eigen::Matrix3d& a, const Eigen::Matrix3d& b) {
  return Eigen::AngleAxisd(a.transpose() * b).angle();
}

TEST(OffsetRotations, AnglesOutsideTheQuartersCopy) {
  const std::string one = MakeOffset({{1440, 1400, 1400}}, 2880, 2880);
  const std::string dual = MakeOffset({{1440, 1440, 1400}, {4320, 1440, 1400, 180}}, 5760, 2880);
  // Angles are not wrapped: 270 is refused although −90 is accepted, and −180 although 180 is.
  // Near a quarter 91 is already too far, while 90.5 is applied in the next test.
  for (float angle : {45.0f, 270.0f, -180.0f, 91.0f}) {
    std::string out = "previous";
    cor::RotateOffset(one, out, angle, 0, 1);
    EXPECT_EQ(out, one) << angle;
    cor::RotateDualLensOffset(dual, out, angle, 0);
    EXPECT_EQ(out, dual) << angle;
  }
  std::string out;
  cor::RotateOffset(dual, out, 90, 0, 1);  // one-lens rule, two lenses
  EXPECT_EQ(out, dual);
  cor::RotateDualLensOffset(one, out, 0, 1);  // two-lens rule, one lens
  EXPECT_EQ(out, one);
  cor::RotateOffset("1_2", out, 90, 0, 1);
  EXPECT_EQ(out, "1_2");
  for (int anchor : {0, 1}) {
    cor::RebaseLensAngles(one, out, anchor);
    EXPECT_EQ(out, one);
  }
  // Camera type 13 has no default angles.
  const std::string noDefaults = MakeOffset({{1440, 1440, 1400}, {4320, 1440, 1400, 180}}, 5760, 2880, 10, 13);
  cor::SplitLensDeviation(noDefaults, out);
  EXPECT_EQ(out, noDefaults);
  cor::SplitLensDeviation("", out);
  EXPECT_EQ(out, "");
}

TEST(OffsetRotations, OneLensCentresAndSizes) {
  const std::string in = MakeOffset({{1440, 1400, 1400, 10, 20, 30}}, 2880, 2880, 10, 3);
  struct Case {
    float angle;
    float cx, cy;
  } cases[] = {{180, 1440, 1480}, {90, 1400, 1440}, {-90, 1480, 1440}, {0, 1440, 1400}};
  for (const Case& c : cases) {
    std::string out;
    cor::RotateOffset(in, out, c.angle, 0, 0);
    const View v = Read(out);
    EXPECT_NEAR(v.cx[0], c.cx, 1e-2) << c.angle;
    EXPECT_NEAR(v.cy[0], c.cy, 1e-2) << c.angle;
    EXPECT_EQ(v.w[0], 2880);
    EXPECT_EQ(v.roll[0], 10.0f);  // angles kept
    EXPECT_EQ(v.pitch[0], 20.0f);
    EXPECT_EQ(v.cameraType, 3);
  }
  std::string out;
  // A quarter turn swaps the sides of a non-square image. With the fourth argument set to 1 the
  // camera type goes from 2 to 5, whereas the loop above passes 0 and keeps it.
  cor::RotateOffset(MakeOffset({{2000, 1500, 1400}}, 4000, 3000), out, 90, 1, 0);
  const View v = Read(out);
  EXPECT_EQ(v.w[0], 3000);
  EXPECT_EQ(v.h[0], 4000);
  EXPECT_EQ(v.cameraType, 5);

  // 90.5 applies and turns by 90.5 degrees: centre and lens rotation.
  cor::RotateOffset(in, out, 90.5f, 0, 1);
  const View t = Read(out);
  // Offset of the input centre from the image centre. The extra half degree moves the row to about
  // 1440.35, so rounding to a plain quarter turn would miss the tolerance.
  const double a = 90.5 * kDeg, dx = 0, dy = -40;
  EXPECT_NEAR(t.cx[0], std::cos(a) * dx + std::sin(a) * dy + 1440, 1e-2);
  EXPECT_NEAR(t.cy[0], -std::sin(a) * dx + std::cos(a) * dy + 1440, 1e-2);
  const Eigen::Matrix3d expected =
      Eigen::AngleAxisd(-a, Eigen::Vector3d::UnitZ()).toRotationMatrix() * LensRotationOf(Read(in), 0);
  // With the last argument 1 the lens angles turn along with the image, by −a about z and
  // multiplied from the left.
  EXPECT_LT(AngleBetween(LensRotationOf(t, 0), expected), 1e-4);
}

TEST(OffsetRotations, OneLensMaskFollowsCvRotate) {
  // The sides differ, so an output whose width and height were not swapped has another mask size
  // and IoU returns 0.
  const std::string in = MakeOffset({{790, 580, 560}}, 1600, 1200);
  const struct {
    float angle;
    cv::RotateFlags flag;
  } cases[] = {{90, cv::ROTATE_90_COUNTERCLOCKWISE}, {180, cv::ROTATE_180}, {-90, cv::ROTATE_90_CLOCKWISE}};
  for (const auto& c : cases) {
    std::string out;
    cor::RotateOffset(in, out, c.angle, 0, 1);
    cv::Mat expected;
    cv::rotate(MaskOf(in), expected, c.flag);
    EXPECT_GE(IoU(MaskOf(out), expected), 0.995) << c.angle;
  }
}

TEST(OffsetRotations, DualIdentitiesAndExchange) {
  const std::string in =
      MakeOffset({{1440, 1430, 1400, 1.5f, -2.0f, 3.0f}, {4330, 1445, 1390, 178.0f, 1.0f, -2.5f}}, 5760, 2880);
  const View a = Read(in);
  std::string same;
  // A zero turn without exchange and two exchanges in a row must both give back the input. The
  // angles may be written differently, so rotations are compared.
  cor::RotateDualLensOffset(in, same, 0, 0);
  const View s = Read(same);
  std::string once, twice;
  cor::RotateDualLensOffset(in, once, 0, 1);
  cor::RotateDualLensOffset(once, twice, 0, 1);
  const View e = Read(once), t = Read(twice);
  for (int i = 0; i < 2; ++i) {
    EXPECT_LT(AngleBetween(LensRotationOf(s, i), LensRotationOf(a, i)), 1e-4) << i;
    EXPECT_LT(AngleBetween(LensRotationOf(t, i), LensRotationOf(a, i)), 1e-4) << i;
    EXPECT_NEAR(s.cx[i], a.cx[i], 1e-3);
    EXPECT_NEAR(t.cx[i], a.cx[i], 1e-3);
    EXPECT_NEAR(t.cy[i], a.cy[i], 1e-3);
    EXPECT_EQ(t.r[i], a.r[i]);
  }
  // One exchange: lens 0 takes lens 1's circle, moved into the left half, and
  // lens 1's rotation turned by Rz(180)·Ry(180).
  EXPECT_NEAR(e.cx[0], 4330 - 2880, 1e-3);
  EXPECT_NEAR(e.cx[1], 1440 + 2880, 1e-3);
  EXPECT_EQ(e.r[0], a.r[1]);
  // This product equals a half turn about x, so it adds 180 to the roll: lens 1's 178 becomes 358,
  // the same as −2.
  const Eigen::Matrix3d swap = HalfTurnZ() * Eigen::AngleAxisd(M_PI, Eigen::Vector3d::UnitY()).toRotationMatrix();
  EXPECT_LT(AngleBetween(LensRotationOf(e, 0), LensRotationOf(a, 1) * swap), 1e-4);

  // A quarter turn turns lens 0 one way and lens 1 the other.
  std::string quarter;
  cor::RotateDualLensOffset(in, quarter, 90, 0);
  const View q = Read(quarter);
  // Lens 1 is turned within its own half, where its centre is (1450, 1445): it lands at x = 2880 +
  // 1435 = 4315 and y = 1450.
  EXPECT_NEAR(q.cx[0], 1430, 1e-2);           // (y, W − x)
  EXPECT_NEAR(q.cy[0], 2880 - 1440, 1e-2);
  EXPECT_NEAR(q.cx[1], 2880 + (2880 - 1445), 1e-2);  // (H − y, x)
  EXPECT_NEAR(q.cy[1], 4330 - 2880, 1e-2);
}

TEST(OffsetRotations, RebaseKeepsTheRelativeRotation) {
  // Camera type 2: defaults roll (0, 180).
  const std::string in =
      MakeOffset({{1440, 1430, 1400, 2.0f, -3.0f, 1.0f}, {4330, 1445, 1390, 176.0f, 2.0f, -1.5f}}, 5760, 2880, 10, 2);
  const View a = Read(in);
  for (int anchor : {0, 1}) {
    std::string out;
    cor::RebaseLensAngles(in, out, anchor);
    const View b = Read(out);
    EXPECT_LT(AngleBetween(Relative(b), Relative(a)), 1e-4) << anchor;
    // The anchor lens ends on its default rotation, and the other lens absorbs the correction that
    // keeps the relative rotation.
    EXPECT_LT(AngleBetween(LensRotationOf(b, anchor), LensRotationOf(Defaults(), anchor)), 1e-5) << anchor;
    EXPECT_EQ(b.cx, a.cx);
  }
  // Lens 1 already on its defaults: lens 0 keeps its rotation.
  const std::string onDefault =
      MakeOffset({{1440, 1430, 1400, 2.0f, -3.0f, 1.0f}, {4330, 1445, 1390, 180.0f, 0.0f, 0.0f}}, 5760, 2880);
  std::string out;
  cor::RebaseLensAngles(onDefault, out, 1);
  EXPECT_LT(AngleBetween(LensRotationOf(Read(out), 0), LensRotationOf(Read(onDefault), 0)), 1e-4);
  // Another anchor: both lenses on the defaults.
  cor::RebaseLensAngles(in, out, 5);
  const View d = Read(out);
  for (int i = 0; i < 2; ++i) EXPECT_LT(AngleBetween(LensRotationOf(d, i), LensRotationOf(Defaults(), i)), 1e-5);
}

TEST(OffsetRotations, SplitHalvesTheDeviation) {
  const std::string in =
      MakeOffset({{1440, 1430, 1400, 2.0f, -3.0f, 1.0f}, {4330, 1445, 1390, 176.0f, 2.0f, -1.5f}}, 5760, 2880, 10, 2);
  std::string rebased, split;
  // Anchoring at lens 0 moves the whole deviation into lens 1, which gives the full amount that
  // the split must halve.
  cor::RebaseLensAngles(in, rebased, 0);
  cor::SplitLensDeviation(in, split);
  const View r = Read(rebased), s = Read(split);
  const Eigen::Matrix3d nominal = LensRotationOf(Defaults(), 1);
  // The vector points along the axis and its length is the angle in radians, so half the vector is
  // half the turn about the same axis.
  auto rotationVector = [](const Eigen::Matrix3d& m) {
    cv::Matx33d c;
    cv::eigen2cv(m, c);
    cv::Vec3d v;
    cv::Rodrigues(c, v);
    return v;
  };
  const cv::Vec3d full = rotationVector(LensRotationOf(r, 1) * nominal.transpose());
  const cv::Vec3d half = rotationVector(LensRotationOf(s, 1) * nominal.transpose());
  // With a deviation near zero the halving check below would pass for any small result, so the
  // input must carry a real one.
  ASSERT_GT(cv::norm(full), 1e-2);
  EXPECT_LT(cv::norm(half - 0.5 * full), 1e-4);
  // Dividing the deviation between the lenses must not change how they stand to each other.
  EXPECT_LT(AngleBetween(Relative(s), Relative(Read(in))), 1e-4);
}

}  // namespace
