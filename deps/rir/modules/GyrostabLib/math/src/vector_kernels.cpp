/*
 * Smooths sequences of directions and of motion samples. The direction smoothers share one pass
 * loop and differ in how they turn a neighbour midpoint into the final value. The MovingAverage
 * overloads end in one centred-window routine whose window shrinks near the ends. The compensated
 * averages first chain per-interval rotations to turn neighbouring accel vectors into the centre
 * sample's frame.
 */
#include "gyrostab/vector_kernels.h"

#include <algorithm>
#include <cmath>

#include "gyrostab/orientation.h"

namespace cor {
namespace {

// Quaternion of a rotation vector; the identity for the zero vector.
Eigen::Quaterniond StepQuaternion(const Eigen::Vector3d& r) {
  Eigen::Quaterniond q;
  RotationVectorToQuaternion(r, q);
  return q;
}

// Shared pass loop: `pull(mid, raw)` gives the final interior value.
template <class Pull>
void SmoothPasses(std::vector<Eigen::Vector3d>& v, int passes, Pull pull) {
  // The two ends never move, so fewer than three values leave nothing to smooth.
  if (v.size() < 3) return;
  const std::vector<Eigen::Vector3d> raw = v;
  std::vector<Eigen::Vector3d> next = v;
  for (int p = 0; p < std::max(passes, 1); ++p) {
    // Reads come from the previous pass in v and writes go to next, so the order of j does not
    // matter. Both began as the same copy, which keeps the ends right after each swap.
    for (std::size_t j = 1; j + 1 < v.size(); ++j)
      next[j] = pull(SphericalMidpoint(v[j - 1], v[j + 1]), raw[j]);
    v.swap(next);
  }
}

// `in` and `out` must be different vectors: the running sum reads in[k - h - 1] after out[k - h -
// 1] was written. `zero` is passed in because a default-constructed Eigen vector is uninitialised.
template <class T>
void CentredAverage(const std::vector<T>& in, std::vector<T>& out, int h, const T& zero) {
  const long n = static_cast<long>(in.size());
  out.resize(in.size());
  if (h < 1) {
    out = in;
    return;
  }
  // Ends: symmetric windows shrunk to fit, summed directly.
  for (long k = 0; k < n; ++k) {
    // With n = 5 and h = 2 the half-widths are 0, 1, 2, 1, 0, so the end values are kept and index
    // 1 averages three.
    const long b = std::min<long>({h, k, n - 1 - k});
    if (b == h) continue;
    T sum = zero;
    for (long i = k - b; i <= k + b; ++i) sum = sum + in[i];
    out[k] = sum / static_cast<double>(2 * b + 1);
  }
  // Interior: a running sum over full windows.
  if (n < 2L * h + 1) return;
  T sum = zero;
  for (long i = 0; i < 2L * h + 1; ++i) sum = sum + in[i];
  const double inv = 1.0 / (2 * h + 1);
  out[h] = sum * inv;
  for (long k = h + 1; k <= n - 1 - h; ++k) {
    sum = sum + in[k + h] - in[k - h - 1];
    out[k] = sum * inv;
  }
}

}  // namespace

Eigen::Vector3d SphericalMidpoint(const Eigen::Vector3d& a, const Eigen::Vector3d& b) {
  // For unit vectors g is the cosine of half the angle between them and a + b has length 2g, so
  // the scaling below returns a unit vector.
  const double g = std::sqrt((a.dot(b) + 1.0) * 0.5);
  if (!(g > 0.0)) {
    // Opposite directions have no midpoint of their own: take the half-way
    // point of the finite slerp path instead of dividing by zero.
    Eigen::Vector3d out;
    return SlerpUnitVector(a, b, out, 0.5);
  }
  return (a + b) * (0.5 / g);
}

void SmoothDirections(std::vector<Eigen::Vector3d>& path, int passes) {
  SmoothPasses(path, passes, [](const Eigen::Vector3d& m, const Eigen::Vector3d&) { return m; });
}

void SmoothDirectionsBlended(std::vector<Eigen::Vector3d>& path, float pull, int passes) {
  const double f = pull;
  SmoothPasses(path, passes, [f](const Eigen::Vector3d& m, const Eigen::Vector3d& raw) {
    Eigen::Vector3d out;
    return SlerpUnitVector(m, raw, out, f);
  });
}

void SmoothDirectionsSoftLimited(std::vector<Eigen::Vector3d>& path, double coneDegrees,
                                 int passes) {
  const double c = std::cos(coneDegrees * 0.017453292519943295);
  SmoothPasses(path, passes, [c](const Eigen::Vector3d& m, const Eigen::Vector3d& raw) {
    // Zero inside the cone. For a 10 degree cone and a midpoint 20 degrees off, t = (0.985 -
    // 0.940) / 2, about 0.023: a gentle pull that may leave the result outside the cone.
    const double t = std::max(0.0, c - m.dot(raw)) * 0.5;
    Eigen::Vector3d out;
    return SlerpUnitVector(m, raw, out, t);
  });
}

void MovingAverage(std::vector<double>& values, int h) {
  const std::vector<double> in = values;
  CentredAverage(in, values, h, 0.0);
}

// The half-width is windowLength / 2, so lengths 4 and 5 both average five samples. An empty input
// leaves `out` as it was.
void MovingAverage(const std::vector<Eigen::Vector3d>& in, std::vector<Eigen::Vector3d>& out,
                   int windowLength) {
  if (in.empty()) return;
  if (&in == &out) {
    const std::vector<Eigen::Vector3d> copy = in;
    CentredAverage<Eigen::Vector3d>(copy, out, windowLength / 2, Eigen::Vector3d::Zero());
    return;
  }
  CentredAverage<Eigen::Vector3d>(in, out, windowLength / 2, Eigen::Vector3d::Zero());
}

void MovingAverage(const Eigen::Matrix3Xd& in, Eigen::Matrix3Xd& out, int windowLength) {
  const Eigen::Index n = in.cols();
  int h = windowLength / 2;
  // Shrinks to the widest odd window that fits: 4 columns and length 9 give h = 1.
  if (2L * h + 1 > n) h = static_cast<int>((n - 1) / 2);
  std::vector<Eigen::Vector3d> cols(n), res;
  for (Eigen::Index i = 0; i < n; ++i) cols[i] = in.col(i);
  CentredAverage<Eigen::Vector3d>(cols, res, h, Eigen::Vector3d::Zero());
  out.resize(3, n);
  for (Eigen::Index i = 0; i < n; ++i) out.col(i) = res[i];
}

bool CompensatedWindowAverage(const std::vector<GyroSample>& s, Eigen::Vector3d& out, int h,
                              unsigned int index) {
  const long long n = static_cast<long long>(s.size());
  const long long i = index;
  // Signed arithmetic lets n - 1 - i go negative for an index past the end, which the branch below
  // then refuses.
  const long long b = std::min<long long>({h, n - 1 - i, i});
  if (b < 1) {
    if (i >= n) return false;
    out = s[i].accel;
    return true;
  }
  Eigen::Quaterniond back = Eigen::Quaterniond::Identity();
  Eigen::Quaterniond fwd = Eigen::Quaterniond::Identity();
  Eigen::Vector3d sum = s[i].accel;
  for (long long m = 1; m <= b; ++m) {
    const long long j = i - m;
    // A fixed direction seen from the sensor turns against its motion, hence the minus. Adding
    // older steps on the right makes back map frame j to frame i.
    back = back * StepQuaternion(-s[j].gyro * (s[j + 1].timestamp - s[j].timestamp));
    sum += back * s[j].accel;
    const long long k = i + m;
    // fwd grows on the left and maps frame i to frame k, so its conjugate brings sample k back.
    fwd = StepQuaternion(-s[k - 1].gyro * (s[k].timestamp - s[k - 1].timestamp)) * fwd;
    sum += fwd.conjugate() * s[k].accel;
  }
  out = sum / static_cast<double>(2 * b + 1);
  return true;
}

void CompensateSampleVectors(std::vector<GyroSample>& samples, int h) {
  // Windows overlap, so the averages are gathered apart before any accel is overwritten.
  std::vector<Eigen::Vector3d> v;
  CompensatedSampleVectors(samples, v, h);
  for (std::size_t i = 0; i < samples.size(); ++i) samples[i].accel = v[i];
}

void CompensatedSampleVectors(const std::vector<GyroSample>& samples,
                              std::vector<Eigen::Vector3d>& out, int h) {
  out.resize(samples.size());
  for (std::size_t i = 0; i < samples.size(); ++i)
    CompensatedWindowAverage(samples, out[i], h, static_cast<unsigned int>(i));
}

bool CompensatedDequeAverage(const std::deque<GyroSample>& samples,
                             const std::deque<Eigen::Quaterniond>& steps, Eigen::Vector3d& out) {
  const std::size_t n = samples.size();
  if (n == 0) return false;
  // An even count leaves out the last sample: n = 4 gives count 3 and c = 1. The loop reads
  // steps[0] to steps[2c - 1], where steps[j] leads from sample j to j + 1.
  const std::size_t count = (n - 1) | 1;
  const std::size_t c = (n - 1) / 2;
  Eigen::Quaterniond back = Eigen::Quaterniond::Identity();
  Eigen::Quaterniond fwd = Eigen::Quaterniond::Identity();
  Eigen::Vector3d sum = samples[c].accel;
  for (std::size_t m = 1; m <= c; ++m) {
    const std::size_t j = c - m;
    back = back * steps[j];
    sum += back * samples[j].accel;
    const std::size_t i = c + m;
    fwd = steps[i - 1] * fwd;
    sum += fwd.conjugate() * samples[i].accel;
  }
  out = sum / static_cast<double>(count);
  return true;
}

bool RotationKeepsPointsWithin(const std::vector<Eigen::Vector3d>& points,
                               const Eigen::Quaterniond& q, double dx, double dy) {
  for (const Eigen::Vector3d& p : points) {
    const Eigen::Vector3d r = q * p;
    if (r.x() / r.z() - p.x() >= dx || r.y() / r.z() - p.y() >= dy) return false;
  }
  return true;
}

}  // namespace cor
