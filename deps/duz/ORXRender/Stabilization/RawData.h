// The raw-data objects that carry an asset's sensor records to the
// stabiliser: one abstract class per stream and its form over an already
// recorded buffer. This file holds their construction and plain accessors;
// the time lookups live beside them.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>

#include "Source/RawDataBuffer.h"

namespace orxrender {

class GyroRawData {
 public:
  GyroRawData(int32_t gyroType, int64_t firstFrameTimestamp)
      : gyroType_(gyroType), firstFrameTimestamp_(firstFrameTimestamp) {}
  virtual ~GyroRawData() = default;

  int32_t GetGyroType() const { return gyroType_; }
  // Sensor-clock time (ms) of the clip's first video frame.
  int64_t GetFirstFrameTimestamp() const { return firstFrameTimestamp_; }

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

  Buffer& GetBuffer() { return buffer_; }
  bool IsFileBacked() const { return fileBacked_; }

 private:
  Buffer buffer_;
  bool fileBacked_;
};

class ExposureRawData {
 public:
  explicit ExposureRawData(int64_t timestampOffset) : timestampOffset_(timestampOffset) {}
  virtual ~ExposureRawData() = default;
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

  Buffer& GetBuffer() { return buffer_; }

 private:
  Buffer buffer_;
  std::mutex mutex_;
};

class TimelapseRawData {
 public:
  explicit TimelapseRawData(double frameRate) : frameRate_(frameRate) {}
  virtual ~TimelapseRawData() = default;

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

  Buffer& GetBuffer() { return buffer_; }

 private:
  Buffer buffer_;
  std::mutex mutex_;
};

class ThreeARawData {
 public:
  virtual ~ThreeARawData() = default;
};

class FixedThreeARawData : public ThreeARawData {
 public:
  using Buffer = std::shared_ptr<RawDataBuffer<RawThreeAItem>>;
  FixedThreeARawData(int64_t timestampOffset, Buffer buffer)
      : buffer_(std::move(buffer)), timestampOffset_(timestampOffset) {}

  Buffer& GetBuffer() { return buffer_; }
  int64_t GetTimestampOffset() const { return timestampOffset_; }

 private:
  Buffer buffer_;
  int64_t timestampOffset_;
  std::mutex mutex_;
};

}  // namespace orxrender
