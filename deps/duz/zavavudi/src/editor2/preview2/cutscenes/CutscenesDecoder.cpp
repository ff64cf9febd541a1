/*
 * Decodes cutscene packets back into frames with a software FFmpeg decoder that is reused for as
 * long as width, height and extradata stay the same. Decode queues each packet's metadata and
 * range flag in pending_, and Deliver pairs the oldest entry with each frame that comes out, so
 * frames have to leave the decoder in packet order. When the parameters change, the old decoder is
 * drained into the same output before a new one is opened. Flush ends a run and collects the
 * frames still held inside. A decoder failure stays in error_, and later Decode and Flush calls
 * return it at once.
 */
#include "editor2/preview2/cutscenes/CutscenesDecoder.h"

#include <cstring>
#include <map>

#include "av_toolbox/any.h"
#include "av_toolbox/setting_keys.h"
#include "editor2/codec/FFmpegDecoder.h"
#include "editor2/preview2/cutscenes/CutscenesEncoder.h"
#include "llog/llog.h"

namespace cor {

namespace {

// Undoes the encoder's full-range label on limited-range values.
void RelabelLimited(AVFrame* frame) {
  // Only labels change, no pixel is converted; a frame in any other format returns before its
  // color_range is touched.
  switch (frame->format) {
    case AV_PIX_FMT_YUVJ420P: frame->format = AV_PIX_FMT_YUV420P; break;
    case AV_PIX_FMT_YUVJ422P: frame->format = AV_PIX_FMT_YUV422P; break;
    case AV_PIX_FMT_YUVJ444P: frame->format = AV_PIX_FMT_YUV444P; break;
    case AV_PIX_FMT_YUVJ411P: frame->format = AV_PIX_FMT_YUV411P; break;
    case AV_PIX_FMT_YUVJ440P: frame->format = AV_PIX_FMT_YUV440P; break;
    default: return;
  }
  frame->color_range = AVCOL_RANGE_MPEG;
}

}  // namespace

// The name is the one given to the encoder. libx264 only encodes, so its packets go to the h264
// decoder, while other names are looked up unchanged. A failed lookup is kept in error_, which
// stops Decode before it reaches codec_->id.
CutscenesDecoder::CutscenesDecoder(const std::string& codec_name, const std::string& name)
    : codecName_(codec_name == "libx264" ? "h264" : codec_name), name_(name) {
  codec_ = avcodec_find_decoder_by_name(codecName_.c_str());
  if (!codec_) {
    error_ = MakeError(-3, kCutscenesErrorDomain,
                       "CutscenesDecoder: codec " + codecName_ + " not found");
  }
}

CutscenesDecoder::~CutscenesDecoder() = default;

void CutscenesDecoder::Deliver(const std::shared_ptr<MediaSample>& frame_sample,
                               std::vector<std::shared_ptr<MediaSample>>& out) {
  if (!pending_.empty()) {
    CutscenesFrameMeta entry = pending_.front();
    pending_.pop_front();
    if (entry.meta) *frame_sample->GetMeta() = *entry.meta;
    // The encoder labels mjpeg input YUVJ420P whatever its real range, so the decoded format can't
    // tell the two apart and the flag stored with the packet decides.
    if (codecName_ == "mjpeg" && !entry.isFullRange && frame_sample->GetFrame()) {
      RelabelLimited(frame_sample->GetFrame().get());
    }
  }
  out.push_back(frame_sample);
}

std::shared_ptr<Error> CutscenesDecoder::Decode(const std::shared_ptr<MediaSample>& sample,
                                                int32_t width, int32_t height, bool is_full_range,
                                                const uint8_t* extradata, int32_t extradata_size,
                                                std::vector<std::shared_ptr<MediaSample>>& out) {
  if (error_) return error_;
  // Returned without being stored in error_, so a later good sample still decodes.
  if (!sample || !sample->GetPacket()) {
    return MakeError(-1, kCutscenesErrorDomain, "CutscenesDecoder: sample without packet");
  }
  // A negative size, or a size without a buffer, counts as no extradata; memcmp and assign below
  // then never read through a null pointer.
  if (extradata_size < 0 || (extradata_size > 0 && !extradata)) extradata_size = 0;
  const bool same_extradata =
      static_cast<size_t>(extradata_size) == extradata_.size() &&
      (extradata_size == 0 || std::memcmp(extradata, extradata_.data(), extradata_size) == 0);
  if (!decoder_ || width != width_ || height != height_ || !same_extradata) {
    LLOG(INFO) << "cutscenes sample codec info changed: " << width_ << "x" << height_
               << ", es: " << extradata_.size() << " -> " << width << "x" << height
               << ", es: " << extradata_size;
    // Runs before the members are replaced, so the frames of the old run reach the output ahead of
    // the new ones.
    error_ = Flush(out);
    if (error_) return error_;
    decoder_.reset();
    // Packets of the old run that gave no frame have nothing left to match.
    pending_.clear();
    width_ = width;
    height_ = height;
    // A copy of our own, as the next call compares its extradata with this one.
    extradata_.assign(extradata, extradata + extradata_size);
    std::map<OutputSettingKey, any> s;
    s[OutputSettingKey::kName] = name_;
    s[OutputSettingKey::kEnableVideoHwaccel] = false;
    s[OutputSettingKey::kCodecID] = codec_->id;
    s[OutputSettingKey::kVideoWidth] = static_cast<int>(width);
    s[OutputSettingKey::kVideoHeight] = static_cast<int>(height);
    s[OutputSettingKey::kDecodeThreads] = 6;
    s[OutputSettingKey::kExtradata] = Extradata(extradata_.data(), extradata_size);
    auto dec = std::make_shared<FFmpegDecoder>();
    error_ = dec->Open(s);
    if (error_) {
      LLOG(ERROR) << "can't open decoder for codec: " << codecName_ << ", size: " << width << "x"
                  << height;
      return error_;
    }
    decoder_ = dec;
  }
  // Queued before decoding, because the frame may come out of this very call and Deliver then
  // needs its entry.
  pending_.push_back({sample->GetMeta(), is_full_range});
  std::vector<std::shared_ptr<MediaSample>> frames;
  error_ = decoder_->DecodePacket(sample->GetPacket(), frames, 0);
  if (error_) return error_;
  for (const auto& f : frames) Deliver(f, out);
  return nullptr;
}

std::shared_ptr<Error> CutscenesDecoder::Flush(std::vector<std::shared_ptr<MediaSample>>& out) {
  if (error_) return error_;
  if (!decoder_) return nullptr;
  // SendEOF hands back one frame at a time; a null frame means the decoder is empty.
  while (true) {
    std::shared_ptr<MediaSample> frame;
    error_ = decoder_->SendEOF(frame);
    if (error_) return error_;
    if (!frame) {
      // A drained codec takes no further packets: the next run opens anew.
      decoder_.reset();
      pending_.clear();
      return nullptr;
    }
    Deliver(frame, out);
  }
}

}  // namespace cor
