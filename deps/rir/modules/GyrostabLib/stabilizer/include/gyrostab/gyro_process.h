// The working object behind the gyro stabiliser: settings, prefilters, the
// orientation filter, the time-ordered orientation store and its queries, the
// serialized buffer, the direct integration path and the per-frame path.
//
// Locking: one non-recursive mutex guards the store. The forward and backward
// feeds and every query hold it for their whole run, so one thread may stream
// samples while others query. Whole-clip processing, the per-frame and windowed
// paths, the buffer operations, Reset and the setters take no lock and must not
// overlap with other calls on the same object.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include <Eigen/Core>
#include <Eigen/Geometry>

#include "gyrostab/gyro_filter.h"
#include "gyrostab/gyro_fir.h"
#include "gyrostab/gyro_sample.h"
#include "gyrostab/sample_filters.h"

namespace cor {

// Byte image of an orientation store: this 44-byte header, then A orientations
// (x, y, z, w doubles) and B times (doubles), packed, native byte order.
#pragma pack(push, 1)
struct StabilizerBuffer {
  uint64_t magic;
  uint64_t size;
  uint64_t orientationCount;  // A
  uint64_t timestampCount;    // B
  int32_t gyroType;
  int32_t filterMode;
  int32_t filterKind;
};
#pragma pack(pop)
static_assert(sizeof(StabilizerBuffer) == 44, "the buffer header is 44 bytes");
constexpr uint64_t kStabilizerBufferMagic = 20300;

namespace Stabilizer {

// An external orientation for SetOrientationAt: a sample (its time is used) and
// a quaternion.
struct OrientedGyroSample {
  GyroSample sample;
  Eigen::Quaterniond orientation = Eigen::Quaterniond::Identity();
};

class GyroProcessImpl {
 public:
  GyroProcessImpl(int gyroType, int filterKind, int filterMode);
  virtual ~GyroProcessImpl() = default;
  GyroProcessImpl(const GyroProcessImpl&) = delete;
  GyroProcessImpl& operator=(const GyroProcessImpl&) = delete;

  // Whole clip: the orientation filter (or, for kinds 10 and 11, direct
  // integration), then the main rotation. -1 for no samples, and when the
  // stabiliser has no orientation filter (the main rotation is still computed).
  virtual int Process(const std::vector<GyroSample>& samples, int bidirectional, bool remapped);

  int Reset();
  int FeedSample(const GyroSample& sample, bool remapped = false);
  int FeedSampleBackward(const GyroSample& sample, bool remapped = false);
  int FeedSampleWindowed(const GyroSample& sample, bool remapped);
  int FlushWindow();
  void SmoothAccelerations(std::vector<GyroSample>& samples) const;

  // One orientation per frame burst, stored with the frame number as its time.
  int ProcessPerFrame(const std::vector<GyroSample>& samples, const std::vector<double>& frameTimes,
                      int directional, const Eigen::Vector3d& reference);
  Eigen::Quaterniond calcMainRotation(const std::vector<GyroSample>& samples, int gyroType,
                                      bool remapped) const;

  // Queries (under the store mutex).
  int GetQuaternion(Eigen::Quaterniond& out, double t);
  int GetQuaternions(const std::vector<double>& times, std::vector<Eigen::Quaterniond>& out);
  int GetRotationMatrix(Eigen::Matrix3d& out, double t);
  int GetFilterRotationMatrix(Eigen::Matrix3d& out, double t);
  double GetFirstTimestamp();
  double GetLastTimestamp();
  int GetOrientationCount();
  int GetStoreCallCount();
  // Copies of the whole store.
  void CopyStore(std::vector<Eigen::Quaterniond>& orientations, std::vector<double>& times);
  bool IsStill();
  bool IsStillAt(double t);

  int SetOrientationAt(const OrientedGyroSample& record);

