/*
 * Reads ahead from an inner source on a background thread into a ring buffer, from which the
 * caller's reads are served. The thread first publishes the total size and seekability, then loops
 * between filling the ring, carrying out requested seeks and waiting for space. One mutex guards
 * the ring, the position and the flags, and one condition variable wakes either side; calls into
 * the inner source run without the mutex, so a slow read there does not block the caller. A seek
 * inside the buffered range just moves the read position, any other is handed to the thread.
 */
#include "av_toolbox/buffered_io_source.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" {
#include <libavformat/avio.h>
#include <libavutil/error.h>
}

#include "llog/llog.h"

namespace cor {

// ---- CircleBuffer ----------------------------------------------------------

CircleBuffer::CircleBuffer(int size, int reserve) : size_(size), read_back_size_(reserve) {
  CHECK_OP(read_back_size_, size_, <);
  data_ = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(size_)));
  CHECK(data_ != nullptr) << "ring allocation of " << size_ << " bytes";
}

CircleBuffer::~CircleBuffer() {
  std::memset(data_, 0, static_cast<size_t>(size_));
  std::free(data_);
}

int CircleBuffer::ReadableBytes() const {
  return write_pos_ - read_pos_ + (write_pos_ < read_pos_ ? size_ : 0);
}

// One slot stays empty so that equal positions mean an empty ring and not a full one. With size
// 10, both positions at 0 give 9 free bytes; read position 7 and write position 2 give 4.
int CircleBuffer::FreeBytes() const {
  return read_pos_ - write_pos_ - 1 + (write_pos_ >= read_pos_ ? size_ : 0);
}

// The reserve is withheld from the writer so that bytes already read survive for a seek back: size
// 10, reserve 3 and an empty ring leave 6 writable bytes.
int CircleBuffer::WritableBytes() const { return std::max(0, FreeBytes() - read_back_size_); }

// Until the writer has first reached the end of the storage, the history is what lies before the
// read position; from then on the free slots all hold older data.
int CircleBuffer::BackReadableBytes() const { return filled_ ? FreeBytes() : read_pos_; }

int CircleBuffer::Read(uint8_t* dst, int length) {
  const int n = std::min(length, ReadableBytes());
  if (n <= 0) return 0;
  // A read across the end takes two copies: with size 10, read position 7 and 5 bytes wanted, 3
  // come from the end, 2 from the start, and the position becomes 2.
  const int first = std::min(n, size_ - read_pos_);
  if (dst) {
    std::memcpy(dst, data_ + read_pos_, first);
    std::memcpy(dst + first, data_, n - first);
  }
  read_pos_ = (read_pos_ + n) % size_;
  return n;
}

int CircleBuffer::Write(const uint8_t* src, int length) {
  const int n = std::min(length, WritableBytes());
  if (n <= 0) return 0;
  const int first = std::min(n, size_ - write_pos_);
  std::memcpy(data_ + write_pos_, src, first);
  std::memcpy(data_, src + first, n - first);
  if (write_pos_ + n >= size_) filled_ = true;
  write_pos_ = (write_pos_ + n) % size_;
  return n;
}

void CircleBuffer::ReadPosBack(int size) {
  CHECK_OP(size, 0, >);
  CHECK_OP(size, BackReadableBytes(), <=);
  const int old_readable = ReadableBytes();
  read_pos_ -= size;
  if (read_pos_ < 0) read_pos_ += size_;
  const int new_readable = ReadableBytes();
  // A step back onto or past the write position would make the ring look empty or shorter, so the
  // readable count has to grow by exactly size.
  CHECK(new_readable == old_readable + size)
      << "new_readable: " << new_readable << ", old_readable: " << old_readable
      << "size: " << size << ", read pos: " << read_pos_ << ", write pos: " << write_pos_
      << ", back read size: " << BackReadableBytes() << ", filled: " << filled_
      << ", read back size: " << read_back_size_;
}

void CircleBuffer::Clear() {
  read_pos_ = 0;
  write_pos_ = 0;
  filled_ = false;
}

// ---- BufferedIOSource ------------------------------------------------------

BufferedIOSource::BufferedIOSource(std::shared_ptr<IOSource> inner, unsigned buffer_size,
                                   unsigned reserve, const BufferIOListener& listener,
                                   bool partial)
    : inner_(std::move(inner)),
      buffer_size_(static_cast<int>(buffer_size)),
      reserve_(static_cast<int>(reserve)),
      partial_(partial),
      ring_(std::make_shared<CircleBuffer>(buffer_size_, reserve_)),
      listener_(listener) {
  thread_ = std::thread(&BufferedIOSource::entry, this);
}

