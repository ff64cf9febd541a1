#include "av_toolbox/demuxer.h"

#include <algorithm>
#include <cstdio>

extern "C" {
#include <libavformat/avio.h>
#include <libavutil/error.h>
}

#include "av_toolbox/av_demuxer.h"
#include "av_toolbox/av_io_source.h"
#include "av_toolbox/mjpeg_demuxer.h"
#include "llog/llog.h"

namespace cor {
namespace {

// The first `length` bytes of a file as a source of their own: reads end
// there and the size is that length, so that nothing behind it (a camera's
// trailer) is read.
class MediaPartSource : public IOSource {
 public:
  MediaPartSource(std::shared_ptr<IOSource> file, int64_t length) : file_(std::move(file)), length_(length) {}

  bool IsSeekable() override { return file_->IsSeekable(); }
  bool IsWritable() override { return false; }
  int Read(uint8_t* buffer, int size) override {
    const int64_t left = length_ - pos_;
    if (left <= 0) return AVERROR_EOF;
    const int r = file_->Read(buffer, static_cast<int>(std::min<int64_t>(size, left)));
    if (r > 0) pos_ += r;
    return r;
  }
  int Write(const uint8_t*, int) override { return AVERROR(EPERM); }
  int64_t Seek(int64_t offset, int whence) override {
    whence &= ~AVSEEK_FORCE;
    if (whence == AVSEEK_SIZE) return length_;
    if (whence == SEEK_CUR) offset += pos_;
    else if (whence == SEEK_END) offset += length_;
    else if (whence != SEEK_SET) return AVERROR(EINVAL);
    if (offset < 0) return AVERROR(EINVAL);
    const int64_t r = file_->Seek(offset, SEEK_SET);
    if (r >= 0) pos_ = r;
    return r;
  }
  void Interrupt() override { file_->Interrupt(); }

 private:
  std::shared_ptr<IOSource> file_;
  int64_t length_;
  int64_t pos_ = 0;
};

// A file whose media part is a JPEG stream (it starts with a JPEG's start
// of image) as that part alone; nullptr for other files, which are read as
// they stand. FFmpeg's probe reads up to 5 MB of its input: a small
// motion-JPEG file would otherwise be probed with its trailer, whose bytes
// can make the probe refuse it or take the trailer's thumbnail as a frame.
std::shared_ptr<IOSource> JpegStreamMediaPart(const std::string& url, int64_t length, int64_t network_id) {
  auto file = std::make_shared<AVIOSource>(url, 0, AVIO_FLAG_READ, network_id);
  uint8_t head[3] = {0, 0, 0};
  if (file->Read(head, 3) != 3 || head[0] != 0xFF || head[1] != 0xD8 || head[2] != 0xFF) return nullptr;
  if (!file->IsSeekable() || file->Seek(0, SEEK_SET) != 0) return nullptr;
  return std::make_shared<MediaPartSource>(file, length);
}

}  // namespace

Demuxer::Demuxer(const std::string& url, int64_t scan_limit, int64_t network_id)
    : inner_(std::make_shared<AVDemuxer>(url, network_id)),
      url_(url),
      scan_limit_(scan_limit),
      network_id_(network_id) {}

Demuxer::~Demuxer() {
  if (inner_) inner_->Close();
  inner_.reset();
}

void Demuxer::set_enable_mjpeg_demuxer(bool enable) {
  LLOG(INFO) << "enable mjpeg demuxer? " << enable;
  mjpeg_enabled_ = enable;
}

void Demuxer::SetReadBufferOptions(int buffer_size, int reserve,
                                   const BufferIOListener& listener) {
  buffer_.Set(buffer_size, reserve, listener);
  inner_->SetReadBufferOptions(buffer_size, reserve, listener);
}

void Demuxer::SetFastParse(bool fast) {
  fast_parse_ = fast;
  inner_->SetFastParse(fast);
}

void Demuxer::ReleaseBuffer(int value) {
  if (inner_) inner_->ReleaseBuffer(value);
}

void Demuxer::Interrupt() {
  std::lock_guard<std::mutex> lock(inner_mutex_);
  interrupted_ = true;
  inner_->Interrupt();
}

int Demuxer::Open(const std::map<std::string, std::string>* options,
                  const std::shared_ptr<IOSource>& given) {
  // A media length bounds what is read of a motion-JPEG file: its probe as
  // well as its frame scan.
  std::shared_ptr<IOSource> source = given;
  if (!source && scan_limit_ > 0) {
    source = JpegStreamMediaPart(url_, scan_limit_, network_id_);
    if (source) LLOG(INFO) << "a JPEG stream read within its first " << scan_limit_ << " bytes";
  }
  int64_t start = 0;
  if (source && source->IsSeekable()) start = source->Seek(0, SEEK_CUR);
  if (buffer_.set) inner_->SetReadBufferOptions(buffer_.buffer_size, buffer_.reserve, buffer_.listener);
  inner_->SetFastParse(fast_parse_);
  if (int r = inner_->Open(options, source); r != 0) return r;

  AVFormatContext* ctx = inner_->GetFormatContext();
  if (!ctx || !ctx->iformat || !ctx->iformat->name) {
    LLOG(ERROR) << "no basic format info";
    return AVERROR_INVALIDDATA;
  }
  const std::string name = ctx->iformat->name;
  const bool mjpeg =
      name == "mjpeg" ||
      ((name == "image2" || name == "jpeg_pipe") && ctx->nb_streams == 1 &&
       ctx->streams[0]->codecpar->codec_id == AV_CODEC_ID_MJPEG);
  if (!mjpeg || !mjpeg_enabled_) return 0;

  if (source) {
    if (!source->IsSeekable()) {
      LLOG(ERROR) << "custom source cannot seek, can't open it again after format detect";
      return AVERROR(EIO);
    }
    source->Seek(start, SEEK_SET);
  }
  LLOG(INFO) << "use mjpeg demuxer instead";
  auto mjpeg_demuxer = std::make_shared<MjpegDemuxer>(url_, scan_limit_, network_id_);
  std::shared_ptr<IDemuxer> old;
  {
    std::lock_guard<std::mutex> lock(inner_mutex_);
    old = inner_;
    inner_ = mjpeg_demuxer;
    if (interrupted_) inner_->Interrupt();
  }
  old->Close();
  old.reset();
  if (buffer_.set) inner_->SetReadBufferOptions(buffer_.buffer_size, buffer_.reserve, buffer_.listener);
  inner_->SetFastParse(fast_parse_);
  return inner_->Open(options, source);
}

}  // namespace cor
