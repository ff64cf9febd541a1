// cor::AVIOSource: an IOSource over one FFmpeg I/O context opened by URL on
// first use (avio_open2 with an interrupt callback and an 8 s timeout).
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

extern "C" {
#include <libavformat/avio.h>
}

#include "av_toolbox/io_source.h"

namespace cor {

class AVIOSource : public IOSource {
 public:
  // partial_reads: Read returns what one refill gives (avio_read_partial)
  // instead of filling the request (avio_read). flags: AVIO_FLAG_*.
  AVIOSource(const std::string& url, int partial_reads, int flags, int64_t network_id);
  ~AVIOSource() override;

  bool IsSeekable() override;
  bool IsWritable() override;
  int Read(uint8_t* buffer, int size) override;
  int Write(const uint8_t* data, int size) override;
  int64_t Seek(int64_t offset, int whence) override;
  void Interrupt() override;

 private:
  int EnsureOpen();
  static int InterruptCallback(void* opaque);

  std::string url_;
  int partial_reads_;
  int flags_;
  int64_t network_id_;
  AVIOContext* ctx_ = nullptr;
  bool open_tried_ = false;
  int open_error_ = 0;  // sticky: the open's or a later read's error
  bool size_known_ = false;
  int64_t size_ = -1;
  std::atomic<int> interrupted_{0};
};

}  // namespace cor
