#include "smoothing/trajectory_smoothing.h"

#include <algorithm>
#include <cmath>

#include <Eigen/Dense>

#include "llog/llog.h"

namespace atelier {
namespace {

// Two axis lengths closer than this leave the sign decision to the
// four-dimensional dot product.
constexpr double kEqualAxisLengths = 1e-12;
constexpr double kSmallestAngle = 1e-6;

struct RotationAxis {
  Eigen::Vector3d axis;
  double angle = 0.0;
  bool placeholder = false;  // the angle is below kSmallestAngle: axis (1, 0, 0)
  // The quaternion is the identity or its negation (an angle within
  // kSmallestAngle of 0 or of a full turn): its axis carries no direction,
  // only rounding (for the negation, the vector part over sin(θ) ≈ 1e-16).
  bool identity = false;
};

// θ = acos(w), angle = 2θ, axis (x, y, z) / sin(θ); a w outside [-1, 1]
// gives NaN.
RotationAxis AxisOf(double x, double y, double z, double w) {
  static const double kFullTurn = 2.0 * std::acos(-1.0);
  RotationAxis r;
  r.angle = 2.0 * std::acos(w);
  if (std::fabs(r.angle) < kSmallestAngle) {
    r.axis = Eigen::Vector3d(1.0, 0.0, 0.0);
    r.placeholder = true;
    r.identity = true;
    return r;
  }
  r.identity = std::fabs(kFullTurn - r.angle) < kSmallestAngle;
  r.axis = Eigen::Vector3d(x, y, z) / std::sin(r.angle * 0.5);
  return r;
}

RotationAxis AxisOf(const Quaternion& q) { return AxisOf(q.x, q.y, q.z, q.w); }

Eigen::Vector4d ToVector(const Quaternion& q) { return Eigen::Vector4d(q.x, q.y, q.z, q.w); }

// Half-open index range [first, end) of the window around i.
void WindowAround(size_t i, size_t n, int32_t halfWindow, size_t& first, size_t& end) {
  const size_t h = static_cast<size_t>(halfWindow);
  first = i > h ? i - h : 0;
  end = std::min(n, i + h + 1);
}

}  // namespace

void QuaternionToAxisAngle(double x, double y, double z, double w, double& axisX, double& axisY,
                           double& axisZ, double& angle) {
  const RotationAxis r = AxisOf(x, y, z, w);
  axisX = r.axis.x();
  axisY = r.axis.y();
  axisZ = r.axis.z();
  angle = r.placeholder ? kSmallestAngle : r.angle;
}

void AlignQuaternionSigns(std::vector<Quaternion>& quaternions) {
  for (size_t i = 0; i + 1 < quaternions.size(); ++i) {
    Quaternion& next = quaternions[i + 1];
    const RotationAxis a = AxisOf(quaternions[i]);
    const RotationAxis b = AxisOf(next);
    const double together = (a.axis + b.axis).norm();
    const double apart = (a.axis - b.axis).norm();
    bool negate;
    if (a.identity || b.identity || std::fabs(together - apart) <= kEqualAxisLengths) {
      negate = ToVector(quaternions[i]).dot(ToVector(next)) < 0.0;
    } else {
      negate = together < apart;
    }
    if (negate) next = {-next.x, -next.y, -next.z, -next.w};
  }
}

void SmoothQuaternions(std::vector<Quaternion>& quaternions, int32_t halfWindow) {
  CHECK_OP(halfWindow, 0, >=);
  if (quaternions.empty()) return;
  AlignQuaternionSigns(quaternions);
  const std::vector<Quaternion> source = quaternions;
  const size_t n = source.size();
  for (size_t i = 0; i < n; ++i) {
    size_t first, end;
    WindowAround(i, n, halfWindow, first, end);
    Eigen::Matrix4d m = Eigen::Matrix4d::Zero();
    for (size_t k = first; k < end; ++k) {
      const Eigen::Vector4d v = ToVector(source[k]);
      m += v * v.transpose();
    }
    m *= 1.0 / static_cast<double>(end - first);
    // Eigenvalues come in ascending order: the last column is the principal
    // eigenvector.
    const Eigen::SelfAdjointEigenSolver<Eigen::Matrix4d> solver(m);
    Eigen::Vector4d v = solver.eigenvectors().col(3);
    v /= v.norm();
    quaternions[i] = {static_cast<float>(v[0]), static_cast<float>(v[1]), static_cast<float>(v[2]),
                      static_cast<float>(v[3])};
  }
  AlignQuaternionSigns(quaternions);
}

void MovingAverage(std::vector<float>& values, int32_t halfWindow) {
  CHECK_OP(halfWindow, 0, >=);
  const std::vector<float> source = values;
  const size_t n = source.size();
  for (size_t j = 0; j < n; ++j) {
    size_t first, end;
    WindowAround(j, n, halfWindow, first, end);
    double sum = 0.0;
    for (size_t k = first; k < end; ++k) sum += source[k];
    values[j] = static_cast<float>(sum / static_cast<double>(end - first));
  }
}

void MovingAverageWithEndRamps(std::vector<float>& values, int32_t halfWindow) {
  CHECK_OP(halfWindow, 0, >=);
  const std::vector<float> source = values;
  MovingAverage(values, halfWindow);
  const int64_t n = static_cast<int64_t>(values.size());
  const int64_t h = halfWindow;
  const auto blend = [&](int64_t j, float w) { values[j] = (1.0f - w) * source[j] + w * values[j]; };
  for (int64_t j = 0; j < std::min(h, n); ++j) {
    blend(j, static_cast<float>(j) / static_cast<float>(h));
  }
  if (n >= h) {
    for (int64_t j = n - 1; j >= n - h + 1; --j) {
      blend(j, static_cast<float>(n - 1 - j) / static_cast<float>(h));
    }
  }
}

}  // namespace atelier
