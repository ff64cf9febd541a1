/*
 * Turns gyro samples into the rotations that steady each video frame. Loading fills the
 * orientation store, from a serialized buffer or by walking the raw samples in batches, and then
 * feeds the motion filter over the loaded span. A query takes the measured orientation from the
 * store or the queue, takes the wanted view from the filter, and multiplies the two. The mutex is
 * a plain std::mutex, so code that holds it must not call GetMotionFilter or another method that
 * locks. Settings that change the result raise changeCounter_, which HasChangedSince compares with
 * the caller's number.
 */
#include "Stabilization/SequenceStabilizer.h"

#include <chrono>
#include <cmath>
#include <cstring>
#include <iomanip>
#include <sstream>

#include <glm/gtc/matrix_transform.hpp>

#include "Core/Assertion.h"
#include "Source/OffsetText.h"
#include "Stabilization/CircularQueue.h"
#include "Stabilization/FileMotionFilter.h"
#include "Stabilization/GyroLibraryBackend.h"
#include "Stabilization/RealTimeKFFilter.h"
#include "Stabilization/RealTimeSlidingWindowFilter.h"
#include "gyrostab/gyro_sample.h"
#include "gyrostab/gyro_stabilizer.h"
#include "gyrostab/lens_axis.h"
#include "gyrostab/motion_classifier.h"
#include "gyrostab/view_direction.h"
#include "llog/llog.h"

