/*
 * Turns compressed packets into MediaSample frames through FFmpeg, with a hardware decoder for
 * video if one can be had and a software one otherwise. Open builds the codec context and decoder,
 * DecodePacket queues packets and collects frames, and SendEOF hands out the rest one per call.
 * While hwDecodeDetecting_ is set the hardware is on trial: packets are kept until a first frame
 * appears, so that a software decoder can replay them after a failure. error_ holds a failed open
 * and blocks decoding until Close clears it. Queues and flags have no lock, so calls must not
 * overlap.
 */
#include "editor2/codec/FFmpegDecoder.h"

#include <atomic>
#include <climits>
#include <sstream>

#include <libyuv/convert.h>

extern "C" {
#include <libavutil/pixdesc.h>
}

#include "av_toolbox/codec_util.h"
#include "av_toolbox/decoder.h"
#include "av_toolbox/frame_copy.h"
#include "av_toolbox/frame_util.h"
#include "av_toolbox/hwaccel_util.h"
#include "av_toolbox/packet_util.h"
#include "llog/llog.h"
#include "llog/string_printf.h"

namespace cor {
namespace {

std::atomic<int32_t> g_open_counter{0};

using Settings = std::map<OutputSettingKey, any>;

// Leaves *out as it was when the key is missing, which is what lets GetOr pass in its default and
// get it back unchanged.
template <OutputSettingKey K>
bool Get(const Settings& s, OutputSettingType<K>* out) {
  auto it = s.find(K);
  if (it == s.end()) return false;
  *out = SettingCast<K>(it->second);
  return true;
}

template <OutputSettingKey K>
OutputSettingType<K> GetOr(const Settings& s, OutputSettingType<K> def) {
  Get<K>(s, &def);
  return def;
}

std::string ErrorText(const std::shared_ptr<Error>& e) {
  if (!e) return std::string();
  std::ostringstream os;
  os << *e;
  return os.str();
}

}  // namespace

int DecoderHWHook::ChooseAccel(int codec_id, int width, int height, bool copy_to_host) {
  return ChooseBestHWVideoDecoderAccelImpl(codec_id, width, height, copy_to_host);
}

std::shared_ptr<AVCodecContext> DecoderHWHook::MakeHwaccelContext(int codec_id, bool copy_to_host,
                                                                  void* external_context,
                                                                  bool prefer_official, int type) {
  return NewAVHwaccelDecodeContextFromID(codec_id, copy_to_host, external_context, prefer_official,
                                         type);
}

FFmpegDecoder::FFmpegDecoder() : hwHook_(std::make_shared<DecoderHWHook>()) {}

FFmpegDecoder::~FFmpegDecoder() {
  LLOG(INFO) << name_ << "destructed: " << static_cast<const void*>(this);
  decoder_.reset();
}

// A null hook puts the default one back, so InitCodecContext can use hwHook_ without a null test.
void FFmpegDecoder::SetHWHook(std::shared_ptr<DecoderHWHook> hook) {
  hwHook_ = hook ? std::move(hook) : std::make_shared<DecoderHWHook>();
}

// Retries at most once: an open that fails during the hardware trial is repeated with hardware
// turned off, and that attempt can't set hwDecodeDetecting_ again, so its failure is returned.
// Without a codec context there is no decoder left to try, and the loop gives up at once.
std::shared_ptr<Error> FFmpegDecoder::Open(const Settings& settings) {
  Settings working = settings;
  std::shared_ptr<Error> err = DoOpen(working);
  while (err) {
    if (!codecContext_) {
      LLOG(INFO) << name_ << "Codec unsupport, failed open: " << ErrorText(err);
      return err;
    }
    if (!hwDecodeDetecting_) return err;
    LLOG(ERROR) << name_ << "hardware decoder detecting finish, not support resolution: "
                << codecContext_->width << "x" << codecContext_->height
                << " is not supported, failed open: " << ErrorText(err)
                << "switch to software decoding";
    working = settings;
    SetSetting<OutputSettingKey::kEnableVideoHwaccel>(working, false);
    Close();
    err = DoOpen(working);
  }
  return nullptr;
}

// The settings are stored first because FallbackSoftVideoDecoder reopens from settings_.
std::shared_ptr<Error> FFmpegDecoder::DoOpen(const Settings& settings) {
  settings_ = settings;
  std::shared_ptr<Error> err = InitCodecContext(settings_);
  if (err) {
    error_ = err;
    return err;
  }
  decoder_ = std::make_unique<Decoder>(codecContext_);
  if (accelType_ == kHWDeviceQSV) decoder_->SetGpuCopy(true);
  int r = decoder_->Open();
  if (r != 0) {
    error_ = MakeAVError(r, "Open Decoder");
    return error_;
  }
  {
    LogMessage msg(__FILE__, __LINE__, LLOG_VERBOSE);
    msg.stream() << name_ << "Open FFmpegDecoder:"
                 << (codecContext_->codec ? codecContext_->codec->name : "");
    if (enableVideoHwaccel_ && (accelType_ == kHWDeviceD3D11VA || accelType_ == kHWDeviceDXVA2)) {
      msg.stream() << "_" << HWDeviceTypeName(accelType_);
    }
    msg.stream() << ", " << static_cast<const void*>(this);
  }
  // Software is reported here at once; hardware under trial is reported by DecodePacket after its
  // first frame, when it is known to work.
  if (videoDecoderInfoCallback_ && !enableVideoHwaccel_) {
    videoDecoderInfoCallback_({false, copyVideoHwaccel_, codecContext_->codec_id});
  }
  if (codecContext_->hw_frames_ctx) {
    hwaccelContext_ = std::make_shared<HwaccelContext>(codecContext_->hw_frames_ctx);
    LLOG(INFO) << "set hwaccel decode context";
  }
  return nullptr;
}

// Picks the context in two steps: a hardware one if wanted, then a software one if codecContext_
// is still null. codecContext_ must therefore be null on entry, which Close ensures before a
// second open.
std::shared_ptr<Error> FFmpegDecoder::InitCodecContext(const Settings& s) {
  const int codec_id = GetOr<OutputSettingKey::kCodecID>(s, AV_CODEC_ID_H264);
  enableVideoHwaccel_ = GetOr<OutputSettingKey::kEnableVideoHwaccel>(s, true);
  copyVideoHwaccel_ = GetOr<OutputSettingKey::kCopyVideoHwaccel>(s, false);
  preferOfficialHwaccel_ = GetOr<OutputSettingKey::kPreferOfficialHwAccel>(s, false);
  const AVCodecDescriptor* desc = avcodec_descriptor_get(static_cast<AVCodecID>(codec_id));
  if (!desc) return MakeAVError(-1, "no this codec: " + std::to_string(codec_id));
  if (desc->type != AVMEDIA_TYPE_VIDEO) enableVideoHwaccel_ = false;

  const int32_t counter = g_open_counter.fetch_add(1);
  // The id keeps the log lines of several decoders apart: a first H.264 open with the user name
  // clip is called "h264[id:0](clip) ". A software fallback opens again and so takes a new id.
  name_ = std::string(desc->name) + "[id:" + std::to_string(counter) + "]";
  std::string user_name;
  if (Get<OutputSettingKey::kName>(s, &user_name) && !user_name.empty()) {
    name_ += "(" + user_name + ")";
  }
  name_ += " ";

  if (enableVideoHwaccel_) {
    if (!copyVideoHwaccel_) {
      externalHwaccelContext_ = GetOr<OutputSettingKey::kExternalHWAccelContext>(s, nullptr);
      LLOG(INFO) << name_ << "use external hwaccel context: " << externalHwaccelContext_;
    }
    accelType_ = hwHook_->ChooseAccel(codec_id, GetOr<OutputSettingKey::kVideoWidth>(s, 0),
                                      GetOr<OutputSettingKey::kVideoHeight>(s, 0),
                                      copyVideoHwaccel_);
    LLOG(INFO) << "select accel: " << HWDeviceTypeName(accelType_);
    if (accelType_ == kHWDeviceNone) {
      enableVideoHwaccel_ = false;
      copyVideoHwaccel_ = false;
    }
    if (enableVideoHwaccel_) {
      codecContext_ = hwHook_->MakeHwaccelContext(codec_id, copyVideoHwaccel_,
                                                  externalHwaccelContext_, preferOfficialHwaccel_,
                                                  accelType_);
    }
  }
  // The context is null here if hardware is off or unavailable, or if MakeHwaccelContext failed.
  // Both flags go off so that later steps treat the decoder as software.
  if (!codecContext_) {
    codecContext_ = NewAVDecodeContextFromID(codec_id);
    enableVideoHwaccel_ = false;
    copyVideoHwaccel_ = false;
    if (!codecContext_) {
      return MakeError(-1, kDecoderErrorDomain, StringPrintf("Codec %s not support", desc->name));
    }
  }
  ParseSettings(s);
  // Has to follow ParseSettings, which may turn autoSwitchToSoftwareDecoding_ off. Without the
  // trial a hardware failure goes straight back to the caller.
  if (autoSwitchToSoftwareDecoding_ && enableVideoHwaccel_) {
    hwDecodeDetecting_ = true;
    LLOG(INFO) << name_ << "hw decode detecting enabled";
  }
  return nullptr;
}

// Copies settings into the codec context before it is opened and gathers them into one log line.
// Keys such as kEnableVideoHwaccel are just logged, as InitCodecContext has already acted on them.
// The map is walked in key order, not in the order the caller set them.
void FFmpegDecoder::ParseSettings(const Settings& s) {
  std::ostringstream text;
  AVCodecContext* ctx = codecContext_.get();
  for (const auto& [key, value] : s) {
    switch (key) {
      case OutputSettingKey::kCodecID:
        text << "codec: " << avcodec_get_name(SettingCast<OutputSettingKey::kCodecID>(value));
        break;
      case OutputSettingKey::kEnableVideoHwaccel:
        text << ", enable video hwaccel: " << SettingCast<OutputSettingKey::kEnableVideoHwaccel>(value);
        break;
      case OutputSettingKey::kCopyVideoHwaccel:
        text << ", copy video hwaccel: " << SettingCast<OutputSettingKey::kCopyVideoHwaccel>(value);
        break;
      case OutputSettingKey::kDecodeThreads:
        ctx->thread_count = SettingCast<OutputSettingKey::kDecodeThreads>(value);
        text << ", threads: " << ctx->thread_count;
        break;
      case OutputSettingKey::kDownsamplingFactor:
        (void)SettingCast<OutputSettingKey::kDownsamplingFactor>(value);
        break;
      case OutputSettingKey::kExtradata: {
        Extradata e = SettingCast<OutputSettingKey::kExtradata>(value);
        // FFmpeg frees extradata itself and may read past its end, so it has to be an av_malloc
        // block with zeroed padding. For 40 bytes the block has 40 + AV_INPUT_BUFFER_PADDING_SIZE,
        // while extradata_size stays 40.
        av_freep(&ctx->extradata);
        ctx->extradata = static_cast<uint8_t*>(av_mallocz(e.size + AV_INPUT_BUFFER_PADDING_SIZE));
        CHECK(ctx->extradata != nullptr) << "av_mallocz extradata failed.";
        if (e.size > 0) memcpy(ctx->extradata, e.data, e.size);
        ctx->extradata_size = e.size;
        text << ", extradata size: " << e.size;
        break;
      }
      case OutputSettingKey::kSharedEglContext: {
        void* egl = SettingCast<OutputSettingKey::kSharedEglContext>(value);
        if (egl) text << ", egl context: " << egl;
        break;
      }
      case OutputSettingKey::kMaxOutputFrameCount: {
        int n = SettingCast<OutputSettingKey::kMaxOutputFrameCount>(value);
        // Values below 1 are ignored, since a limit of 0 would keep DoDecodePacket from entering
        // its loop.
        if (n >= 1) {
          maxOutFrameCount_ = n;
          text << ", max out frame count once time: " << n;
        }
        break;
      }
      case OutputSettingKey::kVideoWidth:
        ctx->width = SettingCast<OutputSettingKey::kVideoWidth>(value);
        text << ", width:" << ctx->width;
        break;
      case OutputSettingKey::kVideoHeight:
        ctx->height = SettingCast<OutputSettingKey::kVideoHeight>(value);
        text << ", height:" << ctx->height;
        break;
      case OutputSettingKey::kVideoFramerate: {
        AVRational fr = SettingCast<OutputSettingKey::kVideoFramerate>(value);
        ctx->framerate = fr;
        text << ", fps: " << (fr.den ? static_cast<double>(fr.num) / fr.den : 0.0);
        break;
      }
      case OutputSettingKey::kAutoSwitchToSoftwareDecoding:
        autoSwitchToSoftwareDecoding_ = SettingCast<OutputSettingKey::kAutoSwitchToSoftwareDecoding>(value);
        text << ", auto switch to software decoding: "
             << (autoSwitchToSoftwareDecoding_ ? "yes" : "no");
        break;
      case OutputSettingKey::kAndroidPreferSurfaceHwBuffer:
        (void)SettingCast<OutputSettingKey::kAndroidPreferSurfaceHwBuffer>(value);
        break;
      case OutputSettingKey::kPreferOfficialHwAccel:
        text << ", prefer official hwaccel: " << SettingCast<OutputSettingKey::kPreferOfficialHwAccel>(value);
        break;
      case OutputSettingKey::kBitsPerCodedSample:
        ctx->bits_per_coded_sample = SettingCast<OutputSettingKey::kBitsPerCodedSample>(value);
        text << ", bits_per_coded_sample: " << ctx->bits_per_coded_sample;
        break;
      case OutputSettingKey::kAudioSampleFormat:
        ctx->sample_fmt = static_cast<AVSampleFormat>(SettingCast<OutputSettingKey::kAudioSampleFormat>(value));
        text << ", sample_fmt: " << static_cast<int>(ctx->sample_fmt);
        break;
      case OutputSettingKey::kAudioSampleRate:
        ctx->sample_rate = SettingCast<OutputSettingKey::kAudioSampleRate>(value);
        text << ", sample_rate: " << ctx->sample_rate;
        break;
      case OutputSettingKey::kAudioChannelLayout: {
        unsigned long long layout = SettingCast<OutputSettingKey::kAudioChannelLayout>(value);
        av_channel_layout_uninit(&ctx->ch_layout);
        av_channel_layout_from_mask(&ctx->ch_layout, layout);
        text << ", channel_layout: " << layout;
        break;
      }
      case OutputSettingKey::kAudioChannels: {
        int channels = SettingCast<OutputSettingKey::kAudioChannels>(value);
        // A layout already set survives if its channel count agrees: a 5.1 layout stays with 6
        // channels, but with 2 it is replaced by FFmpeg's default stereo.
        if (ctx->ch_layout.nb_channels != channels) {
          av_channel_layout_uninit(&ctx->ch_layout);
          av_channel_layout_default(&ctx->ch_layout, channels);
        }
        text << ", channels: " << channels;
        break;
      }
      case OutputSettingKey::kPacketTimebase: {
        AVRational tb = SettingCast<OutputSettingKey::kPacketTimebase>(value);
        ctx->pkt_timebase = tb;
        text << ", pkt_timebase: {" << tb.num << "," << tb.den << "}";
        break;
      }
      default:
        break;
    }
  }
  LLOG(INFO) << name_ << "settings: " << text.str();
}

// Wraps DoDecodePacket with the hardware trial. New frames in out end the trial, a success without
// frames stores the packet for replay, and a failure switches to software and decodes again.
// Outside the trial the result is passed on as it is.
std::shared_ptr<Error> FFmpegDecoder::DecodePacket(const std::shared_ptr<AVPacket>& packet,
                                                   std::vector<std::shared_ptr<MediaSample>>& out,
                                                   int max_frames, bool leaveOutNonReference) {
  if (error_) return error_;
  std::shared_ptr<AVPacket> kept;
  if (hwDecodeDetecting_ && packet) kept = ClonePacket(packet);
  const size_t before = out.size();
  // A hardware path decodes every picture (its trial keeps the packets).
  const bool leaveOut = leaveOutNonReference && !enableVideoHwaccel_ && !hwDecodeDetecting_;
  std::shared_ptr<Error> r = DoDecodePacket(packet, out, max_frames, leaveOut);
  if (!r) {
    // Success alone proves little, as a decoder may accept packets before it fails; a new frame
    // does. out can hold earlier frames, hence the comparison with before.
    if (hwDecodeDetecting_ && out.size() > before) {
      hwDecodeDetecting_ = false;
      hwDetectingPackets_.clear();
      LLOG(INFO) << "hardware decode detecting finish, it works";
      if (videoDecoderInfoCallback_) {
        videoDecoderInfoCallback_({true, copyVideoHwaccel_, codecContext_->codec_id});
      }
    } else if (hwDecodeDetecting_ && kept) {
      hwDetectingPackets_.push_back(kept);
    }
    return nullptr;
  }
  if (hwDecodeDetecting_) {
    LLOG(ERROR) << name_ << "hardware decoding detecting finish, it failed: " << ErrorText(r)
                << ", switch to software decoding";
    std::shared_ptr<Error> fe = FallbackSoftVideoDecoder();
    if (fe) return fe;
    // The failing packet is not yet in hwDetectingPackets_, so it is queued here behind the
    // replayed ones and the decoding order holds. After a null packet kept is null too, and the
    // call just works through the replayed packets.
    return DoDecodePacket(kept, out, max_frames, false);
  }
  return r;
}

// Alternates between sending one queued packet and receiving frames until out reaches the limit or
// the input runs out. max_frames 0 means maxOutFrameCount_, and frames already in out count
// towards the limit. Packets not reached stay queued for the next call.
std::shared_ptr<Error> FFmpegDecoder::DoDecodePacket(const std::shared_ptr<AVPacket>& packet,
                                                     std::vector<std::shared_ptr<MediaSample>>& out,
                                                     int max_frames, bool leaveOutNonReference) {
  const size_t limit = static_cast<size_t>(max_frames == 0 ? maxOutFrameCount_ : max_frames);
  // FFmpeg takes no packets after end of stream; Flush or Close clears eofSent_ and allows them
  // again.
  if (eofSent_) {
    LLOG(ERROR) << name_ << "Draining output buffer, can't feed packet any more";
    return MakeError(-3, kDecoderErrorDomain);
  }
  bool drain_only = !packet;
  if (packet) {
    // The two queues are filled and emptied together, so the front flag belongs to the front
    // packet.
    pendingPackets_.push_back(packet);
    pendingLeaveOut_.push_back(leaveOutNonReference);
  }
  while (out.size() < limit) {
    // outputPending_ means the last receive loop stopped at the limit, so the decoder may hold
    // more frames and is emptied before it gets another packet. With a limit of 1 and a packet
    // that yields 2 frames, the first call returns one; the next queues its own packet, returns
    // the second frame and sends nothing.
    if (!outputPending_) {
      if (!pendingPackets_.empty()) {
        std::shared_ptr<AVPacket> p = pendingPackets_.front();
        pendingPackets_.pop_front();
        const bool leaveOut = !pendingLeaveOut_.empty() && pendingLeaveOut_.front();
        if (!pendingLeaveOut_.empty()) pendingLeaveOut_.pop_front();
        // Read per packet: a frame-threaded decoder copies the setting to
        // the thread that takes the packet. Set back only where it was set.
        if (leaveOut || leavingOut_) codecContext_->skip_frame = leaveOut ? AVDISCARD_NONREF : AVDISCARD_DEFAULT;
        leavingOut_ = leaveOut;
        int r = decoder_->SendPacket(p);
        if (r < 0) return MakeAVError(r, "Send Packet");
      } else if (!drain_only) {
        // The input is used up. A call with a null packet passes this point once, to poll for
        // frames the decoder may still have.
        return nullptr;
      }
    }
    while (true) {
      std::shared_ptr<AVFrame> frame;
      int r = decoder_->ReceiveFrame(frame);
      if (r == AVERROR(EAGAIN)) {
        outputPending_ = false;
        break;
      }
      if (r != 0) return MakeAVError(r, "Receive Frame");
      std::shared_ptr<Error> ce = ConvertDecodedFrame(frame);
      if (ce) return ce;
      out.push_back(std::make_shared<MediaSample>(frame));
      if (out.size() >= limit) {
        outputPending_ = true;
        break;
      }
    }
    // Ends the packet-free pass after one turn; otherwise EAGAIN with nothing queued would keep
    // the loop going for good.
    drain_only = false;
  }
  return nullptr;
}

// Call repeatedly: a success yields one frame, and a success with a null sample marks the end.
// Queued packets and pending frames come out first through DecodePacket with a limit of 1; the
// decoder is told of the end of stream once those give nothing more.
std::shared_ptr<Error> FFmpegDecoder::SendEOF(std::shared_ptr<MediaSample>& sample) {
  if (error_) return error_;
  if (!eofSent_) {
    std::vector<std::shared_ptr<MediaSample>> got;
    std::shared_ptr<Error> r = DecodePacket(nullptr, got, 1);
    if (r) return r;
    if (!got.empty()) {
      sample = got.front();
      return nullptr;
    }
    eofSent_ = true;
    int c = decoder_->SendEOF();
    if (c != 0) {
      // The trial has kept its packets, so they can be replayed in software. The Close inside the
      // fallback resets eofSent_, so the recursive call starts from the queued packets, and with
      // the trial over it can't get here again.
      if (hwDecodeDetecting_ && enableVideoHwaccel_ && !hwDetectingPackets_.empty()) {
        LLOG(ERROR) << "Send EOF failed, fallback to software decoder. hwDecodeDetecting_ "
                    << hwDecodeDetecting_ << " enableVideoHwaccel_ " << enableVideoHwaccel_
                    << " hwDetectingPackets_ " << hwDetectingPackets_.size();
        std::shared_ptr<Error> fe = FallbackSoftVideoDecoder();
        if (fe) return fe;
        hwDecodeDetecting_ = false;
        enableVideoHwaccel_ = false;
        return SendEOF(sample);
      }
      return MakeAVError(c, "Send EOF");
    }
  }
  std::shared_ptr<AVFrame> frame;
  int r = decoder_->ReceiveFrame(frame);
  if (r == 0) {
    std::shared_ptr<Error> ce = ConvertDecodedFrame(frame);
    if (ce) return ce;
    sample = std::make_shared<MediaSample>(frame);
    return nullptr;
  }
  if (r == AVERROR_EOF) {
    sample.reset();
    return nullptr;
  }
  return MakeAVError(r, "EOF receive frame");
}

// Reopens without hardware and requeues the trial packets from the first one on, since later
// pictures may refer to earlier ones. Packets and settings are copied first because Close empties
// hwDetectingPackets_ and Open overwrites settings_.
std::shared_ptr<Error> FFmpegDecoder::FallbackSoftVideoDecoder() {
  std::vector<std::shared_ptr<AVPacket>> packets = hwDetectingPackets_;
  Settings settings = settings_;
  Close();
  SetSetting<OutputSettingKey::kEnableVideoHwaccel>(settings, false);
  std::shared_ptr<Error> err = Open(settings);
  if (err) {
    LLOG(ERROR) << name_ << "open decoder failed while switch to software decoder"
                << ErrorText(err);
    return err;
  }
  for (const auto& p : packets) {
    pendingPackets_.push_back(p);
    pendingLeaveOut_.push_back(false);
  }
  return nullptr;
}

// Puts back the defaults an open starts from, such as hardware on and no frame limit (INT_MAX).
// settings_, name_ and the hook stay. Clearing error_ is what makes the object usable after a
// failed open.
void FFmpegDecoder::Close() {
  decoder_.reset();
  hwaccelContext_.reset();
  codecContext_.reset();
  pendingPackets_.clear();
  pendingLeaveOut_.clear();
  leavingOut_ = false;
  hwDetectingPackets_.clear();
  outputPending_ = false;
  enableVideoHwaccel_ = true;
  copyVideoHwaccel_ = false;
  eofSent_ = false;
  maxOutFrameCount_ = INT_MAX;
  autoSwitchToSoftwareDecoding_ = true;
  hwDecodeDetecting_ = false;
  error_.reset();
}

// For use after a seek: drops queued input, forgets the end of stream and empties the decoder,
// while the codec stays open. A hardware trial goes on with packets from the new position.
// leavingOut_ is left alone because it mirrors skip_frame in the context, which a flush does not
// change.
void FFmpegDecoder::Flush() {
  if (error_) return;
  eofSent_ = false;
  outputPending_ = false;
  hwDetectingPackets_.clear();
  pendingPackets_.clear();
  pendingLeaveOut_.clear();
  if (decoder_) decoder_->Flush();
}

// -1 is also the value of AV_PIX_FMT_NONE, so a decoder that is not open and a format not yet
// known look the same.
int32_t FFmpegDecoder::GetPixelFormat() const {
  if (error_ || !codecContext_) return -1;
  return codecContext_->pix_fmt;
}

// Replaces frame in place where another form is needed: D3D pictures are copied to host memory,
// and full-range 4:2:2 becomes 4:2:0. D3D11 is copied if copyVideoHwaccel_ asks for it, DXVA2
// whenever hardware is in use.
std::shared_ptr<Error> FFmpegDecoder::ConvertDecodedFrame(std::shared_ptr<AVFrame>& frame) {
  if (enableVideoHwaccel_ && ((copyVideoHwaccel_ && frame->format == AV_PIX_FMT_D3D11) ||
                              frame->format == AV_PIX_FMT_DXVA2_VLD)) {
    std::shared_ptr<AVFrame> hw = frame;
    std::shared_ptr<AVFrame> host = CopyD3DFrameToHost(hw);
    if (!host) return MakeError(-5, kDecoderErrorDomain);
    av_frame_copy_props(host.get(), frame.get());
    frame = host;
    // Set after av_frame_copy_props, which overwrites the flags of the new frame.
    frame->flags |= kFrameFlagHWDecoded;
  }
  if (enableVideoHwaccel_ && accelType_ == kHWDeviceQSV) frame->flags |= kFrameFlagHWDecoded;
  if (frame->format == AV_PIX_FMT_YUVJ422P) {
    std::shared_ptr<AVFrame> out = NewVideoFrame(frame->width, frame->height, AV_PIX_FMT_YUVJ420P, 32);
    if (!out) return MakeError(-1, kDecoderErrorDomain, "yuvj420p frame allocation failed");
    // Halves the chroma height: at 1920x1080 each chroma plane goes from 960x1080 to 960x540. The
    // property copy below carries time stamps and a flag set above over to the new frame.
    libyuv::I422ToI420(frame->data[0], frame->linesize[0], frame->data[1], frame->linesize[1],
                       frame->data[2], frame->linesize[2], out->data[0], out->linesize[0],
                       out->data[1], out->linesize[1], out->data[2], out->linesize[2],
                       frame->width, frame->height);
    av_frame_copy_props(out.get(), frame.get());
    frame = out;
  }
  return nullptr;
}

}  // namespace cor
