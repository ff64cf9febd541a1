// cor::BufferedIOSource reads another IOSource ahead on its own thread into a
// ring (cor::CircleBuffer) that keeps a reserve of consumed bytes, so short
// backward seeks are served without inner I/O. Fill events go to a listener.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

#include "av_toolbox/io_source.h"

namespace cor {

class CircleBuffer {
 public:
  // reserve < size is a program invariant (fatal check).
  CircleBuffer(int size, int reserve);
  ~CircleBuffer();
  CircleBuffer(const CircleBuffer&) = delete;
  CircleBuffer& operator=(const CircleBuffer&) = delete;

  int ReadableBytes() const;
  int FreeBytes() const;
  int WritableBytes() const;
  int BackReadableBytes() const;
  // Null destination: skips the bytes.
  int Read(uint8_t* dst, int length);
  int Write(const uint8_t* src, int length);
  // Moves the read position back by 0 < size <= BackReadableBytes() (fatal check).
  void ReadPosBack(int size);
  void Clear();

  int read_pos() const { return read_pos_; }
  int write_pos() const { return write_pos_; }
  bool filled() const { return filled_; }

 private:
  uint8_t* data_;
  int size_;
  int read_back_size_;
  int read_pos_ = 0;
  int write_pos_ = 0;
  bool filled_ = false;
};

class BufferedIOSource : public IOSource {
 public:
  BufferedIOSource(std::shared_ptr<IOSource> inner, unsigned buffer_size, unsigned reserve,
                   const BufferIOListener& listener, bool partial);
  ~BufferedIOSource() override;

  bool IsSeekable() override;
  bool IsWritable() override { return false; }
  int Read(uint8_t* buffer, int size) override;
  int Write(const uint8_t*, int) override;
  int64_t Seek(int64_t offset, int whence) override;
  void Interrupt() override;
  void ReleaseBuffer(int) override;

 private:
  void entry();
  int ReadPartion(uint8_t* buffer, int size);
  void NotifyBufferState();  // mutex held
  bool Stopped() const { return stop_.load() != 0; }

  std::shared_ptr<IOSource> inner_;
  int buffer_size_;
  int reserve_;
  bool partial_;
  std::shared_ptr<CircleBuffer> ring_;
  bool eof_ = false;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable cond_;
  std::atomic<int> stop_{0};
  int error_ = 0;
  bool reader_done_ = false;  // the read-ahead thread has ended
  int64_t position_ = 0;
  int64_t total_size_ = -1;
  bool seekable_ = false;
  bool ready_ = false;
  bool seek_pending_ = false;
  int64_t seek_target_ = 0;
  float fill_reference_ = 0.75f;
  BufferIOListener listener_;
};

}  // namespace cor