namespace orxrender {

namespace {


// Both quaternion constructors take w first, although the comment on kHalfTurnZ lists it last.
// Going to float loses precision that ToEigen cannot bring back.
glm::quat ToGlm(const Eigen::Quaterniond& q) {
  return glm::quat(static_cast<float>(q.w()), static_cast<float>(q.x()), static_cast<float>(q.y()),
                   static_cast<float>(q.z()));
}

Eigen::Quaterniond ToEigen(const glm::quat& q) { return Eigen::Quaterniond(q.w, q.x, q.y, q.z); }

// The store's orientation at t seconds; the identity when it has none.
Eigen::Quaterniond StoreAt(GyroStore& store, double t) {
  // The start value matters, because the status of the lookup is dropped here.
  Eigen::Quaterniond q = Eigen::Quaterniond::Identity();
  store.GetQuaternion(q, t);
  return q;
}

// The half turn about z (x, y, z, w = 0, 0, 1, 0).
const Eigen::Quaterniond kHalfTurnZ(0.0, 0.0, 0.0, 1.0);

// The motion-filter instance a motionFilterType asks for: (filter, mode).
std::pair<std::shared_ptr<MotionFilterBase>, int> MakeMotionFilter(int motionFilterType, int gyroType,
                                                                   int gyroSourceType,
                                                                   const std::shared_ptr<const StabilizerBackend>& backend) {
  switch (motionFilterType) {
    case 0:
      // Type 0 picks by source: a live source (1) with gyro type 18 or 20 gets the sliding window
      // in mode 1, and everything else the file filter in mode 3. So type 18 read from a file
      // still ends up with MotionFilter.
      if ((gyroType == 18 || gyroType == 20) && gyroSourceType == 1)
        return {std::make_shared<RealTimeSlidingWindowFilter>(), 1};
      return {std::make_shared<MotionFilter>(backend), 3};
    case 3:
    case 5:
      return {std::make_shared<MotionFilter>(backend), motionFilterType};
    case 2:
    case 4:
      return {std::make_shared<RealTimeKFFilter>(), motionFilterType};
    case 1:
    case 6:
      return {std::make_shared<RealTimeSlidingWindowFilter>(), motionFilterType};
    default:
      // An unknown type leaves the stabiliser without a filter. The constructor accepts that, and
      // the methods that use filter_ test it first.
      return {nullptr, 0};
  }
}

// Offset text and render view values of one filter given to another.
void CopyFilterSettings(const MotionFilterBase& from, MotionFilterBase& to) {
  // Only settings that hold something are copied. Empty text and a sphere radius of -9999.0 count
  // as not set, and the target then keeps its own values. The radius decides for all six view
  // values together.
  if (!from.GetSourceLensOffset().empty()) to.SetGyroFilterSourceLensOffset(from.GetSourceLensOffset());
  if (from.GetSphereRadius() != -9999.0)
    to.SetGyroFilterRenderFovAdjust(from.GetSphereRadius(), from.GetDistance(), from.GetVerticalFov(),
                                    from.GetRatio(), from.GetXScale(), from.GetYScale());
}

}  // namespace

// ---- Construction ----------------------------------------------------------------

SequenceStabilizer::SequenceStabilizer(std::shared_ptr<GyroRawData> gyro, std::shared_ptr<ExposureRawData> exposure,
                                       std::shared_ptr<ExposureRawData> secondExposure,
                                       std::shared_ptr<TimelapseRawData> timelapse, int stabType, int filterKind,
                                       int motionFilterType, std::shared_ptr<const StabilizerBackend> backend)
    : backend_(StabilizerBackend::OrDefault(std::move(backend))),
      queue_(std::make_unique<CircularQueue>("SequenceStabilizerQueue", 1000)),
      gyroRawData_(std::move(gyro)),
      exposure_(std::move(exposure)),
      secondExposure_(std::move(secondExposure)),
      timelapse_(std::move(timelapse)),
      stabType_(stabType),
      filterKind_(filterKind) {
  // Loading and the queries call through gyroRawData_ without testing it, so a null pointer has to
  // be stopped here.
  CHECK(gyroRawData_ != nullptr) << "a sequence stabiliser needs gyro data";
  store_ = backend_->MakeGyroStore(GyroType(), filterKind_, stabType);
  CHECK(store_ != nullptr) << "the stabilisation back end gave no gyro stabiliser";
  gyroStabilizer_ = store_->GyroLibraryStabilizer();
  auto [filter, mode] = MakeMotionFilter(motionFilterType, GyroType(), gyroRawData_->GetGyroSourceType(), backend_);
  // Init reads the timelapse through TimeStep and TimelapseTimes, so the recordings must already
  // be in their members. The filter is still unfed after this; loading feeds it.
  if (filter) filter->Init(GyroType(), stabType, TimeStep(stabType), TimelapseTimes(), mode);
  filter_ = std::move(filter);
}

// The shorter constructors pass null for the recordings they lack. Exposure and timelapse are
// optional, and their pointers are tested before use.
SequenceStabilizer::SequenceStabilizer(std::shared_ptr<GyroRawData> gyro, int stabType, int filterKind,
                                       int motionFilterType)
    : SequenceStabilizer(std::move(gyro), nullptr, nullptr, nullptr, stabType, filterKind, motionFilterType) {}

SequenceStabilizer::SequenceStabilizer(std::shared_ptr<GyroRawData> gyro, std::shared_ptr<ExposureRawData> exposure,
                                       int stabType, int filterKind, int motionFilterType)
    : SequenceStabilizer(std::move(gyro), std::move(exposure), nullptr, nullptr, stabType, filterKind,
                         motionFilterType) {}

SequenceStabilizer::SequenceStabilizer(std::shared_ptr<GyroRawData> gyro, std::shared_ptr<ExposureRawData> exposure,
                                       std::shared_ptr<TimelapseRawData> timelapse, int stabType, int filterKind,
                                       int motionFilterType)
    : SequenceStabilizer(std::move(gyro), std::move(exposure), nullptr, std::move(timelapse), stabType, filterKind,
                         motionFilterType) {}

// Deleting the queue through its unique_ptr needs the full type of CircularQueue, which this file
// includes.
SequenceStabilizer::~SequenceStabilizer() = default;

int SequenceStabilizer::GyroType() const { return gyroRawData_ ? gyroRawData_->GetGyroType() : -1; }

// The step given to a filter's Init. A timelapse brings its own interval, whatever the stab type;
// without one, kBulletTime gets half the step of the other types.
double SequenceStabilizer::TimeStep(int stabType) {
  if (timelapse_) return timelapse_->GetInterval();
  return stabType == kBulletTime ? 0.025 : 0.05;
}

std::vector<int64_t> SequenceStabilizer::TimelapseTimes() {
  return timelapse_ ? timelapse_->GetTimestamps() : std::vector<int64_t>{};
}

// Hands out a shared copy, so a caller can go on using its filter after SetStabType has put
// another in place. It locks the mutex, so it must not be called by code that holds it.
std::shared_ptr<MotionFilterBase> SequenceStabilizer::GetMotionFilter() {
  std::lock_guard<std::mutex> lock(mutex_);
  return filter_;
}

// In milliseconds. Queries add it to a frame time and divide by 1000 to get the store's seconds: a
// first frame at 5000 and a frame time of 40 give 5.04 s.
int64_t SequenceStabilizer::GetFirstFrameTimestamp() const {
  return gyroRawData_ ? gyroRawData_->GetFirstFrameTimestamp() : 0;
}

// ---- Loading ---------------------------------------------------------------------

bool SequenceStabilizer::LoadData() {
  // The raw path below does not set loaded_, so calling again after a raw load walks the samples
  // once more.
  if (loaded_) return true;
  if (!HasBuffer()) {
    // The store is fed batch by batch during the walk, but CaculateData needs the whole recording
    // at once, so the samples are also collected here. An empty recording still returns true: both
    // steps log it and leave the results as they were.
    std::vector<cor::GyroSample> samples;
    if (!LoadGyroData(&samples, false)) return false;
    CaculateData(samples);
    return true;
  }
  const size_t size = buffer_->size();
  LLOG(INFO) << "load from serialized stabilizer buffer, size: " << size;
  // Any result below 1 is a failure. The buffer is then kept and loaded_ stays false, so a later
  // call tries the same bytes again.
  if (store_->LoadSerializedBuffer(buffer_->data(), size) < 1) {
    LLOG(ERROR) << "failed load from serialized buffer";
    return false;
  }
  LLOG(INFO) << "loaded from serialized stabilizer buffer, size: " << size
             << ", stab type: " << StabTypeName(stabType_.load()) << ", filter type: " << GyroFilterName(filterKind_)
             << ", bidirection optimize: " << bidirectional_ << ", batch count: " << batchConsumeCount_
             << ", stream mode: " << gyroRawData_->IsFileBacked();
  const double first = store_->GetFirstTimestamp();
  const double last = store_->GetLastTimestamp();
  {
    std::ostringstream span;
    span << std::fixed << first << "~" << last;
    LLOG(INFO) << "feed to filter: " << span.str();
  }
  // In multi-batch mode the directional query returns the identity without asking the filter, so
  // the filter is not fed.
  if (!multiBatch_) {
    // This lock ends with the block. If it lasted to the end of the method, taking the mutex again
    // below would deadlock.
    std::lock_guard<std::mutex> lock(mutex_);
    if (filter_) filter_->Feed(*store_, first, last);
  }
  // The store now holds the data, so the bytes can go. loaded_ then keeps a second call from
  // taking the raw path for want of a buffer.
  buffer_.reset();
  loaded_ = true;
  std::lock_guard<std::mutex> lock(mutex_);
  // Tells SetStabType that the store has orientations from which a new filter can be fed.
  processed_ = true;
  return true;
}

// Fills the store without collecting samples, so main rotation, posture and bullet direction are
// not computed again. Batch timestamps are kept instead, and orientations for them go into the
// queue.
bool SequenceStabilizer::UpdateGyroData() { return LoadGyroData(nullptr, true); }

// Walks the raw samples once and feeds the store, then the filter. The mutex is held per batch
// rather than for the whole walk, so queries and StopLoading get their turn between batches. The
// caller must not hold it.
bool SequenceStabilizer::LoadGyroData(std::vector<cor::GyroSample>* samples, bool collectTimestamps) {
  const uint64_t n = gyroRawData_->GetCount();
  if (n == 0) {
    LLOG(ERROR) << "gyroRawData_->Size() is 0, something error!";
    // No samples counts as success: the method leaves before it touches the flags, the store or
    // the filter.
    return true;
  }
  // Without a positive limit the store gets room for one entry per raw sample. A positive limit
  // was already applied by SetOrientationStoreLimit and must not be overwritten here.
  if (storeLimit_ < 1) store_->SetStoreCapacity(static_cast<int>(n));
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // A new load clears an earlier stop request, so a request only ends a walk that has already
    // begun.
    stopLoading_ = false;
    loading_ = true;
  }
  if (samples) samples->clear();
  double first = 0.0, last = 0.0;
  bool haveFirst = false;
  int64_t loadedCount = 0;
  const uint64_t batchSize = multiBatch_ ? 0 : static_cast<uint64_t>(batchConsumeCount_);
  const bool ok = gyroRawData_->ForEachBatch(
      batchSize, [&](const RawGyroItem* items, uint64_t k, uint64_t, bool& stop) {
        // The conversion works on local data only, so it is done before the mutex is taken.
        std::vector<cor::GyroSample> batch;
        AppendGyroSamples(items, k, batch);
        {
          std::lock_guard<std::mutex> lock(mutex_);
          // StopLoading sets the flag under the same mutex, so once it has returned no further
          // batch reaches the store.
          if (stopLoading_) {
            stop = true;
            return;
          }
          if (k > 0) {
            // Raw timestamps are milliseconds and the filter's span is in seconds. The start is
            // taken once and the end moves with each batch: batches of 1000 to 1400 and 1500 to
            // 1900 give 1.0 and 1.9.
            if (!haveFirst) first = static_cast<double>(items[0].timestamp) / 1000.0;
            haveFirst = true;
            last = static_cast<double>(items[k - 1].timestamp) / 1000.0;
          }
          if (samples) samples->insert(samples->end(), batch.begin(), batch.end());
          if (collectTimestamps) {
            timestamps_.clear();
            for (uint64_t i = 0; i < k; ++i) timestamps_.push_back(items[i].timestamp);
          }
          // FeedBatch does not lock by itself and relies on the mutex held here.
          FeedBatch(batch);
          loadedCount += static_cast<int64_t>(k);
        }
        // Outside the mutex, so that the callback may stop the load.
        if (progress_) progress_(static_cast<int64_t>(n), loadedCount);
      });
  bool stopped = false;
  {
    // Clearing loading_ and reading the stop flag under one lock settles who releases the raw
    // data. A StopLoading that came earlier saw loading_ set and left the release to this method;
    // one that comes later sees it cleared and releases the data itself.
    std::lock_guard<std::mutex> lock(mutex_);
    loading_ = false;
    stopped = stopLoading_;
  }
  // A stopped load lets the raw data go only now that the walk has ended.
  if (stopped) ReleaseRawData();
  if (!ok) {
    LLOG(ERROR) << "load gyro data error";
    return false;
  }
  if (collectTimestamps) {
    // The calls below each take the mutex for themselves, so none of them may move into a locked
    // block.
    GetGyroMatrixImmediately(timestamps_);
    FeedFilter(GetMotionFilter(), first, last);
  } else if (!multiBatch_) {
    FeedFilter(GetMotionFilter(), first, last);
  }
  return true;
}

