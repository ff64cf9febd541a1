/*
 * Builds 3×3 rotations from angles, axes or quaternions, blends two of them, and evaluates and
 * inverts the lens polynomial. Slerp takes both matrices through QuaternionOf, blends there and
 * returns through MatrixOf, which rescales the result to unit length. InvertPolynomial calls
 * Polynomial at each trial angle. Nothing here keeps state.
 */
#include "synth_geometry.h"

#include <algorithm>
#include <cmath>

namespace synthcam {

cv::Matx33d RotX(double degrees) {
  const double c = std::cos(degrees * kDegree), s = std::sin(degrees * kDegree);
  return {1, 0, 0, 0, c, -s, 0, s, c};
}

cv::Matx33d RotY(double degrees) {
  const double c = std::cos(degrees * kDegree), s = std::sin(degrees * kDegree);
  return {c, 0, s, 0, 1, 0, -s, 0, c};
}

cv::Matx33d RotZ(double degrees) {
  const double c = std::cos(degrees * kDegree), s = std::sin(degrees * kDegree);
  return {c, -s, 0, s, c, 0, 0, 0, 1};
}

// The rightmost factor acts first. With all angles 0 the lens axis (0, 0, 1) goes to (1, 0, 0);
// the first lens's extra half turn leaves that axis alone and flips the lens's x and y.
cv::Matx33d LensFrame(double roll, double pitch, double yaw, bool firstLens) {
  cv::Matx33d m = RotY(pitch + 90.0) * RotZ(yaw) * RotX(roll);
  return firstLens ? m * RotZ(180.0) : m;
}

cv::Matx33d AxisAngle(const cv::Vec3d& axis, double radians) {
  const double n = cv::norm(axis);
  if (n == 0.0 || radians == 0.0) return cv::Matx33d::eye();
  const cv::Vec3d a = axis / n;
  const double c = std::cos(radians), s = std::sin(radians), t = 1.0 - c;
  return {t * a[0] * a[0] + c,        t * a[0] * a[1] - s * a[2], t * a[0] * a[2] + s * a[1],
          t * a[0] * a[1] + s * a[2], t * a[1] * a[1] + c,        t * a[1] * a[2] - s * a[0],
          t * a[0] * a[2] - s * a[1], t * a[1] * a[2] + s * a[0], t * a[2] * a[2] + c};
}

cv::Vec4d QuaternionOf(const cv::Matx33d& m) {
  // Shepperd's method: pivot on the largest of w, x, y, z.
  const double tr = m(0, 0) + m(1, 1) + m(2, 2);
  cv::Vec4d q;
  // For a rotation tr − m(0, 0) = 2(w² − x²), so this compares squares without computing them. The
  // largest part is at least 1/2, which keeps the divisors away from 0: diag(−1, −1, 1) has w = 0
  // and takes the z branch.
  if (tr >= m(0, 0) && tr >= m(1, 1) && tr >= m(2, 2)) {
    const double w = std::sqrt(std::max(0.0, 1.0 + tr)) / 2.0;
    q = {(m(2, 1) - m(1, 2)) / (4 * w), (m(0, 2) - m(2, 0)) / (4 * w), (m(1, 0) - m(0, 1)) / (4 * w), w};
  } else if (m(0, 0) >= m(1, 1) && m(0, 0) >= m(2, 2)) {
    const double x = std::sqrt(std::max(0.0, 1.0 + m(0, 0) - m(1, 1) - m(2, 2))) / 2.0;
    q = {x, (m(0, 1) + m(1, 0)) / (4 * x), (m(0, 2) + m(2, 0)) / (4 * x), (m(2, 1) - m(1, 2)) / (4 * x)};
  } else if (m(1, 1) >= m(2, 2)) {
    const double y = std::sqrt(std::max(0.0, 1.0 - m(0, 0) + m(1, 1) - m(2, 2))) / 2.0;
    q = {(m(0, 1) + m(1, 0)) / (4 * y), y, (m(1, 2) + m(2, 1)) / (4 * y), (m(0, 2) - m(2, 0)) / (4 * y)};
  } else {
    const double z = std::sqrt(std::max(0.0, 1.0 - m(0, 0) - m(1, 1) + m(2, 2))) / 2.0;
    q = {(m(0, 2) + m(2, 0)) / (4 * z), (m(1, 2) + m(2, 1)) / (4 * z), z, (m(1, 0) - m(0, 1)) / (4 * z)};
  }
  q = cv::normalize(q);
  return q[3] < 0 ? -q : q;
}

cv::Matx33d MatrixOf(const cv::Vec4d& qin) {
  const cv::Vec4d q = cv::normalize(qin);
  const double x = q[0], y = q[1], z = q[2], w = q[3];
  return {1 - 2 * (y * y + z * z), 2 * (x * y - z * w),     2 * (x * z + y * w),
          2 * (x * y + z * w),     1 - 2 * (x * x + z * z), 2 * (y * z - x * w),
          2 * (x * z - y * w),     2 * (y * z + x * w),     1 - 2 * (x * x + y * y)};
}

cv::Matx33d Slerp(const cv::Matx33d& a, const cv::Matx33d& b, double u) {
  const cv::Vec4d qa = QuaternionOf(a);
  cv::Vec4d qb = QuaternionOf(b);
  double d = qa.dot(qb);
  // q and −q are the same rotation, so a negative dot means the long way round. For 170° and −170°
  // about z it is −0.985; flipped, the turn is 20°.
  if (d < 0) {
    qb = -qb;
    d = -d;
  }
  // Here sin(angle) nears 0 and would spoil the division below.
  if (d > 0.9999999) return MatrixOf(qa * (1 - u) + qb * u);
  const double angle = std::acos(std::min(d, 1.0));
  const double s = std::sin(angle);
  return MatrixOf(qa * (std::sin((1 - u) * angle) / s) + qb * (std::sin(u * angle) / s));
}

double Polynomial(const std::vector<double>& c, double a) {
  double v = 0.0;
  // Horner's scheme from the highest power: {1, 2, 3} at 2 gives 3, 8, 17.
  for (size_t k = c.size(); k-- > 0;) v = v * a + c[k];
  return v;
}

double InvertPolynomial(const std::vector<double>& c, double value, double upper) {
  double lo = 0.0, hi = upper;
  if (Polynomial(c, lo) >= value) return lo;
  if (Polynomial(c, hi) <= value) return hi;
  // Keeps P(lo) < value <= P(hi) while halving; from upper = 2 it takes 45 rounds.
  for (int i = 0; i < 80 && hi - lo > 1e-13; ++i) {
    const double mid = 0.5 * (lo + hi);
    (Polynomial(c, mid) < value ? lo : hi) = mid;
  }
  return 0.5 * (lo + hi);
}

}  // namespace synthcam