  // Serialized buffer. The length forms also check the counts against the
  // block's length; every form refuses mismatched counts and sizes that
  // overflow, codes the stabiliser does not know (a gyro type outside the axis
  // table, a filter kind outside -1..11, a filter mode other than 0 or 1),
  // orientations that are not finite quaternions within 1e-3 of unit norm, and
  // times that are not finite or go back (equal times are kept).
  int GetSerializedBuffer(StabilizerBuffer** out) const;
  int LoadSerializedBuffer(StabilizerBuffer** buffer);
  int LoadSerializedBuffer(StabilizerBuffer** buffer, std::size_t length);
  static bool CheckSerializedBuffer(StabilizerBuffer** buffer);
  static bool CheckSerializedBuffer(StabilizerBuffer** buffer, std::size_t length);
  static int FreeSerializedBuffer(StabilizerBuffer** buffer);

  // Settings.
  void SetStoreCapacity(int n) { storeCapacity_ = n; }
  int GetStoreCapacity() const { return storeCapacity_; }
  void SetDecimation(int n) { decimation_ = n + 1; }
  int GetDecimation() const { return decimation_ - 1; }
  void SetWindowRadius(int r) { windowLength_ = static_cast<int32_t>(2u * static_cast<uint32_t>(r) + 1u); }
  int SetGyroFIRFilter(double sampleRate, double cutoff, int length);
  void EnableGyroFIRFilter(int on) { firEnabled_ = (on & 0xFF) != 0; }
  void SetFilterKind(int kind);
  int GetFilterKind() const { return filterKind_; }
  void SetFilterMode(int mode) { filterMode_ = mode; }
  int GetFilterMode() const { return filterMode_; }
  int GetGyroType() const { return gyroType_; }
  void ConfigureStillDetector(int length, bool enable);
  void ClearStore();
  void ResetBackwardCursor() { backwardCursor_ = 0; }
  double GetLastSampleTime() const { return lastSampleTime_; }
  Eigen::Quaterniond GetMainRotation() const { return mainRotation_; }
  void SetBulletDirection(const Eigen::Vector3d& d) { bulletDirection_ = d; }
  Eigen::Vector3d GetBulletDirection() const { return bulletDirection_; }
  bool HasOrientationFilter() const { return filter_ != nullptr; }
  std::shared_ptr<IGyroFilterBase> GetOrientationFilter() const { return filter_; }

  // Largest i with time[i] <= x over the first n of `times`, clamped to
  // [0, n - 1]; -1 for n <= 0.
  static int IndexSearch(const std::deque<double>& times, int n, double x);
  // The same over an array from start index s (-1 when s is outside [0, n)).
  static int IndexSearch(const double* times, int n, int s, double x);

 private:
  int FeedForwardLocked(const GyroSample& sample, bool remapped);
  int GetQuaternionLocked(Eigen::Quaterniond& out, double t);
  void StoreOrientation(const Eigen::Quaterniond& q, double t);
  void ClearStoreEntries();
  int Integrate(const std::vector<GyroSample>& samples);
  bool CheckCounts(const StabilizerBuffer* b, std::size_t length, bool withLength) const;

  std::shared_ptr<IGyroFilterBase> filter_;
  std::shared_ptr<GyroFilterFIR> fir_;
  std::shared_ptr<JitterFilter> jitter_;
  int32_t sampleCount_ = 0;
  bool firEnabled_ = false;
  int32_t gyroType_;
  int32_t filterMode_;
  int32_t filterKind_;
  double lastSampleTime_ = 0.0;
  double sampleInterval_ = 0.002;
  double driftWindow_ = 20.0;
  std::deque<Eigen::Quaterniond> orientations_;
  std::deque<double> timestamps_;
  Eigen::Quaterniond mainRotation_ = Eigen::Quaterniond::Identity();
  std::deque<uint8_t> stillFlags_;
  StillnessWindow still_;
  int32_t backwardCursor_ = 0;
  int32_t storeCapacity_ = 50;
  std::deque<GyroSample> window_;
  std::deque<Eigen::Quaterniond> windowSteps_;
  int32_t windowLength_ = 601;
  Eigen::Vector3d bulletDirection_{0.0, 0.0, 1.0};
  std::mutex storeMutex_;
  int32_t decimation_ = 1;
  int32_t storeCallCount_ = 0;
};

}  // namespace Stabilizer
}  // namespace cor