// The filter comes in as an argument because GetMotionFilter takes the same mutex that is locked
// here for the feed.
void SequenceStabilizer::FeedFilter(const std::shared_ptr<MotionFilterBase>& filter, double first, double last) {
  if (!filter) return;
  std::lock_guard<std::mutex> lock(mutex_);
  filter->Feed(*store_, first, last);
}

// Chooses how a batch enters the store: per timelapse frame in multi-batch mode, as one block when
// no batch count is set, and otherwise sample by sample. The caller holds the mutex.
void SequenceStabilizer::FeedBatch(const std::vector<cor::GyroSample>& samples) {
  if (multiBatch_) {
    std::vector<double> frameTimes;
    // Frame times are turned from milliseconds into seconds, the unit the other store calls use.
    for (int64_t t : TimelapseTimes()) frameTimes.push_back(static_cast<double>(t) / 1000.0);
    store_->ProcessPerFrame(samples, frameTimes, 1);
  } else if (batchConsumeCount_ == 0) {
    store_->Process(samples, bidirectional_);
  } else {
    for (const cor::GyroSample& s : samples) store_->FeedSample(s);
    if (bidirectional_) {
      // The backward pass covers this batch only, newest sample first, and runs after the whole
      // forward pass.
      for (auto it = samples.rbegin(); it != samples.rend(); ++it) store_->FeedSampleBackward(*it);
    }
  }
  processed_ = true;
}

// Derives the values that hold for the whole recording. The long calculations run without the
// mutex, and the results are published together at the end, so queries are not held up meanwhile.
void SequenceStabilizer::CaculateData(const std::vector<cor::GyroSample>& samples) {
  if (samples.empty()) {
    LLOG(ERROR) << "GyroData is empty";
    return;
  }
  const auto start = std::chrono::steady_clock::now();
  const Eigen::Quaterniond main = store_->CalcMainRotation(samples, GyroType());
  LLOG(INFO) << "MainRotation xyzw: " << " " << main.x() << " " << main.y() << " " << main.z() << " " << main.w();
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  LLOG(INFO) << "cor::Stabilizer::GyroStabilizer::calcMainRotation(...) stab type:" << GyroType()
             << " stabSubType:" << stabSubType_.load() << " time(ms):" << ms;
  // The majority is read only after Classify has gone through the samples. It gives one posture
  // code for the whole recording.
  cor::Stabilizer::MotionClassifier classifier(samples, GyroType());
  classifier.Classify(samples);
  const uint16_t posture = classifier.MajorityClass();
  // Starting from the stored direction means that a skipped or failed calculation writes the old
  // value back unchanged.
  Eigen::Vector3d direction = fixed_.bulletDirection;
  bool haveDirection = false;
  if (IsBulletTimeStabType(stabType_.load()) && backend_->UsesBulletDirection()) {
    Eigen::Vector3d found;
    if (store_->CalcBulletDirection(samples, found) != 0) {
      LLOG(ERROR) << "Stabilizer calcBulletDirection failed.";
    } else {
      direction = found;
      haveDirection = true;
    }
  }
  {
    // Readers of fixed_ that take the mutex see either all three old values or all three new ones,
    // never a mix.
    std::lock_guard<std::mutex> lock(mutex_);
    fixed_.mainRotation = main;
    fixed_.postureCode = posture;
    fixed_.bulletDirection = direction;
  }
  if (haveDirection)
    LLOG(INFO) << "BulletTime Direction x:" << direction.x() << " y:" << direction.y() << " z:" << direction.z();
}

