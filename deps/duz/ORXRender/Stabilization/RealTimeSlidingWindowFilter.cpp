/*
 * Feeds orientations to an online sliding-window filter and asks it for the smoothed one at a
 * frame time. For the queue form, Feed first sets the limit up to which gyro data may be read, and
 * the query then pushes one sample per frame duration up to that limit; the store form pushes the
 * sample at the queried time directly. Both end in Smoothed, which falls back to the last good
 * result. Callers give seconds, while the feeding limits are kept in milliseconds.
 */
#include "Stabilization/RealTimeSlidingWindowFilter.h"

#include <cmath>

#include "Stabilization/CircularQueue.h"
#include "Stabilization/Stabilizer.h"
#include "gyrostab/gyro_stabilizer.h"
#include "gyrostab/online/sliding_window_filter.h"
#include "llog/llog.h"

namespace orxrender {

void RealTimeSlidingWindowFilter::Init(int32_t gyroType, int32_t stabType, double timeStep,
                                       std::vector<int64_t> timelapseTimestamps, int32_t filterInstanceType) {
  stabType_ = stabType;
  LLOG(INFO) << "------------------ OnlineFilter Construction Begin ------------------";
  LLOG(INFO) << "gyrpType:" << gyroType;
  LLOG(INFO) << "stabType:" << StabTypeName(stabType);
  LLOG(INFO) << "timestep:" << timeStep;
  LLOG(INFO) << "timelapseTimestampList's count:" << timelapseTimestamps.size();
  LLOG(INFO) << "FilterInstanceType:" << filterInstanceType << " COR_NONLINEAR_SLIDING_WINDOW_FILTER:" << 1
             << " COR_ORIENT_NONLINERR_FILTER:" << 6;
  LLOG(INFO) << "------------------ OnlineFilter Construction End ------------------";
  filterInstanceType_ = filterInstanceType;
  int code = 1;
  if (filterInstanceType == static_cast<int32_t>(FilterInstanceType::ONLINE_SLIDINGWINDOW_ORIENT)) {
    code = 4;
  } else if (filterInstanceType != static_cast<int32_t>(FilterInstanceType::ONLINE_SLIDINGWINDOW_NONLINEAR)) {
    LLOG(ERROR) << "filterInstanceType error.";
  }
  innerFilter_ = cor::CreateOnlineFilter(code);
  SetCacheSize(27);
}

void RealTimeSlidingWindowFilter::Feed(GyroStore&, double begin, double end) {
  if (RejectReversedSpan(begin, end)) return;
  // Just the end counts: 2.0 s sets the limit to 2000 ms. A reversed span leaves it as it was.
  if (innerFilter_) lastFedGyroTime_ = end * 1000.0;
}

Eigen::Quaterniond RealTimeSlidingWindowFilter::Smoothed(double t) {
  Eigen::Quaterniond r = Eigen::Quaterniond::Identity();
  const int status = innerFilter_->getSmoothedFootageQuaternion(t, r, stabType_);
  r = r * Eigen::Quaterniond(0.0, 0.0, 0.0, 1.0);  // half turn about z first
  if (status == 0) {
    // Stored after the half turn, so the fallback is returned as is; turning it again would undo
    // the turn.
    lastGoodOrientation_ = r;
    lastGoodTime_ = t;
    return r;
  }
  LLOG(ERROR) << "getSmoothedFootageQuaternion error. ErrorStatus:" << status << " current frame timestamp is:" << t
              << "(S)." << "We use previous correct frame Quat. Previous Frame Timestamp is:" << lastGoodTime_
              << "(S)";
  // This test decides just the extra log. Ten steps of 40 ms make 400 ms: with data up to 1200 ms,
  // a query at 1.0 s is 200 ms away, so the message appears.
  const double minDiff = windowSize_ * frameDuration_;
  if (minDiff > std::fabs(lastFedGyroTime_ - t * 1000.0)) {
    LLOG(ERROR) << "Gyro data Should be Feeded more faster..." << " .WindowSize is:" << windowSize_
                << " .FrameDuration is:" << frameDuration_ << ". Min Time Difference is:" << minDiff << "(MS)."
                << ". Current FrameTimestamp - LastFeededFrameTimestamp is:"
                << std::fabs(t * 1000.0 - lastFedGyroTime_) << "(MS)"
                << "LastFeededGyroTimestamp is:" << lastFedGyroTime_ << "(MS)."
                << "Current Frame Timestamp is:" << t * 1000.0 << "(MS).";
  }
  // The identity until a first query has succeeded.
  return lastGoodOrientation_;
}

Eigen::Quaterniond RealTimeSlidingWindowFilter::GetSmoothedFootageOrient(GyroStore& store, double t) {
  CHECK(static_cast<int>(orxrender::FilterInstanceType::ONLINE_SLIDINGWINDOW_ORIENT) == filterInstanceType_);
  if (!innerFilter_) {
    LLOG(ERROR) << "RealTimeSlidingWindowFilter is empty.";
    return Eigen::Quaterniond::Identity();
  }
  innerFilter_->PushQuaternion(StoreOrientation(store, t), t, -1.0);
  return Smoothed(t);
}

Eigen::Quaterniond RealTimeSlidingWindowFilter::GetSmoothedFootageOrient(CircularQueue& queue, double t) {
  CHECK(static_cast<int>(orxrender::FilterInstanceType::ONLINE_SLIDINGWINDOW_NONLINEAR) == filterInstanceType_);
  if (!innerFilter_) {
    LLOG(ERROR) << "RealTimeSlidingWindowFilter is empty.";
    return Eigen::Quaterniond::Identity();
  }
  // The first call starts at the queried time; later calls go on one step after lastFedFrameTime_,
  // so no sample is pushed twice.
  double next = started_ ? lastFedFrameTime_ + frameDuration_ : t * 1000.0;
  started_ = true;
  // With the last sample at 1000 ms, a 40 ms step and data up to 1100 ms, 1040 and 1080 are pushed
  // and 1120 waits. The step must be above 0, or the loop would not advance.
  while (next <= lastFedGyroTime_) {
    const glm::quat raw = queue.GetGyroData(next).orientationB;
    // Eigen's constructor takes w first.
    innerFilter_->PushQuaternion(Eigen::Quaterniond(raw.w, raw.x, raw.y, raw.z), next * 0.001, -1.0);
    lastFedFrameTime_ = next;
    next += frameDuration_;
  }
  return Smoothed(t);
}

}  // namespace orxrender
