// Typed buffers of the fixed-size sensor records that the camera stores in its
// metadata trailer (gyro, exposure, 3A, time-lapse frame times), either copied
// into memory or read from the file on demand. Records are carried byte for
// byte as they lie in the trailer; a buffer never converts them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace cor {
class BufferedIOSource;
}

namespace orxrender {

// Record types: packed, little-endian, timestamps in milliseconds on the
// camera clock ("first_frame_timestamp").
#pragma pack(push, 1)
struct RawGyroItem {
  int64_t timestamp = 0;
  double values[6] = {0, 0, 0, 0, 0, 0};  // two sensor vectors, as stored
};
struct RawExposureItem {
  int64_t timestamp = 0;
  double exposure = 0;
};
struct RawThreeAItem {
  uint32_t timestamp = 0;  // bytes 0-3
  uint8_t data[44] = {};   // the camera's 3A record, unchanged
};
struct RawTimelapseItem {
  int64_t timestamp = 0;  // capture time of one recorded frame
};
#pragma pack(pop)
static_assert(sizeof(RawGyroItem) == 56);
static_assert(sizeof(RawExposureItem) == 16);
static_assert(sizeof(RawThreeAItem) == 48);
static_assert(sizeof(RawTimelapseItem) == 8);

// Timestamp of any record, widened to signed 64 bits.
inline int64_t RecordTimestamp(const RawGyroItem& r) { return r.timestamp; }
inline int64_t RecordTimestamp(const RawExposureItem& r) { return r.timestamp; }
inline int64_t RecordTimestamp(const RawThreeAItem& r) { return static_cast<int64_t>(r.timestamp); }
inline int64_t RecordTimestamp(const RawTimelapseItem& r) { return r.timestamp; }

template <typename T>
class RawDataBuffer {
 public:
  // (first record of the chunk, records in the chunk, stop flag): set the flag
  // to end the walk early.
  using Callback = std::function<void(const T* items, uint64_t count, bool& stop)>;

  virtual ~RawDataBuffer() = default;
  // Copies record `index`; false at or past the end or when the read fails.
  virtual bool Get(T& out, uint64_t index) = 0;
  // Records [start, start + count) into out (resized to count).
  virtual bool GetRange(uint64_t start, uint64_t count, std::vector<T>& out) = 0;
  // ConsumeClear(chunk, callback, true).
  virtual bool Consume(uint64_t chunk, const Callback& callback) { return ConsumeClear(chunk, callback, true); }
  // Hands every record over in chunks (0 or more than Size: one chunk); with
  // clear the buffer is empty afterwards, otherwise it rewinds to record 0.
  virtual bool ConsumeClear(uint64_t chunk, const Callback& callback, bool clear) = 0;
  virtual bool Seek(uint64_t index) = 0;
  virtual uint64_t Tell() = 0;
  virtual uint64_t Size() = 0;
  // Asks a blocking read on another thread to stop.
  virtual void Interrupt() = 0;
  virtual bool IsFileBacked() = 0;
};

template <typename T>
class MemoryBuffer : public RawDataBuffer<T> {
 public:
  using typename RawDataBuffer<T>::Callback;
  explicit MemoryBuffer(const std::vector<T>& items) : items_(items) {}
  // The bytes of whole records (a trailing partial record is dropped).
  MemoryBuffer(const uint8_t* bytes, size_t length);

  bool Get(T& out, uint64_t index) override;
  bool GetRange(uint64_t start, uint64_t count, std::vector<T>& out) override;
  bool ConsumeClear(uint64_t chunk, const Callback& callback, bool clear) override;
  bool Seek(uint64_t index) override;
  uint64_t Tell() override { return cursor_; }
  uint64_t Size() override { return items_.size(); }
  void Interrupt() override {}
  bool IsFileBacked() override { return false; }

 private:
  std::vector<T> items_;
  uint64_t cursor_ = 0;
};

// Records in bytes [start, end) of a file (or any address the media layer
// opens), read through a buffered byte source with a 1 MiB read-ahead window.
template <typename T>
class MemCachedFileBuffer : public RawDataBuffer<T> {
 public:
  using typename RawDataBuffer<T>::Callback;
  MemCachedFileBuffer(const std::string& url, int64_t start, int64_t end);
  ~MemCachedFileBuffer() override;

  bool Get(T& out, uint64_t index) override;
  bool GetRange(uint64_t start, uint64_t count, std::vector<T>& out) override;
  bool ConsumeClear(uint64_t chunk, const Callback& callback, bool clear) override;
  bool Seek(uint64_t index) override;
  uint64_t Tell() override { return cursor_; }
  uint64_t Size() override;
  void Interrupt() override;
  bool IsFileBacked() override { return true; }

  bool failed() const { return failed_; }

 private:
  // Positions the source at byte start_; false (and failed) when it cannot.
  bool Rewind();

  int64_t start_;
  int64_t end_;
  uint64_t cursor_ = 0;
  std::shared_ptr<cor::BufferedIOSource> source_;
  bool failed_ = false;
};

#define ORXRENDER_RAW_RECORD_TYPES(X) X(RawGyroItem) X(RawExposureItem) X(RawThreeAItem) X(RawTimelapseItem)
#define ORXRENDER_RAW_BUFFER_EXTERN(T)          \
  extern template class MemoryBuffer<T>;        \
  extern template class MemCachedFileBuffer<T>;
ORXRENDER_RAW_RECORD_TYPES(ORXRENDER_RAW_BUFFER_EXTERN)
#undef ORXRENDER_RAW_BUFFER_EXTERN

}  // namespace orxrender
