/*
 * Keeps the settings of a sliding-window motion filter and passes them on to the library filter
 * behind it. The setters store their value before looking for the inner filter, so they may be
 * called while there is none. Boundary tests go to the inner filter's boundary object, which
 * compares the caller's orientations with the filtered ones.
 */
#include "Stabilization/SlidingWindowFilterBase.h"

#include <cmath>

#include "gyrostab/online/sliding_window_filter.h"
#include "llog/llog.h"

namespace orxrender {

SlidingWindowFilterBase::~SlidingWindowFilterBase() = default;

void SlidingWindowFilterBase::SetGyroFilterSourceLensOffset(const std::string& offset) {
  sourceLensOffset_ = offset;
  if (innerFilter_) innerFilter_->SetSourceLensOffset(offset);
}

void SlidingWindowFilterBase::SetGyroFilterRenderFovAdjust(double sphereRadius, double distance, double verticalFov,
                                                           double ratio, double xScale, double yScale) {
  const double h = StoreUnitScaleGeometry(sphereRadius, distance, verticalFov, ratio, xScale, yScale);
  if (!innerFilter_) return;
  LLOG(INFO) << "------------- setDestinationFov Begin -------------";
  LLOG(INFO) << " sphereRadius:" << sphereRadius;
  LLOG(INFO) << " distance:" << distance;
  // h is in radians and the factor is 180 / pi, so 1.0 is logged as about 57.3 degrees.
  LLOG(INFO) << " fov:" << h * 57.29577951308232;
  LLOG(INFO) << " height/width:" << ratio;
  LLOG(INFO) << "------------- setDestinationFov End -------------";
  if (innerFilter_->boundary) innerFilter_->boundary->SetView(DestinationView(sphereRadius, distance, h, ratio, 1.0, 1.0));
}

bool SlidingWindowFilterBase::IsOutOfBoundary(double t, double sweep, bool flag, const OrientationFunc& orientation) {
  if (!innerFilter_) return false;
  // The two missing parts give opposite answers: no inner filter reports inside, an inner filter
  // without a boundary reports outside.
  if (!innerFilter_->boundary) return true;
  auto own = [this](double time) {
    // The lookup's result is not checked, so q starts as the identity: a lookup that leaves it
    // untouched then yields no rotation instead of uninitialised values.
    Eigen::Quaterniond q = Eigen::Quaterniond::Identity();
    innerFilter_->GetFilteredQuaternion(time, q, stabType_);
    return q;
  };
  return innerFilter_->boundary->ExceedsBoundary(t, sweep, flag, orientation, own);
}

void SlidingWindowFilterBase::SetWindowSize(int32_t n) {
  windowSize_ = n;
  if (!innerFilter_) return;
  innerFilter_->windowLength = n;
  innerFilter_->Reset();
}

void SlidingWindowFilterBase::SetCacheSize(int32_t n) {
  cacheSize_ = n;
  if (!innerFilter_) return;
  innerFilter_->historyLength = n;
  // Orientations and their times are emptied together, so neither list keeps entries without the
  // other.
  innerFilter_->window.clear();
  innerFilter_->windowTimes.clear();
  innerFilter_->Reset();
}

double SlidingWindowFilterBase::SetFrameRate(double fps) {
  frameRate_ = fps;
  // Milliseconds per frame: 25 fps gives 40. The rate must not be zero.
  frameDuration_ = 1000.0 / fps;
  return frameDuration_;
}

}  // namespace orxrender
