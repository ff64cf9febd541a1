/*
 * Cleans gyro samples and derives stillness and gyro bias from sliding windows. The jitter filter
 * looks at three consecutive samples and replaces an outlying middle one, so its output trails its
 * input by one. The stillness window keeps a running sum from which a mean attitude is solved and
 * records how far each new attitude lies from it. The bias estimator works on cumulative sums and
 * accepts a new bias when both the mean rate and its change are small. All three carry state
 * between calls, so samples must arrive in time order.
 */
#include "gyrostab/sample_filters.h"

#include <cmath>
#include <limits>

#include "gyrostab/gravity.h"

namespace cor {

bool JitterFilter::IsSpike(const GyroSample& s0, const GyroSample& s1,
                           const GyroSample& s2) const {
  // The product is positive when the middle rate sticks out from both neighbours: rates 0, 5, 0
  // give 25, while a steady ramp 0, 5, 10 gives -25 and passes.
  return (s1.gyro - s0.gyro).dot(s1.gyro - s2.gyro) > factor * threshold * threshold;
}

bool JitterFilter::Filter(const GyroSample& in, GyroSample& out) {
  const bool primed = window_.size() >= 2;
  window_.push_back(in);
  if (!primed) {
    out = in;
    return false;
  }
  const GyroSample& s0 = window_[0];
  const GyroSample& s1 = window_[1];
  const GyroSample& s2 = window_[2];
  if (IsSpike(s0, s1, s2)) {
    GyroSample m;
    m.accel = 0.5 * (s0.accel + s2.accel);
    m.gyro = 0.5 * (s0.gyro + s2.gyro);
    m.aux = 0.5 * (s0.aux + s2.aux);
    m.timestamp = s1.timestamp;
    out = m;
  } else {
    out = s1;
  }
  // Must follow the copies into out, because s0 refers to the element removed here.
  window_.pop_front();
  return true;
}

namespace Stabilizer {

void StillnessWindow::Configure(int length, bool enable) {
  length_ = length;
  enabled_ = enable;
  quaternions_.clear();
  deviations_.clear();
  outerSum_.setZero();
}

void StillnessWindow::Push(const Eigen::Quaterniond& q) {
  quaternions_.push_back(q);
  // An outer product is the same for q and -q, so opposite signs do not cancel in the sum.
  outerSum_ += q.coeffs() * q.coeffs().transpose();
  if (static_cast<long long>(quaternions_.size()) > length_) {
    const Eigen::Quaterniond o = quaternions_.front();
    quaternions_.pop_front();
    if (!deviations_.empty()) deviations_.pop_front();
    outerSum_ -= o.coeffs() * o.coeffs().transpose();
  }
  const Eigen::Quaterniond a = LargestEigenQuaternion(outerSum_);
  // q and -q are one attitude and the mean's sign is whatever the solver
  // returns, so the deviation is measured on |w|.
  const Eigen::Quaterniond r = a * q.conjugate();
  const double w = std::fabs(r.w());
  // Rounding can push w to 1 or above, where acos would give NaN. The value is half the rotation
  // angle between the two attitudes.
  deviations_.push_back(w < 1.0 ? std::acos(w) : 0.0);
}

// Judges by the worst deviation held; an empty window counts as still.
bool StillnessWindow::IsStill() const {
  double worst = 0.0;
  for (double d : deviations_) worst = std::max(worst, d);
  return worst < 0.010471975511965976;
}

GyroBiasEstimator::GyroBiasEstimator(int windowLength, int halfWindow)
    : n_(windowLength), m_(halfWindow) {
  if (n_ < 2 * m_ + 1) n_ = 2 * m_ + 1;
}

namespace {
// Mean of the increments between cumulative sums: 2, 5, 9 gives (9 - 2) / 2 = 3.5, the mean of 3
// and 4.
Eigen::Vector3d SpanMean(const std::deque<Eigen::Vector3d>& sums) {
  if (sums.size() < 2) return Eigen::Vector3d::Zero();
  return (sums.back() - sums.front()) / static_cast<double>(sums.size() - 1);
}
bool Below(const Eigen::Vector3d& v, double limit) {
  return std::fabs(v.x()) < limit && std::fabs(v.y()) < limit && std::fabs(v.z()) < limit;
}
}  // namespace

Eigen::Vector3d GyroBiasEstimator::GetWindowMean() const { return SpanMean(rateSums_); }
Eigen::Vector3d GyroBiasEstimator::GetChangeMean() const { return SpanMean(changeSums_); }

int GyroBiasEstimator::Update(const Eigen::Vector3d& w) {
  rateSums_.push_back(rateSums_.empty() ? w : Eigen::Vector3d(rateSums_.back() + w));
  const long long b = static_cast<long long>(rateSums_.size());
  if (b > 2LL * m_) {
    const Eigen::Vector3d& A = rateSums_[b - m_ - 1];
    const Eigen::Vector3d& B = rateSums_[b - 2 * m_ - 1];
    const Eigen::Vector3d& C = rateSums_[b - 1];
    // Equals the sum of the latest m_ rates minus the sum of the m_ before them. With m_ = 1 and
    // sums 1, 3, 6 it is (1 + 6 - 6) / 2 = 0.5.
    const Eigen::Vector3d d = (B + C - 2.0 * A) / static_cast<double>(m_ + 1);
    const Eigen::Vector3d d2 = d.cwiseProduct(d);
    changeSums_.push_back(changeSums_.empty() ? d2 : Eigen::Vector3d(changeSums_.back() + d2));
  }
  // Infinity fails Below, so the bias stays as it was until both windows are full.
  const Eigen::Vector3d inf = Eigen::Vector3d::Constant(std::numeric_limits<double>::infinity());
  Eigen::Vector3d changeMean = inf;
  if (static_cast<long long>(changeSums_.size()) > static_cast<long long>(n_) - 2 * m_) {
    changeMean = SpanMean(changeSums_);
    changeSums_.pop_front();
  }
  Eigen::Vector3d windowMean = inf;
  if (static_cast<long long>(rateSums_.size()) > n_) {
    windowMean = SpanMean(rateSums_);
    rateSums_.pop_front();
  }
  if (Below(windowMean, meanThreshold_) && Below(changeMean, changeThreshold_)) {
    bias_ = windowMean;
    changeLevel_ = changeMean;
  }
  return 0;
}

}  // namespace Stabilizer
}  // namespace cor
