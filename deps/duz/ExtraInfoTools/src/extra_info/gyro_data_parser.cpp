/*
 * Keeps gyro samples as a flat byte array and reads them in 56-byte steps. Parse fills the array,
 * either directly from the block or through a serializer that unwraps it first; Next and the two
 * seek methods then share one cursor and current time. RepeatTo replaces the array with a longer
 * or shorter one built from shifted copies. Bytes after the last whole sample are never returned
 * as a sample.
 */
#include "extra_info/gyro_data_parser.h"

#include <cstdint>
#include <cstring>
#include <fstream>
#include <stdexcept>

#include "llog/llog.h"

namespace extra_info {

GyroDataParser::GyroDataParser(int64_t time_offset) : time_offset_(time_offset) {}

GyroDataParser::GyroDataParser(std::shared_ptr<GyroDataSerializer> serializer)
    : serializer_(std::move(serializer)) {}

bool GyroDataParser::Parse(const std::vector<uint8_t>& block) {
  if (serializer_) {
    std::vector<uint8_t> samples;
    int64_t offset = 0;
    int32_t type = 0;
    // Decoding goes into locals, so a failure leaves the earlier samples and offset in place.
    if (!serializer_->DeserializeGyroData(block, samples, offset, type)) return false;
    samples_ = std::move(samples);
    time_offset_ = offset;
    data_type_ = type;
    count_ = samples_.size() / kGyroSampleSize;
    return true;
  }
  samples_ = block;
  count_ = samples_.size() / kGyroSampleSize;
  // An offset given to the constructor wins; only 0 is replaced by the first sample's timestamp.
  if (time_offset_ == 0 && count_ > 0) time_offset_ = At(0).timestamp;
  return true;
}

GyroSample GyroDataParser::At(uint64_t index) const {
  GyroSample s;
  // Does no range check: callers must pass an index below the number of whole samples. Copying
  // avoids alignment demands on the byte array.
  std::memcpy(&s, samples_.data() + index * kGyroSampleSize, kGyroSampleSize);
  return s;
}

bool GyroDataParser::Next(GyroSample& out) {
  if (cursor_ < 0 || (uint64_t(cursor_) + 1) * kGyroSampleSize > samples_.size()) return false;
  out = At(static_cast<uint64_t>(cursor_));
  ++cursor_;
  current_time_ = out.timestamp;
  return true;
}

bool GyroDataParser::SeekToIndex(uint64_t index) {
  // The second test is needed because the cursor is an int32_t.
  if (index >= samples_.size() / kGyroSampleSize || index > uint64_t(INT32_MAX)) return false;
  cursor_ = static_cast<int32_t>(index);
  current_time_ = At(index).timestamp;
  return true;
}

bool GyroDataParser::SeekToTime(int64_t time_ms) {
  // A time after the last sample is refused, while one before the first selects index 0. The
  // search relies on ascending timestamps: with 10, 20, 30 and a time of 15, the cursor becomes 1
  // and the current time stays 15 until Next sets it to 20.
  if (count_ == 0 || time_ms > At(count_ - 1).timestamp) return false;
  current_time_ = time_ms;
  uint64_t lo = 0, hi = count_ - 1;  // first sample at or after time_ms
  while (lo < hi) {
    uint64_t mid = lo + (hi - lo) / 2;
    if (At(mid).timestamp < time_ms)
      lo = mid + 1;
    else
      hi = mid;
  }
  cursor_ = static_cast<int32_t>(lo);
  return true;
}

namespace {

// Timestamps come from the file: the shifted copies are computed exactly in
// 128 bits and clamped to the 64-bit range instead of overflowing.
int64_t ShiftedTime(int64_t t, int64_t copies, __int128 period) {
  const __int128 v = static_cast<__int128>(t) + static_cast<__int128>(copies) * period;
  if (v > INT64_MAX) return INT64_MAX;
  if (v < INT64_MIN) return INT64_MIN;
  return static_cast<int64_t>(v);
}

}  // namespace

int64_t GyroDataParser::RepeatTo(uint64_t n) {
  CHECK(count_ > 0) << "RepeatTo needs at least one gyro sample";
  std::vector<uint8_t> out;
  // Checked first so that the multiplication by 56 below cannot wrap.
  if (n > out.max_size() / kGyroSampleSize) throw std::length_error("RepeatTo: too many samples");
  const int64_t first = At(0).timestamp;
  // Each copy starts 3 ms after the previous copy's last sample: timestamps 100 and 110 give a
  // period of 13, so the second copy starts at 113.
  const __int128 period = static_cast<__int128>(At(count_ - 1).timestamp) - first + 3;
  const uint64_t whole = count_ * kGyroSampleSize;  // bytes of the whole samples
  const uint64_t bytes = n * kGyroSampleSize;
  out.reserve(bytes);
  int64_t copies = 0;
  // The strict comparison leaves the final copy, even a full one, to the loop below, so copies
  // ends as its number. Going from 2 samples to 4 writes one copy here and one there. If n does
  // not exceed the count, this loop is skipped and the samples are cut to n.
  while (out.size() + whole < bytes) {
    for (uint64_t i = 0; i < count_; ++i) {
      GyroSample s = At(i);
      s.timestamp = ShiftedTime(s.timestamp, copies, period);
      const auto* p = reinterpret_cast<const uint8_t*>(&s);
      out.insert(out.end(), p, p + kGyroSampleSize);
    }
    ++copies;
  }
  for (uint64_t i = 0; out.size() < bytes; ++i) {
    GyroSample s = At(i);
    s.timestamp = ShiftedTime(s.timestamp, copies, period);
    const auto* p = reinterpret_cast<const uint8_t*>(&s);
    out.insert(out.end(), p, p + kGyroSampleSize);
  }
  // Replaced only now, because At reads the old samples throughout both loops.
  samples_ = std::move(out);
  count_ = n;
  return ShiftedTime(first, copies, period);
}

std::ostream& operator<<(std::ostream& os, const GyroSample& s) {
  os << s.timestamp;
  for (double v : s.accel) os << "_" << v;
  for (double v : s.gyro) os << "_" << v;
  return os;
}

bool DumpGyroSamples(const std::vector<uint8_t>& samples, const std::string& path) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return false;
  out.precision(17);
  for (size_t i = 0; (i + 1) * kGyroSampleSize <= samples.size(); ++i) {
    GyroSample s;
    std::memcpy(&s, samples.data() + i * kGyroSampleSize, kGyroSampleSize);
    out << s << "\n";
  }
  return static_cast<bool>(out);
}

}  // namespace extra_info