bool SequenceStabilizer::CaculateDataFromRawGyroData(const std::shared_ptr<GyroRawData>& gyro) {
  // The cast gives null both for a null pointer and for another kind of raw data, so the two cases
  // end in the same message. Only the whole-recording values are computed on this path; neither
  // FeedBatch nor FeedFilter is called.
  auto fixed = std::dynamic_pointer_cast<FixedGyroRawData>(gyro);
  if (!fixed) {
    LLOG(ERROR) << "gyroRawData_ is nullptr!";
    return false;
  }
  const FixedGyroRawData::Buffer buffer = fixed->GetBuffer();
  if (!buffer) {
    LLOG(ERROR) << "RawGyroDataBuffer is nullptr!";
    return false;
  }
  std::vector<cor::GyroSample> samples;
  const bool ok = buffer->ConsumeClear(
      0, [&](const RawGyroItem* items, uint64_t count, bool&) { AppendGyroSamples(items, count, samples); }, false);
  if (!ok) {
    LLOG(ERROR) << "load gyro data error";
    return false;
  }
  CaculateData(samples);
  return true;
}

// Prepares queue entries for a live source. orientationB is the measured orientation, read by
// GetMultipleStabilizerQuaternions, and orientationA is the smoothed one, read by
// GetDirectionalQuaternion. Both must come from the same time, or the product of the two queries
// would not fit the frame.
void SequenceStabilizer::GetGyroMatrixImmediately(const std::vector<int64_t>& times) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!filter_) {
    LLOG(ERROR) << "Filter is empty!";
    return;
  }
  const int m = filter_->GetFilterInstanceType();
  if (m < 1 || m > 6) {
    LLOG(ERROR) << "Inner Filter type error.";
    return;
  }
  const int st = stabType_.load();
  // In mode 3, a still or bullet-time type does not ask the filter, and orientationA keeps the
  // entry's default.
  const bool identitySmoothed = m == 3 && (st == kStill || IsBulletTimeStabType(st));
  std::vector<GyroDataEntry> entries;
  entries.reserve(times.size());
  for (int64_t t : times) {
    // The store and the filter are asked in seconds, but the entry keeps milliseconds, because
    // queue lookups use them.
    const double s = static_cast<double>(t) / 1000.0;
    GyroDataEntry e;
    e.timestamp = t;
    e.orientationB = ToGlm(StoreAt(*store_, s));
    // Mode 1 is left out because its smoothing happens at query time, over the queue itself.
    if (m != 1 && !identitySmoothed) e.orientationA = ToGlm(filter_->GetSmoothedFootageOrient(*store_, s));
    entries.push_back(e);
  }
  queue_->PushAll(entries);
}

// Releases the contents but keeps the pointers, so tests such as the one on timelapse_ give the
// same answer afterwards.
void SequenceStabilizer::ReleaseRawData() {
  gyroRawData_->Release();
  if (exposure_) exposure_->Release();
  if (secondExposure_) secondExposure_->Release();
  if (timelapse_) timelapse_->Release();
}

void SequenceStabilizer::StopLoading() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopLoading_ = true;
    if (loading_) return;  // the walk releases the raw data when it stops
  }
  // Reached only when no walk was running, so nothing in LoadGyroData is reading the samples. The
  // mutex is already free again.
  ReleaseRawData();
}

// Stored without the mutex and called from inside the walk, so it should be set before a load
// starts. It receives the total sample count and the count loaded so far.
void SequenceStabilizer::SetLoadProgressCallback(ProgressCallback callback) { progress_ = std::move(callback); }

// ---- Queries ---------------------------------------------------------------------

double SequenceStabilizer::GyroTimestamp(const std::shared_ptr<ExposureRawData>& exposure, double frameTime) {
  // Works in milliseconds relative to the first frame. The delay moves the time later, and an
  // exposure, given in seconds, moves it back by half its length. Frame time 100 with delay 5 and
  // exposure 0.01 gives 5 - 5 + 100 = 100.
  double t = frameTime;
  if (timelapse_) {
    // Timelapse video time runs faster than the gyro's clock. The first frame is mapped to video
    // time, the frame time is added there, and the sum is mapped back. With an even tenfold
    // speed-up, frame time 100 becomes 1000.
    const double f = static_cast<double>(GetFirstFrameTimestamp());
    t = timelapse_->SystemTimestampFromVideoPts(timelapse_->VideoPtsFromSystemTimestamp(f) + frameTime) - f;
  }
  const double delay = delayTimeMs_;
  if (exposure) {
    const double e = exposure->GetExposureAt(static_cast<int64_t>(std::trunc(delay + t))).exposure;
    return delay - e * 0.5 * 1000.0 + t;
  }
  return delay + t;
}

double SequenceStabilizer::GetGyroTimestamp(double frameTime) { return GyroTimestamp(exposure_, frameTime); }

double SequenceStabilizer::GetSecondaryGyroTimestamp(double frameTime) {
  // A second lens without an exposure record of its own uses the first one's.
  return GyroTimestamp(secondExposure_ ? secondExposure_ : exposure_, frameTime);
}

