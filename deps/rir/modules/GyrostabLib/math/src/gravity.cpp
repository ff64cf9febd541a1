/*
 * Turns accelerometer readings into rotations measured from the down axis (0, 0, -1), and also
 * averages quaternions and thins sample lists. EstimateGravityRotation remaps the samples for
 * their gyro type, groups the readings by dominant signed axis and rotates down onto the mean of
 * the fullest group. LevelQuaternionFromSample and GravityAlignmentMatrix do a similar job from a
 * single sample. Both quaternion averages sum outer products into a 4x4 matrix and hand it to
 * LargestEigenQuaternion.
 */
#include "gyrostab/gravity.h"

#include <algorithm>
#include <array>
#include <cmath>

#include <Eigen/SVD>

#include "gyrostab/orientation.h"
#include "llog/llog.h"

namespace cor {
namespace {

const Eigen::Vector3d kDown(0.0, 0.0, -1.0);

}  // namespace

// m must be symmetric with no negative eigenvalues; its singular vectors are then eigenvectors,
// and since Eigen sorts singular values in decreasing order, column 0 belongs to the largest.
Eigen::Quaterniond LargestEigenQuaternion(const Eigen::Matrix4d& m) {
  Eigen::JacobiSVD<Eigen::Matrix4d> svd(m, Eigen::ComputeFullU);
  const Eigen::Vector4d c = svd.matrixU().col(0);
  // coeffs() orders a quaternion x, y, z, w, while this constructor takes w first.
  return Eigen::Quaterniond(c[3], c[0], c[1], c[2]);
}

// Returns 0 to 5 for +x, -x, +y, -y, +z, -z. Sizes are compared after rounding to the chosen
// precision, and ties go to x, then y. For example, (0.1, -0.2, -9.8) gives 5.
int DominantAxisIndex(const Eigen::Vector3d& v, AnglePrecision precision) {
  const double ax = RoundTo(precision, std::fabs(v.x()));
  const double ay = RoundTo(precision, std::fabs(v.y()));
  const double az = RoundTo(precision, std::fabs(v.z()));
  if (ax >= ay && ax >= az) return v.x() > 0.0 ? 0 : 1;
  if (ay >= ax && ay >= az) return v.y() > 0.0 ? 2 : 3;
  if (az >= ax && az >= ay) return v.z() > 0.0 ? 4 : 5;
  return 0;
}

// Reverses the numbering of DominantAxisIndex; a value outside 0 to 5 gives +z.
Eigen::Vector3d& AxisUnitVector(Eigen::Vector3d& out, int axis) {
  switch (axis) {
    case 0: out = Eigen::Vector3d(1, 0, 0); break;
    case 1: out = Eigen::Vector3d(-1, 0, 0); break;
    case 2: out = Eigen::Vector3d(0, 1, 0); break;
    case 3: out = Eigen::Vector3d(0, -1, 0); break;
    case 5: out = Eigen::Vector3d(0, 0, -1); break;
    default: out = Eigen::Vector3d(0, 0, 1); break;
  }
  return out;
}

// Averages only the readings in the fullest bucket, so a few readings taken in another pose do not
// tilt the result. Empty input gives the zero vector.
Eigen::Vector3d& DominantAxisMean(Eigen::Vector3d& out, const std::vector<Eigen::Vector3d>& v,
                                  AnglePrecision precision) {
  std::array<Eigen::Vector3d, 6> sum;
  std::array<int, 6> count{};
  for (auto& s : sum) s.setZero();
  for (const auto& x : v) {
    const int b = DominantAxisIndex(x, precision);
    sum[b] += x;
    ++count[b];
  }
  int best = 0;
  for (int b = 1; b < 6; ++b)
    if (count[b] > count[best]) best = b;
  out = count[best] > 0 ? Eigen::Vector3d(sum[best] / count[best]) : Eigen::Vector3d::Zero();
  return out;
}

Eigen::Quaterniond& EstimateGravityRotation(Eigen::Quaterniond& out,
                                            const std::vector<GyroSample>& samples, int gyroType,
                                            bool alreadyRemapped) {
  if (samples.empty()) {
    out = Eigen::Quaterniond::Identity();
    return out;
  }
  std::vector<Eigen::Vector3d> accel;
  accel.reserve(samples.size());
  // Copied by value so that remapping leaves the caller's samples unchanged.
  for (GyroSample s : samples) {
    if (!alreadyRemapped) s.RemapAxes(gyroType);
    accel.push_back(s.accel);
  }
  Eigen::Vector3d m;
  DominantAxisMean(m, accel);
  out = Eigen::Quaterniond::FromTwoVectors(kDown, NormalizedOrSame(m));
  return out;
}

// Needs at least one weight per quaternion. q and -q give the same outer product, so inputs need
// no sign matching before they are summed.
Eigen::Quaterniond& AverageQuaternionsWeighted(Eigen::Quaterniond& out,
                                               const std::vector<Eigen::Quaterniond>& q,
                                               std::vector<double> weights) {
  CHECK_OP(weights.size(), q.size(), >=);
  Eigen::Matrix4d m = Eigen::Matrix4d::Zero();
  const int n = static_cast<int>(q.size());
  for (int i = 0; i < n; ++i) m += weights[i] * q[i].coeffs() * q[i].coeffs().transpose();
  out = LargestEigenQuaternion(m);
  return out;
}

Eigen::Quaterniond& AverageQuaternions(Eigen::Quaterniond& out,
                                       const std::vector<Eigen::Quaterniond>& q) {
  Eigen::Matrix4d m = Eigen::Matrix4d::Zero();
  for (const auto& x : q) m += x.coeffs() * x.coeffs().transpose();
  out = LargestEigenQuaternion(m);
  return out;
}

// Replaces each run of k samples by its mean, in place. Writing is safe for later groups because
// slot n never lies beyond the start of group n.
void DecimateSamples(std::vector<GyroSample>& samples, int k) {
  if (k < 1) return;
  const std::size_t group = static_cast<std::size_t>(k);
  const double inv = 1.0 / k;
  std::size_t n = 0;
  // The strict test keeps a group only if another sample follows it: with k = 5, 10 samples give 1
  // mean and 11 give 2.
  for (; (n + 1) * group < samples.size(); ++n) {
    GyroSample mean;
    for (std::size_t i = n * group; i < (n + 1) * group; ++i) {
      mean.accel += samples[i].accel;
      mean.gyro += samples[i].gyro;
      mean.aux += samples[i].aux;
      mean.timestamp += samples[i].timestamp;
    }
    mean.accel *= inv;
    mean.gyro *= inv;
    mean.aux *= inv;
    mean.timestamp *= inv;
    samples[n] = mean;
  }
  samples.resize(n);
}

// r turns down onto the measured acceleration and d is where r sends -x. The look-at matrix then
// levels that direction against +z before q is applied. An acceleration of (0, 0, -1) makes r and
// l identity, so q comes back unchanged.
Eigen::Quaterniond& LevelQuaternionFromSample(Eigen::Quaterniond& out, GyroSample sample,
                                              int gyroType, const Eigen::Quaterniond& q) {
  sample.RemapAxes(gyroType);
  const Eigen::Matrix3d r = Eigen::Quaterniond::FromTwoVectors(kDown, sample.accel).toRotationMatrix();
  const Eigen::Vector3d d = r * Eigen::Vector3d(-1.0, 0.0, 0.0);
  Eigen::Matrix3d l;
  LookAtMatrix(l, d, Eigen::Vector3d::UnitZ());
  out = Eigen::Quaterniond(Eigen::Matrix3d(r * l)) * q;
  return out;
}

Eigen::Matrix3d& GravityAlignmentMatrix(Eigen::Matrix3d& out, const GyroSample& sample,
                                        int gyroType) {
  GyroSample s;
  // Only the acceleration is copied, as the rotation depends on nothing else.
  s.accel = sample.accel;
  s.RemapAxes(gyroType);
  RotationBetweenVectors(kDown, NormalizedOrSame(s.accel), out);
  return out;
}

void SubtractMountOffset(Eigen::Vector3d& v, const Eigen::Vector3d& o,
                         const Eigen::Quaterniond& q, int gyroType) {
  if (gyroType != Stabilizer::COR_EGRET2_STEADIX) return;
  const Eigen::Vector3d p = q * Eigen::Vector3d(-1.0, 0.0, 0.0);
  // With q as identity, p is (-1, 0, 0), so the amount subtracted is (o.x, o.y + 1, o.z).
  v -= Eigen::Vector3d(o.x() + p.y(), o.y() - p.x(), o.z() + p.z());
}

}  // namespace cor
