// Offset rotation utilities against Eigen's quaternions and cv::Rodrigues.
#include <gtest/gtest.h>

#include <cmath>

#include <Eigen/Geometry>
#include <opencv2/calib3d.hpp>
#include <opencv2/core/eigen.hpp>

#include "LensOffset/LensOffset.h"
#include "Stitcher/OffsetRotationUtils.h"

namespace {

constexpr double kDeg = M_PI / 180.0;

// Centre and radius in pixels of the full frame, angles in degrees.
struct Lens {
  float cx, cy, r, roll, pitch, yaw;
};

// Writes a two-lens offset text for a w × h frame; GetOffset on a record returns 1 on success.
std::string Dual(const Lens& a, const Lens& b, int w, int h) {
  cor::LensOffset o;
  o.SetVersion(0);
  o.SetLensCount(2);
  o.SetCameraType(2);
  o.SetLensTypes({10, 10});
  o.SetImageSizes({w, w}, {h, h});
  o.SetCenterAndRadius({a.cx, b.cx}, {a.cy, b.cy}, {a.r, b.r});
  o.SetEulerAngles({a.roll, b.roll}, {a.pitch, b.pitch}, {a.yaw, b.yaw});
  std::string text;
  EXPECT_EQ(o.GetOffset(text), 1);
  return text;
}

struct View {
  std::vector<float> cx, cy, r, roll, pitch, yaw;
  // Builds the lens model's rotation from Eigen alone and in double, so a mistake in the library's
  // own angle conversion cannot cancel out of the comparisons.
  Eigen::Matrix3d Rotation(int i) const {
    return (Eigen::AngleAxisd((pitch[i] + 90.0) * kDeg, Eigen::Vector3d::UnitY()) *
            Eigen::AngleAxisd(yaw[i] * kDeg, Eigen::Vector3d::UnitZ()) *
            Eigen::AngleAxisd(roll[i] * kDeg, Eigen::Vector3d::UnitX()))
        .toRotationMatrix();
  }
};

View Read(const std::string& text) {
  cor::LensOffset o;
  EXPECT_EQ(o.SetOffset(text), 0) << text;
  View v;
  o.GetCenterAndRadius(v.cx, v.cy, v.r);
  o.GetEulerAngles(v.roll, v.pitch, v.yaw);
  return v;
}

// Angle in radians of the rotation that leads from a to b, 0 when they are equal; its axis is not
// looked at.
double AngleBetween(const Eigen::Matrix3d& a, const Eigen::Matrix3d& b) {
  return Eigen::AngleAxisd(a.transpose() * b).angle();
}

Eigen::Matrix3d FromVector(const cv::Vec3f& v) {
  cv::Matx33d m;
  cv::Rodrigues(cv::Vec3d(v), m);
  Eigen::Matrix3d e;
  cv::cv2eigen(m, e);
  return e;
}

// The second pair describes a frame of twice the size, so its centres and radii are about double
// those of the first.
const Lens kA0 = {960, 960, 940, 1, 2, 3}, kA1 = {2880, 965, 930, 178, -2, 1};
const Lens kB0 = {1925, 1915, 1870, -1, 0, 2}, kB1 = {5770, 1925, 1880, 175, 4, -3};

TEST(OffsetRotationUtils, BlendOffsets) {
  const std::string a = Dual(kA0, kA1, 3840, 1920), b = Dual(kB0, kB1, 7680, 3840);
  // At or beyond either end the input text itself comes back, character for character.
  EXPECT_EQ(cor::BlendOffsets(a, b, 0.0f), a);
  EXPECT_EQ(cor::BlendOffsets(a, b, -1.0f), a);
  EXPECT_EQ(cor::BlendOffsets(a, b, 1.5f), b);
  // Texts that cannot be read as two lenses with circles give the first text back.
  EXPECT_EQ(cor::BlendOffsets(a, "2_x", 0.5f), a);
  EXPECT_EQ(cor::BlendOffsets(a, "1_1440_1440_1440_0_0_0_2880_2880_10", 0.5f), a);

  const float t = 0.25f;
  const View va = Read(a), vb = Read(b), v = Read(cor::BlendOffsets(a, b, t));
  for (int i = 0; i < 2; ++i) {
    // The 0.5 is the width ratio 3840 / 7680.
    EXPECT_NEAR(v.cx[i], 0.5 * vb.cx[i] * t + (1 - t) * va.cx[i], 1e-3);
    EXPECT_NEAR(v.r[i], 0.5 * vb.r[i] * t + (1 - t) * va.r[i], 1e-3);
  }
  EXPECT_NEAR(v.cx[0], 0.5 * 1925 * 0.25 + 0.75 * 960, 1e-3);
  // Lens 0 is not blended in rotation: its angles must be exactly those of the first text.
  EXPECT_EQ(v.roll[0], va.roll[0]);
  EXPECT_EQ(v.yaw[0], va.yaw[0]);
  const Eigen::Quaterniond qa(va.Rotation(1)), qb(vb.Rotation(1));
  // Lens 1's rotation is compared as a rotation, not angle by angle, against Eigen's slerp in
  // double.
  EXPECT_LT(AngleBetween(v.Rotation(1), qa.slerp(t, qb).toRotationMatrix()), 2e-4);
}

TEST(OffsetRotationUtils, SlerpMatchesEigenAwayFromTheThreshold) {
  const Eigen::Quaternionf q0(Eigen::AngleAxisf(0.3f, Eigen::Vector3f(1, 2, 3).normalized()));
  const Eigen::Quaternionf q1(Eigen::AngleAxisf(2.1f, Eigen::Vector3f(-1, 0, 2).normalized()));
  // The same rotation as q1 with the opposite sign, which makes the dot product with q0 negative.
  Eigen::Quaternionf flipped = q1;
  flipped.coeffs() = -q1.coeffs();  // q0·q1 < 0: the second weight is negated
  for (const Eigen::Quaternionf& end : {q1, flipped}) {
    for (float t : {0.1f, 0.5f, 0.8f}) {
      const Eigen::Quaternionf ours = cor::SlerpRotation(q0, end, t), eigen = q0.slerp(t, end);
      // Comparing coefficients instead of rotations checks the sign of the result too.
      EXPECT_LT((ours.coeffs() - eigen.coeffs()).norm(), 1e-5f) << t;
    }
  }
  // Nearly equal: the linear weights.
  const Eigen::Quaternionf near(Eigen::AngleAxisf(0.3f + 1e-5f, Eigen::Vector3f(1, 2, 3).normalized()));
  // Two turns only 1e-5 rad apart have a dot product that is 1 to float precision, so the result
  // should be the plain average.
  EXPECT_LT((cor::SlerpRotation(q0, near, 0.5f).coeffs() - 0.5f * (q0.coeffs() + near.coeffs())).norm(), 1e-7f);
  // Opposite directions: a half turn.
  const Eigen::Vector3f a(0, 0, 1);
  // a is perpendicular to x, so the axis is a × x = (0, 1, 0), and a half turn about it takes a to
  // −a.
  const Eigen::Quaternionf opposite = cor::ArcBetween(a, -a);
  EXPECT_LT((opposite * a + a).norm(), 1e-5f);
}

TEST(OffsetRotationUtils, BalanceLensTilt) {
  // Lenses that agree on the downward direction stay as they are.
  const std::string agreeing = Dual({960, 960, 940, 0, 0, 0}, {2880, 965, 930, 180, 0, 0}, 3840, 1920);
  // With rolls of 0 and 180 both lenses see the downward direction as (0, 1, 0), lens 0 after its
  // half turn, so the arc between the views is zero.
  std::string balanced = agreeing;
  cor::BalanceLensTilt(balanced);
  const View before = Read(agreeing), after = Read(balanced);
  for (int i = 0; i < 2; ++i) EXPECT_LT(AngleBetween(after.Rotation(i), before.Rotation(i)), 1e-4) << i;

  // Tilted lenses: both turn by the same H, half the arc between their views
  // of the downward direction, so the rig's relative rotation is kept.
  const std::string start = Dual(kA0, kA1, 3840, 1920);
  std::string tilted = start;
  cor::BalanceLensTilt(tilted);
  const View s = Read(start), t = Read(tilted);
  const Eigen::Matrix3d half = Eigen::AngleAxisd(M_PI, Eigen::Vector3d::UnitZ()).toRotationMatrix();
  const Eigen::Vector3d g(0, -1, 0);
  const Eigen::Vector3d h = (s.Rotation(0) * half).transpose() * g, b = s.Rotation(1).transpose() * g;
  // The turn each lens received, start rotation transposed times end rotation. For lens 0 the half
  // turn about z is put in on both sides, which leaves the same m as for lens 1.
  const Eigen::Matrix3d turn1 = s.Rotation(1).transpose() * t.Rotation(1);
  const Eigen::Matrix3d turn0 = (s.Rotation(0) * half).transpose() * t.Rotation(0) * half;
  EXPECT_LT(AngleBetween(turn0, turn1), 1e-4);
  EXPECT_NEAR(Eigen::AngleAxisd(turn1).angle(), 0.5 * std::acos(h.normalized().dot(b.normalized())), 1e-4);
  // Makes sure the lenses really moved; with a turn of zero the comparison of turn0 and turn1
  // would prove nothing.
  ASSERT_GT(Eigen::AngleAxisd(turn1).angle(), 1e-3);
  std::string refused = "2_x";
  cor::BalanceLensTilt(refused);
  EXPECT_EQ(refused, "2_x");
}

TEST(OffsetRotationUtils, LevelRigs) {
  std::vector<cv::Vec3f> rig = {{0.1f, 0.2f, -0.1f}, {0.0f, 1.1f, 0.2f}, {-0.3f, 2.0f, 0.1f}, {0.2f, -1.0f, 0.0f}};
  const std::vector<cv::Vec3f> start = rig;
  cor::LevelCameraRig(rig);
  const Eigen::Vector3d v(-1, 0, 0);
  Eigen::Vector3d c = Eigen::Vector3d::Zero();
  for (const cv::Vec3f& r : start) c += FromVector(r) * v;
  // One turn M for every camera (R_i·M), taking the summed direction onto v.
  const Eigen::Matrix3d m = FromVector(start[0]).transpose() * FromVector(rig[0]);
  for (size_t i = 0; i < rig.size(); ++i) {
    EXPECT_LT(AngleBetween(FromVector(start[i]).transpose() * FromVector(rig[i]), m), 1e-5) << i;
  }
  EXPECT_LT((m.transpose() * c.normalized() - v).norm(), 1e-5);

  std::vector<cv::Vec3f> level = {{0.5f, 0, 0}, {-1.2f, 0, 0}, {2.0f, 0, 0}};  // turns about x keep v
  const std::vector<cv::Vec3f> levelStart = level;
  cor::LevelCameraRig(level);
  // Vectors can be compared directly because none is longer than π (the longest is 2.0), so
  // Rodrigues gives them back unchanged.
  for (size_t i = 0; i < level.size(); ++i) EXPECT_LT(cv::norm(level[i] - levelStart[i]), 1e-5) << i;

  // Six cameras: the sum of the cameras' views of v lies on v afterwards.
  std::vector<cv::Vec3f> six;
  // 1.0472 is 60° in radians, so the cameras stand about a sixth of a turn apart round y, with a
  // small tilt that grows with k.
  for (int k = 0; k < 6; ++k) six.push_back({0.05f * k, 1.0472f * k + 0.1f, -0.03f * k});
  cor::LevelSixCameraRig(six);
  Eigen::Vector3d s = Eigen::Vector3d::Zero();
  // Uses the transposed rotations, the cameras' views of v, unlike the sum for LevelCameraRig
  // above.
  for (const cv::Vec3f& r : six) s += FromVector(r).transpose() * v;
  EXPECT_LT((s.normalized() - v).norm(), 1e-5);
  std::vector<cv::Vec3f> five(5, cv::Vec3f(0.1f, 0.2f, 0.3f));
  cor::LevelSixCameraRig(five);
  // Five cameras are not six, so the vectors must be exactly as before.
  EXPECT_EQ(five[4], cv::Vec3f(0.1f, 0.2f, 0.3f));
}

TEST(OffsetRotationUtils, DistributeRelativeRotation) {
  // Three cameras whose B_i·A_iᵀ turn about z: M is a third of the product.
  std::vector<cv::Matx33f> a, b;
  double total = 0.0;
  for (int i = 0; i < 3; ++i) {
    const Eigen::Matrix3f ai = Eigen::AngleAxisf(0.4f * i, Eigen::Vector3f(1, 1, 0).normalized()).toRotationMatrix();
    // 0.1, 0.15 and 0.2, in total 0.45, so every camera should receive 0.15.
    const float turn = 0.1f + 0.05f * i;
    total += turn;
    // The turn stands on the left of A_i, so B_i·A_iᵀ is exactly the turn about z, whatever A_i
    // is.
    const Eigen::Matrix3f bi = Eigen::AngleAxisf(turn, Eigen::Vector3f::UnitZ()).toRotationMatrix() * ai;
    cv::Matx33f ca, cb;
    cv::eigen2cv(ai, ca);
    cv::eigen2cv(bi, cb);
    a.push_back(ca);
    b.push_back(cb);
  }
  // b is changed in place, so the start is kept to measure the turn.
  const std::vector<cv::Matx33f> start = b;
  cor::DistributeRelativeRotation(a, b);
  const Eigen::Matrix3d expected = Eigen::AngleAxisd(total / 3, Eigen::Vector3d::UnitZ()).toRotationMatrix();
  for (size_t i = 0; i < b.size(); ++i) {
    Eigen::Matrix3f s, e;
    cv::cv2eigen(start[i], s);
    cv::cv2eigen(b[i], e);
    // B_iᵀ times its new value isolates M, which is applied on the right and must be the same for
    // all three cameras.
    EXPECT_LT(AngleBetween((s.transpose() * e).cast<double>(), expected), 1e-5) << i;
  }
}

}  // namespace