BufferedIOSource::~BufferedIOSource() {
  // The thread may be blocked inside the inner source, where it cannot see stop_, so that call is
  // interrupted before the join waits for it.
  inner_->Interrupt();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_.exchange(1);
    cond_.notify_all();
  }
  if (thread_.joinable()) thread_.join();
  listener_ = nullptr;
  ring_.reset();
  inner_.reset();
}

bool BufferedIOSource::IsSeekable() {
  std::unique_lock<std::mutex> lock(mutex_);
  cond_.wait(lock, [&] { return ready_ || Stopped(); });
  if (Stopped()) return false;
  return seekable_;
}

int BufferedIOSource::Write(const uint8_t*, int) { return AVERROR(EINVAL); }

void BufferedIOSource::Interrupt() {
  inner_->Interrupt();
  std::lock_guard<std::mutex> lock(mutex_);
  stop_.exchange(1);
  cond_.notify_all();
}

void BufferedIOSource::ReleaseBuffer(int) {
  std::lock_guard<std::mutex> lock(mutex_);
  ring_.reset();
}

// Runs with mutex_ held, so a listener must not call back into methods of this object that take
// the mutex: it would deadlock.
void BufferedIOSource::NotifyBufferState() {
  if (Stopped() || !listener_ || !ring_) return;
  if (error_ != 0 || (eof_ && !seek_pending_)) {
    listener_(kBufferIOEnd, -1, cor::any(0));
    return;
  }
  // The fill level is measured against a fraction of the buffer: with buffer_size_ 1000 and
  // fill_reference_ 0.5, 250 readable bytes report 50 and 750 report 150, so listeners must accept
  // values above 100.
  const float percent =
      static_cast<float>(ring_->ReadableBytes()) / (buffer_size_ * fill_reference_) * 100.0f;
  listener_(kBufferIOProgress, static_cast<int>(percent), cor::any(0));
}

void BufferedIOSource::entry() {
  const int64_t total = inner_->Seek(0, AVSEEK_SIZE);
  const bool seekable = inner_->IsSeekable();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    total_size_ = total;
    seekable_ = seekable;
    ready_ = true;
    cond_.notify_all();
  }
  const int chunk_size = std::min(buffer_size_, 16384);
  std::vector<uint8_t> chunk(static_cast<size_t>(std::max(chunk_size, 1)));
  int iobuf_rpos = 0;
  int iobuf_wpos = 0;

  for (;;) {
    std::unique_lock<std::mutex> lock(mutex_);
    cond_.wait(lock, [&] {
      // After a failed seek the inner source stands nowhere known: nothing is
      // read until the next seek.
      return Stopped() || seek_pending_ ||
             (ring_ && ring_->WritableBytes() > 0 && !eof_ && error_ == 0);
    });
    if (Stopped()) {
      error_ = AVERROR_EXIT;
      reader_done_ = true;
      cond_.notify_all();
      return;
    }
    if (seek_pending_) {
      const int64_t target = seek_target_;
      iobuf_rpos = iobuf_wpos = 0;
      if (ring_) ring_->Clear();
      eof_ = false;
      error_ = 0;
      const int64_t total_size = total_size_;
      lock.unlock();
      int64_t result = target;
      // A target equal to the total size needs no inner seek: eof_ is set below, and the thread
      // reads nothing until the next seek.
      if (target != total_size) result = inner_->Seek(target, SEEK_SET);
      lock.lock();
      if (result != target) {
        LLOG(ERROR) << "seek fail, pos: " << target << ", ret: " << result;
        error_ = result < 0 ? static_cast<int>(result) : AVERROR(EIO);
      }
      if (target == total_size) eof_ = true;
      seek_pending_ = false;
      cond_.notify_all();
      continue;
    }
    if (iobuf_wpos > iobuf_rpos) {
      if (!ring_) {
        iobuf_rpos = iobuf_wpos = 0;
        continue;
      }
      // The ring may take less than the chunk holds: of 16384 bytes with room for 10000, 6384 stay
      // in the chunk. They must go out before the next inner read, which overwrites the chunk from
      // its start.
      const int n = ring_->Write(chunk.data() + iobuf_rpos, iobuf_wpos - iobuf_rpos);
      iobuf_rpos += n;
      NotifyBufferState();
      cond_.notify_all();
      if (iobuf_rpos == iobuf_wpos) iobuf_rpos = iobuf_wpos = 0;
      if (ring_->WritableBytes() <= 0 || iobuf_wpos != 0) continue;
    }
    lock.unlock();
    CHECK_EQ(iobuf_wpos, 0);
    CHECK_EQ(iobuf_rpos, 0);
    const int r = inner_->Read(chunk.data(), chunk_size);
    lock.lock();
    if (seek_pending_) continue;  // a seek came in meanwhile; the bytes are stale
    if (r == AVERROR_EOF) {
      eof_ = true;
      NotifyBufferState();
      cond_.notify_all();
    } else if (r < 0) {
      // Unlike the end of input, which a later seek clears, a read error ends the thread.
      // reader_done_ tells Seek not to wait for an answer that cannot come.
      error_ = r;
      reader_done_ = true;
      NotifyBufferState();
      cond_.notify_all();
      return;
    } else {
      iobuf_wpos = r;
    }
  }
}

