/*
 * Encodes frames and writes each packet to a cache file of its own: a CutscenesFileHead holding
 * the codec extradata, then the packet bytes. Encode converts the frame where mjpeg needs it,
 * stamps a pts from the frame counter and queues path and range in pending_; WritePacket takes the
 * oldest entry for each packet, so packets must come out in frame order. A new size or pixel
 * format closes the encoder, which writes what it still held, and opens another. Packets can lag
 * behind their frames, so the last files may appear only when CloseEncoder runs, at the latest in
 * the destructor. An error stays in error_ and ends further encoding.
 */
#include "editor2/preview2/cutscenes/CutscenesEncoder.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include <libyuv/convert.h>
#include <libyuv/scale.h>

#include "av_toolbox/any.h"
#include "av_toolbox/frame_util.h"
#include "av_toolbox/setting_keys.h"
#include "editor2/FPSLogger.h"
#include "editor2/codec/ffmpeg_encoder.h"
#include "knifebase/AsideFile.h"
#include "llog/llog.h"

namespace cor {

namespace {

// The plain (limited-range) 4:2:x format under a full-range label, or the
// format itself.
AVPixelFormat PlainFormat(int format) {
  // Comparing the result with the input also tells the range: YUVJ422P gives YUV422P, which
  // differs, so the values are full range.
  switch (format) {
    case AV_PIX_FMT_YUVJ420P: return AV_PIX_FMT_YUV420P;
    case AV_PIX_FMT_YUVJ422P: return AV_PIX_FMT_YUV422P;
    case AV_PIX_FMT_YUVJ444P: return AV_PIX_FMT_YUV444P;
    case AV_PIX_FMT_YUVJ411P: return AV_PIX_FMT_YUV411P;
    case AV_PIX_FMT_YUVJ440P: return AV_PIX_FMT_YUV440P;
    default: return static_cast<AVPixelFormat>(format);
  }
}

// One logger shared by all encoders and created on first use. Encode counts its packets here;
// those drained by CloseEncoder are not counted.
FPSLogger& EncodeFpsLogger() {
  static FPSLogger logger("encode", 1.0);
  return logger;
}

}  // namespace

// Asking for hwaccel always leaves error_ set, so Encode returns before it opens anything. The
// codec is looked up all the same, and a failed lookup replaces the first error.
CutscenesEncoder::CutscenesEncoder(const std::string& codec_name, bool hwaccel)
    : codecName_(codec_name), hwaccel_(hwaccel) {
  if (hwaccel_) {
    error_ = MakeError(-3, kCutscenesErrorDomain,
                       "CutscenesEncoder: no hwaccel codec found. " + codecName_);
    LLOG(VERBOSE) << "codecName " << codecName_ << " dont support hwaccel";
  }
  codec_ = avcodec_find_encoder_by_name(codecName_.c_str());
  if (!codec_) {
    error_ = MakeError(-3, kCutscenesErrorDomain, "CutscenesEncoder: no codec " + codecName_);
  }
}

CutscenesEncoder::~CutscenesEncoder() {
  // Has to come first: the packets still inside the encoder are written now, and that needs both
  // pending_ and encoder_. An error at this point has no caller to go to.
  CloseEncoder();
  if (scaler_) sws_freeContext(scaler_);
  scaler_ = nullptr;
  pending_.clear();
  error_.reset();
  encoder_.reset();
}

// For mjpeg the answer doesn't depend on the source, because ConvertSample turns the formats it
// knows into this one. A change of source format alone therefore doesn't reopen an mjpeg encoder.
int32_t CutscenesEncoder::EncoderPixelFormat(const std::shared_ptr<MediaSample>& sample) const {
  if (codecName_ == "mjpeg") return AV_PIX_FMT_YUVJ420P;
  return sample->GetFrame()->format;
}

std::shared_ptr<Error> CutscenesEncoder::Encode(const std::shared_ptr<MediaSample>& sample,
                                                const std::string& path) {
  if (error_) return error_;
  // Not stored in error_, unlike the failures below, so the next good sample can still be encoded.
  if (!sample || !sample->GetFrame()) {
    return MakeError(-1, kCutscenesErrorDomain, "CutscenesEncoder: sample without frame");
  }
  const AVFrame* src = sample->GetFrame().get();
  const int32_t format = EncoderPixelFormat(sample);
  if (src->width != width_ || src->height != height_ || format != pixelFormat_) {
    // Closing must precede CreateEncoder: the drained packets are written with the old width_ and
    // height_ in their heads.
    error_ = CloseEncoder();
    if (error_) return error_;
    error_ = CreateEncoder(src->width, src->height, format);
    if (error_) return error_;
  }
  bool full_range = false;
  std::shared_ptr<MediaSample> converted = ConvertSample(sample, &full_range);
  if (!converted) {
    error_ = MakeError(-3, kCutscenesErrorDomain, "CutscenesEncoder: frame conversion failed");
    return error_;
  }
  std::shared_ptr<AVFrame> frame = converted->GetFrame();
  if (frame == sample->GetFrame()) {
    // The caller's frame stays as it was: stamp a reference of our own.
    frame = CloneAVFrame(frame);
    if (!frame) {
      error_ = MakeError(-3, kCutscenesErrorDomain, "CutscenesEncoder: frame reference failed");
      return error_;
    }
  }
  // Milliseconds at 30 frames a second, in integer division: frames 0, 1, 2 and 3 get 0, 33, 66
  // and 100. This fits the 1/1000 time base set in CreateEncoder, which also restarts the counter.
  const int32_t pts = frameCount_ * 1000 / 30;
  frame->pts = pts;
  // Queued before encoding, since the packet may come out of this same call.
  pending_.push_back({pts, path, full_range});
  std::vector<std::shared_ptr<AVPacket>> packets;
  error_ = encoder_->EncodeFrame(frame, packets);
  if (error_) {
    LLOG(VERBOSE) << "failed encode frame: " << *error_;
    return error_;
  }
  ++frameCount_;
  for (const auto& pkt : packets) {
    EncodeFpsLogger().Inc();
    error_ = WritePacket(pkt);
    if (error_) return error_;
  }
  return nullptr;
}

// Matches the packet with its oldest pending entry and writes its file.
std::shared_ptr<Error> CutscenesEncoder::WritePacket(const std::shared_ptr<AVPacket>& pkt) {
  if (pending_.empty()) {
    return MakeError(-3, kCutscenesErrorDomain, "CutscenesEncoder: packet without a frame");
  }
  CutscenesPacketMeta meta = pending_.front();
  pending_.pop_front();
  // Catches a packet that would be written under another frame's path, for instance after
  // reordering. A packet without a pts is matched by order alone.
  if (pkt->pts != AV_NOPTS_VALUE && pkt->pts != meta.pts) {
    return MakeError(-3, kCutscenesErrorDomain,
                     "CutscenesEncoder: packet pts " + std::to_string(pkt->pts) +
                         " differs from frame pts " + std::to_string(meta.pts));
  }
  pkt->pts = meta.pts;
  // Without a codec context the file simply gets a head with no extradata.
  const AVCodecContext* c = encoder_->GetCodecContext().get();
  return WritePacketToFile(pkt, c ? c->extradata : nullptr, c ? c->extradata_size : 0, meta.path,
                           meta.isFullRange);
}

// Gives back the same sample for codecs other than mjpeg and for formats not listed below;
// otherwise a new sample with a 4:2:0 frame and a copy of the metadata. Null means that an
// allocation or the scaling failed. The out flag carries the real range of the values, which the
// label put on the new frame does not.
std::shared_ptr<MediaSample> CutscenesEncoder::ConvertSample(
    const std::shared_ptr<MediaSample>& sample, bool* is_full_range) {
  const std::shared_ptr<AVFrame>& src = sample->GetFrame();
  *is_full_range = src->color_range == AVCOL_RANGE_JPEG;
  if (codecName_ != "mjpeg") return sample;
  const int w = src->width;
  const int h = src->height;
  // Takes over timestamps and the other frame properties. The frame is made in the plain format
  // and gets its full-range label after the switch.
  auto make = [&]() {
    auto f = NewVideoFrame(w, h, AV_PIX_FMT_YUV420P, 32);
    if (f) av_frame_copy_props(f.get(), src.get());
    return f;
  };
  std::shared_ptr<AVFrame> dst;
  switch (src->format) {
    case AV_PIX_FMT_YUV420P:
    case AV_PIX_FMT_YUVJ420P:
      *is_full_range = src->format == AV_PIX_FMT_YUVJ420P;
      if (!(dst = make())) return nullptr;
      // Both sizes are equal, so this is a plane by plane copy that copes with different line
      // sizes.
      libyuv::I420Scale(src->data[0], src->linesize[0], src->data[1], src->linesize[1],
                        src->data[2], src->linesize[2], w, h, dst->data[0], dst->linesize[0],
                        dst->data[1], dst->linesize[1], dst->data[2], dst->linesize[2], w, h,
                        libyuv::kFilterNone);
      break;
    case AV_PIX_FMT_YUV422P:
    case AV_PIX_FMT_YUV444P:
    case AV_PIX_FMT_YUV411P:
    case AV_PIX_FMT_YUV440P:
    case AV_PIX_FMT_YUVJ422P:
    case AV_PIX_FMT_YUVJ444P:
    case AV_PIX_FMT_YUVJ411P:
    case AV_PIX_FMT_YUVJ440P: {
      // The codec is opened for 4:2:0: resample the chroma planes. Both sides
      // use the plain formats so the values keep their range.
      *is_full_range = PlainFormat(src->format) != src->format;
      // The context is kept between frames and reused while size and format match. On a change
      // sws_getCachedContext frees the old one, so its result must be stored back in scaler_.
      scaler_ = sws_getCachedContext(scaler_, w, h, PlainFormat(src->format), w, h,
                                     AV_PIX_FMT_YUV420P, SWS_BICUBIC, nullptr, nullptr, nullptr);
      if (!scaler_ || !(dst = make())) return nullptr;
      // sws_scale returns the number of output lines, so a value other than h means the picture is
      // incomplete.
      if (sws_scale(scaler_, src->data, src->linesize, 0, h, dst->data, dst->linesize) != h) {
        return nullptr;
      }
      break;
    }
    // NV12 has no separate full-range format, so the flag taken from color_range above stands.
    case AV_PIX_FMT_NV12:
      if (!(dst = make())) return nullptr;
      libyuv::NV12ToI420(src->data[0], src->linesize[0], src->data[1], src->linesize[1],
                         dst->data[0], dst->linesize[0], dst->data[1], dst->linesize[1],
                         dst->data[2], dst->linesize[2], w, h);
      break;
    // libyuv names formats by their little-endian word: its ABGR is R, G, B, A in memory, hence
    // RGBA here, and its ARGB is BGRA. These conversions produce limited-range values, so the flag
    // is cleared whatever the source was tagged.
    case AV_PIX_FMT_RGBA:
    case AV_PIX_FMT_BGRA:
      *is_full_range = false;
      if (!(dst = make())) return nullptr;
      (src->format == AV_PIX_FMT_RGBA ? libyuv::ABGRToI420 : libyuv::ARGBToI420)(
          src->data[0], src->linesize[0], dst->data[0], dst->linesize[0], dst->data[1],
          dst->linesize[1], dst->data[2], dst->linesize[2], w, h);
      break;
    // The frame goes on unconverted, and it is left to the encoder to accept or refuse it.
    default: {
      const char* name = av_get_pix_fmt_name(static_cast<AVPixelFormat>(src->format));
      LLOG(WARNING) << "frame format may not support by mjpeg: " << (name ? name : "unknown");
      return sample;
    }
  }
  // Set for limited-range values too, because the mjpeg encoder is opened for this format. The
  // real range travels as a flag through pending_ into the file head, and CutscenesDecoder uses it
  // to undo the label.
  dst->format = AV_PIX_FMT_YUVJ420P;
  auto out = std::make_shared<MediaSample>(dst);
  if (sample->GetMeta()) *out->GetMeta() = *sample->GetMeta();
  return out;
}

// The members change only once Open has succeeded, so encoder_ never points to an encoder that
// failed to open.
std::shared_ptr<Error> CutscenesEncoder::CreateEncoder(int32_t width, int32_t height,
                                                       int32_t pixel_format) {
  auto enc = std::make_shared<FFmpegEncoder>();
  FFmpegEncoder::Settings s;
  s[InputSettingKey::kCodecID] = codec_->id;
  s[InputSettingKey::kVideoWidth] = static_cast<int>(width);
  s[InputSettingKey::kVideoHeight] = static_cast<int>(height);
  s[InputSettingKey::kVideoBitrate] = 60000000;
  s[InputSettingKey::kEnableVideoHwaccel] = hwaccel_;
  s[InputSettingKey::kTimebase] = AVRational{1, 1000};
  s[InputSettingKey::kVideoFramerate] = AVRational{30, 1};
  s[InputSettingKey::kVideoPixelFormat] = static_cast<AVPixelFormat>(pixel_format);
  s[InputSettingKey::kVideoProfile] = std::string("baseline");
  // A GOP size of 0 asks for intra frames only. Each packet goes to a file of its own and has to
  // decode without its neighbours.
  s[InputSettingKey::kVideoGopSize] = 0;
  s[InputSettingKey::kVideoPreset] = std::string("ultrafast");
  s[InputSettingKey::kVideoThreads] = 4;
  // A negative qscale_ means that none was chosen, and the bitrate above stands alone.
  if (qscale_ >= 0) s[InputSettingKey::kVideoQscale] = static_cast<int>(qscale_);
  if (auto err = enc->Open(s)) {
    LLOG(VERBOSE) << "encoder open failed: " << *err;
    char text[256];
    std::snprintf(text, sizeof(text),
                  "CutscenesEncoder, failed open codec %s, size: %dx%d, enable hwaccel %s",
                  codecName_.c_str(), width, height, hwaccel_ ? "true" : "false");
    return MakeError(-3, kCutscenesErrorDomain, text);
  }
  encoder_ = enc;
  width_ = width;
  height_ = height;
  pixelFormat_ = pixel_format;
  frameCount_ = 0;
  return nullptr;
}

// Drains the encoder, writes the remaining packets and lets the encoder go on every path, failures
// included. Without an encoder it does nothing.
std::shared_ptr<Error> CutscenesEncoder::CloseEncoder() {
  if (!encoder_) return nullptr;
  LLOG(INFO) << "send eof";
  std::vector<std::shared_ptr<AVPacket>> packets;
  if (auto err = encoder_->Flush(packets)) {
    LLOG(VERBOSE) << "failed SendEOF: " << *err;
    encoder_.reset();
    error_ = err;
    return err;
  }
  // After an earlier failure the drained packets are dropped instead of written.
  if (error_) {
    encoder_.reset();
    return error_;
  }
  for (const auto& pkt : packets) {
    LLOG(VERBOSE) << "output packet pts: " << pkt->pts;
    error_ = WritePacket(pkt);
    if (error_) {
      LLOG(VERBOSE) << "write cache file failed: " << *error_;
      encoder_.reset();
      return error_;
    }
  }
  encoder_.reset();
  return nullptr;
}

// Takes the picture size from width_ and height_, so it must run while they still describe the
// encoder that made the packet.
std::shared_ptr<Error> CutscenesEncoder::WritePacketToFile(const std::shared_ptr<AVPacket>& packet,
                                                           const uint8_t* extradata,
                                                           int extradata_size,
                                                           const std::string& path,
                                                           bool is_full_range) {
  if (path.empty()) return MakeError(-6, kCutscenesErrorDomain, "cache filename empty");
  // The head stores extradata in an array of fixed size, and the memcpy below relies on this
  // check.
  if (extradata_size < 0 || extradata_size > CutscenesFileHead::kExtradataCapacity) {
    return MakeError(-3, kCutscenesErrorDomain,
                     "codec extradata too large for a cache file: " + std::to_string(extradata_size));
  }
  CutscenesFileHead head;
  head.version = 1;
  head.width = width_;
  head.height = height_;
  head.isFullRange = is_full_range ? 1 : 0;
  // Counts head and packet together; CutscenesFileHead::IsValid compares it with the size of the
  // file, which exposes one that was cut short.
  head.totalSize = CutscenesFileHead::kSize + packet->size;
  if (extradata_size > 0 && extradata) std::memcpy(head.extradata, extradata, extradata_size);
  head.extradataSize = extradata_size;
  uint8_t bytes[CutscenesFileHead::kSize];
  head.Serialize(bytes);

  // A file of this writer's own beside the cache file, renamed over it: two
  // previews filling one cache each put a whole file in place, and what a
  // killed one left is removed by the next writer.
  knife::AsideFile aside;
  if (!aside.Create(path)) {
    return MakeError(-4, kCutscenesErrorDomain,
                     "can't open file for writing: " + path + " " + std::strerror(errno));
  }
  FILE* f = std::fopen(aside.path().c_str(), "wb");
  if (!f) {
    return MakeError(-4, kCutscenesErrorDomain,
                     "can't open file for writing: " + path + " " + std::strerror(errno));
  }
  bool ok = std::fwrite(bytes, 1, sizeof(bytes), f) == sizeof(bytes);
  if (ok && packet->size > 0) {
    ok = std::fwrite(packet->data, 1, packet->size, f) == static_cast<size_t>(packet->size);
  }
  // Buffered bytes may reach the disk only at fclose, so a full disk can show up here after each
  // fwrite has succeeded.
  if (std::fclose(f) != 0) ok = false;
  if (!ok) return MakeError(-4, kCutscenesErrorDomain, "error write file: " + path);
  // Comes after the close and the check of all writes, so an incomplete file is never renamed over
  // the cache file.
  if (!aside.Commit()) {
    return MakeError(-4, kCutscenesErrorDomain, "can't rename cache file to: " + path + " " + std::strerror(errno));
  }
  return nullptr;
}

}  // namespace cor
