// The media-source library's per-clip gyro stabiliser: the facade
// GyroStabilizer, its implementation GyroStabilizerImpl (spike filter,
// optional pre-filter and orientation filter in front of an orientation
// store) and the Plus variant that smooths the accelerometer vectors of the
// whole clip first.
//
// Orientations are Eigen quaternions (x, y, z, w stored; a * b applies b
// first). No lock is taken: one thread at a time calls a stabiliser.
//
// The serialized buffer (StabilizerBuffer), one block from the C allocator,
// little-endian, no padding:
//   0 magic (u64, 20100) | 8 total size (u64) = (B + 4 A) * 8 + 44 |
//   16 A (u64, orientations) | 24 B (u64, times) | 32 gyro type (i32) |
//   36 option (i32) | 40 filter type (i32) | 44 A * 4 doubles | B doubles.
// The desktop program's buffer (magic 20300) is not accepted.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include <Eigen/Core>
#include <Eigen/Geometry>

#include "gyrostab/gyro_fir.h"
#include "gyrostab/gyro_filter.h"
#include "gyrostab/gyro_process.h"
#include "gyrostab/gyro_sample.h"
#include "gyrostab/sample_filters.h"

namespace cormedia::Stabilizer {

// The bytes of a serialized buffer; only ever handled through pointers.
struct StabilizerBuffer;

constexpr std::uint64_t kStabilizerBufferMagic = 20100;
constexpr std::size_t kStabilizerBufferHeader = 44;

// An orientation given from outside: the sample (time at byte 72) and the
// orientation at byte 80.
using OrientedGyroSample = cor::Stabilizer::OrientedGyroSample;

class GyroStabilizerImpl {
 public:
  GyroStabilizerImpl(int gyroType, int filterType, int option);
  virtual ~GyroStabilizerImpl();
  GyroStabilizerImpl(const GyroStabilizerImpl&) = delete;
  GyroStabilizerImpl& operator=(const GyroStabilizerImpl&) = delete;

  // Batch processing: every sample forwards, then (bidirectional) backwards
  // blending into the forward estimate; then the main rotation. `prepared`:
  // the axes are already in the camera frame.
  virtual int Process(const std::vector<cor::GyroSample>& samples, bool bidirectional, bool prepared);
  // Still-timelapse segments: samples with a time at most -1e-4 are markers
  // whose first accelerometer component is the frame number k (1-based into
  // frameTimes); one orientation per frame, stored under the time k. A marker
  // whose frame number is outside 1 .. frameTimes.size() is skipped.
  int ProcessWithDefaults(const std::vector<cor::GyroSample>& samples, const std::vector<double>& frameTimes,
                          bool directionFlag, const Eigen::Vector3d& direction);
  int FeedSample(const cor::GyroSample& sample, bool prepared);
  int FeedSampleBackward(const cor::GyroSample& sample, bool prepared);
  int FeedSampleSmoothed(const cor::GyroSample& sample, bool prepared);
  int FlushSmoothedSamples();
  int FeedOrientationSample(const OrientedGyroSample& record);
  // Remaps every sample by the gyro type, then smooths the accelerometer
  // vectors with half window (window length - 1) / 2.
  void PreprocessSamples(std::vector<cor::GyroSample>& samples) const;

  int GetQuaternion(Eigen::Quaterniond& out, double t);
  // A batch of ascending times, walked through the store as the exporter's
  // gyro processor walks its batches (so the two give one frame the same
  // turn): once a time falls into the store's last interval or beyond it,
  // every later time takes the newest orientation. An empty store answers
  // every time with the main rotation and -1, as GetQuaternion does; else 0.
  int GetQuaternions(const std::vector<double>& queries, std::vector<Eigen::Quaterniond>& out);
  int GetRotationMatrix(Eigen::Matrix3d& out, double t);
  int GetFilterRotationMatrix(Eigen::Matrix3d& out, double t);
  Eigen::Quaterniond GetMainRotation() const { return mainRotation; }
  double GetLastSampleTime() const { return lastSampleTime; }
  int GetGyroType() const { return gyroType; }
  int GetFilterType() const { return filterType; }
  int GetOption() const { return option; }
  bool HasFilter() const { return filter != nullptr; }

