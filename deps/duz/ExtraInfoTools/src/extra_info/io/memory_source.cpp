/*
 * Keeps a growable byte buffer behind the same interface as files, so IOTool can run an edit on a
 * copy of the trailer. length_ is the visible size and capacity_ the allocated one; Write grows
 * both as needed, while Truncate lowers only length_.
 */
#include <cstdlib>
#include <cstring>
#include <limits>

#include "extra_info/io_source.h"

namespace extra_info {

MemorySource::MemorySource(const void* data, int32_t length) {
  if (length > 0 && data != nullptr) {
    data_ = new uint8_t[length];
    std::memcpy(data_, data, static_cast<size_t>(length));
    length_ = length;
    capacity_ = length;
  }
}

MemorySource::~MemorySource() { delete[] data_; }

int MemorySource::Open(int64_t& length) {
  length = length_;
  return 0;
}

int MemorySource::Read(void* buffer, int32_t count, int64_t offset) {
  if (count < 0 || offset < 0 || offset + count > length_) return -1;
  if (count > 0 && buffer == nullptr) return -1;
  if (count > 0) std::memcpy(buffer, data_ + offset, static_cast<size_t>(count));
  return 0;
}

int MemorySource::Write(const void* data, int32_t count, int64_t offset) {
  if (count < 0 || (count > 0 && data == nullptr)) return -1;
  // A negative offset appends. With length_ 10, writing 4 bytes at 12 needs 16 and zeroes bytes 10
  // and 11. The limit exists because length_ is 32 bits wide.
  const int64_t pos = offset < 0 ? length_ : offset;
  const int64_t needed = pos + count;
  if (needed > std::numeric_limits<int32_t>::max()) return -1;
  if (needed > capacity_) {
    auto* grown = new uint8_t[needed];
    if (length_ > 0) std::memcpy(grown, data_, static_cast<size_t>(length_));
    if (pos > length_) std::memset(grown + length_, 0, static_cast<size_t>(pos - length_));
    delete[] data_;
    data_ = grown;
    capacity_ = needed;
  } else if (pos > length_) {
    // The gap can still hold bytes from before a Truncate, so it is cleared even without a new
    // allocation.
    std::memset(data_ + length_, 0, static_cast<size_t>(pos - length_));
  }
  if (count > 0) std::memcpy(data_ + pos, data, static_cast<size_t>(count));
  if (needed > length_) length_ = static_cast<int32_t>(needed);
  return 0;
}

int MemorySource::Truncate(int64_t length) {
  if (length < 0 || length > length_) return -1;
  length_ = static_cast<int32_t>(length);
  return 0;
}

// The caller owns the copy and releases it with delete[]. For an empty source only length is set.
void MemorySource::CopyData(uint8_t*& data, int32_t& length) const {
  if (length_ > 0) {
    length = length_;
    data = new uint8_t[length_];
    std::memcpy(data, data_, static_cast<size_t>(length_));
  } else {
    length = 0;
  }
}

}  // namespace extra_info