int BufferedIOSource::ReadPartion(uint8_t* buffer, int size) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (!ring_) {
    LLOG(ERROR) << "Seek is required after buffer is destroyed";
    return AVERROR_EXIT;
  }
  while (ring_ && ring_->ReadableBytes() == 0 && !Stopped() && error_ == 0 && !eof_) {
    NotifyBufferState();
    cond_.wait(lock);
  }
  if (Stopped()) return AVERROR_EXIT;
  if (!ring_) return AVERROR_EXIT;
  // Buffered bytes are delivered first; the end of input or an error shows only once the ring is
  // drained.
  if (ring_->ReadableBytes() == 0) return eof_ ? AVERROR_EOF : error_;
  const int n = ring_->Read(buffer, size);
  position_ += n;
  NotifyBufferState();
  cond_.notify_all();
  return n;
}

int BufferedIOSource::Read(uint8_t* buffer, int size) {
  if (partial_) return ReadPartion(buffer, size);
  int done = 0;
  while (done < size) {
    const int r = ReadPartion(buffer + done, size - done);
    if (r == AVERROR_EOF) return done > 0 ? done : AVERROR_EOF;
    if (r < 0) return r;
    done += r;
  }
  return done;
}

int64_t BufferedIOSource::Seek(int64_t offset, int whence) {
  int64_t total;
  {
    std::unique_lock<std::mutex> lock(mutex_);
    cond_.wait(lock, [&] { return ready_ || Stopped(); });
    if (Stopped()) return AVERROR_EXIT;
    total = total_size_;
  }
  whence &= ~AVSEEK_FORCE;
  std::unique_lock<std::mutex> lock(mutex_);
  switch (whence) {
    case SEEK_END:
      if (total < 0) return AVERROR(EINVAL);
      offset += total;
      break;
    case SEEK_CUR:
      offset += position_;
      break;
    case SEEK_SET:
      break;
    case AVSEEK_SIZE:
      return total;
    default:
      return -1;
  }
  if (!ring_) {
    // A new ring is empty, so no offset passes the range test below and even a seek to the current
    // position goes to the inner source.
    ring_ = std::make_shared<CircleBuffer>(buffer_size_, reserve_);
    cond_.notify_all();
  }
  const int64_t behind = ring_->BackReadableBytes();
  const int64_t ahead = ring_->ReadableBytes();
  // At position_ 500 with 100 bytes behind and 200 ahead, offsets 400 to 699 are answered from the
  // ring, while 700 needs the thread.
  if (position_ - behind <= offset && offset < position_ + ahead) {
    if (offset < position_) {
      ring_->ReadPosBack(static_cast<int>(position_ - offset));
    } else if (offset > position_) {
      ring_->Read(nullptr, static_cast<int>(offset - position_));
    }
    position_ = offset;
    return offset;
  }
  seek_target_ = offset;
  seek_pending_ = true;
  cond_.notify_all();
  // Only the outcome of this seek counts: an error left by an earlier one is
  // cleared by the read-ahead thread when it takes this one up. A thread
  // that ended on a read error takes up nothing; its error stays.
  cond_.wait(lock, [&] { return !seek_pending_ || reader_done_ || Stopped(); });
  if (Stopped()) return AVERROR_EXIT;
  if (seek_pending_) return error_ != 0 ? error_ : AVERROR(EIO);
  if (error_ != 0) return error_;
  position_ = offset;
  return offset;
}

}  // namespace cor