// Adds the first frame's time on top. The quaternion queries add that offset themselves, so they
// need the relative time from GetGyroTimestamp, not this one.
double SequenceStabilizer::GetAbsoluteGyroTimestamp(double frameTime) {
  return GetGyroTimestamp(frameTime) + static_cast<double>(GetFirstFrameTimestamp());
}

glm::quat SequenceStabilizer::GetDirectionalQuaternion(double time) {
  // Gives the view the frame should be turned to, the left factor in GetStabilizedQuaternion. The
  // branches run from the special modes to the filter, and whichever finds nothing to apply leaves
  // the identity.
  Eigen::Quaterniond q = Eigen::Quaterniond::Identity();
  const int st = stabType_.load(), sub = stabSubType_.load();
  const double f = static_cast<double>(GetFirstFrameTimestamp());
  if (multiBatch_) {
    // identity
  } else if ((sub == 0 || sub == 1) && st == kStabOff) {
    std::lock_guard<std::mutex> lock(mutex_);
    // With stabilisation off, sub-types 0 and 1 still apply the rotation worked out from the lens
    // offset text. Other sub-types get the identity.
    q = fixed_.offsetRotation;
  } else if (st == kStabOff) {
    // identity
  } else if (backend_->ViewsBulletTime(st)) {
    std::lock_guard<std::mutex> lock(mutex_);
    const Eigen::Quaterniond o = StoreAt(*store_, (f + time) / 1000.0);
    // The half turn stands on the right, so it acts before the bullet-time view does.
    q = backend_->BulletTimeView(st, o, fixed_.bulletDirection) * kHalfTurnZ;
  } else {
    std::lock_guard<std::mutex> lock(mutex_);
    const double s = (f + time) / 1000.0;
    if (filter_) {
      // A live source (1) answers from the queue filled by GetGyroMatrixImmediately, and a file is
      // smoothed directly from the store.
      if (gyroRawData_->GetGyroSourceType() == 1) {
        const int m = filter_->GetFilterInstanceType();
        if (m == 1) {
          if (auto* window = dynamic_cast<RealTimeSlidingWindowFilter*>(filter_.get()))
            q = window->GetSmoothedFootageOrient(*queue_, s);
        } else if (m >= 2 && m <= 6) {
          // Queue lookups use whole milliseconds: a first frame at 5000 and a time of 33.7 look up
          // 5033.
          q = ToEigen(queue_->GetGyroData(f + std::trunc(time)).orientationA);
        } else {
          LLOG(ERROR) << "Should Not Be Here.";
        }
      } else {
        q = filter_->GetSmoothedFootageOrient(*store_, s);
      }
    }
  }
  // Each branch, the identity included, passes through ToRenderFrame.
  // GetMultipleStabilizerQuaternions does the same, which keeps both factors in one frame of
  // reference.
  return ToRenderFrame(ToGlm(q));
}

