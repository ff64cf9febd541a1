// Gyro samples of a trailer's gyro block.
#pragma once

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "extra_info/gyro_data_serializer.h"

namespace extra_info {

// One 56-byte sample as stored: timestamp in ms, acceleration in g,
// angular rate in rad/s.
#pragma pack(push, 1)
struct GyroSample {
  int64_t timestamp = 0;
  double accel[3] = {0, 0, 0};
  double gyro[3] = {0, 0, 0};
};
#pragma pack(pop)
static_assert(sizeof(GyroSample) == 56, "stored gyro sample is 56 bytes");

constexpr size_t kGyroSampleSize = 56;

class GyroDataParser {
 public:
  explicit GyroDataParser(int64_t time_offset = 0);
  explicit GyroDataParser(std::shared_ptr<GyroDataSerializer> serializer);
  virtual ~GyroDataParser() = default;

  bool Parse(const std::vector<uint8_t>& block);
  const std::vector<uint8_t>& Samples() const { return samples_; }
  uint64_t Count() const { return count_; }
  int64_t TimeOffset() const { return time_offset_; }
  int32_t DataType() const { return data_type_; }
  int32_t Cursor() const { return cursor_; }
  int64_t CurrentTime() const { return current_time_; }

  bool Next(GyroSample& out);
  bool SeekToIndex(uint64_t index);
  bool SeekToTime(int64_t time_ms);
  // Repeats the samples until there are n of them; returns the first
  // timestamp of the last (partial) copy. Requires at least one sample.
  // Shifted timestamps beyond the 64-bit range are clamped to it; more
  // samples than a vector can hold throw std::length_error.
  int64_t RepeatTo(uint64_t n);

 private:
  GyroSample At(uint64_t index) const;

  std::vector<uint8_t> samples_;
  uint64_t count_ = 0;
  int64_t time_offset_ = 0;
  int32_t data_type_ = -1;
  int32_t cursor_ = 0;
  int64_t current_time_ = 0;
  std::shared_ptr<GyroDataSerializer> serializer_;
};

// One line per whole sample: timestamp_v1_..._v6, 17 significant digits.
bool DumpGyroSamples(const std::vector<uint8_t>& samples, const std::string& path);
std::ostream& operator<<(std::ostream& os, const GyroSample& sample);

}  // namespace extra_info
