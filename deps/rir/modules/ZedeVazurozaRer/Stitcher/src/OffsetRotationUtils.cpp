/*
 * Corrects camera rotations, given either as two-lens offset texts or as lists of rotations. Texts
 * are parsed into a TwoLenses, changed there and written back through its record; lists are
 * converted to Eigen matrices, turned and converted back. Most of the corrections are built from
 * two pieces, ArcBetween for the turn between two directions and SlerpRotation for a fraction of a
 * turn. Nothing is kept between calls.
 */
#include "Stitcher/OffsetRotationUtils.h"

#include <cmath>

#include <opencv2/calib3d.hpp>
#include <opencv2/core/eigen.hpp>

#include "LensOffset/LensModel.h"
#include "LensOffset/LensOffset.h"

namespace cor {
namespace {

Eigen::Matrix3f ToEigen(const cv::Mat& m) {
  Eigen::Matrix3f e;
  cv::cv2eigen(m, e);
  return e;
}

Eigen::Matrix3f ToEigen(const cv::Matx33f& m) {
  Eigen::Matrix3f e;
  cv::cv2eigen(m, e);
  return e;
}

cv::Mat ToMat(const Eigen::Matrix3f& e) {
  cv::Mat m;
  cv::eigen2cv(e, m);
  return m;
}

cv::Matx33f ToMatx(const Eigen::Matrix3f& e) {
  cv::Matx33f m;
  cv::eigen2cv(e, m);
  return m;
}

// diag(−1, −1, 1), which is its own inverse; BalanceLensTilt relies on this to take the half turn
// out again.
Eigen::Matrix3f HalfTurnZ() {
  cv::Mat m = cv::Mat::eye(3, 3, CV_32F);
  RotateAboutZ(180.0f, m);
  return ToEigen(m);
}

// A parsed two-lens offset with circles.
struct TwoLenses {
  // Holds the complete parsed text. The vectors below are copies of its values, and changes to
  // them reach the text only through the record's setters.
  LensOffset record;
  std::vector<int> w, h;
  std::vector<float> cx, cy, r, roll, pitch, yaw;
  Eigen::Matrix3f Rotation(int i) const { return ToEigen(LensRotation(roll[i], pitch[i], yaw[i])); }
  void SetAngles(int i, const Eigen::Matrix3f& m) { LensAnglesFromRotation(ToMat(m), roll[i], pitch[i], yaw[i]); }
};

// False unless the text has exactly two lenses and every list holds two entries, so callers may
// index 0 and 1 without checking. On false, l may be partly filled.
bool Read(const std::string& text, TwoLenses& l) {
  int n = 0;
  if (l.record.SetOffset(text) != 0 || !l.record.GetLensCount(n) || n != 2) return false;
  if (!l.record.GetCenterAndRadius(l.cx, l.cy, l.r)) return false;
  l.record.GetImageSizes(l.w, l.h);
  l.record.GetEulerAngles(l.roll, l.pitch, l.yaw);
  for (const auto* v : {&l.cx, &l.cy, &l.r, &l.roll, &l.pitch, &l.yaw}) {
    if (v->size() != 2) return false;
  }
  return l.w.size() == 2 && l.h.size() == 2;
}

Eigen::Matrix3f FromRotationVector(const cv::Vec3f& v) {
  cv::Matx33f m;
  cv::Rodrigues(v, m);
  return ToEigen(m);
}

// Rodrigues returns an angle of at most π, so a longer input vector comes back as a different
// vector for the same rotation.
cv::Vec3f ToRotationVector(const Eigen::Matrix3f& e) {
  cv::Vec3f v;
  cv::Rodrigues(ToMatx(e), v);
  return v;
}

}  // namespace

// Expects unit quaternions. θ is half the angle between the rotations: for two that are 90° apart,
// θ is 45° and t = 0.5 gives both weights sin 22.5° / sin 45° ≈ 0.541.
Eigen::Quaternionf SlerpRotation(const Eigen::Quaternionf& q0, const Eigen::Quaternionf& q1, float t) {
  const float d = q0.dot(q1);
  const float absD = std::fabs(d);
  float w0 = 1.0f - t, w1 = t;
  // Close to 1, sin θ goes to zero and rounding can push the dot product past 1, where acos gives
  // NaN; the linear weights avoid both.
  if (absD < 0.9999999f) {
    const float theta = std::acos(absD);
    const float s = std::sin(theta);
    w0 = std::sin((1.0f - t) * theta) / s;
    w1 = std::sin(t * theta) / s;
  }
  // q and −q are the same rotation; flipping the sign takes the shorter way round.
  if (d < 0.0f) w1 = -w1;
  Eigen::Quaternionf q;
  q.coeffs() = w0 * q0.coeffs() + w1 * q1.coeffs();
  return q;
}

Eigen::Quaternionf ArcBetween(const Eigen::Vector3f& a, const Eigen::Vector3f& b) {
  const Eigen::Vector3f u = a.normalized(), v = b.normalized();
  if (u.dot(v) < -0.99999f) {
    // Crossing with x gives a perpendicular axis unless u lies along x itself, where the product
    // vanishes and y is used instead. The levelling functions' (−1, 0, 0) is such a case and gets
    // (0, 0, −1) as its axis.
    Eigen::Vector3f axis = u.cross(Eigen::Vector3f::UnitX());
    if (axis.squaredNorm() < 1e-6f) axis = u.cross(Eigen::Vector3f::UnitY());
    return Eigen::Quaternionf(Eigen::AngleAxisf(3.1415927f, axis.normalized()));
  }
  return Eigen::Quaternionf::FromTwoVectors(u, v);
}

std::string BlendOffsets(const std::string& a, const std::string& b, float t) {
  if (t <= 0.0f) return a;
  if (t >= 1.0f) return b;
  TwoLenses la, lb;
  if (!Read(a, la) || !Read(b, lb) || lb.w[0] == 0) return a;
  // Brings b's pixels to a's scale: widths 3840 and 7680 give 0.5, so x centres 960 and 1925 at t
  // = 0.25 blend to 0.5·1925·0.25 + 0.75·960 = 960.625.
  const float s = static_cast<float>(la.w[0]) / static_cast<float>(lb.w[0]);
  for (int i = 0; i < 2; ++i) {
    la.cx[i] = s * lb.cx[i] * t + (1.0f - t) * la.cx[i];
    la.cy[i] = s * lb.cy[i] * t + (1.0f - t) * la.cy[i];
    la.r[i] = s * lb.r[i] * t + (1.0f - t) * la.r[i];
  }
  const Eigen::Quaternionf qa = Eigen::Quaternionf(la.Rotation(1)).normalized();
  const Eigen::Quaternionf qb = Eigen::Quaternionf(lb.Rotation(1)).normalized();
  // Normalized again because the linear weights of SlerpRotation do not give an exact unit
  // quaternion.
  la.SetAngles(1, SlerpRotation(qa, qb, t).normalized().toRotationMatrix());
  la.record.SetCenterAndRadius(la.cx, la.cy, la.r);
  la.record.SetEulerAngles(la.roll, la.pitch, la.yaw);
  std::string out;
  return la.record.GetOffset(out) ? out : a;
}

void BalanceLensTilt(std::string& offset) {
  TwoLenses l;
  if (!Read(offset, l)) return;
  const Eigen::Matrix3f half = HalfTurnZ();
  Eigen::Matrix3f r0 = l.Rotation(0) * half, r1 = l.Rotation(1);
  const Eigen::Vector3f g(0.0f, -1.0f, 0.0f);
  // The same direction g as each lens sees it, lens 0 after its half turn about z.
  const Eigen::Vector3f h = r0.transpose() * g, b = r1.transpose() * g;
  const Eigen::Matrix3f m = SlerpRotation(Eigen::Quaternionf::Identity(), ArcBetween(h, b), 0.5f).toRotationMatrix();
  // Both lenses take the same factor m on the right, so their relation r0·r1ᵀ does not change. The
  // trailing half cancels the one put in above, which brings lens 0 back to its stored convention.
  r0 = r0 * m * half;
  r1 = r1 * m;
  l.SetAngles(0, r0);
  l.SetAngles(1, r1);
  l.record.SetEulerAngles(l.roll, l.pitch, l.yaw);
  l.record.GetOffset(offset);
}

void LevelSixCameraRig(std::vector<cv::Vec3f>& rotationVectors) {
  if (rotationVectors.size() != 6) return;
  const Eigen::Vector3f v(-1.0f, 0.0f, 0.0f);
  std::vector<Eigen::Matrix3f> r;
  Eigen::Vector3f s = Eigen::Vector3f::Zero();
  for (const cv::Vec3f& rv : rotationVectors) {
    r.push_back(FromRotationVector(rv));
    s += r.back().transpose() * v;
  }
  // m takes v to the direction of s, so after the turn the sum of the views is mᵀ·s, which lies on
  // v.
  const Eigen::Matrix3f m = ArcBetween(v, s).toRotationMatrix();
  for (size_t i = 0; i < r.size(); ++i) rotationVectors[i] = ToRotationVector(r[i] * m);
}

void LevelCameraRig(std::vector<cv::Vec3f>& rotationVectors) {
  const Eigen::Vector3f v(-1.0f, 0.0f, 0.0f);
  std::vector<Eigen::Matrix3f> r;
  Eigen::Vector3f c = Eigen::Vector3f::Zero();
  for (const cv::Vec3f& rv : rotationVectors) {
    r.push_back(FromRotationVector(rv));
    // Sums R_i·v, where LevelSixCameraRig sums R_iᵀ·v, so the two are not interchangeable for a
    // rig of six.
    c += r.back() * v;
  }
  if (r.empty()) return;
  const Eigen::Matrix3f m = ArcBetween(v, c).toRotationMatrix();
  for (size_t i = 0; i < r.size(); ++i) rotationVectors[i] = ToRotationVector(r[i] * m);
}

void DistributeRelativeRotation(const std::vector<cv::Matx33f>& a, std::vector<cv::Matx33f>& b) {
  if (a.size() != b.size() || b.empty()) return;
  Eigen::Matrix3f e = Eigen::Matrix3f::Identity();
  // Each new factor goes on the left, so three cameras give D2·D1·D0 with D_i = B_i·A_iᵀ;
  // rotations do not commute, so the order counts.
  for (size_t i = 0; i < b.size(); ++i) e = (ToEigen(b[i]) * ToEigen(a[i]).transpose()) * e;
  const Eigen::Quaternionf q(e);
  const float share = 1.0f / static_cast<float>(b.size());
  // Going 1/N of the way from the identity gives the N-th root: turns of 0.1, 0.15 and 0.2 about
  // one axis multiply to 0.45, and each camera gets 0.15.
  const Eigen::Matrix3f m = SlerpRotation(Eigen::Quaternionf::Identity(), q, share).toRotationMatrix();
  for (cv::Matx33f& bi : b) bi = ToMatx(ToEigen(bi) * m);
}

}  // namespace cor