std::vector<glm::quat> SequenceStabilizer::GetMultipleStabilizerQuaternions(const std::vector<double>& times) {
  std::vector<glm::quat> out;
  if (times.empty()) return out;
  const size_t n = times.size();
  std::vector<Eigen::Quaterniond> q(n, Eigen::Quaterniond::Identity());
  const int st = stabType_.load(), sub = stabSubType_.load();
  const double f = static_cast<double>(GetFirstFrameTimestamp());
  if (multiBatch_) {
    // Here the store is asked by frame index, not by seconds: a timelapse of 9 frames uses 4. All
    // requested times then share that middle orientation.
    const double middle = timelapse_ ? static_cast<double>(timelapse_->GetCount() / 2) : 0.0;
    q.assign(n, StoreAt(*store_, middle));
  } else if (st == kStabOff && sub == 0) {
    std::lock_guard<std::mutex> lock(mutex_);
    // With stabilisation off and sub-type 0, every frame gets the one main rotation found by
    // CaculateData.
    q.assign(n, fixed_.mainRotation);
  } else if (st == kStabOff) {
    // identities
  } else if (gyroRawData_->GetGyroSourceType() == 1) {
    for (size_t i = 0; i < n; ++i) q[i] = ToEigen(queue_->GetGyroData(f + std::trunc(times[i])).orientationB);
  } else {
    std::vector<double> s(n);
    for (size_t i = 0; i < n; ++i) s[i] = (f + times[i]) / 1000.0;
    std::vector<Eigen::Quaterniond> stored;
    // All or nothing: an error or a short result gives one identity per requested time, so the
    // caller can still match results to times by index.
    if (store_->GetQuaternions(s, stored) != 0 || stored.size() != n) {
      LLOG(ERROR) << "failed get quaternions, timestamp: " << s[0] << "s";
      return std::vector<glm::quat>(n, glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
    }
    q = std::move(stored);
  }
  out.reserve(n);
  // The inverse undoes the camera's measured orientation. The change of frame comes first, because
  // the directional factor is also expressed in the render frame.
  for (const Eigen::Quaterniond& e : q) out.push_back(glm::inverse(ToRenderFrame(ToGlm(e))));
  return out;
}

glm::quat SequenceStabilizer::GetStabilizerQuaternion(double time) {
  const std::vector<glm::quat> q = GetMultipleStabilizerQuaternions({time});
  return q.empty() ? glm::quat(1.0f, 0.0f, 0.0f, 0.0f) : q.front();
}

glm::quat SequenceStabilizer::GetStabilizedQuaternion(double time) {
  // The right factor acts first: it takes out the measured orientation, then the left one turns to
  // the wanted view. If both come from the same rotation they cancel to the identity, and the
  // frame stays as it was shot.
  return GetDirectionalQuaternion(time) * GetStabilizerQuaternion(time);
}

glm::mat4 SequenceStabilizer::GetStabilizedMatrix(double time) { return glm::mat4_cast(GetStabilizedQuaternion(time)); }
glm::mat4 SequenceStabilizer::GetStabilizerMatrix(double time) { return glm::mat4_cast(GetStabilizerQuaternion(time)); }
glm::mat4 SequenceStabilizer::GetDirectionalMatrix(double time) {
  return glm::mat4_cast(GetDirectionalQuaternion(time));
}

Eigen::MatrixXd SequenceStabilizer::Get2DImageRotationFixMatrix(double time, int width, int height) {
  // SetLensRotation must have been called before. An empty matrix is the sign of failure, here and
  // when the store lookup fails.
  if (!hasLensRotation_) {
    LLOG(ERROR) << "get 2d image rotation fix matrix needs set fisheye rotation";
    return {};
  }
  // Walks the raw samples on each call and locks the mutex inside, so this is a costly query and
  // must not be made with the mutex held.
  UpdateGyroData();
  const double s = multiBatch_ ? static_cast<double>(timelapse_ ? timelapse_->GetCount() / 2 : 0)
                               : (static_cast<double>(GetFirstFrameTimestamp()) + time) / 1000.0;
  Eigen::Quaterniond o = Eigen::Quaterniond::Identity();
  const int r = store_->GetQuaternion(o, s);
  if (r != 0) {
    LLOG(ERROR) << "failed get smooth quatinion: " << r;
    return {};
  }
  Eigen::MatrixXd m;
  cor::Stabilizer::Get2DImageRotationFixMatrix(m, ToEigen(lensRotation_) * o, width, height);
  return m;
}

bool SequenceStabilizer::CheckSweepBoundary(double frameTime, bool flag) {
  const std::shared_ptr<MotionFilterBase> filter = GetMotionFilter();
  if (!filter) return false;
  // The boundary test works in seconds on the recording's own clock, so the first frame's time is
  // added and both values are scaled from milliseconds.
  const double s = (GetGyroTimestamp(frameTime) + static_cast<double>(GetFirstFrameTimestamp())) * 0.001;
  // The lambda captures its own shared pointer, which keeps the store alive for as long as the
  // filter holds on to the lookup.
  const std::shared_ptr<GyroStore> store = store_;
  return filter->IsOutOfBoundary(s, sweepTimeMs_ * 0.001, flag, [store](double t) { return StoreAt(*store, t); });
}

// ---- Settings --------------------------------------------------------------------

std::shared_ptr<MotionFilter> SequenceStabilizer::MakeFileFilter(int stabType, int instanceType) {
  // Returns a filter that is set up but not fed. It takes no lock, so SetStabType can call it
  // while holding the mutex.
  auto filter = std::make_shared<MotionFilter>(backend_);
  filter->Init(GyroType(), stabType, TimeStep(stabType), TimelapseTimes(), instanceType);
  return filter;
}

void SequenceStabilizer::SetStabType(int type) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Setting the same type again leaves the filter and the change counter alone, so callers see no
  // change.
  if (type == stabType_.load()) return;
  LLOG(INFO) << "set stab type: " << StabTypeName(type);
  stabType_.store(type);
  // Before any data has been processed there is nothing to feed a new filter with, so only the
  // type and the counter change.
  if (processed_) {
    std::shared_ptr<MotionFilter> replacement;
    // A file filter can be rebuilt, because the store can feed its whole span again. A live filter
    // is kept as it is, with an error in the log.
    if (auto* old = dynamic_cast<MotionFilter*>(filter_.get())) {
      replacement = MakeFileFilter(type, old->GetFilterInstanceType());
      CopyFilterSettings(*old, *replacement);
    } else if (filter_) {
      LLOG(ERROR) << "Filter is not MotionFilter. Its not supported except MotinFilter currently.";
    } else {
      LLOG(INFO) << "Previous MotionFilter is empty!, Note: RealTime GyroData must be File.";
      replacement = MakeFileFilter(type, static_cast<int>(FilterInstanceType::FILE_MOTION_ORIENT));
    }
    if (replacement) {
      // The new filter is fed before it takes the old one's place, so GetMotionFilter does not
      // hand out an unfed one. Callers that still hold the old filter keep it alive.
      replacement->Feed(*store_, store_->GetFirstTimestamp(), store_->GetLastTimestamp());
      filter_ = replacement;
    }
  }
  ++changeCounter_;
}

std::shared_ptr<MotionFilter> SequenceStabilizer::CloneMotinFilter(const std::shared_ptr<MotionFilterBase>& source) {
  if (!source) {
    LLOG(ERROR) << "-------------";
    LLOG(ERROR) << "src MotionFilter is empty!";
    LLOG(ERROR) << "-------------";
    return nullptr;
  }
  // The clone is a MotionFilter whatever kind the source was; it takes over the instance type and
  // the settings, but not the fed data. The caller has to feed it.
  auto clone = MakeFileFilter(stabType_.load(), source->GetFilterInstanceType());
  CopyFilterSettings(*source, *clone);
  return clone;
}

bool SequenceStabilizer::HasChangedSince(int version, int& current) {
  // The current number is written even when nothing changed, and the caller passes it back next
  // time. With version 3 and a counter at 5, current becomes 5 and the result is true.
  current = changeCounter_.load();
  return version != current;
}

std::string SequenceStabilizer::GetSourceOffset() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return sourceOffset_;
}

void SequenceStabilizer::SetSourceOffset(const std::string& offset) {
  // Both tests come before the lock, since GetMotionFilter locks too, and before any write, so a
  // refused offset leaves the old one fully in place.
  if (!GetMotionFilter()) {
    LLOG(ERROR) << "SetSourceOffset filter_ is empty";
    return;
  }
  if (!ZedeVazurozaRer::Func::OffsetIsValid(offset)) {
    LLOG(ERROR) << "Invalid offset. offset:" << offset;
    return;
  }
  std::lock_guard<std::mutex> lock(mutex_);
  // Tested again, because the mutex was free between the first test and this lock.
  if (filter_) filter_->SetGyroFilterSourceLensOffset(offset);
  cor::Stabilizer::CalcSourceOffsetQuaternion(fixed_.offsetRotation, offset);
  sourceOffset_ = offset;
  ++changeCounter_;
}

