// The raw-data objects that carry an asset's sensor records to the
// stabiliser: one abstract class per stream and its form over an already
// recorded buffer. The gyro records are handed over once in batches; the
// exposure, time-lapse and 3A records are looked up by time.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "Source/RawDataBuffer.h"

namespace orxrender {

class GyroRawData {
 public:
  // (records of the batch, record count, batch index from 0, stop flag).
  using BatchCallback = std::function<void(const RawGyroItem* items, uint64_t count, uint64_t batch, bool& stop)>;

  GyroRawData(int32_t gyroType, int64_t firstFrameTimestamp)
      : gyroType_(gyroType), firstFrameTimestamp_(firstFrameTimestamp) {}
  virtual ~GyroRawData() = default;

  // Hands every record over in batches of batchSize (0: one batch). True when
  // every record was delivered or the callback stopped the pass.
  virtual bool ForEachBatch(uint64_t batchSize, const BatchCallback& callback) = 0;
  virtual uint64_t GetCount() = 0;
  virtual void Release() = 0;
  virtual bool IsFileBacked() const = 0;
  // 0 for recorded data, 1 for a live stream.
  virtual int32_t GetGyroSourceType() const { return 0; }

  int32_t GetGyroType() const { return gyroType_; }
  void SetGyroType(int32_t gyroType) { gyroType_ = gyroType; }
  // Sensor-clock time (ms) of the clip's first video frame.
  int64_t GetFirstFrameTimestamp() const { return firstFrameTimestamp_; }
  void SetFirstFrameTimestamp(int64_t timestamp) { firstFrameTimestamp_ = timestamp; }

 protected:
  int32_t gyroType_;
  int64_t firstFrameTimestamp_;
};

class FixedGyroRawData : public GyroRawData {
 public:
  using Buffer = std::shared_ptr<RawDataBuffer<RawGyroItem>>;
  FixedGyroRawData(int32_t gyroType, int64_t firstFrameTimestamp, Buffer buffer)
      : GyroRawData(gyroType, firstFrameTimestamp),
        buffer_(std::move(buffer)),
        fileBacked_(buffer_ && buffer_->IsFileBacked()) {}

  // The records can be consumed once: the buffer is emptied and dropped, a
  // second pass returns true without calling back.
  bool ForEachBatch(uint64_t batchSize, const BatchCallback& callback) override;
  uint64_t GetCount() override { return buffer_ ? buffer_->Size() : 0; }
  void Release() override;
  bool IsFileBacked() const override { return fileBacked_; }
  int32_t GetGyroSourceType() const override { return 0; }

  Buffer& GetBuffer() { return buffer_; }

 private:
  Buffer buffer_;
  bool fileBacked_;
};

// Owned through shared pointers made with the concrete type.
class ExposureRawData {
 public:
  explicit ExposureRawData(int64_t timestampOffset) : timestampOffset_(timestampOffset) {}
  virtual ~ExposureRawData() = default;

  // The first record at or after time + offset (ms); the last one past the
  // end; an all-zero record when the buffer is empty.
  virtual RawExposureItem GetExposureAt(int64_t time) = 0;
  virtual uint64_t GetCount() = 0;
  virtual void Release() = 0;

  // Added to every query time: the clip's first-frame timestamp.
  int64_t GetTimestampOffset() const { return timestampOffset_; }

 protected:
  int64_t timestampOffset_;
};

class FixedExposureRawData : public ExposureRawData {
 public:
  using Buffer = std::shared_ptr<RawDataBuffer<RawExposureItem>>;
  FixedExposureRawData(int64_t timestampOffset, Buffer buffer)
      : ExposureRawData(timestampOffset), buffer_(std::move(buffer)) {}

  RawExposureItem GetExposureAt(int64_t time) override;
  uint64_t GetCount() override { return buffer_ ? buffer_->Size() : 0; }
  void Release() override;

  Buffer& GetBuffer() { return buffer_; }

 private:
  Buffer buffer_;
  std::mutex mutex_;
};

class TimelapseRawData {
 public:
  // A rate that is not finite or not above 0 counts as missing: 30.0.
  explicit TimelapseRawData(double frameRate);
  virtual ~TimelapseRawData() = default;

  // Capture timestamp (ms) of the frame shown at a presentation time (ms).
  virtual double SystemTimestampFromVideoPts(double pts) = 0;
  // Presentation time (ms) of the frame captured at a timestamp (ms).
  virtual double VideoPtsFromSystemTimestamp(double timestamp) = 0;
  virtual uint64_t GetCount() = 0;
  virtual std::vector<int64_t> GetTimestamps() = 0;
  // Spacing (s) of the two middle records; 1.0 with fewer than two.
  virtual double GetInterval() = 0;
  virtual void Release() = 0;

  double GetFrameRate() const { return frameRate_; }
  // Capture time of the first time-lapse frame; -1 until set.
  int64_t GetFirstTimestamp() const { return firstTimestamp_; }
  void SetFirstTimestamp(int64_t timestamp) { firstTimestamp_ = timestamp; }

 protected:
  double frameRate_;
  int64_t firstTimestamp_ = -1;
};

class FixedTimelapseRawData : public TimelapseRawData {
 public:
  using Buffer = std::shared_ptr<RawDataBuffer<RawTimelapseItem>>;
  FixedTimelapseRawData(double frameRate, Buffer buffer)
      : TimelapseRawData(frameRate), buffer_(std::move(buffer)) {}

  double SystemTimestampFromVideoPts(double pts) override;
  double VideoPtsFromSystemTimestamp(double timestamp) override;
  uint64_t GetCount() override { return buffer_ ? buffer_->Size() : 0; }
  std::vector<int64_t> GetTimestamps() override;
  double GetInterval() override;
  void Release() override;

  Buffer& GetBuffer() { return buffer_; }

 private:
  Buffer buffer_;
  std::mutex mutex_;
};

class ThreeARawData {
 public:
  virtual ~ThreeARawData() = default;
  // The first record at or after time + offset (ms), the last one past the
  // end; false when no record can be read.
  virtual bool GetThreeAAt(int64_t time, RawThreeAItem& out) = 0;
  virtual bool IsFileBacked() = 0;
};

class FixedThreeARawData : public ThreeARawData {
 public:
  using Buffer = std::shared_ptr<RawDataBuffer<RawThreeAItem>>;
  FixedThreeARawData(int64_t timestampOffset, Buffer buffer)
      : buffer_(std::move(buffer)), timestampOffset_(timestampOffset) {}

  bool GetThreeAAt(int64_t time, RawThreeAItem& out) override;
  bool IsFileBacked() override { return buffer_ && buffer_->IsFileBacked(); }
  void Release();

  Buffer& GetBuffer() { return buffer_; }
  int64_t GetTimestampOffset() const { return timestampOffset_; }

 private:
  Buffer buffer_;
  int64_t timestampOffset_;
  std::mutex mutex_;
};

}  // namespace orxrender
