// Per-frame orientations and the main rotation of a clip.
#include <cmath>

#include "gyrostab/gravity.h"
#include "gyrostab/gyro_process.h"
#include "gyrostab/orientation.h"

namespace cor {
namespace Stabilizer {
namespace {

const Eigen::Vector3d kUp(0.0, 0.0, 1.0);

// q turned about its own frame so that it looks along the reference direction d.
Eigen::Quaterniond HeadingFix(const Eigen::Quaterniond& q, const Eigen::Vector3d& d) {
  // The reference direction expressed in q's own frame, which is why the correction is multiplied
  // on the right.
  const Eigen::Vector3d v = q.conjugate() * d;
  Eigen::Matrix3d l;
  LookAtMatrix(l, v, kUp);
  return q * Eigen::Quaterniond(l);
}

}  // namespace

// Samples come as bursts, each led by a marker with a negative timestamp whose accel.x holds a
// 1-based frame number. Each burst is filtered on its own and yields one orientation at its
// frame's time.
int GyroProcessImpl::ProcessPerFrame(const std::vector<GyroSample>& samples,
                                     const std::vector<double>& frameTimes, int directional,
                                     const Eigen::Vector3d& reference) {
  if (!filter_) return -1;
  // Room for as many entries as samples, so no frame is evicted.
  storeCapacity_ = static_cast<int32_t>(samples.size());
  std::vector<std::size_t> bounds;
  for (std::size_t i = 0; i < samples.size(); ++i)
    if (samples[i].timestamp <= -0.0001) bounds.push_back(i);
  if (bounds.empty()) return 0;
  // Closes the last burst, so each one spans bounds[j] + 1 up to bounds[j + 1].
  bounds.push_back(samples.size());

  // Lives across bursts: one without filter output reuses the orientation left by an earlier
  // burst.
  Eigen::Quaterniond p = Eigen::Quaterniond::Identity();
  for (std::size_t j = 0; j + 1 < bounds.size(); ++j) {
    const double number = std::round(samples[bounds[j]].accel.x());
    // A frame number the frame-time list does not cover has no time: skip its burst.
    if (!(number >= 1.0 && number <= static_cast<double>(frameTimes.size()))) continue;
    filter_->Reset();
    jitter_->Reset();
    const std::size_t k = static_cast<std::size_t>(number);
    const double a = frameTimes[k - 1];
    double f = -1.0;
    bool found = false;
    Eigen::Quaterniond r;
    for (std::size_t i = bounds[j] + 1; i < bounds[j + 1]; ++i) {
      GyroSample s;
      // The filter holds back its first two records and then answers one record late, so a burst
      // needs three to give any output.
      if (!jitter_->Filter(samples[i], s)) continue;
      const double m = s.timestamp;
      s.RemapAxes(gyroType_);
      filter_->ProcessSample(s);
      const Eigen::Quaterniond c(filter_->R);
      if (f <= a && a < m) {
        // For a = 0.010 between outputs at 0.008 and 0.012 the fraction is 0.5. On the first
        // output there is nothing to interpolate from, so c is taken as is.
        r = f == -1.0 ? c : p.slerp((a - f) / (m - f), c);
        if (directional) r = HeadingFix(r, reference);
        found = true;
        break;
      }
      p = c;
      f = m;
    }
    if (!found) {
      r = p;
      if (directional) {
        r = HeadingFix(p, reference);
        p = r;
      }
    }
    // The store's time here is the frame number, not seconds.
    StoreOrientation(r, static_cast<double>(k));
  }
  return 0;
}

Eigen::Quaterniond GyroProcessImpl::calcMainRotation(const std::vector<GyroSample>& samples,
                                                     int gyroType, bool remapped) const {
  Eigen::Quaterniond q0;
  EstimateGravityRotation(q0, samples, gyroType, remapped);
  return HeadingFix(q0, Eigen::Vector3d(-1.0, 0.0, 0.0));
}

}  // namespace Stabilizer
}  // namespace cor