void SequenceStabilizer::SetOffsetRotation(const std::string& offset) {
  // The record is read under the mutex by the directional query.
  std::lock_guard<std::mutex> lock(mutex_);
  // Changes only the rotation used when stabilisation is off. Unlike SetSourceOffset, it needs no
  // filter and leaves sourceOffset_ and the filter's offset alone.
  cor::Stabilizer::CalcSourceOffsetQuaternion(fixed_.offsetRotation, offset);
  ++changeCounter_;
}

void SequenceStabilizer::SetGyroFilterRenderFovAdjust(double sphereRadius, double distance, double verticalFov,
                                                      double ratio, double xScale, double yScale) {
  CHECK(xScale != 0.0);
  CHECK(yScale != 0.0);
  std::lock_guard<std::mutex> lock(mutex_);
  if (filter_) filter_->SetGyroFilterRenderFovAdjust(sphereRadius, distance, verticalFov, ratio, xScale, yScale);
  // Kept here as well, so that GetRenderVerticalFov can answer even without a filter.
  renderVerticalFov_ = verticalFov;
  ++changeCounter_;
}

double SequenceStabilizer::GetRenderVerticalFov() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return renderVerticalFov_;
}

void SequenceStabilizer::SetDurationForSlidingWindowFilter(int windowSize, double frameRate) {
  std::lock_guard<std::mutex> lock(mutex_);
  // The values are kept whatever the filter is, but only a sliding-window filter receives them.
  // The cast gives null both for no filter and for another kind, so both end in the same error.
  slidingWindowSize_ = windowSize;
  slidingWindowFrameRate_ = frameRate;
  auto* window = dynamic_cast<SlidingWindowFilterBase*>(filter_.get());
  if (!window) {
    LLOG(ERROR) << "SlidingWindowFilter type error.";
    return;
  }
  window->SetWindowSize(windowSize);
  window->SetFrameRate(frameRate);
}

void SequenceStabilizer::SetOnlineKFCenterViewportAndSmoothFactor(float x, float y, float z, double smooth,
                                                                   double verticalSmooth) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Unlike the sliding-window settings, these are not kept: without a RealTimeKFFilter in place
  // the call only logs an error.
  auto* kf = dynamic_cast<RealTimeKFFilter*>(filter_.get());
  if (!kf) {
    LLOG(ERROR) << "RealTimeKFFilter is empty.";
    return;
  }
  kf->SetCenterViewPort(x, y, z);
  kf->SetSmoothFactor(smooth, verticalSmooth);
}

double SequenceStabilizer::CheckLookUpRate(double time, float x, float y, float z) {
  // The local shared pointer keeps the filter alive while the check runs without the mutex.
  const std::shared_ptr<MotionFilterBase> filter = GetMotionFilter();
  auto* motion = dynamic_cast<MotionFilter*>(filter.get());
  if (!motion) {
    LLOG(ERROR) << "MotionFilter is empty!";
    return 0.0;
  }
  return motion->CheckLookUpRate(time, x, y, z);
}

bool SequenceStabilizer::FeedFrameTimestamps(const std::vector<double>& frameTimes, bool reset) {
  if (!gyroRawData_ || !store_) return false;
  const std::shared_ptr<MotionFilterBase> filter = GetMotionFilter();
  auto* motion = dynamic_cast<MotionFilter*>(filter.get());
  if (!motion) return false;
  // The reset must come before the feed below, or it would discard the new times.
  if (reset) motion->ResetFilter();
  const double f = static_cast<double>(GetFirstFrameTimestamp());
  std::vector<double> times;
  times.reserve(frameTimes.size());
  // Each frame time becomes an absolute gyro time in milliseconds. Without timelapse or exposure,
  // a first frame at 5000, a delay of 7 and a frame time of 40 give 5047. The delay is therefore
  // fixed at feeding time, and changing it later does not move times already fed.
  for (double x : frameTimes) times.push_back(GetGyroTimestamp(x) + f);
  return motion->FeedTimestamps(*store_, times);
}

bool SequenceStabilizer::FeedFrameTimestamps(const std::vector<int64_t>& frameTimes, bool reset) {
  // Copied to double so that both overloads share one path; whole milliseconds stay exact up to 2
  // to the power of 53.
  return FeedFrameTimestamps(std::vector<double>(frameTimes.begin(), frameTimes.end()), reset);
}

void SequenceStabilizer::SetMultiBatch(bool on) {
  LLOG(INFO) << "multi batch: " << (on ? 1 : 0);
  multiBatch_ = on;
  // The mode needs the frame times of a timelapse and is switched off again without one. Set it
  // before loading, because the walk takes its batch size and its way of feeding the store from
  // it.
  if (on && !timelapse_) {
    LLOG(ERROR) << "only work with still timelapse video";
    multiBatch_ = false;
  }
  LLOG(INFO) << "------------------ SetMultiBatch Begin ------------------";
  LLOG(INFO) << "multiBatch_:" << multiBatch_.load();
  LLOG(INFO) << "------------------ SetMultiBatch End ------------------";
}

bool SequenceStabilizer::IsPreparedForRealtimeAntiShake() {
  CHECK(false);
  return false;
}

void SequenceStabilizer::SetDurationForSlidingWindowSize(int) { CHECK(false); }

void SequenceStabilizer::SetGyroFilterRenderFovAdjust(double, double, double, double) {
  std::lock_guard<std::mutex> lock(mutex_);
  CHECK(false);
}

void SequenceStabilizer::SetSourceInfo(double, double, int) {
  std::lock_guard<std::mutex> lock(mutex_);
  o_assert(false);
}

