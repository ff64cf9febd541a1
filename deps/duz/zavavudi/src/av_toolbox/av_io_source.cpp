/*
 * Adapts an FFmpeg AVIOContext to a source with read, write and seek, opening its URL lazily: the
 * first call that needs the context runs EnsureOpen, and the stored result answers later ones.
 * Read puts its own hard errors into that same field, so they also stop later writes and seeks.
 * Interrupt sets a flag that FFmpeg polls through the callback given at open, which lets another
 * thread cut a blocking call short.
 */
#include "av_toolbox/av_io_source.h"

extern "C" {
#include <libavutil/dict.h>
#include <libavutil/error.h>
}

#include "av_toolbox/ffmpeg_util.h"
#include "llog/llog.h"

namespace cor {

AVIOSource::AVIOSource(const std::string& url, int partial_reads, int flags, int64_t network_id)
    : url_(url), partial_reads_(partial_reads), flags_(flags), network_id_(network_id) {}

AVIOSource::~AVIOSource() {
  if (ctx_) avio_closep(&ctx_);
}

int AVIOSource::InterruptCallback(void* opaque) {
  return static_cast<AVIOSource*>(opaque)->interrupted_.load() ? 1 : 0;
}

int AVIOSource::EnsureOpen() {
  if (open_tried_) return open_error_;
  open_tried_ = true;
  AVDictionary* opts = nullptr;
  av_dict_set(&opts, "timeout", "8000000", 0);
  av_dict_set_int(&opts, "network_id", network_id_, 0);
  AVIOInterruptCB cb{&AVIOSource::InterruptCallback, this};
  open_error_ = avio_open2(&ctx_, url_.c_str(), flags_, &cb, &opts);
  av_dict_free(&opts);
  if (open_error_ < 0) {
    LLOG(ERROR) << "avio open " << url_ << " failed: " << AVErrorToString(open_error_);
    ctx_ = nullptr;
  } else {
    open_error_ = 0;
  }
  return open_error_;
}

bool AVIOSource::IsSeekable() { return EnsureOpen() == 0 && ctx_ && ctx_->seekable != 0; }

bool AVIOSource::IsWritable() { return (flags_ & AVIO_FLAG_WRITE) != 0; }

// A failed read is as final as a failed open: every later call answers with
// its code. The end of the input is not an error and stays repeatable, so a
// seek back works after it.
int AVIOSource::Read(uint8_t* buffer, int size) {
  if (int r = EnsureOpen(); r < 0) return r;
  const int r = partial_reads_ ? avio_read_partial(ctx_, buffer, size) : avio_read(ctx_, buffer, size);
  if (r < 0 && r != AVERROR_EOF) open_error_ = r;
  return r;
}

int AVIOSource::Write(const uint8_t* data, int size) {
  if (int r = EnsureOpen(); r < 0) return r;
  avio_write(ctx_, data, size);
  return size;
}

int64_t AVIOSource::Seek(int64_t offset, int whence) {
  if (int r = EnsureOpen(); r < 0) return r;
  // The force bit is only a hint; left in, AVSEEK_SIZE combined with it would match no comparison
  // below.
  whence &= ~AVSEEK_FORCE;
  if (whence == AVSEEK_SIZE || whence == SEEK_END) {
    // A negative size is remembered as well, so SEEK_END then fails each time with EINVAL. With
    // size 1000, offset -10 from the end becomes absolute 990.
    if (!size_known_) {
      size_ = avio_size(ctx_);
      size_known_ = true;
    }
    if (whence == AVSEEK_SIZE) return size_;
    if (size_ < 0) return AVERROR(EINVAL);
    offset += size_;
    whence = SEEK_SET;
  }
  return avio_seek(ctx_, offset, whence);
}

void AVIOSource::Interrupt() { interrupted_.exchange(1); }

}  // namespace cor
