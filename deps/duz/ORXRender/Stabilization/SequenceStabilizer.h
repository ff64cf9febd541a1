// The stabiliser of a video or photo sequence: the clip's raw gyro, exposure
// and time-lapse data, a gyro stabiliser that integrates the gyro samples
// into a time-ordered orientation store, one motion filter that smooths the
// viewing path, and a small queue of orientations for live gyro sources.
// The gyro stabiliser, the motion filter's footage filter and the bullet-time
// view come from the stabilisation back end given at construction (the gyro
// library's when none is given).
//
// Threads: the gyro data may be loaded on a loader thread while the render
// thread queries. Each fed batch, SetStabType, SetSourceOffset,
// SetGyroFilterRenderFovAdjust and the directional query hold the mutex; the
// other readers of the motion filter take a copy of its pointer under the
// mutex, so a filter replaced by SetStabType stays alive while they use it.
// The gyro stabiliser and the queue guard their own stores.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <Eigen/Core>
#include <Eigen/Geometry>

#include "Stabilization/RawData.h"
#include "Stabilization/Stabilizer.h"
#include "Stabilization/StabilizerBackend.h"

namespace cor {
struct GyroSample;
namespace Stabilizer {
class GyroStabilizer;
}
}  // namespace cor

namespace orxrender {

class CircularQueue;
class MotionFilterBase;
class MotionFilter;

class SequenceStabilizer : public Stabilizer {
 public:
  using ProgressCallback = std::function<void(int64_t total, int64_t loaded)>;

  // The gyro data must be set. motionFilterType picks the motion filter:
  // 0 the file filter (the live sliding window for live Sorrel wide-angle
  // sources), 3 and 5 the file filter, 2 and 4 the live Kalman filter, 1 and
  // 6 the live sliding window, anything else none. An empty backend is the
  // gyro library's.
  SequenceStabilizer(std::shared_ptr<GyroRawData> gyro, std::shared_ptr<ExposureRawData> exposure,
                     std::shared_ptr<ExposureRawData> secondExposure, std::shared_ptr<TimelapseRawData> timelapse,
                     int stabType, int filterKind, int motionFilterType,
                     std::shared_ptr<const StabilizerBackend> backend = nullptr);
  SequenceStabilizer(std::shared_ptr<GyroRawData> gyro, int stabType, int filterKind, int motionFilterType);
  SequenceStabilizer(std::shared_ptr<GyroRawData> gyro, std::shared_ptr<ExposureRawData> exposure, int stabType,
                     int filterKind, int motionFilterType);
  SequenceStabilizer(std::shared_ptr<GyroRawData> gyro, std::shared_ptr<ExposureRawData> exposure,
                     std::shared_ptr<TimelapseRawData> timelapse, int stabType, int filterKind,
                     int motionFilterType);
  ~SequenceStabilizer() override;

  // ---- Loading ----
  bool LoadData() override;
  bool UpdateGyroData() override;
  // The fixed rotations (main rotation, posture, bullet-time direction) from
  // another copy of the gyro data, which is left as it is.
  bool CaculateDataFromRawGyroData(const std::shared_ptr<GyroRawData>& gyro);
  // Queue entries for these times (ms).
  void GetGyroMatrixImmediately(const std::vector<int64_t>& times);
  // Ends a running load at its next batch (the load then releases the raw
  // data); without a running load the raw data is released at once.
  void StopLoading();
  // Called outside the mutex after every fed batch with (samples, fed so far);
  // it may call StopLoading.
  void SetLoadProgressCallback(ProgressCallback callback);

  // ---- Queries (times in ms) ----
  glm::mat4 GetStabilizedMatrix(double time) override;
  glm::quat GetStabilizedQuaternion(double time) override;
  glm::quat GetStabilizerQuaternion(double time) override;
  glm::quat GetDirectionalQuaternion(double time) override;
  glm::mat4 GetStabilizerMatrix(double time) override;
  glm::mat4 GetDirectionalMatrix(double time) override;
  double GetGyroTimestamp(double frameTime) override;
  double GetSecondaryGyroTimestamp(double frameTime) override;
  double GetAbsoluteGyroTimestamp(double frameTime);
  // One inverse render-frame orientation per time, in the given order.
  std::vector<glm::quat> GetMultipleStabilizerQuaternions(const std::vector<double>& times);
  // The 2x3 roll fix of a flat image; empty without a lens rotation or an orientation.
  Eigen::MatrixXd Get2DImageRotationFixMatrix(double time, int width, int height);
  // True when the view leaves the lens image under the rolling-shutter sweep.
  bool CheckSweepBoundary(double frameTime, bool flag);

