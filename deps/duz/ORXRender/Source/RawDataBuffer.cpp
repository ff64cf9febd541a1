/*
 * Holds fixed-size records either in a vector or as a byte range of a file, with matching read
 * operations for both. In the file buffer, cursor_ names the record at which the source stands, so
 * reads in sequence need no real seek. That only works if each source movement updates cursor_, or
 * sets it to Size() when the position is unknown. A failed return to the start sets failed_, and
 * indexed reads then give false.
 */
#include "Source/RawDataBuffer.h"

#include <climits>
#include <cstring>

extern "C" {
#include <libavutil/error.h>
}

#include "av_toolbox/av_io_source.h"
#include "av_toolbox/buffered_io_source.h"
#include "llog/llog.h"

namespace orxrender {

namespace {

constexpr unsigned kReadAheadBytes = 0x100000;  // 1 MiB
constexpr int64_t kNoNetworkId = -2147483648LL;

}  // namespace

// ---- MemoryBuffer ------------------------------------------------------------

template <typename T>
MemoryBuffer<T>::MemoryBuffer(const uint8_t* bytes, size_t length) {
  // The division drops an incomplete last record: 10 bytes of 4-byte records give 2 items.
  items_.resize(length / sizeof(T));
  if (!items_.empty()) std::memcpy(items_.data(), bytes, items_.size() * sizeof(T));
}

template <typename T>
bool MemoryBuffer<T>::Get(T& out, uint64_t index) {
  if (index >= items_.size()) return false;
  out = items_[index];
  return true;
}

template <typename T>
bool MemoryBuffer<T>::GetRange(uint64_t start, uint64_t count, std::vector<T>& out) {
  const uint64_t n = items_.size();
  // Comparing with n - count avoids an overflow in start + count, and testing count first keeps
  // the subtraction from wrapping. With 10 items and a count of 4, the highest start is 6.
  if (count > n || start > n - count) return false;
  out.resize(count);
  for (uint64_t i = 0; i < count; ++i) {
    if (!Get(out[i], start + i)) return false;
  }
  return true;
}

template <typename T>
bool MemoryBuffer<T>::ConsumeClear(uint64_t chunk, const Callback& callback, bool clear) {
  const uint64_t n = Size();
  if (chunk == 0 || chunk > n) chunk = n;
  std::vector<T> scratch(chunk);
  bool result = true;
  for (uint64_t c = 0; c < n;) {
    // The last chunk shrinks to what is left: 10 items in chunks of 4 arrive as 4, 4 and 2.
    if (n - c < chunk) chunk = n - c;
    // The size is asked again each round, so a buffer that shrank during a callback ends the pass
    // with false.
    if (Size() < c + chunk) {
      result = false;
      break;
    }
    for (uint64_t i = 0; i < chunk; ++i) Get(scratch[i], c + i);
    bool stop = false;
    callback(scratch.data(), chunk, stop);
    c += chunk;
    // Stopping early is not a failure: result stays true, and the clearing below still takes
    // place.
    if (stop) break;
  }
  if (clear) {
    cursor_ = 0;
    // The swap releases the memory, which clear() would leave as capacity.
    std::vector<T>().swap(items_);
  }
  return result;
}

template <typename T>
bool MemoryBuffer<T>::Seek(uint64_t index) {
  if (index >= items_.size()) return false;
  cursor_ = index;
  return true;
}

// ---- MemCachedFileBuffer -----------------------------------------------------

template <typename T>
MemCachedFileBuffer<T>::MemCachedFileBuffer(const std::string& url, int64_t start, int64_t end)
    : start_(start), end_(end) {
  auto inner = std::make_shared<cor::AVIOSource>(url, 0, AVIO_FLAG_READ, kNoNetworkId);
  source_ = std::make_shared<cor::BufferedIOSource>(inner, kReadAheadBytes, 0, nullptr, false);
  Rewind();
}

template <typename T>
MemCachedFileBuffer<T>::~MemCachedFileBuffer() = default;

template <typename T>
bool MemCachedFileBuffer<T>::Rewind() {
  if (source_->Seek(start_, SEEK_SET) != start_) {
    LLOG(ERROR) << "failed seek to: " << start_;
    failed_ = true;
    return false;
  }
  return true;
}

template <typename T>
uint64_t MemCachedFileBuffer<T>::Size() {
  return end_ > start_ ? static_cast<uint64_t>(end_ - start_) / sizeof(T) : 0;
}

template <typename T>
bool MemCachedFileBuffer<T>::Seek(uint64_t index) {
  if (failed_) return false;
  // The bound comes first: after a whole pass the cursor stands at Size, and
  // a read there would return the bytes behind the block.
  if (index >= Size()) return false;
  if (index == cursor_) return true;
  // Indexes count records from start_: with start_ at 100 and 56-byte records, index 2 is at byte
  // 212.
  const int64_t position = start_ + static_cast<int64_t>(index * sizeof(T));
  if (source_->Seek(position, SEEK_SET) == position) {
    cursor_ = index;
    return true;
  }
  // No index that passes the bound check equals Size(), so the next Seek cannot take the shortcut
  // and must move the source.
  cursor_ = Size();
  return false;
}

template <typename T>
bool MemCachedFileBuffer<T>::Get(T& out, uint64_t index) {
  if (failed_ || !Seek(index)) return false;
  if (source_->Read(reinterpret_cast<uint8_t*>(&out), sizeof(T)) != static_cast<int>(sizeof(T))) {
    cursor_ = Size();  // the source stands somewhere unknown: the next read seeks
    return false;
  }
  ++cursor_;
  return true;
}

template <typename T>
bool MemCachedFileBuffer<T>::GetRange(uint64_t start, uint64_t count, std::vector<T>& out) {
  const uint64_t n = Size();
  if (failed_ || count > n || start > n - count) return false;
  // Read works with int byte counts, so a larger range is refused before the cast below could
  // overflow.
  if (count > static_cast<uint64_t>(INT_MAX) / sizeof(T)) return false;
  if (count == 0) {
    out.clear();
    return true;
  }
  if (!Seek(start)) return false;
  out.resize(count);
  const int bytes = static_cast<int>(count * sizeof(T));
  if (source_->Read(reinterpret_cast<uint8_t*>(out.data()), bytes) != bytes) {
    cursor_ = Size();
    return false;
  }
  cursor_ += count;
  return true;
}

template <typename T>
bool MemCachedFileBuffer<T>::ConsumeClear(uint64_t chunk, const Callback& callback, bool clear) {
  const uint64_t n = Size();
  if (chunk == 0 || chunk > n) chunk = n;
  std::vector<T> items;
  bool result = true;
  for (uint64_t consumed = 0; consumed < n;) {
    if (n - consumed < chunk) chunk = n - consumed;
    // Reads by absolute index, so a pass starts at record 0 wherever the cursor was. The chunk
    // must also fit GetRange's byte limit, or the pass ends with false.
    if (!GetRange(consumed, chunk, items)) {
      result = false;
      break;
    }
    bool stop = false;
    callback(items.data(), items.size(), stop);
    consumed += chunk;
    if (stop) break;
  }
  if (clear) {
    cursor_ = 0;
    // An empty range makes Size() 0, so later indexed reads fail at the bound check.
    start_ = end_;
  } else if (!failed_ && Rewind()) {
    // The cursor returns to 0 only once the source really stands at start_; otherwise a read of
    // record 0 would skip its seek and return other bytes.
    cursor_ = 0;
  }
  return result;
}

template <typename T>
void MemCachedFileBuffer<T>::Interrupt() {
  std::shared_ptr<cor::BufferedIOSource> source = source_;
  if (source) source->Interrupt();
}

#define ORXRENDER_RAW_BUFFER_INSTANTIATE(T) \
  template class MemoryBuffer<T>;           \
  template class MemCachedFileBuffer<T>;
// The template bodies are in a source file, so a record type must be in this list for other source
// files to link against its buffers.
ORXRENDER_RAW_RECORD_TYPES(ORXRENDER_RAW_BUFFER_INSTANTIATE)
#undef ORXRENDER_RAW_BUFFER_INSTANTIATE

}  // namespace orxrender
