#include "av_toolbox/demuxer.h"

#include "av_toolbox/av_demuxer.h"
#include "av_toolbox/mjpeg_demuxer.h"
#include "llog/llog.h"

namespace cor {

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
                  const std::shared_ptr<IOSource>& source) {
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
