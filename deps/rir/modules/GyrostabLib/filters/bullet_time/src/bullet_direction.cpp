/*
 * Finds the swing axis by letting smoothed accelerations vote for the camera axis on which they
 * are largest. AlignAccelerations puts the samples on a regular time grid and fills aligned_ and
 * orientations_ with matching indices, using the stabiliser's orientation at each time. Detect
 * then filters aligned_ in place, turns it back into the camera frame, limits it to the interval
 * FindSwingInterval gets from the orientations, and counts votes around the strongest peak.
 * AlignAccelerations therefore has to succeed before Detect, and has to run again before another
 * Detect, which would otherwise filter filtered data.
 */
#include "gyrostab/bullet_direction.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

#include <Eigen/SVD>

#include "gyrostab/butterworth.h"
#include "gyrostab/gyro_stabilizer.h"

namespace cor {
namespace {

constexpr double kTwoPi = 6.283185307179586;

// Angle and axis of a unit quaternion, the axis taken on the short way round.
void AngleAxisOf(const Eigen::Quaterniond& r, double& angle, Eigen::Vector3d& axis) {
  double n = r.vec().norm();
  // Squaring very small components can underflow to zero; stableNorm scales them first, so a tiny
  // rotation keeps its axis.
  if (n < std::numeric_limits<double>::epsilon()) n = r.vec().stableNorm();
  // No rotation has no axis; any unit vector will do, since the angle is 0.
  if (n == 0.0) {
    angle = 0.0;
    axis = Eigen::Vector3d::UnitX();
    return;
  }
  // The absolute value keeps the angle within 0 to pi, and the sign flip below turns the axis to
  // match, so r and -r give the same result. With w = -cos(10 deg) and vector (sin(10 deg), 0, 0)
  // that is 20 degrees about -x.
  angle = 2.0 * std::atan2(n, std::fabs(r.w()));
  if (r.w() < 0.0) n = -n;
  axis = r.vec() / n;
}

}  // namespace

BulletDirection::BulletDirection(std::shared_ptr<Stabilizer::GyroStabilizer> stabilizer)
    : stabilizer_(std::move(stabilizer)) {}

BulletDirection::BulletDirection(const std::vector<GyroSample>& samples, int gyroType)
    : stabilizer_(std::make_shared<Stabilizer::GyroStabilizer>(gyroType,
                                                               Stabilizer::COR_AKF_FILTER, 1)) {
  stabilizer_->Process(samples, 1, false);
}

BulletDirection::~BulletDirection() = default;

std::pair<GyroSample, Eigen::Quaterniond> BulletDirection::AlignSample(double t,
                                                                       const GyroSample& sample) {
  GyroSample s = sample;
  s.RemapAxes(stabilizer_->GetGyroType());
  Eigen::Quaterniond q;
  stabilizer_->GetQuaternion(q, t);
  // Detect undoes this turn by multiplying with the same q, which is why q is returned along with
  // the sample.
  s.accel = q.conjugate() * s.accel;
  return {s, q};
}

int BulletDirection::AlignAccelerations(const std::vector<GyroSample>& samples) {
  // Pointers into the caller's vector, used only during this call.
  std::vector<const GyroSample*> kept;
  kept.reserve(samples.size());
  for (const GyroSample& s : samples)
    if (s.timestamp >= 0.0) kept.push_back(&s);
  const int K = static_cast<int>(kept.size());
  if (K == 0) return -1;
  const double t0 = kept.front()->timestamp;
  const double tl = kept.back()->timestamp;
  // Refuse spans the samples cannot fill (hours of gap, infinite times).
  const double expected = (tl - t0) / step_;
  // Written as a negated test so that a NaN span is refused too. With 100 kept samples the limit
  // is 16 * 100 + 64 = 1664 steps, or about 33 s.
  if (!(expected <= static_cast<double>(kMaxResamplesPerSample) * K + 64.0)) return -1;
  std::vector<double> times;
  for (double t = t0; t < tl; t += step_) times.push_back(t);
  const int N = static_cast<int>(times.size());
  aligned_.resize(3, N);
  orientations_.clear();
  orientations_.reserve(N);
  for (int i = 0; i < N; ++i) {
    const double t = times[i];
    int lo = 0, hi = K - 1;
    // Narrows to neighbouring samples with lo at or before t, which needs ascending timestamps.
    while (hi > lo + 1) {
      const int mid = static_cast<int>((lo + hi) * 0.5);
      if (kept[mid]->timestamp > t)
        hi = mid;
      else
        lo = mid;
    }
    const int k = lo;
    GyroSample s;
    if (k == 0) {
      s = *kept.front();
    } else if (k >= K - 2) {
      s = *kept.back();
    } else {
      // Here both neighbours were compared with t during the bisection, so the divisor is positive
      // and w lies in [0, 1). Samples at 0.015 and 0.025 s give w = 0.5 at t = 0.02.
      const double w = (t - kept[k]->timestamp) / (kept[k + 1]->timestamp - kept[k]->timestamp);
      s = *kept[k];
      s.accel = (1.0 - w) * kept[k]->accel + w * kept[k + 1]->accel;
    }
    s.timestamp = t;
    const auto turned = AlignSample(t, s);
    aligned_.col(i) = turned.first.accel;
    orientations_.push_back(turned.second);
  }
  // With a step of 0.02 s this asks for more than 50 columns. The columns stay stored even when it
  // returns -1.
  return N > static_cast<int>(1.0 / step_) ? 0 : -1;
}

// Runs a low pass with corner 1 / 0.06, about 16.7 Hz, and then a high pass with corner 1 / 10 =
// 0.1 Hz. aligned_ is overwritten only after every filter has succeeded, so a failure leaves it as
// it was.
int BulletDirection::BandPassAccelerations() {
  const Eigen::Index N = aligned_.cols();
  std::vector<std::vector<double>> rows(3, std::vector<double>(N));
  for (int r = 0; r < 3; ++r)
    for (Eigen::Index i = 0; i < N; ++i) rows[r][i] = aligned_(r, i);
  std::vector<double> a, b;
  if (DesignButterworth(4, 1.0 / step_, 1.0 / (step_ * 3.0), a, b, "LowPass") != 0) return -1;
  std::vector<std::vector<double>> low(3);
  for (int r = 0; r < 3; ++r)
    if (FiltFilt(b, a, rows[r], low[r]) != 0) return -1;
  std::vector<double> a2, b2;
  if (DesignButterworth(4, 1.0 / step_, 1.0 / (step_ * 500.0), a2, b2, "HighPass") != 0) return -1;
  std::vector<std::vector<double>> band(3);
  for (int r = 0; r < 3; ++r)
    if (FiltFilt(b2, a2, low[r], band[r]) != 0) return -1;
  for (int r = 0; r < 3; ++r)
    for (Eigen::Index i = 0; i < N; ++i) aligned_(r, i) = band[r][i];
  return 0;
}

// Replaces the rows with their mean-free coordinates along the principal axes, largest variance
// first, so column 0 holds the main motion. It needs at least two rows because of the division by
// R - 1. The sign of each axis is arbitrary, so callers must not rely on it.
int BulletDirection::ProjectOnPrincipalAxes(Eigen::MatrixX3d& x) {
  const Eigen::Index R = x.rows();
  const Eigen::RowVector3d mu = x.colwise().mean();
  const Eigen::MatrixX3d c = x.rowwise() - mu;
  const Eigen::Matrix3d cov = (c.transpose() * c) / static_cast<double>(R - 1);
  Eigen::JacobiSVD<Eigen::Matrix3d> svd(cov, Eigen::ComputeFullU | Eigen::ComputeFullV);
  const Eigen::Vector3d sigma = svd.singularValues();
  std::array<int, 3> order{0, 1, 2};
  std::stable_sort(order.begin(), order.end(), [&](int i, int j) { return sigma[i] > sigma[j]; });
  Eigen::Matrix3d e;
  for (int j = 0; j < 3; ++j) e.col(j) = svd.matrixV().col(order[j]);
  x = c * e;
  return 0;
}

int BulletDirection::FindSwingInterval(int& start, int& end) {
  // At a step of 0.02 s the half window is 25, the stride 12 (12.5 cut down) and the window 50
  // orientations, about one second.
  const int half = static_cast<int>(1.0 / step_) / 2;
  const int stride = static_cast<int>(0.25 / step_);
  const int Q = static_cast<int>(orientations_.size());
  const int R = 2 * half;
  std::vector<std::pair<int, double>> windows;
  Eigen::MatrixX3d X(R, 3);
  for (int c = half; c < Q - half; c += stride) {
    for (int i = c - half, j = 0; i < c + half; ++i, ++j) {
      const Eigen::Quaterniond r = orientations_[c] * orientations_[i].conjugate();
      double angle;
      Eigen::Vector3d axis;
      AngleAxisOf(r, angle, axis);
      if (j == 0) {
        X.row(0) = angle * axis;
        continue;
      }
      const Eigen::Vector3d p = X.row(j - 1).transpose();
      // Adding whole turns to the angle leaves the rotation unchanged, so the candidate nearest
      // the previous row is taken to keep the path continuous. After 3.1 rad about x, a turn of
      // 3.2 rad arrives as 3.083 about -x; g is about -0.98, and one turn less gives 3.2 about x
      // again.
      const double g = (axis.dot(p) - angle) / kTwoPi;
      const Eigen::Vector3d up = axis * (angle + kTwoPi * static_cast<int>(std::ceil(g)));
      const Eigen::Vector3d down = axis * (angle + kTwoPi * static_cast<int>(std::floor(g)));
      X.row(j) = ((up - p).squaredNorm() < (down - p).squaredNorm() ? up : down).transpose();
    }
    ProjectOnPrincipalAxes(X);
    const Eigen::VectorXd s = X.col(0);
    // H becomes the largest single rise or fall along the main axis, in radians: 0, 1, 2.2, 2.0
    // scores 2.2. Measuring both directions makes the arbitrary sign of the axis harmless.
    double H = 0.0;
    int l = 0;
    while (l < R - 1) {
      const int before = l;
      int a = l;
      while (a < R - 1 && s[a] >= s[a + 1]) ++a;
      if (s[l] - s[a] > H) H = s[l] - s[a];
      l = a;
      while (l < R - 1 && s[l + 1] >= s[l]) ++l;
      if (s[l] - s[a] > H) H = s[l] - s[a];
      // A score that is not a number stops both walks: the scan ends there.
      if (l == before) break;
    }
    windows.emplace_back(c, H);
  }
  int bestFirst = 0, bestLast = 0;
  bool found = false;
  for (std::size_t i = 0; i < windows.size();) {
    if (!(windows[i].second > 1.8)) {
      ++i;
      continue;
    }
    std::size_t j = i;
    while (j + 1 < windows.size() && windows[j + 1].second > 1.8) ++j;
    // One window above 1.8 rad is not enough; a run needs at least two neighbours. The longest run
    // wins, and the earlier one on a tie.
    if (j > i) {
      const int f = windows[i].first, l = windows[j].first;
      if (!found || l - f > bestLast - bestFirst) {
        bestFirst = f;
        bestLast = l;
        found = true;
      }
    }
    i = j + 1;
  }
  // Without a run, start and end keep the caller's values, so they must be set beforehand; Detect
  // passes the whole clip.
  if (found) {
    start = bestFirst;
    end = bestLast;
  }
  const int D = end - start;
  if (D < static_cast<int>(1.0 / step_)) return -1;
  // Beyond 150 columns a fifth is cut from the front, then a fifth of the rest from the back: 0 to
  // 200 becomes 40 to 168.
  if (D > static_cast<int>(3.0 / step_)) {
    start = start + D / 5;
    end = end - (end - start) / 5;
  }
  return 0;
}

int BulletDirection::Detect(Eigen::Vector3d& out) {
  if (BandPassAccelerations() != 0) return -1;
  const int N = static_cast<int>(aligned_.cols());
  cameraFrame_.resize(3, N);
  for (int i = 0; i < N; ++i)
    cameraFrame_.col(i) = orientations_[i] * Eigen::Vector3d(aligned_.col(i));
  // 25 columns at a step of 0.02 s. The running sum gives the mean of the current column and the
  // 24 before it; the first 25 columns of M stay zero.
  const int W = 2 * static_cast<int>(0.25 / step_) + 1;
  Eigen::Matrix3Xd M = Eigen::Matrix3Xd::Zero(3, N);
  Eigen::Vector3d S = Eigen::Vector3d::Zero();
  for (int i = 0; i < N; ++i) {
    if (i < W) {
      S += cameraFrame_.col(i);
    } else {
      S -= cameraFrame_.col(i - W);
      S += cameraFrame_.col(i);
      M.col(i) = S / W;
    }
  }
  // Magnitudes choose the stretch and the axis; M keeps the signs for the direction.
  Eigen::Matrix3Xd A = M.cwiseAbs();
  int start = 0, end = N;
  if (FindSwingInterval(start, end) == 0) {
    // Zeroed columns cannot hold the peak while a larger value remains, and they stop the walks
    // below at the edge of the interval.
    for (int i = 0; i < std::min(start, N); ++i) A.col(i).setZero();
    for (int i = std::max(end, 0); i < N; ++i) A.col(i).setZero();
  }
  if (N == 0) return -1;
  int r = 0, c = 0;
  double best = -1.0;
  for (int j = 0; j < N; ++j)
    for (int i = 0; i < 3; ++i)
      if (A(i, j) > best) {
        best = A(i, j);
        r = i;
        c = j;
      }
  // Walks both ways from the peak while its own axis stays above 0.3, then steps back to the last
  // column that passed. A peak of 0.3 or less makes the two ends cross, and the length test below
  // rejects it.
  int lo = c;
  while (lo >= 0) {
    if (A(r, lo) > 0.3) {
      --lo;
    } else {
      ++lo;
      break;
    }
  }
  const int t = std::max(lo, 0);
  int hi = c;
  while (hi < N) {
    if (A(r, hi) > 0.3) {
      ++hi;
    } else {
      --hi;
      break;
    }
  }
  const int u = std::min(hi, N - 1);
  int kx = 0, ky = 0, kz = 0;
  double sx = 0, sy = 0, sz = 0;
  // Column u itself does not vote. A tie for the largest component gives no vote, but the column
  // still adds to the sums.
  for (int j = t; j < u; ++j) {
    const double x = A(0, j), y = A(1, j), z = A(2, j);
    if (x > y && x > z)
      ++kx;
    else if (y > x && y > z)
      ++ky;
    else if (z > x && z > y)
      ++kz;
    sx += M(0, j);
    sy += M(1, j);
    sz += M(2, j);
  }
  if (u - t < 50) return -1;
  // Each other axis needs fewer than half the votes of k: 80 against 20 wins (0.25), 60 against 40
  // does not (0.67). Testing k > 0 first avoids dividing by zero.
  const auto wins = [](int k, int o1, int o2) {
    return k > 0 && static_cast<double>(o1) / k < 0.5 && static_cast<double>(o2) / k < 0.5;
  };
  if (wins(kx, ky, kz))
    out = Eigen::Vector3d(sx > 0 ? 1.0 : -1.0, 0.0, 0.0);
  else if (wins(ky, kx, kz))
    out = Eigen::Vector3d(0.0, sy > 0 ? 1.0 : -1.0, 0.0);
  else if (wins(kz, kx, ky))
    out = Eigen::Vector3d(0.0, 0.0, sz > 0 ? 1.0 : -1.0);
  else
    return -1;
  return 0;
}

}  // namespace cor
