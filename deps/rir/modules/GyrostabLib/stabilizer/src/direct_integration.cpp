// Filter kinds 10 and 11: direct integration of the bias-corrected gyro rate,
// and for kind 10 levelling of the whole path against gravity.
#include <cmath>

#include "gyrostab/gyro_process.h"
#include "quaternion_norm.h"

namespace cor {
namespace Stabilizer {
namespace {

const Eigen::Vector3d kDown(0.0, 0.0, -1.0);

// The rotation whose rows are the level frame of gravity g with heading h.
Eigen::Quaterniond Levelling(const Eigen::Vector3d& g, const Eigen::Vector3d& h) {
  Eigen::Vector3d z = -g;
  if (z.squaredNorm() > 0.0) z.normalize();
  Eigen::Vector3d y = z.cross(h);
  if (y.norm() < 1e-8) y = z.cross(h + Eigen::Vector3d(0.0, 0.0, 0.00001));
  if (y.squaredNorm() > 0.0) y.normalize();
  const Eigen::Vector3d x = y.cross(z);
  Eigen::Matrix3d m;
  m.row(0) = x;
  m.row(1) = y;
  m.row(2) = z;
  return Eigen::Quaterniond(m);
}

}  // namespace

int GyroProcessImpl::Integrate(const std::vector<GyroSample>& samples) {
  const std::size_t N = samples.size();
  // The spike filter holds two samples back: fewer than three give no step.
  if (N < 3) return -1;
  Reset();
  jitter_->Reset();
  storeCapacity_ = static_cast<int32_t>(N - 2);
  const bool level = filterKind_ == COR_BRUTE_INTEGRATE;

  std::size_t i = 0;
  GyroSample s0;
  while (i < N && !jitter_->Filter(samples[i], s0)) ++i;
  ++i;
  // The first sample in the camera frame like every later one: read as
  // stored, its accelerometer vector pointed the mean gravity of a short clip
  // off by about 1 / N of the angle between the two frames (0.9 degrees on a
  // third of a second at 200 Hz), which turned a still rig's levelled picture.
  s0.RemapAxes(gyroType_);
  std::vector<Eigen::Vector3d> S;
  if (level) {
    S.reserve(N - 2);
    S.push_back(s0.accel);
  }
  // Each orientation is stored at its step's middle and a millisecond: the
  // path's start, before any step, goes where the first step puts the
  // orientation at its own start (else the first step's turn lies on a
  // shorter interval, and a frame before it stands apart from the rest of
  // the path: 0.42 degrees at 120 degrees a second, 200 samples a second).
  bool startStored = false;
  Eigen::Vector3d wPrev = s0.gyro;
  double tPrev = s0.timestamp;
  Eigen::Quaterniond Q = Eigen::Quaterniond::Identity();
  GyroBiasEstimator bias(1001, 100);

  for (; i < N; ++i) {
    ++sampleCount_;
    GyroSample s;
    if (!jitter_->Filter(samples[i], s)) continue;
    s.RemapAxes(gyroType_);
    bias.Update(s.gyro);
    const Eigen::Vector3d w = s.gyro - bias.GetBias();
    const Eigen::Vector3d phi = -0.5 * (wPrev + w) * (s.timestamp - tPrev);
    const double C = phi.norm();
    Eigen::Quaterniond step;
    if (C > 1e-5) {
      const Eigen::Vector3d v = std::sin(C / 2) * phi / C;
      step = Eigen::Quaterniond(std::cos(C / 2), v.x(), v.y(), v.z());
    } else {
      const Eigen::Vector3d v = phi / 2;
      step = Eigen::Quaterniond(1.0, v.x(), v.y(), v.z());
    }
    step = NormalizedIfPositive(step);
    Q = NormalizedIfPositive(step * Q);
    if (!startStored) {
      StoreOrientation(Eigen::Quaterniond::Identity(), (tPrev + s.timestamp) / 2 + 0.001 - (s.timestamp - tPrev));
      startStored = true;
    }
    StoreOrientation(Q, (tPrev + s.timestamp) / 2 + 0.001);
    wPrev = w;
    tPrev = s.timestamp;
    if (level) S.push_back(S.back() + Q.conjugate() * s.accel);
  }
  if (!startStored) StoreOrientation(Eigen::Quaterniond::Identity(), s0.timestamp);
  if (!level) return 0;

  const long long n = static_cast<long long>(S.size());
  const long long c = static_cast<long long>(driftWindow_ * 0.5 / sampleInterval_);
  const bool longClip = driftWindow_ / sampleInterval_ <= static_cast<double>(N) && n >= 2 * c + 1;
  if (!longClip) {
    const Eigen::Vector3d g = S[n - 1] / static_cast<double>(n);
    const Eigen::Quaterniond G = Eigen::Quaterniond::FromTwoVectors(kDown, g);
    for (Eigen::Quaterniond& q : orientations_) q = NormalizedIfPositive(q * G);
    return 0;
  }
  std::vector<Eigen::Vector3d> A(n);
  for (long long j = c; j < n - c; ++j) A[j] = (S[j + c] - S[j - c]) / static_cast<double>(2 * c + 1);
  for (long long j = 0; j < c; ++j) A[j] = A[c];
  for (long long j = n - c; j < n; ++j) A[j] = A[n - c - 1];
  bool ok = true;
  for (const Eigen::Vector3d& v : S)
    if (v.norm() < 0.01) ok = false;
  const Eigen::Quaterniond Q1 = Eigen::Quaterniond::FromTwoVectors(kDown, A[0]);
  const Eigen::Vector3d h = Q1 * Eigen::Vector3d::UnitX();
  if (ok) {
    std::size_t k = 0;
    for (Eigen::Quaterniond& q : orientations_) q = NormalizedIfPositive(q * Levelling(A[k++], h));
  } else {
    Eigen::Vector3d mean = Eigen::Vector3d::Zero();
    for (const Eigen::Vector3d& v : A) mean += v;
    mean /= static_cast<double>(n);
    const Eigen::Quaterniond L = Levelling(mean, h);
    for (Eigen::Quaterniond& q : orientations_) q = NormalizedIfPositive(q * L);
  }
  return 0;
}

}  // namespace Stabilizer
}  // namespace cor
