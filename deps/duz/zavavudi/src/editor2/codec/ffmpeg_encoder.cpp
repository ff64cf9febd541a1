/*
 * Drives an FFmpeg or Apple ProRes encoder: frames go in and finished packets are appended to the
 * caller's vector. Open turns the settings into a codec context, corrects it for the encoder that
 * was found, and opens that encoder. EncodeFrame then sends one frame and collects the packets
 * that are ready, and Flush at the end fetches those still held back. encoderKind_ and
 * encoderName_, fixed early in Open, decide the special cases that follow. An error kept in
 * lastError_ makes both encoding calls refuse.
 */
#include "editor2/codec/ffmpeg_encoder.h"

#include <algorithm>
#include <cstdint>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/hwcontext.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
}

#include "av_toolbox/codec_util.h"
#include "av_toolbox/ffmpeg_util.h"
#include "llog/llog.h"

namespace cor {
namespace {

// The match is exact, so an encoder that is not listed becomes kEncoderOther and gets none of the
// time base and bit rate handling tied to the kinds.
int KindOfName(const std::string& name) {
  static constexpr struct {
    const char* name;
    int kind;
  } kKinds[] = {{"libx264", kEncoderX264},           {"libx265", kEncoderX265},
                {"h264_nvenc", kEncoderH264Nvenc},   {"hevc_nvenc", kEncoderHevcNvenc},
                {"h264_videotoolbox", kEncoderH264VideoToolbox},
                {"hevc_videotoolbox", kEncoderHevcVideoToolbox},
                {"h264_amf", kEncoderH264Amf},       {"hevc_amf", kEncoderHevcAmf}};
  for (const auto& k : kKinds)
    if (name == k.name) return k.kind;
  return kEncoderOther;
}

const char* NameOr(const char* name, const char* fallback) { return name ? name : fallback; }

}  // namespace

FFmpegEncoder::~FFmpegEncoder() {
  lastError_.reset();
  encoderName_.clear();
  encoder_.reset();
  hwFrames_.reset();
  codecContext_.reset();
}

// The order matters: make the context, name the encoder, read the settings, then adjust.
// ParseSetting looks at encoderName_, while the profile, bit rate and hardware steps need values
// the settings loop has stored.
std::shared_ptr<Error> FFmpegEncoder::InitCodecContext(const Settings& settings) {
  AVCodecID codec_id = AV_CODEC_ID_H264;
  auto it = settings.find(InputSettingKey::kCodecID);
  if (it != settings.end()) {
    codec_id = SettingCast<InputSettingKey::kCodecID>(it->second);
  } else {
    LLOG(INFO) << "no codecID set, use H264 default.";
  }
  bool hwaccel = true;
  it = settings.find(InputSettingKey::kEnableVideoHwaccel);
  if (it != settings.end()) {
    hwaccel = SettingCast<InputSettingKey::kEnableVideoHwaccel>(it->second);
  } else {
    LLOG(INFO) << "no hwaccel set, use true default.";
  }
  const AVCodecDescriptor* desc = avcodec_descriptor_get(codec_id);
  std::shared_ptr<AVCodecContext> ctx;
  // Audio and codecs unknown to FFmpeg take this branch even when hwaccel is true, as the hardware
  // lookup is for video.
  if (!hwaccel || !desc || desc->type != AVMEDIA_TYPE_VIDEO) {
    // FFmpeg's default ProRes encoder is not the one we ship with: take prores_ks.
    ctx = codec_id == AV_CODEC_ID_PRORES ? NewAVEncodeContextFromName("prores_ks")
                                         : NewAVEncodeContextFromID(codec_id);
  } else {
    ctx = NewAVHwaccelEncodeContextFromID(codec_id);
  }
  codecContext_ = ctx;
  if (!codecContext_) return MakeError(-2, kEncoderErrorDomain);

  encoderName_ = codecContext_->codec ? codecContext_->codec->name : "";
  encoderKind_ = KindOfName(encoderName_);
  if (codec_id == AV_CODEC_ID_PRORES) {
    bool prefer_apple = true;
    it = settings.find(InputSettingKey::kProresPreferApple);
    if (it != settings.end()) prefer_apple = SettingCast<InputSettingKey::kProresPreferApple>(it->second);
    LLOG(INFO) << "Prores preferApple " << prefer_apple;
    // Kind and name are switched although the context came from FFmpeg: it then carries the
    // parameters to ProresEncoder. The new name also keeps MapProresProfile from running.
    if (prefer_apple) {
      encoderKind_ = kEncoderAppleProres;
      encoderName_ = "AppleOfficialProres";
    }
  }
  for (const auto& [key, value] : settings) ParseSetting(key, value);
  // Runs after the loop because it replaces the profile option ParseSetting stored and may need
  // the pixel format.
  if (encoderName_ == "prores_ks") MapProresProfile(settings);
  LimitSoftwareBitrate();

  // Puts the parameter sets into extradata rather than in front of key frames, as containers such
  // as MP4 want; ForceChangeExtradataLevel looks for them there. The hvc1 tag announces the same
  // for HEVC.
  codecContext_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  if (codec_id == AV_CODEC_ID_HEVC) codecContext_->codec_tag = MKTAG('h', 'v', 'c', '1');

  // A missing mandatory key counts as a programming error and trips a check, while a codec that
  // can't be set up comes back as an Error.
  CHECK_MSG(settings.count(InputSettingKey::kTimebase) != 0,
            "FFmpegEncoder: timebase must be set in setting.");
  if (codecContext_->codec_type == AVMEDIA_TYPE_VIDEO) {
    CHECK_MSG(settings.count(InputSettingKey::kVideoFramerate) != 0,
              "FFmpegEncoder: framerate must be set.");
    CHECK_MSG(settings.count(InputSettingKey::kVideoPixelFormat) != 0,
              "FFmpegEncoder: pixelformat must be set.");
    CHECK_MSG(settings.count(InputSettingKey::kVideoWidth) != 0,
              "FFmpegEncoder: width must be set");
    CHECK_MSG(settings.count(InputSettingKey::kVideoHeight) != 0,
              "FFmpegEncoder: height must be set.");
    const AVRational framerate = codecContext_->framerate;
    // Must precede the time base change below, since packet durations are given in the caller's
    // units. At 25 fps with a 1/90000 time base one frame lasts 3600 ticks; computed after the
    // change it would be 1.
    frameDuration_ = av_rescale_q(1, av_inv_q(framerate), codecContext_->time_base);
    // The encoders listed get one tick per frame, 1/25 s at 25 fps; VideoToolbox, Apple ProRes and
    // unlisted encoders keep the caller's time base.
    switch (encoderKind_) {
      case kEncoderX264:
      case kEncoderX265:
      case kEncoderH264Nvenc:
      case kEncoderHevcNvenc:
      case kEncoderH264Amf:
      case kEncoderHevcAmf:
        codecContext_->time_base = av_inv_q(framerate);
        LLOG(VERBOSE) << "update encoder timebase to inv(framerate).";
        // The frames keep the caller's time stamps, which do not count in
        // this time base: x264 takes its frame durations from the frame rate
        // (else it reads every frame as lasting hundreds of times too long and
        // spends bits to match, with a bitrate or a constant quality alike).
        if (encoderKind_ == kEncoderX264) {
          LLOG(VERBOSE) << "FFmpegEncoder set x264 encoder force-cfr=1.";
          av_opt_set(codecContext_->priv_data, "x264-params", "force-cfr=1", 0);
        }
        break;
      default:
        break;
    }
    if (hwaccel) {
      // Stored before the bind, which passes it on when it has to create a CUDA device itself.
      it = settings.find(InputSettingKey::kExternalHWAccelContext);
      if (it != settings.end()) {
        externalCudaContext_ = SettingCast<InputSettingKey::kExternalHWAccelContext>(it->second);
        LLOG(INFO) << "external hwaccel context: " << externalCudaContext_;
      }
      auto err = BindHwaccelContext(givenHwaccel_);
      if (err) return err;
    }
  } else if (codecContext_->codec_type == AVMEDIA_TYPE_AUDIO) {
    CHECK_MSG(settings.count(InputSettingKey::kAudioSampleFormat) != 0,
              "FFmpegEncoder: audio sample format must be set.");
    CHECK_MSG(settings.count(InputSettingKey::kAudioBitrate) != 0,
              "FFmpegEncoder: audiobitrate must be set.");
    CHECK_MSG(settings.count(InputSettingKey::kAudioSampleRate) != 0,
              "FFmpegEncoder: audio sample rate must be set.");
    CHECK_MSG(settings.count(InputSettingKey::kAudioChannelLayout) != 0,
              "FFmpegEncoder: audio channel layout must be set.");
  }
  return nullptr;
}

// Stores one setting in the codec context, or in the encoder's private options through av_opt_set.
// The results of those calls are not looked at, so an option the encoder does not know has no
// effect. Some keys, such as kProresPreferApple, have no case because InitCodecContext reads them.
void FFmpegEncoder::ParseSetting(InputSettingKey key, const any& value) {
  AVCodecContext* c = codecContext_.get();
  void* priv = c->priv_data;
  switch (key) {
    case InputSettingKey::kCodecID: {
      const AVCodecDescriptor* d = avcodec_descriptor_get(SettingCast<InputSettingKey::kCodecID>(value));
      LLOG(VERBOSE) << "FFmpegEncoder set codec:" << (d ? d->name : "unknown");
      break;
    }
    case InputSettingKey::kTimebase: {
      auto tb = SettingCast<InputSettingKey::kTimebase>(value);
      c->time_base = tb;
      LLOG(VERBOSE) << "FFmpegEncoder set timebase:" << tb.num << "/" << tb.den;
      break;
    }
    case InputSettingKey::kVideoFramerate: {
      auto fr = SettingCast<InputSettingKey::kVideoFramerate>(value);
      c->framerate = fr;
      LLOG(VERBOSE) << "FFmpegEncoder set framerate:" << fr.num << "/" << fr.den;
      break;
    }
    case InputSettingKey::kVideoPixelFormat: {
      auto fmt = SettingCast<InputSettingKey::kVideoPixelFormat>(value);
      const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(fmt);
      CHECK(d != nullptr);
      // h264_videotoolbox is opened with NV12: videoToolboxFormatSwap_ tells Open to put the
      // VideoToolbox format back once the encoder is running. The HEVC encoder has its own swap in
      // Open.
      if (fmt == AV_PIX_FMT_VIDEOTOOLBOX && encoderName_ == "h264_videotoolbox") {
        c->pix_fmt = AV_PIX_FMT_NV12;
        videoToolboxFormatSwap_ = true;
      } else {
        c->pix_fmt = fmt;
      }
      LLOG(VERBOSE) << "FFmpegEncoder set pixel format:" << d->name;
      break;
    }
    case InputSettingKey::kVideoColorRange:
      c->color_range = SettingCast<InputSettingKey::kVideoColorRange>(value);
      break;
    case InputSettingKey::kVideoColorSpace: {
      auto name = SettingCast<InputSettingKey::kVideoColorSpace>(value);
      // Matrix, primaries and transfer curve are set together so that the stream does not mix
      // standards. An unknown name logs an error and leaves them unchanged.
      if (name == "bt.601") {
        c->colorspace = AVCOL_SPC_SMPTE170M;
        c->color_primaries = AVCOL_PRI_SMPTE170M;
        c->color_trc = AVCOL_TRC_SMPTE170M;
      } else if (name == "bt.709") {
        c->colorspace = AVCOL_SPC_BT709;
        c->color_primaries = AVCOL_PRI_BT709;
        c->color_trc = AVCOL_TRC_BT709;
      } else {
        LLOG(ERROR) << "unknown color space name: " << name;
      }
      break;
    }
    case InputSettingKey::kVideoWidth:
      c->width = SettingCast<InputSettingKey::kVideoWidth>(value);
      LLOG(VERBOSE) << "FFmpegEncoder set width:" << c->width;
      break;
    case InputSettingKey::kVideoHeight:
      c->height = SettingCast<InputSettingKey::kVideoHeight>(value);
      LLOG(VERBOSE) << "FFmpegEncoder set height:" << c->height;
      break;
    case InputSettingKey::kVideoBitrate: {
      int v = SettingCast<InputSettingKey::kVideoBitrate>(value);
      c->bit_rate = v;
      LLOG(VERBOSE) << "FFmpegEncoder set video bitrate:" << v;
      break;
    }
    case InputSettingKey::kVideoBFrames:
      c->max_b_frames = SettingCast<InputSettingKey::kVideoBFrames>(value);
      LLOG(VERBOSE) << "FFmpegEncoder set bframes:" << c->max_b_frames;
      break;
    case InputSettingKey::kVideoGopSize:
      c->gop_size = SettingCast<InputSettingKey::kVideoGopSize>(value);
      LLOG(VERBOSE) << "FFmpegEncoder set gopSize:" << c->gop_size;
      break;
    case InputSettingKey::kVideoThreads:
      c->thread_count = SettingCast<InputSettingKey::kVideoThreads>(value);
      LLOG(VERBOSE) << "FFmpegEncoder set threads:" << c->thread_count;
      break;
    case InputSettingKey::kVideoPreset: {
      auto v = SettingCast<InputSettingKey::kVideoPreset>(value);
      av_opt_set(priv, "preset", v.c_str(), 0);
      LLOG(VERBOSE) << "FFmpegEncoder set preset:" << v;
      break;
    }
    case InputSettingKey::kVideoTune: {
      auto v = SettingCast<InputSettingKey::kVideoTune>(value);
      av_opt_set(priv, "tune", v.c_str(), 0);
      LLOG(VERBOSE) << "FFmpegEncoder set tune:" << v;
      break;
    }
    case InputSettingKey::kVideoProfile: {
      auto v = SettingCast<InputSettingKey::kVideoProfile>(value);
      av_opt_set(priv, "profile", v.c_str(), 0);
      LLOG(VERBOSE) << "FFmpegEncoder set profile:" << v;
      break;
    }
    case InputSettingKey::kVideoLevel:
      c->level = SettingCast<InputSettingKey::kVideoLevel>(value);
      LLOG(VERBOSE) << c->level;
      break;
    case InputSettingKey::kVideoCoder: {
      auto v = SettingCast<InputSettingKey::kVideoCoder>(value);
      av_opt_set(priv, "coder", v.c_str(), 0);
      LLOG(VERBOSE) << "FFmpegEncoder set coder:" << v;
      break;
    }
    case InputSettingKey::kVideoQscale: {
      int v = SettingCast<InputSettingKey::kVideoQscale>(value);
      // FFmpeg wants the quality in lambda units: 20 becomes 20 * 118 = 2360. qscale_ makes
      // EncodeFrame put the same value on the frames and keeps LimitSoftwareBitrate from adding a
      // rate cap.
      c->flags |= AV_CODEC_FLAG_QSCALE;
      c->global_quality = v * FF_QP2LAMBDA;
      qscale_ = true;
      LLOG(VERBOSE) << "FFmpegEncoder set qscale to: " << v;
      break;
    }
    case InputSettingKey::kVideoToolboxRealtime: {
      bool v = SettingCast<InputSettingKey::kVideoToolboxRealtime>(value);
      av_opt_set_int(priv, "realtime", v, 0);
      LLOG(VERBOSE) << "FFmpegEncoder set videoToolboxRealtime:" << v;
      break;
    }
    case InputSettingKey::kForceVideotoolbox4KAlbumCompatible:
      // Takes effect in Open, because the level sits in extradata, which is read after the encoder
      // has been opened.
      forceVideotoolbox4KAlbum_ = SettingCast<InputSettingKey::kForceVideotoolbox4KAlbumCompatible>(value);
      LLOG(VERBOSE) << "FFmpegEncoder set forceVideoToolbox4KAlbumCompatible:"
                    << forceVideotoolbox4KAlbum_;
      break;
    case InputSettingKey::kEnableVideoHwaccel:
      LLOG(VERBOSE) << "FFmpegEncoder set enbaleVideoHwaccel " << SettingCast<InputSettingKey::kEnableVideoHwaccel>(value);
      break;
    case InputSettingKey::kHwaccelContext:
      // BindHwaccelContext takes the device from this context, if it has frames, instead of
      // creating one.
      givenHwaccel_ = SettingCast<InputSettingKey::kHwaccelContext>(value);
      LLOG(VERBOSE) << "FFmpegEncoder set hwaccel context.";
      break;
    case InputSettingKey::kAudioSampleFormat: {
      c->sample_fmt = SettingCast<InputSettingKey::kAudioSampleFormat>(value);
      LLOG(VERBOSE) << "FFmpegEncoder set sample format:"
                    << NameOr(av_get_sample_fmt_name(c->sample_fmt), "unknown");
      break;
    }
    case InputSettingKey::kAudioSampleRate:
      c->sample_rate = SettingCast<InputSettingKey::kAudioSampleRate>(value);
      LLOG(VERBOSE) << "FFmpegEncoder set samplerate:" << c->sample_rate;
      break;
    case InputSettingKey::kAudioChannelLayout: {
      auto layout = SettingCast<InputSettingKey::kAudioChannelLayout>(value);
      av_channel_layout_uninit(&c->ch_layout);
      av_channel_layout_from_mask(&c->ch_layout, layout);
      LLOG(VERBOSE) << "FFmpegEncoder set channel layout:" << layout;
      break;
    }
    case InputSettingKey::kAudioBitrate:
      c->bit_rate = SettingCast<InputSettingKey::kAudioBitrate>(value);
      LLOG(VERBOSE) << "FFmpegEncoder set audio bitrate:" << c->bit_rate;
      break;
    default:
      break;
  }
}

// x264 and x265 given only a bit rate aim at it on average over the whole
// file (ABR), and with many frame threads on a short or grainy video they
// learn how costly the pictures are only after dozens of frames: the file
// came out at several times the rate asked for. Their rate buffer (VBV) at
// that rate, one second of it, holds every second of the file to the rate.
void FFmpegEncoder::LimitSoftwareBitrate() {
  AVCodecContext* c = codecContext_.get();
  if (encoderKind_ != kEncoderX264 && encoderKind_ != kEncoderX265) return;
  // There is nothing to cap with constant quality or without a bit rate, and a maximum rate that
  // is already set is kept.
  if (c->codec_type != AVMEDIA_TYPE_VIDEO || qscale_ || c->bit_rate <= 0 || c->rc_max_rate > 0) return;
  // At 8,000,000 bit/s both the peak rate and the buffer become 8,000,000, which is one second of
  // data. The clamp is there because rc_buffer_size is an int while bit_rate has 64 bits.
  c->rc_max_rate = c->bit_rate;
  c->rc_buffer_size = static_cast<int>(std::min<int64_t>(c->bit_rate, INT32_MAX));
  LLOG(VERBOSE) << "FFmpegEncoder set vbv maxrate and bufsize:" << c->rc_max_rate;
}

// prores_ks stands in for FFmpeg's other ProRes encoder, which names its
// profiles by their codec tags and encodes 4:2:2 as ProRes 422 (apcn) and
// 4:4:4 as ProRes 4444 when no profile is given.
void FFmpegEncoder::MapProresProfile(const Settings& settings) {
  static constexpr struct {
    const char* tag;
    const char* name;
  } kProfiles[] = {{"apco", "proxy"}, {"apcs", "lt"},   {"apcn", "standard"},
                   {"apch", "hq"},    {"ap4h", "4444"}, {"ap4x", "4444xq"}};
  std::string profile;
  auto it = settings.find(InputSettingKey::kVideoProfile);
  if (it != settings.end()) {
    // Tags are translated and other names pass as given, so apch and hq select the same profile.
    profile = SettingCast<InputSettingKey::kVideoProfile>(it->second);
    for (const auto& p : kProfiles)
      if (profile == p.tag) profile = p.name;
  } else {
    // No horizontal chroma subsampling (log2_chroma_w 0) means 4:4:4, so yuv444p10 gives 4444 and
    // yuv422p10 gives standard. A pixel format without a descriptor also ends at standard.
    const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(codecContext_->pix_fmt);
    profile = d && d->log2_chroma_w == 0 ? "4444" : "standard";
  }
  av_opt_set(codecContext_->priv_data, "profile", profile.c_str(), 0);
  LLOG(VERBOSE) << "FFmpegEncoder prores_ks profile:" << profile;
}

// Gives a CUDA encoder its frame pool before it is opened; for another pixel format it does
// nothing and reports success. Width, height and pixel format must already be in the context. The
// device comes from the given context if that has frames, else a new one is created.
std::shared_ptr<Error> FFmpegEncoder::BindHwaccelContext(const HwaccelContext* given) {
  AVCodecContext* c = codecContext_.get();
  if (c->pix_fmt != AV_PIX_FMT_CUDA) return nullptr;
  LLOG(INFO) << "config nvidia enc hwacceltrue ctx";
  AVBufferRef* deviceRef = nullptr;
  bool own_device = false;
  if (given && given->framesRef) {
    // This reference is borrowed from the given frames, so own_device stays false and it is not
    // released below.
    deviceRef = reinterpret_cast<AVHWFramesContext*>(given->framesRef->data)->device_ref;
  } else {
    AVDictionary* opts = nullptr;
    if (externalCudaContext_)
      av_dict_set_int(&opts, "cuda_context", reinterpret_cast<intptr_t>(externalCudaContext_), 0);
    int ret = av_hwdevice_ctx_create(&deviceRef, AV_HWDEVICE_TYPE_CUDA, "cuvid", opts, 0);
    // Freed ahead of the error test so that the options are released on both paths.
    av_dict_free(&opts);
    if (ret < 0) return MakeAVError(ret, "");
    own_device = true;
  }
  CHECK(deviceRef != nullptr);
  AVBufferRef* hwframeCtxRef = av_hwframe_ctx_alloc(deviceRef);
  // The pool holds its own reference to the device, so the one made here can go right away.
  if (own_device) av_buffer_unref(&deviceRef);
  CHECK(hwframeCtxRef != nullptr);
  auto* frames = reinterpret_cast<AVHWFramesContext*>(hwframeCtxRef->data);
  // These fields must be filled before av_hwframe_ctx_init, which reads them: CUDA surfaces
  // holding NV12 pixels in the size of the video.
  frames->format = AV_PIX_FMT_CUDA;
  frames->sw_format = AV_PIX_FMT_NV12;
  frames->width = c->width;
  frames->height = c->height;
  int ret = av_hwframe_ctx_init(hwframeCtxRef);
  if (ret < 0) {
    LLOG(ERROR) << "av_hwframe_ctx_init failed:" << ret << ", err:" << AVErrorToString(ret);
    av_buffer_unref(&hwframeCtxRef);
    return MakeAVError(ret, "");
  }
  // The codec context takes over this reference and releases it when it is freed, so there is no
  // unref here as there is on the failure path.
  c->hw_frames_ctx = hwframeCtxRef;
  c->pix_fmt = AV_PIX_FMT_CUDA;
  c->sw_pix_fmt = AV_PIX_FMT_NV12;
  hwFrames_ = std::make_shared<HwaccelContext>(hwframeCtxRef);
  return nullptr;
}

std::shared_ptr<Error> FFmpegEncoder::Open(const Settings& settings) {
  if (auto err = InitCodecContext(settings)) {
    LLOG(ERROR) << "err:" << *err;
    // Kept in lastError_, so EncodeFrame and Flush answer with it from then on.
    lastError_ = MakeError(-3, kEncoderErrorDomain,
                           "open encoder failed while init context(" + err->desc + ")");
    return lastError_;
  }
  AVCodecContext* c = codecContext_.get();
  // The HEVC VideoToolbox encoder is opened as NV12 and gets its format back directly after, even
  // if the open failed, so that EncodeFrame compares frames with the format the caller asked for.
  const bool vt_swap = encoderKind_ == kEncoderHevcVideoToolbox && c->pix_fmt == AV_PIX_FMT_VIDEOTOOLBOX;
  if (vt_swap) c->pix_fmt = AV_PIX_FMT_NV12;
  encoder_.reset();
  if (encoderKind_ == kEncoderAppleProres) {
    encoder_ = std::make_unique<ProresEncoder>(codecContext_);
  } else {
    encoder_ = std::make_unique<Encoder>(codecContext_);
  }
  int ret = encoder_->Open();
  if (vt_swap) c->pix_fmt = AV_PIX_FMT_VIDEOTOOLBOX;
  if (ret != 0) {
    LLOG(ERROR) << "err:" << AVErrorToString(ret);
    return MakeError(-3, kEncoderErrorDomain, "open encoder failed(" + AVErrorToString(ret) + ")");
  }
  LLOG(INFO) << "Open FFmpegEncoder:" << encoderName_;
  LLOG(INFO) << "Extradata size: " << c->extradata_size;
  if (forceVideotoolbox4KAlbum_ && c->extradata_size > 0) {
    lastError_ = ForceChangeExtradataLevel();
    if (lastError_) return lastError_;
  }
  // Counterpart to the H.264 swap in ParseSetting, reached on success alone.
  if (videoToolboxFormatSwap_) c->pix_fmt = AV_PIX_FMT_VIDEOTOOLBOX;
  return nullptr;
}

// Lowers the level in the H.264 SPS to 5.0 if it is higher, by editing extradata in place; the
// coded pictures are not touched. It takes the SPS to be the first NAL unit behind an Annex B
// start code.
std::shared_ptr<Error> FFmpegEncoder::ForceChangeExtradataLevel() {
  AVCodecContext* c = codecContext_.get();
  uint8_t* d = c->extradata;
  int n = c->extradata_size;
  int level_index = -1;
  // Behind a 3-byte start code come the NAL header, profile and constraint bytes at 3, 4 and 5, so
  // the level is at 6. The 4-byte start code shifts it to 7.
  if (d && n > 2 && d[0] == 0 && d[1] == 0 && d[2] == 1) {
    level_index = 6;
  } else if (d && n > 3 && d[0] == 0 && d[1] == 0 && d[2] == 0 && d[3] == 1) {
    level_index = 7;
  }
  // Covers both a missing start code and data too short to hold the level byte.
  if (level_index < 0 || level_index >= n) {
    LLOG(ERROR) << "extradata not found nalu splitter.";
    return MakeError(-1, kEncoderErrorDomain, "extradata not found nalu splitter.");
  }
  // The byte is ten times the level: 52 (5.2) becomes 50, while 41 (4.1) stays.
  if (d[level_index] > 50) {
    LLOG(INFO) << "force change videotoolbox sps level from " << int(d[level_index]) << " to 50";
    d[level_index] = 50;
  }
  return nullptr;
}

// Sends one frame and appends the packets that are ready, which may be none at first because
// encoders can hold pictures back. Video frames must not be null, as their fields are read here;
// the end of the stream goes through Flush.
std::shared_ptr<Error> FFmpegEncoder::EncodeFrame(const std::shared_ptr<AVFrame>& frame,
                                                  std::vector<std::shared_ptr<AVPacket>>& packets) {
  if (lastError_) return lastError_;
  if (!encoder_) return MakeError(-1, kEncoderErrorDomain, "encoder not open");
  AVCodecContext* c = codecContext_.get();
  // An encoder can take its constant quality from the frame, so the value is written into the
  // caller's frame.
  if (qscale_) frame->quality = c->global_quality;
  if (c->codec_type == AVMEDIA_TYPE_VIDEO) {
    AVColorRange range = frame->color_range;
    // YUVJ420P stands for full range by itself, so an unspecified range is no mismatch with a
    // full-range encoder.
    if (frame->format == AV_PIX_FMT_YUVJ420P && range == AVCOL_RANGE_UNSPECIFIED)
      range = AVCOL_RANGE_JPEG;
    // VideoToolbox frames are given the encoder's range for this comparison, so their range raises
    // no warning.
    if (frame->format == AV_PIX_FMT_VIDEOTOOLBOX && c->pix_fmt == AV_PIX_FMT_VIDEOTOOLBOX)
      range = c->color_range;
    // Said once: every frame of a stream would repeat it.
    if ((frame->format != c->pix_fmt || range != c->color_range) && !formatMismatchLogged_) {
      // The mismatch is just reported; the frame still goes to the encoder unconverted.
      formatMismatchLogged_ = true;
      LLOG(WARNING) << "encode frame pixel format or color range not match with the encoder setting: "
                    << "frame format: "
                    << NameOr(av_get_pix_fmt_name(static_cast<AVPixelFormat>(frame->format)), "unkonwn")
                    << ", color range: " << NameOr(av_color_range_name(range), "unknown")
                    << ", encoder setting frame format: "
                    << NameOr(av_get_pix_fmt_name(c->pix_fmt), "unknown")
                    << ", color range name: " << NameOr(av_color_range_name(c->color_range), "unknown");
    }
  }
  int ret = encoder_->SendFrame(frame);
  if (ret != 0) return MakeAVError(ret, "send frame");
  std::shared_ptr<AVPacket> pkt;
  // Empties the encoder before the next frame, since one with waiting output may refuse input.
  // EAGAIN is the normal end of this loop; another code, AVERROR_EOF included, is returned as an
  // error.
  while ((ret = encoder_->ReceivePacket(pkt)) == 0) {
    // Replaces the encoder's own duration, which may count in its 1/framerate time base, with
    // ticks of the caller's.
    pkt->duration = frameDuration_;
    packets.push_back(pkt);
  }
  if (ret == AVERROR(EAGAIN)) return nullptr;
  return MakeAVError(ret, "receive packet");
}

// Ends the stream and fetches the packets still held back for reordering or lookahead. Packets
// drained before an error stay in the vector.
std::shared_ptr<Error> FFmpegEncoder::Flush(std::vector<std::shared_ptr<AVPacket>>& packets) {
  if (lastError_) return lastError_;
  if (!encoder_) return MakeError(-1, kEncoderErrorDomain, "encoder not open");
  // Any answer but 0 ends the flush without a drain; AVERROR_EOF is what the
  // ProRes library answers, having no packets held back (callers treat that
  // code as "nothing left", see MediaAssetWriterFrameInput::Finish).
  int ret = encoder_->SendEndOfStream();
  if (ret != 0) return MakeAVError(ret, "send eof");
  std::shared_ptr<AVPacket> pkt;
  while ((ret = encoder_->ReceivePacket(pkt)) == 0) {
    pkt->duration = frameDuration_;
    packets.push_back(pkt);
  }
  // A drain that stops before the end of stream has lost packets.
  if (ret != AVERROR_EOF) return MakeAVError(ret, "receive packet");
  return nullptr;
}

}  // namespace cor
