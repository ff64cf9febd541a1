// The output FFmpeg's MP4/MOV muxer writes into, in front of the real one (a
// file, a URL or a caller's byte sink). It passes every byte through as
// FFmpeg writes it, except the bytes written while a capture is open: those
// are held until the capture ends, and when they hold the `moov` box it is
// replaced by the moov with our additions before it goes out. So the boxes
// reach every output kind alike, and the media data is written once, where
// FFmpeg put it:
// - plain file: the moov is written by the trailer, after the media; it goes
//   out (with the additions) where FFmpeg put it, and nothing follows it;
// - fragmented file: the moov is written by the header, before any fragment;
//   when the additions make it longer, FFmpeg's position is moved on by the
//   same count, so the offsets it writes later (fragment base offsets, the
//   fragment index) are those of the real output.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

extern "C" {
#include <libavformat/avio.h>
}

namespace cor::mp4 {

class BoxOutput {
 public:
  // Bytes written (>= 0 count taken as all) or a negative AVERROR.
  using WriteFn = std::function<int(const uint8_t* data, int size)>;
  // FFmpeg seek semantics on the real output; empty when it cannot seek.
  using SeekFn = std::function<int64_t(int64_t offset, int whence)>;
  // Rewrites the moov in `bytes` (see RewriteMoov); 0 when there was none.
  using RewriteFn = std::function<int(std::vector<uint8_t>& bytes)>;

  BoxOutput(WriteFn write, SeekFn seek, RewriteFn rewrite);
  ~BoxOutput();
  BoxOutput(const BoxOutput&) = delete;
  BoxOutput& operator=(const BoxOutput&) = delete;

  // The context to give FFmpeg (owned here).
  AVIOContext* context() const { return pb_; }
  // Holds everything written from the current end of the output on.
  void BeginCapture();
  // Flushes FFmpeg's buffer, rewrites a held moov and sends the held bytes
  // out. 0 or a negative AVERROR.
  int EndCapture();
  // Bytes handed to the real output so far.
  int64_t forwarded() const { return forwarded_; }
  // A capture held a moov and it went out rewritten.
  bool rewrote_moov() const { return rewroteMoov_; }

 private:
  static int WritePacket(void* opaque, uint8_t* buf, int size);
  static int64_t SeekPacket(void* opaque, int64_t offset, int whence);
  int Write(const uint8_t* buf, int size);
  int64_t Seek(int64_t offset, int whence);
  int Forward(int64_t at, const uint8_t* buf, size_t size);

  WriteFn write_;
  SeekFn seek_;
  RewriteFn rewrite_;
  AVIOContext* pb_ = nullptr;
  int64_t pos_ = 0;       // where FFmpeg writes next
  int64_t end_ = 0;       // the end of everything FFmpeg wrote
  int64_t outPos_ = 0;    // the real output's position
  int64_t captureFrom_ = -1;
  std::vector<uint8_t> held_;
  int64_t forwarded_ = 0;
  int error_ = 0;
  bool rewroteMoov_ = false;
};

}  // namespace cor::mp4
