/*
 * Turns a store's orientations into a smoothed path by passing them to a footage filter made by
 * the back end. Init has to come first, because it creates that filter; the setters then configure
 * it, a feed adds samples and runs Process once, and the queries read the result. Times reach the
 * filter in seconds, so millisecond inputs are converted on the way. Without a filter, the feeds
 * add nothing and the queries return neutral values.
 */
#include "Stabilization/FileMotionFilter.h"

#include <cmath>

#include "Stabilization/GyroLibraryBackend.h"
#include "Stabilization/Stabilizer.h"
#include "gyrostab/footage/footage_filters.h"
#include "gyrostab/gyro_stabilizer.h"
#include "llog/llog.h"

namespace orxrender {

namespace {
// Samples a span may hold beyond the store's orientation count.
constexpr double kSpareSamples = 1000.0;
}  // namespace

MotionFilter::MotionFilter(std::shared_ptr<const StabilizerBackend> backend)
    : backend_(StabilizerBackend::OrDefault(std::move(backend))) {}

MotionFilter::~MotionFilter() = default;

void MotionFilter::Init(int32_t gyroType, int32_t stabType, double timeStep, std::vector<int64_t> timelapseTimestamps,
                        int32_t filterInstanceType) {
  stabType_ = stabType;
  timeStep_ = timeStep;
  timelapseTimestamps_ = std::move(timelapseTimestamps);
  filterInstanceType_ = filterInstanceType;
  // The settings above are stored even for these types, which get no new footage filter.
  if (stabType == kStill || IsBulletTimeStabType(stabType)) return;
  footage_ = backend_->MakeFootageFilter(gyroType, filterInstanceType);
  if (!footage_) return;
  footage_->SetStabType(stabType);
  if (timelapseTimestamps_.empty()) footage_->SetSampleInterval(timeStep_);
}

std::shared_ptr<cor::FootageFilterBase_FIR> MotionFilter::GetInnerFilter() const {
  // The cast gives null both when there is no filter and when another back end made it, so callers
  // see one empty result.
  const auto* library = dynamic_cast<const GyroLibraryFootageFilter*>(footage_.get());
  return library ? library->Inner() : nullptr;
}

// Call this after Init: the offset is forwarded only to an existing filter, and Init does not pass
// on a stored one.
void MotionFilter::SetGyroFilterSourceLensOffset(const std::string& offset) {
  sourceLensOffset_ = offset;
  if (footage_) footage_->SetSourceLensOffset(offset);
}

void MotionFilter::SetGyroFilterRenderFovAdjust(double sphereRadius, double distance, double verticalFov,
                                                double ratio, double xScale, double yScale) {
  sphereRadius_ = sphereRadius;
  distance_ = distance;
  verticalFov_ = verticalFov;
  ratio_ = ratio;
  xScale_ = xScale;
  yScale_ = yScale;
  if (footage_) footage_->SetRenderView(stabType_, sphereRadius, distance, verticalFov, ratio, xScale, yScale);
}

void MotionFilter::Feed(GyroStore& store, double begin, double end) {
  if (RejectReversedSpan(begin, end)) return;
  if (!footage_) return;
  Eigen::Quaterniond q = Eigen::Quaterniond::Identity();
  if (timelapseTimestamps_.empty()) {
    // A damaged time stamp (or step) would make the grid endless: refuse a
    // grid far larger than the store it samples.
    const double steps = (end - begin) / timeStep_;
    // The grid includes both ends, hence steps + 1 samples. A 10 s span at 0.01 s needs 1001,
    // which fits a store of 500 orientations (limit 1500); at 0.001 s it needs 10001 and is
    // refused before any sample is added.
    const double limit = static_cast<double>(store.GetOrientationCount()) + kSpareSamples;
    // The negated comparisons also reject NaN, which would pass a plain "greater than limit" test.
    if (!(timeStep_ > 0.0) || !std::isfinite(steps) || !(steps + 1.0 <= limit)) {
      LLOG(ERROR) << "gyro data invalid! span " << begin << " to " << end << " at step " << timeStep_
                  << " exceeds the " << store.GetOrientationCount() << " stored orientations";
      return;
    }
    for (double t = begin; t <= end; t += timeStep_) {
      q = StoreOrientation(store, t, q);
      footage_->AddSample(q, t);
    }
  } else {
    // Time-lapse clips are sampled at their own stamps; begin and end matter only for the
    // reversed-span check above.
    for (int64_t stamp : timelapseTimestamps_) {
      const double t = static_cast<double>(stamp) / 1000.0;
      q = StoreOrientation(store, t, q);
      footage_->AddSample(q, t);
    }
  }
  footage_->Process();
}

bool MotionFilter::FeedTimestamps(GyroStore& store, const std::vector<double>& timesMs) {
  if (!footage_) {
    LLOG(ERROR) << "Filter is empty!";
    return false;
  }
  Eigen::Quaterniond q = Eigen::Quaterniond::Identity();
  for (double ms : timesMs) {
    const double t = ms * 0.001;
    q = StoreOrientation(store, t, q);
    footage_->AddSample(q, t);
  }
  footage_->Process();
  return true;
}

bool MotionFilter::FeedTimestamps(cor::Stabilizer::GyroStabilizer& store, const std::vector<double>& timesMs) {
  // The view only borrows the stabilizer, which is enough because it is used just for this call.
  GyroLibraryStore view = GyroLibraryStore::Over(store);
  return FeedTimestamps(view, timesMs);
}

void MotionFilter::ResetFilter() {
  if (footage_) footage_->ClearSamples();
}

double MotionFilter::CheckLookUpRate(double t, float x, float y, float z) {
  if (!footage_) return 0.0;
  return footage_->CheckLookUpRate(t, Eigen::Vector3d(x, y, z));
}

Eigen::Quaterniond MotionFilter::GetSmoothedFootageOrient(GyroStore&, double t) {
  if (!footage_) return Eigen::Quaterniond::Identity();
  // The half turn is multiplied on the right, so it acts on a vector before the smoothed
  // orientation does. The identity returned without a filter does not include it.
  return footage_->OrientationAt(t, stabType_) * outputRotation_;
}

bool MotionFilter::IsOutOfBoundary(double t, double sweep, bool flag, const OrientationFunc& orientation) {
  if (!footage_) return false;
  return footage_->IsOutOfBoundary(t, sweep, flag, orientation);
}

}  // namespace orxrender
