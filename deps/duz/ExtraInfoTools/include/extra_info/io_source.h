// Random-access byte sources the trailer tools work on.
#pragma once

#include <cstdint>
#include <string>

namespace extra_info {

class IOSource {
 public:
  virtual ~IOSource() = default;
  // Current length of the bytes. 0 on success, else the source's code.
  virtual int Open(int64_t& length) = 0;
  // Reads exactly count bytes at offset. 0 on success.
  virtual int Read(void* buffer, int32_t count, int64_t offset) = 0;
  // Writes count bytes at offset; an offset below 0 appends at the end.
  virtual int Write(const void* data, int32_t count, int64_t offset) = 0;
  // Cuts (or keeps) the bytes so that they end at length.
  virtual int Truncate(int64_t length) = 0;
};

// A local file. Every call opens and closes the file; stream failures give 1,
// truncation failures -1.
class FileSource : public IOSource {
 public:
  explicit FileSource(std::string path);
  int Open(int64_t& length) override;
  int Read(void* buffer, int32_t count, int64_t offset) override;
  int Write(const void* data, int32_t count, int64_t offset) override;
  int Truncate(int64_t length) override;
  const std::string& path() const { return path_; }

  static constexpr int kStreamError = 1;

 private:
  std::string path_;
};

// An http(s) URL read with ranged requests; read-only.
class HttpSource : public IOSource {
 public:
  HttpSource(std::string url, uint64_t network_id);
  int Open(int64_t& length) override;
  int Read(void* buffer, int32_t count, int64_t offset) override;
  int Write(const void* data, int32_t count, int64_t offset) override;  // -1
  int Truncate(int64_t length) override;                                 // -1

  // Time-outs in seconds: HEAD, ranged GET, and connecting.
  void SetTimeouts(long head_seconds, long read_seconds, long connect_seconds);

  // Codes of answers that are not what was asked for.
  static constexpr int kRangeIgnored = -6001;   // 200 with the whole resource
  static constexpr int kShortAnswer = -6002;    // fewer bytes than asked
  static constexpr int kNoLength = -6003;       // HEAD without a content length
  static constexpr int kBadRequest = -6004;     // negative count or offset

  const std::string& url() const { return url_; }
  uint64_t network_id() const { return network_id_; }

 private:
  std::string url_;
  uint64_t network_id_;
  long head_timeout_ = 7;
  long read_timeout_ = 30;
  long connect_timeout_ = 7;
};

// A byte array held in memory.
class MemorySource : public IOSource {
 public:
  MemorySource(const void* data, int32_t length);
  ~MemorySource() override;
  MemorySource(const MemorySource&) = delete;
  MemorySource& operator=(const MemorySource&) = delete;

  int Open(int64_t& length) override;
  int Read(void* buffer, int32_t count, int64_t offset) override;
  int Write(const void* data, int32_t count, int64_t offset) override;
  int Truncate(int64_t length) override;

  // Copy of the bytes (released by the caller with delete[]); length 0 and
  // data untouched when empty.
  void CopyData(uint8_t*& data, int32_t& length) const;
  const uint8_t* data() const { return data_; }
  int32_t length() const { return length_; }

 private:
  uint8_t* data_ = nullptr;
  int32_t length_ = 0;
  int64_t capacity_ = 0;
};

}  // namespace extra_info
