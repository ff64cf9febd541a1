#include "Stabilization/FileMotionFilter.h"

#include <cmath>

#include "Stabilization/Stabilizer.h"
#include "gyrostab/footage/footage_filters.h"
#include "gyrostab/gyro_stabilizer.h"
#include "llog/llog.h"

namespace orxrender {

namespace {
// Samples a span may hold beyond the store's orientation count.
constexpr double kSpareSamples = 1000.0;
}  // namespace

MotionFilter::~MotionFilter() = default;

void MotionFilter::Init(int32_t, int32_t stabType, double timeStep, std::vector<int64_t> timelapseTimestamps,
                        int32_t filterInstanceType) {
  stabType_ = stabType;
  timeStep_ = timeStep;
  timelapseTimestamps_ = std::move(timelapseTimestamps);
  filterInstanceType_ = filterInstanceType;
  if (stabType == kStill || IsBulletTimeStabType(stabType)) return;
  int code = 1;
  if (filterInstanceType == static_cast<int32_t>(FilterInstanceType::FILE_MOTION)) {
    code = 0;
  } else if (filterInstanceType != static_cast<int32_t>(FilterInstanceType::FILE_MOTION_ORIENT)) {
    LLOG(ERROR) << "filterInstanceType error.";
  }
  innerFilter_ = cor::CreateFootageFirFilter(code);
  if (!innerFilter_) return;
  innerFilter_->SetStabType(stabType);
  if (timelapseTimestamps_.empty()) innerFilter_->SetSampleInterval(timeStep_);
}

void MotionFilter::SetGyroFilterSourceLensOffset(const std::string& offset) {
  sourceLensOffset_ = offset;
  if (!innerFilter_) return;
  innerFilter_->SetSourceLensOffset(offset);
  innerFilter_->Process();
}

void MotionFilter::SetGyroFilterRenderFovAdjust(double sphereRadius, double distance, double verticalFov,
                                                double ratio, double xScale, double yScale) {
  sphereRadius_ = sphereRadius;
  distance_ = distance;
  verticalFov_ = verticalFov;
  ratio_ = ratio;
  xScale_ = xScale;
  yScale_ = yScale;
  double h = 2.0 * std::atan(std::tan(verticalFov / 2.0) / (ratio * xScale));
  if (!innerFilter_) return;
  if (stabType_ == kZDirectional) {
    LLOG(WARNING) << "FIXME: why force set destination fov value 30.0 to filter?";
    h = 30.0;
  }
  if (innerFilter_->boundary)
    innerFilter_->boundary->SetView(DestinationView(sphereRadius, distance, h, ratio, xScale, yScale));
  innerFilter_->Process();
}

void MotionFilter::Feed(cor::Stabilizer::GyroStabilizer& store, double begin, double end) {
  if (RejectReversedSpan(begin, end)) return;
  if (!innerFilter_) return;
  Eigen::Quaterniond q = Eigen::Quaterniond::Identity();
  if (timelapseTimestamps_.empty()) {
    // A damaged time stamp (or step) would make the grid endless: refuse a
    // grid far larger than the store it samples.
    const double steps = (end - begin) / timeStep_;
    const double limit = static_cast<double>(store.GetOrientationCount()) + kSpareSamples;
    if (!(timeStep_ > 0.0) || !std::isfinite(steps) || !(steps + 1.0 <= limit)) {
      LLOG(ERROR) << "gyro data invalid! span " << begin << " to " << end << " at step " << timeStep_
                  << " exceeds the " << store.GetOrientationCount() << " stored orientations";
      return;
    }
    for (double t = begin; t <= end; t += timeStep_) {
      q = StoreOrientation(store, t, q);
      innerFilter_->AddSample(q, t, -1.0);
    }
  } else {
    for (int64_t stamp : timelapseTimestamps_) {
      const double t = static_cast<double>(stamp) / 1000.0;
      q = StoreOrientation(store, t, q);
      innerFilter_->AddSample(q, t, -1.0);
    }
  }
  innerFilter_->Process();
}

bool MotionFilter::FeedTimestamps(cor::Stabilizer::GyroStabilizer& store, const std::vector<double>& timesMs) {
  if (!innerFilter_) {
    LLOG(ERROR) << "Filter is empty!";
    return false;
  }
  Eigen::Quaterniond q = Eigen::Quaterniond::Identity();
  for (double ms : timesMs) {
    const double t = ms * 0.001;
    q = StoreOrientation(store, t, q);
    innerFilter_->AddSample(q, t, -1.0);
  }
  innerFilter_->Process();
  return true;
}

void MotionFilter::ResetFilter() {
  if (innerFilter_) innerFilter_->ClearSamples();
}

double MotionFilter::CheckLookUpRate(double t, float x, float y, float z) {
  if (!innerFilter_) return 0.0;
  return innerFilter_->CheckLookUpRate(t, Eigen::Vector3d(x, y, z));
}

Eigen::Quaterniond MotionFilter::GetSmoothedFootageOrient(cor::Stabilizer::GyroStabilizer&, double t) {
  if (!innerFilter_) return Eigen::Quaterniond::Identity();
  Eigen::Quaterniond q = Eigen::Quaterniond::Identity();
  innerFilter_->GetFilteredQuaternion(t, q, stabType_);
  return q * outputRotation_;
}

bool MotionFilter::IsOutOfBoundary(double t, double sweep, bool flag, const OrientationFunc& orientation) {
  if (!innerFilter_) return false;
  if (!innerFilter_->boundary) return true;
  auto own = [this](double time) {
    Eigen::Quaterniond q = Eigen::Quaterniond::Identity();
    innerFilter_->EvaluateQuaternion(q, time);
    return q;
  };
  return innerFilter_->boundary->ExceedsBoundary(t, sweep, flag, orientation, own);
}

}  // namespace orxrender
