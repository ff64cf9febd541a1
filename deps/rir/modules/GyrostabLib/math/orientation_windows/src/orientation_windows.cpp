/*
 * Replaces the orientations of a path by means of their neighbours and, in the limited forms,
 * pulls a result that strays too far back toward the raw orientation at the same index. The
 * kernels read one buffer and write another, so no result feeds a later one of the same pass, and
 * raw needs an entry for each path index. Since q and -q are the same rotation, the means and
 * limits work with either sign. The two conversions at the end pick, among equivalent solutions,
 * the one nearest a predecessor or reference.
 */
#include "gyrostab/orientation_windows.h"

#include <algorithm>
#include <cmath>

#include <Eigen/SVD>

#include "gyrostab/geometry/project_boundary.h"
#include "gyrostab/orientation.h"

namespace cor {
namespace {

constexpr double kTwoPi = 6.283185307179586;

double LimitAt(const std::vector<double>& limits, std::size_t k, double cap) {
  // With limits {0.01, 0.5} and cap 0.04, indices 0, 1 and 2 get 0.01, 0.04 and 0.04.
  return k < limits.size() ? std::min(limits[k], cap) : cap;
}

void SmoothThreePoint(QuaternionPath& p, const QuaternionPath& raw, const std::vector<double>& limits, double cap,
                      int passes) {
  // A full copy, because the ends are never written and must survive each swap.
  QuaternionPath work = p;
  const std::size_t n = p.size();
  for (int pass = 0; pass < passes; ++pass) {
    for (std::size_t j = 1; j + 1 < n; ++j) {
      const Eigen::Quaterniond a = p[j - 1].slerp(1.0 / 3.0, p[j]);
      const Eigen::Quaterniond b = p[j].slerp(2.0 / 3.0, p[j + 1]);
      // a holds 2/3 of the previous sample, b 2/3 of the next, and each 1/3 of the current one, so
      // their midpoint weighs all three equally: angles 0, 0.3, 0.9 give 0.1, 0.7 and then 0.4.
      work[j] = LimitDeviation(a.slerp(0.5, b), raw[j], LimitAt(limits, j, cap));
    }
    std::swap(p, work);
  }
}

Eigen::Matrix4d Outer(const Eigen::Quaterniond& q) { return q.coeffs() * q.coeffs().transpose(); }

// Every sample enters and leaves the window sum once; emit(k, sum) is called
// for the outputs in the order the passes produce them.
template <typename Emit>
void SlideWindow(const QuaternionPath& p, int w, Emit&& emit) {
  // Needs a non-empty path and an odd w no longer than it. emit must not write into p, whose old
  // samples are still to be subtracted. Index 0 is never emitted, nor is the last one when w is 3
  // or more, so the caller fills them beforehand.
  const int n = static_cast<int>(p.size());
  const int half = (w - 1) / 2;
  Eigen::Matrix4d m = Outer(p[0]);
  int count = 1;
  for (int i = 1; i < n; ++i) {
    m += Outer(p[i]);
    if (++count > w) {
      m -= Outer(p[i - w]);
      count = w;
    }
    // Full windows go to their centre: with w = 9, i = 9 holds samples 1 to 9 and yields index 5.
    // Before that the window grows by two samples per output, so i = 3 yields index 2 from samples
    // 0 to 3.
    if (i >= w)
      emit(i - half, m);
    else if (i % 2 == 1)
      emit((i + 1) / 2, m);
  }
  for (int s = 0; s < w; ++s) {
    m -= Outer(p[n - w + s]);
    // The first output here has the same index as the last full window; the later call stands.
    if (s % 2 == 1) emit(n - 1 - half + (s - 1) / 2, m);
  }
}

void AverageLimited(QuaternionPath& p, const QuaternionPath& raw, const std::vector<double>& limits, double cap,
                    int window) {
  const int n = static_cast<int>(p.size());
  if (n == 0) return;
  // Keeps the window shorter than the path. Five samples allow half = 1, hence w = 3, which leaves
  // the path alone. An even window grows by one: 8 becomes 9.
  const int half = std::min(window / 2, n / 2 - 1);
  const int w = 2 * half + 1;
  if (w <= 3) return;
  QuaternionPath out = raw;
  SlideWindow(p, w, [&](int k, const Eigen::Matrix4d& m) {
    out[k] = LimitDeviation(AverageQuaternion(m), raw[k], LimitAt(limits, k, cap));
  });
  p = std::move(out);
}

}  // namespace

Eigen::Quaterniond AverageQuaternion(const Eigen::Matrix4d& accumulator) {
  const Eigen::JacobiSVD<Eigen::Matrix4d> svd(accumulator, Eigen::ComputeFullU);
  Eigen::Quaterniond q;
  // Singular values come in descending order. Scaling the sum does not change this vector, so it
  // needs no division by the sample count; its sign is arbitrary.
  q.coeffs() = svd.matrixU().col(0);
  return q;
}

Eigen::Quaterniond LimitDeviation(const Eigen::Quaterniond& m, const Eigen::Quaterniond& r, double limit) {
  Eigen::Quaterniond e = m * r.conjugate();
  if (e.w() < 0) e.coeffs() = -e.coeffs();
  const double c = std::cos(limit / 2);
  // w is the cosine of half the angle, so a smaller w means a larger turn. Past this line w is
  // below 1, which keeps the divisor k above zero.
  if (!(e.w() < c)) return m;
  const double s = std::sin(limit / 2);
  const double k = std::sqrt(1 - e.w() * e.w());
  const Eigen::Quaterniond limited(c, s * e.x() / k, s * e.y() / k, s * e.z() / k);
  return limited * r;
}

Eigen::Quaterniond LimitDeviation(const Eigen::Quaterniond& m, const Eigen::Quaterniond& r, double limit,
                                  std::shared_ptr<ProjectBoundry> /*boundary*/) {
  return LimitDeviation(m, r, limit);
}

void SmoothOrientationsBounded(QuaternionPath& path, const QuaternionPath& raw, const std::vector<double>& limits,
                               std::shared_ptr<ProjectBoundry> boundary, int passes) {
  // The floor of 0.01 applies to the cap only; an entry in limits can still be tighter. The
  // averaging forms use their cap without a floor.
  SmoothThreePoint(path, raw, limits, std::max(0.01, boundary->MaxDeviation()), passes);
}

void SmoothOrientationsCapped(QuaternionPath& path, const QuaternionPath& raw, const std::vector<double>& limits,
                              double cap, int passes) {
  SmoothThreePoint(path, raw, limits, std::max(0.01, cap), passes);
}

void AverageOrientationsBounded(QuaternionPath& path, const QuaternionPath& raw, const std::vector<double>& limits,
                                std::shared_ptr<ProjectBoundry> boundary, int window) {
  AverageLimited(path, raw, limits, boundary->MaxDeviation(), window);
}

void AverageOrientationsCapped(QuaternionPath& path, const QuaternionPath& raw, const std::vector<double>& limits,
                               double cap, int window) {
  AverageLimited(path, raw, limits, cap, window);
}

void AverageOrientations(const QuaternionPath& input, QuaternionPath& output, int window) {
  if (input.empty()) return;
  const int n = static_cast<int>(input.size());
  const int half = std::clamp(window / 2, 0, (n - 1) / 2);
  // The passes read the samples as given, also when the output is the input.
  const QuaternionPath samples = input;
  output = samples;
  SlideWindow(samples, 2 * half + 1, [&](int k, const Eigen::Matrix4d& m) { output[k] = AverageQuaternion(m); });
}

void SmoothOrientationsLimited(QuaternionPath& path, double limitDegrees, int passes) {
  const double h = limitDegrees * 0.017453292519943295 * 0.5;
  const double c = std::cos(h), s = std::abs(std::sin(h));
  const QuaternionPath raw = path;
  QuaternionPath work = path;
  const std::size_t n = path.size();
  for (int pass = 0; pass < std::max(passes, 1); ++pass) {
    for (std::size_t j = 1; j + 1 < n; ++j) {
      const Eigen::Quaterniond& a = path[j - 1];
      const Eigen::Quaterniond& b = path[j + 1];
      const double d = a.dot(b);
      const double g = std::sqrt((std::abs(d) + 1) * 0.5);
      Eigen::Quaterniond mid;
      // The sum of two unit quaternions has length 2 g, so this scales it to one. For d = 0.28, g
      // is 0.8 and the length 1.6. A negative dot product subtracts b, to take the shorter way.
      mid.coeffs() = (d > 0 ? Eigen::Vector4d(a.coeffs() + b.coeffs()) : Eigen::Vector4d(a.coeffs() - b.coeffs())) * (0.5 / g);
      work[j] = mid;
      const Eigen::Quaterniond e = mid.conjugate() * raw[j];
      const double aw = std::abs(e.w());
      double o;
      if (c > aw && aw > 0)
        o = e.w() * c / aw;
      else if (aw <= 0)
        o = c;
      else
        continue;
      const Eigen::Vector3d v = e.vec() * s / e.vec().norm();
      // e leads from mid to raw, so its inverse, cut to the limit, is applied to raw. (-o, v) is
      // that inverse with all signs flipped, which is the same rotation.
      work[j] = raw[j] * Eigen::Quaterniond(-o, v[0], v[1], v[2]);
    }
    std::swap(path, work);
  }
}

void ToRotationVectorPath(const QuaternionPath& q, std::vector<Eigen::Vector3d>& out) {
  out.assign(q.size(), Eigen::Vector3d::Zero());
  if (q.empty()) return;
  QuaternionToRotationVector(q[0], out[0]);
  for (std::size_t i = 1; i < q.size(); ++i) {
    Eigen::Quaterniond u = q[i];
    if (u.squaredNorm() > 0) u.normalize();
    const double theta = std::acos(std::clamp(u.w(), -1.0, 1.0));
    const double st = std::sin(theta);
    const Eigen::Vector3d& prev = out[i - 1];
    Eigen::Vector3d axis;
    if (st > 0) {
      axis = u.vec() / st;
    } else if (prev.norm() > 0) {
      // No turn means no axis of its own, so the predecessor's direction is kept and whole turns
      // can still be added along it.
      axis = prev.normalized();
    } else {
      out[i] = prev;
      continue;
    }
    // Whole turns between this rotation and its predecessor; the turn counts on either side give
    // the two candidates. After 3.0, a rotation of -3.1 about the same axis has g of about -0.97,
    // and the lower candidate, 3.18 along that axis, wins.
    const double g = (axis.dot(prev) - 2 * theta) / kTwoPi;
    const Eigen::Vector3d lower = axis * (2 * theta + kTwoPi * std::floor(g));
    const Eigen::Vector3d upper = axis * (2 * theta + kTwoPi * std::ceil(g));
    out[i] = (upper - prev).squaredNorm() < (lower - prev).squaredNorm() ? upper : lower;
  }
}

std::pair<double, double> ResolvePitchYaw(const Eigen::Quaterniond& q, const std::pair<double, double>& reference) {
  const Eigen::Vector3d a = q.toRotationMatrix().eulerAngles(2, 1, 0);
  const auto wrap = [](double x) {
    x = std::fmod(x, kTwoPi);
    if (x >= M_PI) return x - kTwoPi;
    if (x <= -M_PI) return x + kTwoPi;
    return x;
  };
  const std::pair<double, double> first{a[1], a[0]}, second{M_PI - a[1], a[0] + M_PI};
  const auto [rp, ry] = reference;
  // Pitch decides while it differs clearly from the reference. Otherwise yaw does, since near a
  // quarter turn both solutions have almost the same pitch but yaws half a turn apart.
  if (std::abs(wrap(rp - a[1])) > 0.3141592653589793)
    return std::abs(wrap(rp - (M_PI - a[1]))) <= std::abs(wrap(rp - a[1])) ? second : first;
  return std::abs(wrap(ry - (a[0] + M_PI))) <= std::abs(wrap(ry - a[0])) ? second : first;
}

}  // namespace cor
