/*
 * Sits between an AVIOContext and the callbacks of the real output, keeping its positions in
 * FFmpeg's terms. The static callbacks hand over to Write and Seek; Write passes bytes to Forward
 * or, from captureFrom_ on, copies them into held_. EndCapture lets rewrite_ change the held
 * bytes, forwards them and shifts the positions by the change in length. The first failed write or
 * rewrite stays in error_ and is returned from then on.
 */
#include "mp4_box_output.h"

#include <algorithm>
#include <cstring>

extern "C" {
#include <libavutil/error.h>
#include <libavutil/mem.h>
}

#include "av_toolbox/no_throw.h"
#include "llog/llog.h"

namespace cor::mp4 {
namespace {

constexpr int kBufferSize = 64 * 1024;

}  // namespace

BoxOutput::BoxOutput(WriteFn write, SeekFn seek, RewriteFn rewrite)
    : write_(std::move(write)), seek_(std::move(seek)), rewrite_(std::move(rewrite)) {
  auto* buffer = static_cast<uint8_t*>(av_malloc(kBufferSize));
  CHECK(buffer != nullptr);
  // Seekable exactly when the real output is, so FFmpeg chooses the same way
  // of writing as it would without us.
  pb_ = avio_alloc_context(buffer, kBufferSize, 1, this, nullptr, WritePacket,
                           seek_ ? SeekPacket : nullptr);
  CHECK(pb_ != nullptr);
}

BoxOutput::~BoxOutput() {
  // The buffer is taken from pb_ because libavformat may have replaced the one allocated in the
  // constructor.
  if (pb_) av_freep(&pb_->buffer);
  avio_context_free(&pb_);
}

int BoxOutput::WritePacket(void* opaque, uint8_t* buf, int size) {
  return NoThrow(AVERROR(ENOMEM), [&] { return static_cast<BoxOutput*>(opaque)->Write(buf, size); });
}

int64_t BoxOutput::SeekPacket(void* opaque, int64_t offset, int whence) {
  return NoThrow<int64_t>(AVERROR(ENOMEM), [&] { return static_cast<BoxOutput*>(opaque)->Seek(offset, whence); });
}

int BoxOutput::Forward(int64_t at, const uint8_t* buf, size_t size) {
  // Seek only moves pos_, so the real seek waits until bytes arrive that do not continue at
  // outPos_.
  if (outPos_ != at) {
    if (!seek_) return AVERROR(ESPIPE);
    const int64_t r = seek_(at, SEEK_SET);
    if (r < 0) return int(r);
    outPos_ = at;
  }
  while (size > 0) {
    const int n = int(std::min<size_t>(size, 1 << 30));
    const int r = write_(buf, n);
    if (r < 0) return r;
    buf += n;
    size -= size_t(n);
    outPos_ += n;
    forwarded_ += n;
  }
  return 0;
}

int BoxOutput::Write(const uint8_t* buf, int size) {
  if (error_) return error_;
  int done = 0;
  while (done < size) {
    int n = size - done;
    if (captureFrom_ >= 0 && pos_ >= captureFrom_) {
      const size_t off = size_t(pos_ - captureFrom_);
      if (held_.size() < off + size_t(n)) held_.resize(off + size_t(n));
      std::memcpy(held_.data() + off, buf + done, size_t(n));
    } else {
      // With captureFrom_ 100, pos_ 90 and 30 bytes to write, 10 are forwarded now and the next
      // pass holds the other 20 from offset 0.
      if (captureFrom_ >= 0) n = int(std::min<int64_t>(n, captureFrom_ - pos_));
      const int r = Forward(pos_, buf + done, size_t(n));
      if (r < 0) {
        error_ = r;
        return r;
      }
    }
    pos_ += n;
    done += n;
  }
  end_ = std::max(end_, pos_);
  return size;
}

int64_t BoxOutput::Seek(int64_t offset, int whence) {
  whence &= ~AVSEEK_FORCE;
  if (whence == AVSEEK_SIZE) return end_;
  int64_t target = -1;
  if (whence == SEEK_SET) target = offset;
  if (whence == SEEK_CUR) target = pos_ + offset;
  if (whence == SEEK_END) target = end_ + offset;
  if (target < 0) return AVERROR(EINVAL);
  pos_ = target;
  return pos_;
}

void BoxOutput::BeginCapture() {
  avio_flush(pb_);
  captureFrom_ = end_;
  held_.clear();
}

int BoxOutput::EndCapture() {
  // The flush must come while the capture is still open, or bytes left in FFmpeg's buffer would go
  // out without passing through held_.
  avio_flush(pb_);
  if (captureFrom_ < 0) return error_;
  const int64_t from = captureFrom_;
  captureFrom_ = -1;
  std::vector<uint8_t> held;
  held.swap(held_);
  if (error_) return error_;
  const size_t before = held.size();
  const int r = rewrite_ ? rewrite_(held) : 0;
  if (r < 0) {
    error_ = r;
    return r;
  }
  if (r > 0) rewroteMoov_ = true;
  if (!held.empty()) {
    const int w = Forward(from, held.data(), held.size());
    if (w < 0) {
      error_ = w;
      return w;
    }
  }
  const int64_t delta = int64_t(held.size()) - int64_t(before);
  if (delta != 0) {
    // FFmpeg's positions move on with the real output (see the header).
    if (pos_ >= from + int64_t(before)) pos_ += delta;
    end_ += delta;
    // avio_tell works from this field: when 1000 held bytes grow to 1100, the offsets it reports
    // must rise by 100 too.
    pb_->pos += delta;
  }
  return 0;
}

}  // namespace cor::mp4
