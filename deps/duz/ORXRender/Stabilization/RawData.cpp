/*
 * Answers time queries over recorded sensor records and hands the gyro records over in one pass.
 * Exposure and 3A queries shift the time by an offset and then binary-search the buffer; the
 * time-lapse code maps between presentation and capture time through the record index. The
 * searches count on records in ascending time order. A missing buffer yields a neutral answer,
 * such as the unchanged time, instead of an error.
 */
#include "Stabilization/RawData.h"

#include <cmath>

#include "llog/llog.h"

namespace orxrender {

namespace {

// Position of the first record whose timestamp is at or after target; a
// record that cannot be read ends the search past the end. Past the end
// becomes the last record (0 on an empty buffer).
template <typename Item, typename Key, typename Less>
uint64_t LowerBoundOrLast(RawDataBuffer<Item>& buffer, Key target, Less before) {
  // Timestamps 10, 20, 30 and target 15: mid 1 holds 20, so hi becomes 1; mid 0 holds 10, so lo
  // becomes 1, the answer. Target 40 drives lo to 3, which is pulled back to 2. Equal timestamps
  // yield the first of them.
  const uint64_t n = buffer.Size();
  uint64_t lo = 0, hi = n;
  Item item;
  while (lo < hi) {
    const uint64_t mid = lo + (hi - lo) / 2;
    if (!buffer.Get(item, mid)) {
      lo = n;
      break;
    }
    if (before(item, target))
      lo = mid + 1;
    else
      hi = mid;
  }
  return lo >= n && n > 0 ? n - 1 : lo;
}

template <typename Item>
uint64_t ByTime(RawDataBuffer<Item>& buffer, int64_t target) {
  return LowerBoundOrLast(buffer, target,
                          [](const Item& item, int64_t t) { return RecordTimestamp(item) < t; });
}

// 1001/30 ms: one frame at 30000/1001 frames per second.
constexpr double kNtscFrameMs = 33.36666666666667;
constexpr double kNtscRate = 29.97002997002997;

}  // namespace

bool FixedGyroRawData::ForEachBatch(uint64_t batchSize, const BatchCallback& callback) {
  if (!buffer_) return true;
  uint64_t batch = 0;
  const bool ok = buffer_->Consume(batchSize, [&](const RawGyroItem* items, uint64_t count, bool& stop) {
    callback(items, count, batch, stop);
    ++batch;
  });
  // Dropped even after a failed pass, so a failure cannot be retried and GetCount gives 0 from
  // here on.
  buffer_.reset();
  return ok;
}

void FixedGyroRawData::Release() {
  // The local reference keeps the buffer alive until Interrupt returns.
  Buffer keep = buffer_;
  if (keep) keep->Interrupt();
}

RawExposureItem FixedExposureRawData::GetExposureAt(int64_t time) {
  std::lock_guard<std::mutex> lock(mutex_);
  RawExposureItem item;
  if (!buffer_) return item;
  const uint64_t index = ByTime(*buffer_, time + timestampOffset_);
  if (!buffer_->Get(item, index)) return RawExposureItem{};
  return item;
}

void FixedExposureRawData::Release() {
  Buffer keep = buffer_;
  if (keep) keep->Interrupt();
}

TimelapseRawData::TimelapseRawData(double frameRate) : frameRate_(frameRate) {
  if (!std::isfinite(frameRate_) || frameRate_ <= 0.0) {
    LLOG(WARNING) << "invalid time-lapse frame rate " << frameRate_ << ", assume 30.0";
    frameRate_ = 30.0;
  }
}

double FixedTimelapseRawData::SystemTimestampFromVideoPts(double pts) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!buffer_) return pts;
  const uint64_t n = buffer_->Size();
  if (n == 0) return pts;
  // Stays a double until it is clamped, since casting a negative or too large value to uint64_t is
  // undefined.
  double index;
  if (frameRate_ == 1.0 || frameRate_ == 30.0) {
    if (frameRate_ == 1.0) LLOG(INFO) << "fix frame rate to 30.0";
    // The 0.1 makes up for times cut to whole milliseconds: 33 / 33.37 is 0.989, which floor alone
    // would turn into frame 0; with 0.1 added it is frame 1.
    index = std::floor(pts / kNtscFrameMs + 0.1);
  } else {
    index = std::round(pts / 1000.0 * frameRate_);
  }
  // Negative (or NaN) indices select the first frame.
  uint64_t i = index > 0.0 ? (index >= static_cast<double>(n) ? n - 1 : static_cast<uint64_t>(index)) : 0;
  RawTimelapseItem item;
  if (!buffer_->Get(item, i)) return pts;
  return static_cast<double>(item.timestamp);
}

double FixedTimelapseRawData::VideoPtsFromSystemTimestamp(double timestamp) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Without records there is no frame to map to: the time stays as it is,
  // like the opposite direction.
  if (!buffer_ || buffer_->Size() == 0) return timestamp;
  const uint64_t index = LowerBoundOrLast(*buffer_, timestamp, [](const RawTimelapseItem& item, double t) {
    return static_cast<double>(item.timestamp) < t;
  });
  // Index 30 at rate 30.0 gives 1001 ms, not 1000, in line with kNtscFrameMs in the opposite
  // direction.
  const double rate = frameRate_ == 30.0 ? kNtscRate : frameRate_;
  return static_cast<double>(index) * 1000.0 / rate;
}

std::vector<int64_t> FixedTimelapseRawData::GetTimestamps() {
  std::vector<int64_t> out;
  if (!buffer_) return out;
  const uint64_t n = buffer_->Size();
  out.reserve(n);
  RawTimelapseItem item;
  // An unreadable record still adds a 0, so positions in the list match record indices.
  for (uint64_t i = 0; i < n; ++i) out.push_back(buffer_->Get(item, i) ? item.timestamp : 0);
  return out;
}

double FixedTimelapseRawData::GetInterval() {
  if (!buffer_ || buffer_->Size() < 2) return 1.0;
  // Five records give i = 2, so records 1 and 2 are compared; two give i = 1.
  const uint64_t i = buffer_->Size() / 2;
  RawTimelapseItem a, b;
  if (!buffer_->Get(a, i - 1) || !buffer_->Get(b, i)) return 1.0;
  return static_cast<double>(b.timestamp - a.timestamp) / 1000.0;
}

void FixedTimelapseRawData::Release() {
  Buffer keep = buffer_;
  if (keep) keep->Interrupt();
}

bool FixedThreeARawData::GetThreeAAt(int64_t time, RawThreeAItem& out) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Without a buffer, out is left untouched.
  if (!buffer_) return false;
  const uint64_t index = ByTime(*buffer_, time + timestampOffset_);
  return buffer_->Get(out, index);
}

void FixedThreeARawData::Release() {
  Buffer keep = buffer_;
  if (keep) keep->Interrupt();
}

}  // namespace orxrender
