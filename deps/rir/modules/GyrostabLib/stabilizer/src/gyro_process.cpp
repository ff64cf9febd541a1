/*
 * Turns gyroscope and accelerometer samples into a store of timestamped orientations. A sample
 * passes the jitter filter, the optional FIR, axis remapping and the orientation filter, whose
 * rotation is then stored. The backward pass walks the samples newest first and blends its own
 * result into those entries, so a forward pass must come first. The windowed path replaces a
 * centre sample's acceleration by an average over its neighbours, then joins the same forward
 * path.
 */
#include <cmath>

#include "gyrostab/gyro_process.h"
#include "gyrostab/orientation.h"
#include "gyrostab/vector_kernels.h"

namespace cor {
namespace Stabilizer {

GyroProcessImpl::GyroProcessImpl(int gyroType, int filterKind, int filterMode)
    : gyroType_(gyroType), filterMode_(filterMode), filterKind_(filterKind) {
  filter_ = CreateGyroFilter(filterKind_, filterMode_);
  std::vector<double> taps;
  DesignLowPassFIR(taps, 20.0, 300.0, 13);
  fir_ = std::make_shared<GyroFilterFIR>(std::move(taps), 13u);
  jitter_ = std::make_shared<JitterFilter>();
  windowLength_ = 601;
  Reset();
}

int GyroProcessImpl::Reset() {
  if (filter_) filter_->Reset();
  ClearStoreEntries();
  window_.clear();
  windowSteps_.clear();
  storeCallCount_ = 0;
  backwardCursor_ = 0;
  sampleCount_ = 0;
  firEnabled_ = false;
  return 0;
}

// The new filter starts from its own initial state while stored orientations stay. The factory can
// return null, and the feed methods then answer -1.
void GyroProcessImpl::SetFilterKind(int kind) {
  filterKind_ = kind;
  filter_ = CreateGyroFilter(kind, filterMode_);
}

int GyroProcessImpl::SetGyroFIRFilter(double sampleRate, double cutoff, int length) {
  firEnabled_ = true;
  std::vector<double> taps;
  DesignLowPassFIR(taps, cutoff, sampleRate, length);
  fir_->SetCoefficients(std::move(taps), static_cast<unsigned int>(length));
  return 0;
}

void GyroProcessImpl::ConfigureStillDetector(int length, bool enable) {
  still_.Configure(length, enable);
  // One flag per stored orientation from here on.
  stillFlags_.clear();
}

void GyroProcessImpl::ClearStoreEntries() {
  orientations_.clear();
  timestamps_.clear();
  stillFlags_.clear();
}

void GyroProcessImpl::ClearStore() {
  ClearStoreEntries();
  backwardCursor_ = 0;
}

int GyroProcessImpl::FeedSample(const GyroSample& sample, bool remapped) {
  std::lock_guard<std::mutex> lock(storeMutex_);
  return FeedForwardLocked(sample, remapped);
}

int GyroProcessImpl::FeedForwardLocked(const GyroSample& sample, bool remapped) {
  if (!filter_) return -1;
  GyroSample s = sample;
  // Counted before the jitter test, so rejected samples also count towards the FIR warm-up. With
  // 13 taps and no rejections, samples 1 to 12 only fill the FIR and the 13th is the first to
  // reach the orientation filter.
  ++sampleCount_;
  if (!jitter_->Filter(s, s)) return 1;
  if (firEnabled_) {
    s = fir_->Filter(s);
    if (sampleCount_ < static_cast<int32_t>(fir_->coefficients().size())) return -1;
  }
  if (!remapped) s.RemapAxes(gyroType_);
  const int result = filter_->ProcessSample(s);
  StoreOrientation(Eigen::Quaterniond(filter_->R), s.timestamp);
  lastSampleTime_ = s.timestamp;
  return result;
}

int GyroProcessImpl::FeedSampleBackward(const GyroSample& sample, bool remapped) {
  std::lock_guard<std::mutex> lock(storeMutex_);
  // The blend needs the forward pass's first and last times.
  if (!filter_ || timestamps_.empty()) return -1;
  GyroSample s = sample;
  const double first = timestamps_.front();
  const double last = timestamps_.back();
  // Weight of the backward result in the slerp: 0 at the last stored time, 1 at the first. With
  // first = 10, last = 20 and a sample at 17.5, p is 0.25, so the forward orientation still
  // dominates.
  const double p = (last - sample.timestamp) / (last - first);
  if (jitter_->Filter(s, s)) {
    const int n = static_cast<int>(timestamps_.size());
    if (s.timestamp == last) backwardCursor_ = n - 1;
    if (!remapped) s.RemapAxes(gyroType_);
    filter_->ProcessSample(s);
    const Eigen::Quaterniond qb(filter_->R);
    int i = backwardCursor_;
    if (i >= 0 && i < n) {
      if (p <= 1.0) {
        // The cursor steps down one entry per accepted sample, which normally lands on the
        // matching time. The search is needed only when the two have drifted apart, for example
        // after a rejected sample.
        if (std::fabs(timestamps_[i] - s.timestamp) > 1e-16) {
          i = IndexSearch(timestamps_, n, s.timestamp);
          backwardCursor_ = i;
        }
        if (i >= 0 && i < static_cast<int>(orientations_.size()))
          orientations_[i] = orientations_[i].slerp(p, qb);
      }
      backwardCursor_ = i - 1;
    }
  }
  lastSampleTime_ = s.timestamp;
  return 0;
}

int GyroProcessImpl::Process(const std::vector<GyroSample>& samples, int bidirectional,
                             bool remapped) {
  if (samples.empty()) return -1;
  int result = 0;
  if (filterKind_ == COR_BRUTE_INTEGRATE || filterKind_ == 11) {
    result = Integrate(samples);
  } else {
    storeCapacity_ = static_cast<int32_t>(samples.size());
    for (const GyroSample& s : samples) FeedSample(s, remapped);
    if ((bidirectional & 0xFF) != 0 && filter_) {
      // Times now run downwards, so the jitter filter must forget the forward history. The
      // orientation filter is not reset and carries its final forward state into this pass.
      jitter_->Reset();
      for (auto it = samples.rbegin(); it != samples.rend(); ++it) FeedSampleBackward(*it, remapped);
    }
    // Without an orientation filter nothing is stored: say so.
    if (!filter_) result = -1;
  }
  mainRotation_ = calcMainRotation(samples, gyroType_, remapped);
  return result;
}

int GyroProcessImpl::FeedSampleWindowed(const GyroSample& sample, bool remapped) {
  GyroSample c = sample;
  if (!remapped) c.RemapAxes(gyroType_);
  if (!window_.empty()) {
    const GyroSample& n = window_.back();
    const Eigen::Vector3d phi = -0.5 * (n.gyro + c.gyro) * (c.timestamp - n.timestamp);
    // The step turns by |phi|, as the integration path's steps do.
    Eigen::Quaterniond step = Eigen::Quaterniond::Identity();
    if (phi.norm() > 1e-10) RotationVectorToQuaternion(phi, step);
    windowSteps_.push_back(step);
  }
  window_.push_back(c);
  if (static_cast<long long>(window_.size()) > static_cast<long long>(windowLength_)) {
    window_.pop_front();
    if (!windowSteps_.empty()) windowSteps_.pop_front();
  }
  const std::size_t m = window_.size();
  // An odd count has a true centre. While the window grows, the centre moves on one sample for
  // every two fed; once full at 601, each new sample drops the oldest and moves it by one.
  if (m % 2 == 1) {
    Eigen::Vector3d a;
    CompensatedDequeAverage(window_, windowSteps_, a);
    GyroSample mid = window_[m / 2];
    mid.accel = a;
    FeedSample(mid, true);
  }
  return 0;
}

int GyroProcessImpl::FlushWindow() {
  // Dropping two samples from the front moves the centre on by one: from 601 samples with centre
  // 300 to 599 with centre 299, which was index 301 before.
  while (windowSteps_.size() > 1) {
    window_.pop_front();
    window_.pop_front();
    windowSteps_.pop_front();
    windowSteps_.pop_front();
    const std::size_t m = window_.size();
    Eigen::Vector3d a;
    CompensatedDequeAverage(window_, windowSteps_, a);
    GyroSample mid = window_[(m - 1) / 2];
    mid.accel = a;
    FeedSample(mid, true);
  }
  return 0;
}

void GyroProcessImpl::SmoothAccelerations(std::vector<GyroSample>& samples) const {
  // The samples are remapped in place, so later calls must pass them as already remapped.
  for (GyroSample& s : samples) s.RemapAxes(gyroType_);
  CompensateSampleVectors(samples, (windowLength_ - 1) / 2);
}

}  // namespace Stabilizer
}  // namespace cor