void SequenceStabilizer::SetSourceFisheyeType(int) {
  std::lock_guard<std::mutex> lock(mutex_);
  o_assert(false);
}

// ---- Accessors -------------------------------------------------------------------

void SequenceStabilizer::SetQueueCapacity(int capacity) {
  // An equal capacity leaves the queue untouched.
  if (capacity != queue_->GetCapacity()) queue_->Resize(capacity);
}

int SequenceStabilizer::GetQueueCapacity() const { return queue_->GetCapacity(); }

void SequenceStabilizer::SetOrientationStoreLimit(int limit) {
  storeLimit_ = limit;
  // A limit below 1 does not resize the store now; the next raw load then sizes it to the sample
  // count.
  if (limit > 0) store_->SetStoreCapacity(limit);
}

void SequenceStabilizer::SetLensRotation(const glm::mat4& rotation) {
  // Cutting down to 3 by 3 drops any translation. The quaternion is only meaningful if what
  // remains is a pure rotation, without scale.
  lensRotation_ = glm::quat_cast(glm::mat3(rotation));
  hasLensRotation_ = true;
}

// ---- Serialized buffer -----------------------------------------------------------

bool SequenceStabilizer::GetSerializedStabilizerBuffer(std::shared_ptr<std::vector<uint8_t>>& out) {
  auto bytes = std::make_shared<std::vector<uint8_t>>();
  if (!store_->GetSerializedBuffer(*bytes)) return false;
  // The length is read before the move, since bytes is null afterwards. out is written only on
  // success, so a failed call leaves the caller's pointer as it was.
  const size_t length = bytes->size();
  out = std::move(bytes);
  LLOG(INFO) << "StabilizerBuffer size:" << length;
  return true;
}

void SequenceStabilizer::SetSerializedStabilizerBuffer(std::shared_ptr<std::vector<uint8_t>> buffer) {
  CHECK(buffer != nullptr);
  // Ownership is shared with the caller, so the bytes should not change until LoadData has read
  // them. Call this before LoadData, which chooses its path by whether a buffer is there. An empty
  // one is logged but still kept.
  buffer_ = std::move(buffer);
  if (buffer_->empty()) LLOG(ERROR) << "Stabilizer Buffer is empty!";
}

bool SequenceStabilizer::IsSerializedBufferAccepted(const std::shared_ptr<std::vector<uint8_t>>& buffer) {
  // Asks the store about the bytes without keeping them or loading them, so it can run before
  // SetSerializedStabilizerBuffer.
  if (!buffer || buffer->empty()) return false;
  return store_->CheckSerializedBuffer(buffer->data(), buffer->size());
}

// ---- Diagnostics -----------------------------------------------------------------

void SequenceStabilizer::PrintInfo() {
  // One copy of the filter serves the whole report, so its lines describe the same filter even if
  // another thread swaps it meanwhile.
  const std::shared_ptr<MotionFilterBase> filter = GetMotionFilter();
  const int st = stabType_.load();
  auto text = [](const auto& value) {
    std::ostringstream out;
    out << value;
    return out.str();
  };
  auto gyroTypeName = [&] {
    std::ostringstream out;
    PrintGyroType(out, GyroType());
    return out.str();
  };
  // (label, value) in the order of the report; the conditional lines where they belong.
  std::vector<std::pair<const char*, std::string>> lines = {
      {"------------------ SequenceStabilizer Paramater ------------------", ""},
      {"StabilizerType:", StabTypeName(st)},
      {"filterType:", GyroFilterName(filterKind_)},
      {"filter is empty? :", filter && filter->HasInnerFilter() ? "not empty" : "empty"},
      {"bidirectionOptimize:", bidirectional_ ? "true" : "false"},
      {"multiBatch_:", multiBatch_ ? "true" : "false"},
      {"batchConsumeCount:", text(batchConsumeCount_)},
      {"delayTimeMs_:", text(delayTimeMs_)},
      {"sweepTimeMs_:", text(sweepTimeMs_)},
      {"Gyro Data is empty? : ", gyroRawData_ ? "not empty" : "empty"},
      {"GyroType:", gyroTypeName()},
      {"GyroSourceType:", gyroRawData_ && gyroRawData_->GetGyroSourceType() == 1 ? "realTime" : "file"},
      {"QueueSize:", text(queue_->GetCapacity())},
      {"ExposureData 1:", exposure_ ? "Yes" : "No"},
      {"ExposureData 2:", secondExposure_ ? "Yes" : "No"},
  };
  if (IsBulletTimeStabType(st)) {
    const Eigen::Vector3d d = GetBulletTimeDirection();
    lines.push_back({"BulletTime Direction x:", text(d.x()) + " y:" + text(d.y()) + " z:" + text(d.z())});
  }
  if (filter) {
    lines.insert(lines.end(), {{"Distance:", text(filter->GetDistance())},
                               {"Vertial Fov:", text(filter->GetVerticalFov())},
                               {"Offset:", filter->GetSourceLensOffset()},
                               {"Ratio:", text(filter->GetRatio())},
                               {"InnerType:", text(filter->GetInnerType())},
                               {"FilterInstanceType:", text(filter->GetFilterInstanceType())}});
    // The cast to the shared base class lets any sliding-window filter report its sizes here, and
    // other filters skip these lines.
    if (auto* window = dynamic_cast<SlidingWindowFilterBase*>(filter.get())) {
      lines.insert(lines.end(), {{"SlidingWindow CacheSize:", text(window->GetCacheSize())},
                                 {"SlidingWindow WindowSize:", text(window->GetWindowSize())},
                                 {"SlidingWindow FrameDuration:", text(window->GetFrameDuration())}});
    }
  }
  lines.push_back({"------------------ SequenceStabilizer Paramater end ------------------", ""});
  // Logging waits until the list is complete, so the optional lines appear between the fixed ones
  // and the end mark.
  for (const auto& [label, value] : lines) LLOG(INFO) << label << value;
}

}  // namespace orxrender