  int SetupPreFilter(double sampleRate, double cutoff, unsigned int taps);
  void SetPreFilterEnabled(bool on) { preFilterOn = on; }
  bool PreFilterEnabled() const { return preFilterOn; }
  void SetSmoothingHalfWindow(unsigned int n);
  int SmoothingWindowLength() const { return smoothingWindowLength; }
  int Reset();

  // Main rotation of a sequence: the shortest arc from (0, 0, -1) to the
  // dominant gravity direction, then the look-at basis of (-1, 0, 0) seen in
  // that frame about the up axis (0, 0, 1).
  static void calcMainRotation(Eigen::Quaterniond& out, const std::vector<cor::GyroSample>& samples, int gyroType,
                               bool prepared);

  // The orientation store.
  double GetFirstTimestamp() const { return times.empty() ? 0.0 : times.front(); }
  double GetLastTimestamp() const { return times.empty() ? 0.0 : times.back(); }
  int GetStoredCount() const { return static_cast<int>(orientations.size()); }
  int GetOutputCount() const { return outputCount; }
  void SetStoreSkip(int n) { storeSkip = n + 1; }
  int GetStoreSkip() const { return storeSkip - 1; }
  void SetFixedCacheSize(int n) { storeLimit = n; }
  int GetFixedCacheSize() const { return storeLimit; }
  int SetForwardLookup(bool on) {
    forwardLookup = on ? 1 : 0;
    return 0;
  }
  void ResetLookupCursor() { lookupCursor = 0; }
  int LookupCursor() const { return lookupCursor; }
  void ClearStore();
  void EnableStillDetection(int windowLength);
  bool IsStill() const;
  bool IsStillAt(double t) const;
  const std::deque<Eigen::Quaterniond>& StoredOrientations() const { return orientations; }
  const std::deque<double>& StoredTimes() const { return times; }

  int GetSerializedBuffer(StabilizerBuffer** out) const;
  // The total size when the buffer is accepted (the store is taken over only
  // when gyro type, option and filter type match), 0 when refused. The length
  // form also refuses counts whose bytes exceed the block.
  int LoadSerializedBuffer(const StabilizerBuffer* buffer);
  int LoadSerializedBuffer(const StabilizerBuffer* buffer, std::size_t length);

  // The store's slerp: d = q0 . q1; weights 1 - u and u when |d| >=
  // 0.9999999999999998, else the sines of (1 - u) θ and u θ over sin θ with
  // θ = acos |d|; the second weight negated for d < 0; not normalised.
  static Eigen::Quaterniond Slerp(const Eigen::Quaterniond& q0, const Eigen::Quaterniond& q1, double u);
  // The one entry into the store (a filter output).
  void Store(const Eigen::Quaterniond& q, double t);
  // -1 when lo < 0 or lo >= hi; else the last index a in [lo, hi - 1) of the
  // bisection with t >= time[a] (lo when t precedes time[lo + 1]).
  int Bisect(double t, int lo, int hi) const;

 protected:
  // The per-sample path of FeedSample without the fed count and pre-filter.
  cor::GyroSample Remapped(cor::GyroSample s, bool prepared) const;
  bool FeedCentred(const std::deque<cor::GyroSample>& window, const std::deque<Eigen::Quaterniond>& steps);

