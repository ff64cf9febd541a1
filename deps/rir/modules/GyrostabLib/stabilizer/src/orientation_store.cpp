// The orientation store and its time queries.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "gyrostab/batch_lookup.h"
#include "gyrostab/gyro_process.h"
#include "quaternion_norm.h"
#include "gyrostab/orientation.h"

namespace cor {
namespace Stabilizer {
namespace {

// Halves [lo, hi] until two neighbours remain and returns the last index whose time is not after
// x. With times 0, 1, 2, 3 and x = 1.5 it narrows to lo = 1, hi = 2 and gives 1. Of equal times it
// picks the last, and an x before time[lo] still gives lo. The caller must pass lo < hi, because
// time[lo + 1] is read at the end.
template <class Times>
int BinaryIndex(const Times& time, int lo, int hi, double x) {
  while (lo + 1 < hi) {
    const int mid = (lo + hi) / 2;
    if (x < time[mid])
      hi = mid;
    else
      lo = mid;
  }
  // The loop never compares x with the initial upper end, so this last test is what lets x at or
  // after the final time return that final index.
  return !(x < time[lo + 1]) ? lo + 1 : lo;
}

// First k >= s with time[k] > x, minus one; n - 1 when there is none.
int ForwardSearch(const std::deque<double>& time, int n, int s, double x) {
  int j = std::max(s, 0);
  // A start past the end returns without reading the deque.
  if (j >= n) return j - 1;
  for (; j < n; ++j)
    if (time[j] > x) return j - 1;
  return n - 1;
}

// Applied to matrices handed out and not to the store, so the quaternion getters return
// orientations without this turn.
void EgretCorrection(int gyroType, Eigen::Matrix3d& m) {
  if (gyroType == COR_EGRET_GYRO) RotateAboutZDegrees(-30.0, m);
}

}  // namespace

// An empty list gives -1 and a single entry gives 0 whatever x is, so BinaryIndex gets at least
// two entries. Index 0 therefore does not prove that times[0] <= x.
int GyroProcessImpl::IndexSearch(const std::deque<double>& times, int n, double x) {
  if (n <= 0) return -1;
  if (n == 1) return 0;
  return BinaryIndex(times, 0, n - 1, x);
}

int GyroProcessImpl::IndexSearch(const double* times, int n, int s, double x) {
  if (s < 0 || s >= n) return -1;
  if (s == n - 1) return s;
  return BinaryIndex(times, s, n - 1, x);
}

// Takes no lock itself: SetOrientationAt calls it with storeMutex_ already held, and a std::mutex
// must not be locked twice by one thread.
void GyroProcessImpl::StoreOrientation(const Eigen::Quaterniond& q, double t) {
  const uint32_t divisor = static_cast<uint32_t>(decimation_);
  // A decimation of 0 keeps every call and is tested first, which avoids a modulo by zero. With 3,
  // calls 0, 3 and 6 are stored.
  if (divisor == 0 || static_cast<uint32_t>(storeCallCount_) % divisor == 0) {
    orientations_.push_back(q);
    timestamps_.push_back(t);
    // Drops the oldest entries, in a loop because the capacity may have shrunk by more than one
    // since the last call. A capacity of zero or less empties the store again at once.
    while (static_cast<long long>(orientations_.size()) > storeCapacity_ && !orientations_.empty()) {
      orientations_.pop_front();
      timestamps_.pop_front();
    }
    if (still_.enabled()) {
      still_.Push(q);
      stillFlags_.push_back(still_.IsStill() ? 1 : 0);
      while (static_cast<long long>(stillFlags_.size()) > storeCapacity_ && !stillFlags_.empty())
        stillFlags_.pop_front();
    }
  }
  // Counts dropped calls too; the decimation pattern depends on it.
  ++storeCallCount_;
}

// Needs storeMutex_ held by the caller. Returns 0 for an interpolated orientation, 2 when fewer
// than two times are stored (the single orientation, or identity), and 3 at or after the last
// orientation, which is then held rather than extrapolated.
int GyroProcessImpl::GetQuaternionLocked(Eigen::Quaterniond& out, double t) {
  const int n = static_cast<int>(timestamps_.size());
  const int m = static_cast<int>(orientations_.size());
  if (n < 2) {
    out = (n == 1 && m >= 1) ? orientations_.front() : Eigen::Quaterniond::Identity();
    return 2;
  }
  const int i = IndexSearch(timestamps_, n, t);
  if (i >= m - 1 || m <= 0) {
    out = orientations_[m - 1 < 0 ? 0 : m - 1];
    backwardCursor_ = 0;
    return 3;
  }
  double d = timestamps_[i + 1] - timestamps_[i];
  // Keeps the division below away from zero when two neighbouring times do not increase; the
  // clamps then bound the fraction.
  if (d <= 0.0) d += 2.2250738585072014e-308;
  // Between times 1.0 and 1.5, t = 1.2 gives 0.2 / 0.5 = 0.4. A t before the first time gives a
  // negative value, which becomes 0 and so yields the first orientation.
  double f = (t - timestamps_[i]) / d;
  if (f < 0.0) f = 0.0;
  if (f > 1.000001) f = 1.0;
  out = orientations_[i].slerp(f, orientations_[i + 1]).normalized();
  backwardCursor_ = i;
  return 0;
}

int GyroProcessImpl::GetQuaternion(Eigen::Quaterniond& out, double t) {
  std::lock_guard<std::mutex> lock(storeMutex_);
  return GetQuaternionLocked(out, t);
}

// Plans the lookups without touching any quaternion: one step per queried time, or none when
// nothing is stored. Query times should ascend, because the interval c carries over from one to
// the next and the search scans forward from it; an earlier time moves it back by a single
// interval.
int WalkBatchLookup(const std::deque<double>& stored, int orientations, const std::vector<double>& times,
                    std::vector<BatchLookupStep>& steps) {
  steps.clear();
  const int n = static_cast<int>(stored.size());
  const int m = orientations;
  if (n == 0 || m <= 0) return 0;
  steps.reserve(times.size());
  // The intervals that hold orientations at both ends.
  const int last = std::min(n, m) - 1;
  int c = times.empty() ? 0 : std::max(0, GyroProcessImpl::IndexSearch(stored, n, times[0]));
  for (double x : times) {
    BatchLookupStep step;
    // With a single usable record there is no interval to interpolate in, so each time maps to the
    // first orientation.
    if (last < 1) {
      step.kind = BatchLookupStep::kFirst;
      steps.push_back(step);
      continue;
    }
    // The interval of x (the first or the last one outside the record), and
    // x held within the furthest the record's motion is carried on.
    c = std::clamp(ForwardSearch(stored, n, c, x), 0, last - 1);
    const double t = std::clamp(x, stored[0] - kFurthestExtrapolation, stored[last] + kFurthestExtrapolation);
    double d = stored[c + 1] - stored[c];
    if (d <= 0.0) d += 2.2250738585072014e-308;
    step.kind = BatchLookupStep::kBetween;
    step.index = c;
    // Outside the record the fraction leaves [0, 1] and carries the motion on. With times 0, 1, 2
    // and x = 2.5, c is 1 and the fraction 1.5, provided the extrapolation limit is at least 0.5.
    step.fraction = (t - stored[c]) / d;
    if (x >= stored[c] && x <= stored[c + 1]) step.fraction = std::clamp(step.fraction, 0.0, 1.0);
    steps.push_back(step);
  }
  return static_cast<int>(steps.size());
}

int GyroProcessImpl::GetQuaternions(const std::vector<double>& times,
                                    std::vector<Eigen::Quaterniond>& out) {
  std::lock_guard<std::mutex> lock(storeMutex_);
  out.clear();
  const int m = static_cast<int>(orientations_.size());
  // Tells an empty store (-1, with out cleared) from an empty list of times, which returns 0.
  if (timestamps_.empty() || m == 0) return -1;
  std::vector<BatchLookupStep> steps;
  const int walked = WalkBatchLookup(timestamps_, m, times, steps);
  out.reserve(steps.size());
  for (const BatchLookupStep& step : steps) {
    switch (step.kind) {
      case BatchLookupStep::kFirst:
        out.push_back(NormalizedIfPositive(orientations_.front()));
        break;
      case BatchLookupStep::kBetween:
        out.push_back(NormalizedIfPositive(orientations_[step.index].slerp(step.fraction, orientations_[step.index + 1])));
        break;
      case BatchLookupStep::kLast:
        out.push_back(orientations_[m - 1]);
        break;
    }
  }
  if (walked > 0) {
    const BatchLookupStep& last = steps[walked - 1];
    backwardCursor_ = last.kind == BatchLookupStep::kBetween ? last.index : 0;
  }
  return 0;
}

// Uses the locked variant because the mutex is already held. The quaternion is set for code 2 and
// 3 as well, so out is written whatever the code.
int GyroProcessImpl::GetRotationMatrix(Eigen::Matrix3d& out, double t) {
  std::lock_guard<std::mutex> lock(storeMutex_);
  Eigen::Quaterniond q;
  const int code = GetQuaternionLocked(q, t);
  out = q.toRotationMatrix();
  EgretCorrection(gyroType_, out);
  return code;
}

int GyroProcessImpl::GetFilterRotationMatrix(Eigen::Matrix3d& out, double t) {
  std::lock_guard<std::mutex> lock(storeMutex_);
  // Without a filter, out is left untouched.
  if (!filter_) return -1;
  const int code = filter_->PredictOrientation(t, out);
  EgretCorrection(gyroType_, out);
  return code;
}

double GyroProcessImpl::GetFirstTimestamp() {
  std::lock_guard<std::mutex> lock(storeMutex_);
  return timestamps_.empty() ? 0.0 : timestamps_.front();
}

double GyroProcessImpl::GetLastTimestamp() {
  std::lock_guard<std::mutex> lock(storeMutex_);
  return timestamps_.empty() ? 0.0 : timestamps_.back();
}

int GyroProcessImpl::GetOrientationCount() {
  std::lock_guard<std::mutex> lock(storeMutex_);
  return static_cast<int>(orientations_.size());
}

int GyroProcessImpl::GetStoreCallCount() {
  std::lock_guard<std::mutex> lock(storeMutex_);
  return storeCallCount_;
}

// Both copies are made under one lock, so entry i of each belongs to the same stored record.
void GyroProcessImpl::CopyStore(std::vector<Eigen::Quaterniond>& orientations,
                                std::vector<double>& times) {
  std::lock_guard<std::mutex> lock(storeMutex_);
  orientations.assign(orientations_.begin(), orientations_.end());
  times.assign(timestamps_.begin(), timestamps_.end());
}

bool GyroProcessImpl::IsStill() {
  std::lock_guard<std::mutex> lock(storeMutex_);
  return still_.IsStill();
}

bool GyroProcessImpl::IsStillAt(double t) {
  std::lock_guard<std::mutex> lock(storeMutex_);
  if (!still_.enabled() || stillFlags_.empty()) return false;
  // Flags can be fewer than times, since they are pushed only while the stillness window is
  // enabled; the smaller count keeps the index valid for both.
  const int n = static_cast<int>(std::min(stillFlags_.size(), timestamps_.size()));
  const int i = IndexSearch(timestamps_, n, t);
  return i >= 0 && stillFlags_[i] == 1;
}

int GyroProcessImpl::SetOrientationAt(const OrientedGyroSample& record) {
  std::lock_guard<std::mutex> lock(storeMutex_);
  if (!filter_) return -1;
  const Eigen::Matrix3d r = record.orientation.toRotationMatrix();
  Eigen::Matrix3d a;
  a << 0, -1, 0,  //
      0, 0, -1,   //
      -1, 0, 0;
  const Eigen::Matrix3d b = Eigen::Vector3d(1, 1, -1).asDiagonal();
  // Both a and b have determinant -1, so their reflections cancel and the product is a proper
  // rotation that a quaternion can represent. The result is 0 even if decimation drops the record.
  StoreOrientation(Eigen::Quaterniond(Eigen::Matrix3d(a * r * b)), record.sample.timestamp);
  return 0;
}

}  // namespace Stabilizer
}  // namespace cor