  // ---- Settings ----
  void SetStabType(int type) override;
  int GetStabType() override { return stabType_.load(); }
  void SetStabSubType(int type) override { stabSubType_.store(type); }
  int GetStabSubType() override { return stabSubType_.load(); }
  bool HasChangedSince(int version, int& current) override;
  int GetFilterKind() const { return filterKind_; }
  void SetSourceOffset(const std::string& offset);
  // The offset last taken by SetSourceOffset; empty before.
  std::string GetSourceOffset() const;
  void SetOffsetRotation(const std::string& offset);
  void SetGyroFilterRenderFovAdjust(double sphereRadius, double distance, double verticalFov, double ratio,
                                    double xScale, double yScale);
  // The vertical field of view (radians) of the last render adjustment; 0
  // before the first.
  double GetRenderVerticalFov() const;
  void SetDurationForSlidingWindowFilter(int windowSize, double frameRate);
  void SetOnlineKFCenterViewportAndSmoothFactor(float x, float y, float z, double smooth, double verticalSmooth);
  double CheckLookUpRate(double time, float x, float y, float z);
  bool FeedFrameTimestamps(const std::vector<double>& frameTimes, bool reset);
  bool FeedFrameTimestamps(const std::vector<int64_t>& frameTimes, bool reset);
  void SetMultiBatch(bool on);
  bool IsMultiBatch() const { return multiBatch_.load(); }
  // A new, unfed file filter with the source's offset, view values and instance type.
  std::shared_ptr<MotionFilter> CloneMotinFilter(const std::shared_ptr<MotionFilterBase>& source);

  // Unsupported: each stops the program.
  bool IsPreparedForRealtimeAntiShake();
  void SetDurationForSlidingWindowSize(int size);
  void SetGyroFilterRenderFovAdjust(double sphereRadius, double distance, double verticalFov, double ratio);
  void SetSourceInfo(double width, double height, int lensType);
  void SetSourceFisheyeType(int type);

  // ---- Serialized buffer ----
  bool GetSerializedStabilizerBuffer(std::shared_ptr<std::vector<uint8_t>>& out);
  void SetSerializedStabilizerBuffer(std::shared_ptr<std::vector<uint8_t>> buffer);
  // Forgets a buffer that was set (the next load reads the gyro data).
  void DropSerializedStabilizerBuffer() { buffer_.reset(); }
  bool IsSerializedBufferAccepted(const std::shared_ptr<std::vector<uint8_t>>& buffer);

  void PrintInfo() override;
  SequenceStabilizer* AsSequenceStabilizer() override { return this; }

  // ---- Accessors ----
  void SetGyroRawData(std::shared_ptr<GyroRawData> gyro) { gyroRawData_ = std::move(gyro); }
  std::shared_ptr<ExposureRawData> GetExposureRawData() const { return exposure_; }
  std::shared_ptr<ExposureRawData> GetSecondaryExposureRawData() const { return secondExposure_; }
  std::shared_ptr<TimelapseRawData> GetTimelapseRawData() const { return timelapse_; }
  bool IsLoaded() const { return loaded_; }
  int64_t GetFirstFrameTimestamp() const;
  void SetQueueCapacity(int capacity);
  int GetQueueCapacity() const;
  int GetOrientationStoreLimit() const { return storeLimit_; }
  void SetOrientationStoreLimit(int limit);
  void SetBidirectionOptimize(bool on) { bidirectional_ = on; }
  void SetBatchConsumeCount(int64_t count) { batchConsumeCount_ = count; }
  void SetLensRotation(const glm::mat4& rotation);
  bool HasLensRotation() const { return hasLensRotation_; }
  glm::quat GetLensRotation() const { return lensRotation_; }
  // The fixed rotations record, read under the mutex.
  uint16_t GetPostureCode() const { return Fixed().postureCode; }
  Eigen::Vector3d GetBulletTimeDirection() const { return Fixed().bulletDirection; }
  Eigen::Quaterniond GetMainRotation() const { return Fixed().mainRotation; }
  Eigen::Quaterniond GetOffsetRotation() const { return Fixed().offsetRotation; }
  float GetDelayTimeMs() const { return delayTimeMs_; }
  float GetSweepTimeMs() const { return sweepTimeMs_; }
  void SetDelayTimeMs(float ms) { delayTimeMs_ = ms; }
  void SetSweepTimeMs(float ms) { sweepTimeMs_ = ms; }
  // The gyro stabiliser and the motion filter (a copy of the pointer, taken under the mutex).
  const std::shared_ptr<GyroStore>& GetGyroStore() const { return store_; }
  // The gyro library's stabiliser behind the store; empty with another back end.
  const std::shared_ptr<cor::Stabilizer::GyroStabilizer>& GetGyroStabilizer() const { return gyroStabilizer_; }
  const std::shared_ptr<const StabilizerBackend>& GetBackend() const { return backend_; }
  std::shared_ptr<MotionFilterBase> GetMotionFilter();
  // The gyro type of the raw data (its sensor axes); -1 without gyro data.
  int GyroType() const;