  int forwardLookup = 1;
  std::shared_ptr<cor::Stabilizer::IGyroFilterBase> filter;
  std::shared_ptr<cor::GyroFilterFIR> preFilter;
  std::shared_ptr<cor::JitterFilter> spikeFilter;
  int fedCount = 0;
  bool preFilterOn = false;
  int gyroType;
  int option;
  int filterType;
  double lastSampleTime = 0.0;
  double storeRate = 500.0;
  std::deque<Eigen::Quaterniond> orientations;
  std::deque<double> times;
  Eigen::Quaterniond mainRotation = Eigen::Quaterniond::Identity();
  std::deque<std::uint8_t> stillMarks;
  cor::Stabilizer::StillnessWindow stillWindow;
  int lookupCursor = 0;
  int storeLimit = 50;
  std::deque<cor::GyroSample> smoothingWindow;
  std::deque<Eigen::Quaterniond> smoothingIncrements;
  int smoothingWindowLength = 601;
  int storeSkip = 1;
  int outputCount = 0;
};

// Filter type 8's implementation: a GyroStabilizerImpl with filter type 6
// whose batch processing works on a remapped (unless prepared), accelerometer-
// smoothed copy of the samples and keeps one orientation per sample.
class GyroStabilizerPlusImpl : public GyroStabilizerImpl {
 public:
  GyroStabilizerPlusImpl(int gyroType, int filterType, int option) : GyroStabilizerImpl(gyroType, filterType, option) {}
  int Process(const std::vector<cor::GyroSample>& samples, bool bidirectional, bool prepared) override;
};

class GyroStabilizer {
 public:
  // Filter type 8: the Plus variant over filter type 6; any other type the
  // plain implementation with that type.
  GyroStabilizer(int gyroType, int filterType, int option);
  virtual ~GyroStabilizer();

  int Process(const std::vector<cor::GyroSample>& samples, bool bidirectional, bool prepared);
  int ProcessWithDefaults(const std::vector<cor::GyroSample>& samples, const std::vector<double>& frameTimes,
                          bool flag);
  int FeedSample(const cor::GyroSample& sample);
  int FeedSampleBackward(const cor::GyroSample& sample);
  int FeedSampleSmoothed(const cor::GyroSample& sample, bool prepared);
  int FlushSmoothedSamples();
  int FeedOrientationSample(const OrientedGyroSample& record);
  void PreprocessSamples(std::vector<cor::GyroSample>& samples);
  int GetQuaternion(Eigen::Quaterniond& out, double t);
  int GetQuaternions(const std::vector<double>& times, std::vector<Eigen::Quaterniond>& out);
  int GetRotationMatrix(Eigen::Matrix3d& out, double t);
  int GetFilterRotationMatrix(Eigen::Matrix3d& out, double t, int unused = 0);
  void GetMainRotation(Eigen::Quaterniond& out);
  double GetFirstTimestamp();
  double GetLastTimestamp();
  int GetStoredCount();
  int GetOutputCount();
  double GetLastSampleTime();
  int GetGyroType();
  bool IsStill();
  bool IsStillAt(double t);
  int GetSerializedBuffer(StabilizerBuffer** out);
  int LoadSerializedBuffer(const StabilizerBuffer* buffer);
  int LoadSerializedBuffer(const StabilizerBuffer* buffer, std::size_t length);
  // Magic 20100 and (B + 4 A) * 8 = total size - 44; the length form also
  // needs the whole block (total size <= length).
  static bool CheckSerializedBuffer(const StabilizerBuffer* buffer);
  static bool CheckSerializedBuffer(const StabilizerBuffer* buffer, std::size_t length);
  static int FreeSerializedBuffer(StabilizerBuffer** buffer);
  int SetupPreFilter(double sampleRate, double cutoff, unsigned int taps);
  void SetPreFilterEnabled(bool on);
  void SetSmoothingHalfWindow(unsigned int n);
  void SetStoreSkip(int n);
  int GetStoreSkip();
  void SetFixedCacheSize(int n);
  int GetFixedCacheSize();
  int SetForwardLookup(bool on);
  void ResetLookupCursor();
  void ClearStore();
  int Reset();
  void EnableStillDetection(int windowLength);
  static void calcMainRotation(Eigen::Quaterniond& out, const std::vector<cor::GyroSample>& samples, int gyroType);

  // The implementation (for inspection).
  const GyroStabilizerImpl* Implementation() const { return impl.get(); }

 private:
  std::shared_ptr<GyroStabilizerImpl> impl;
};

}  // namespace cormedia::Stabilizer
