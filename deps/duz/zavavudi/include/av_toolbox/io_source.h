// cor::IOSource: a byte source that a demuxer reads instead of opening a URL
// itself (FFmpeg custom I/O). Results are FFmpeg error numbers.
#pragma once

#include <cstdint>
#include <functional>

#include "av_toolbox/any.h"

namespace cor {

// Fill events of a buffered source.
enum BufferIOCBType : int32_t {
  kBufferIOProgress = 501,  // value: fill percentage
  kBufferIOEnd = 502,       // value: -1; input ended or failed
};

using BufferIOListener = std::function<void(BufferIOCBType type, int value, cor::any data)>;

// Ring size, back-read reserve and listener of a read-ahead buffer, as set
// before a demuxer opens its input.
struct ReadBufferOptions {
  bool set = false;
  int buffer_size = 0;
  int reserve = 0;
  BufferIOListener listener;

  void Set(int size, int back_reserve, const BufferIOListener& l) {
    set = true;
    buffer_size = size;
    reserve = back_reserve;
    listener = l;
  }
};

class IOSource {
 public:
  virtual ~IOSource() = default;
  virtual bool IsSeekable() = 0;
  virtual bool IsWritable() = 0;
  // Bytes read (> 0), AVERROR_EOF at the end, or another negative error.
  virtual int Read(uint8_t* buffer, int size) = 0;
  virtual int Write(const uint8_t* data, int size) = 0;
  // FFmpeg seek semantics (whence 0/1/2, AVSEEK_SIZE; AVSEEK_FORCE ignored).
  virtual int64_t Seek(int64_t offset, int whence) { return -1; }
  // Makes pending and later blocking calls fail promptly; any thread.
  virtual void Interrupt() = 0;
  virtual void ReleaseBuffer(int) {}
};

}  // namespace cor