 private:
  struct FixedRotations {
    Eigen::Quaterniond mainRotation = Eigen::Quaterniond::Identity();
    Eigen::Quaterniond offsetRotation = Eigen::Quaterniond::Identity();
    uint16_t postureCode = 1;
    Eigen::Vector3d bulletDirection = Eigen::Vector3d(0, 0, 1);
  };

  FixedRotations Fixed() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return fixed_;
  }
  double TimeStep(int stabType);
  std::vector<int64_t> TimelapseTimes();
  bool HasBuffer() const { return buffer_ && !buffer_->empty(); }
  // The walk over the gyro data; collects the samples into samples when set.
  bool LoadGyroData(std::vector<cor::GyroSample>* samples, bool collectTimestamps);
  void FeedBatch(const std::vector<cor::GyroSample>& samples);
  void FeedFilter(const std::shared_ptr<MotionFilterBase>& filter, double first, double last);
  void CaculateData(const std::vector<cor::GyroSample>& samples);
  void ReleaseRawData();
  double GyroTimestamp(const std::shared_ptr<ExposureRawData>& exposure, double frameTime);
  // A new file filter set up for the stab type; initialised, not fed.
  std::shared_ptr<MotionFilter> MakeFileFilter(int stabType, int instanceType);

  std::shared_ptr<const StabilizerBackend> backend_;
  std::unique_ptr<CircularQueue> queue_;
  std::shared_ptr<GyroRawData> gyroRawData_;
  std::shared_ptr<ExposureRawData> exposure_;
  std::shared_ptr<ExposureRawData> secondExposure_;
  std::shared_ptr<TimelapseRawData> timelapse_;
  glm::quat lensRotation_ = glm::quat(1.0f, 0.0f, 0.0f, 0.0f);
  bool hasLensRotation_ = false;
  std::atomic<bool> multiBatch_{false};
  bool loaded_ = false;
  std::shared_ptr<std::vector<uint8_t>> buffer_;
  std::atomic<int> stabType_;
  int32_t filterKind_;
  std::atomic<int> changeCounter_{0};
  std::string sourceOffset_;  // under mutex_
  double renderVerticalFov_ = 0.0;  // under mutex_
  std::shared_ptr<GyroStore> store_;
  std::shared_ptr<cor::Stabilizer::GyroStabilizer> gyroStabilizer_;
  std::shared_ptr<MotionFilterBase> filter_;
  mutable std::mutex mutex_;
  bool processed_ = false;
  std::atomic<int> stabSubType_{2};
  FixedRotations fixed_;
  float sweepTimeMs_ = 0.0f;
  int32_t storeLimit_ = -1;
  bool bidirectional_ = true;
  int64_t batchConsumeCount_ = 0;
  float delayTimeMs_ = 0.0f;
  int32_t slidingWindowSize_ = 0;
  double slidingWindowFrameRate_ = 0.0;
  bool stopLoading_ = false;  // under the mutex
  bool loading_ = false;      // under the mutex
  ProgressCallback progress_;
  std::vector<int64_t> timestamps_;
};

// The options of Stabilizer::ResolveSequenceStabilizer, with every caller's defaults.
struct ResolveGyroOptions {
  bool autoStabType = true;
  int32_t stabType = 0;
  bool streamGyroData = false;
  int64_t batchConsumeCount = 8192;
  bool loadData = true;
  double rangeStart = 0.0;  // seconds from the first frame
  double rangeEnd = 0.0;    // non-zero: copy [rangeStart, rangeEnd) only
  std::shared_ptr<std::vector<uint8_t>> serializedBuffer;
  bool allowSparseGyroData = false;
  bool autoFilterKind = true;
  int32_t filterKind = 10;
  int32_t motionFilterType = 0;
};

}  // namespace orxrender
