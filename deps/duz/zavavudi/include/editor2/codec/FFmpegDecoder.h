// cor::FFmpegDecoder: packets of one track in, decoded frames out as media
// samples. Chooses a hardware path, keeps the packets of a hardware trial and
// falls back to software decoding when the hardware path fails before its
// first frame.
#pragma once

#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "av_toolbox/any.h"
#include "av_toolbox/error.h"
#include "av_toolbox/filter_util.h"
#include "av_toolbox/media_sample.h"
#include "av_toolbox/setting_keys.h"

namespace cor {

class Decoder;

inline constexpr const char* kDecoderErrorDomain = "com.corvana.duz.Decoder";
// Bit of AVFrame::flags set on frames that came out of a hardware path.
inline constexpr int kFrameFlagHWDecoded = 0x10000;
// Bit of AVFrame::flags set on a frame a reader left out of decoding: it
// carries its time (pts) and no picture.
inline constexpr int kFrameFlagLeftOut = 0x20000;
inline bool IsLeftOutFrame(const AVFrame* frame) { return frame && (frame->flags & kFrameFlagLeftOut) != 0; }

struct VideoDecoderInfo {
  bool hwaccelEnabled = false;
  bool copyVideoHwaccel = false;
  int32_t codecID = 0;
};

// The decoder's way to the hardware: which path to take and how to make its
// codec context. The default asks the process-wide inventory and the codec
// context factory; tests give doubles.
class DecoderHWHook {
 public:
  virtual ~DecoderHWHook() = default;
  virtual int ChooseAccel(int codec_id, int width, int height, bool copy_to_host);
  virtual std::shared_ptr<AVCodecContext> MakeHwaccelContext(int codec_id, bool copy_to_host,
                                                             void* external_context,
                                                             bool prefer_official, int type);
};

class FFmpegDecoder {
 public:
  FFmpegDecoder();
  ~FFmpegDecoder();
  FFmpegDecoder(const FFmpegDecoder&) = delete;
  FFmpegDecoder& operator=(const FFmpegDecoder&) = delete;

  std::shared_ptr<Error> Open(const std::map<OutputSettingKey, any>& settings);
  // Limit 0 means the decoder's own limit. With leaveOutNonReference the
  // software decoder leaves the packet's picture undecoded (no frame comes
  // out for it) where no other picture refers to it (AVDISCARD_NONREF);
  // a reference picture is decoded and comes out as usual.
  std::shared_ptr<Error> DecodePacket(const std::shared_ptr<AVPacket>& packet,
                                      std::vector<std::shared_ptr<MediaSample>>& out,
                                      int max_frames, bool leaveOutNonReference = false);
  std::shared_ptr<Error> SendEOF(std::shared_ptr<MediaSample>& sample);
  void Flush();
  int32_t GetPixelFormat() const;
  bool PendingPacketsEmpty() const { return pendingPackets_.empty(); }
  std::shared_ptr<HwaccelContext> GetHwaccelContext() const { return hwaccelContext_; }
  // Replaces the hardware hook (null restores the default).
  void SetHWHook(std::shared_ptr<DecoderHWHook> hook);

  // Diagnostics.
  bool IsHwaccelEnabled() const { return enableVideoHwaccel_; }
  bool IsHwDecodeDetecting() const { return hwDecodeDetecting_; }
  int GetAccelType() const { return accelType_; }
  const std::string& GetName() const { return name_; }
  AVCodecContext* GetCodecContext() const { return codecContext_.get(); }

  std::function<void(const VideoDecoderInfo&)> videoDecoderInfoCallback_;

 private:
  std::shared_ptr<Error> DoOpen(const std::map<OutputSettingKey, any>& settings);
  std::shared_ptr<Error> InitCodecContext(const std::map<OutputSettingKey, any>& settings);
  void ParseSettings(const std::map<OutputSettingKey, any>& settings);
  std::shared_ptr<Error> DoDecodePacket(const std::shared_ptr<AVPacket>& packet,
                                        std::vector<std::shared_ptr<MediaSample>>& out,
                                        int max_frames, bool leaveOutNonReference);
  std::shared_ptr<Error> FallbackSoftVideoDecoder();
  void Close();
  std::shared_ptr<Error> ConvertDecodedFrame(std::shared_ptr<AVFrame>& frame);

  std::map<OutputSettingKey, any> settings_;
  std::shared_ptr<AVCodecContext> codecContext_;
  std::unique_ptr<Decoder> decoder_;
  std::list<std::shared_ptr<AVPacket>> pendingPackets_;
  // Beside each pending packet: whether it may be left out (see DecodePacket).
  std::list<bool> pendingLeaveOut_;
  bool leavingOut_ = false;
  bool outputPending_ = false;
  bool enableVideoHwaccel_ = true;
  bool copyVideoHwaccel_ = false;
  bool preferOfficialHwaccel_ = false;
  bool eofSent_ = false;
  int32_t maxOutFrameCount_ = 2147483647;
  bool autoSwitchToSoftwareDecoding_ = true;
  bool hwDecodeDetecting_ = false;
  std::string name_;
  std::vector<std::shared_ptr<AVPacket>> hwDetectingPackets_;
  std::shared_ptr<Error> error_;
  std::shared_ptr<HwaccelContext> hwaccelContext_;
  void* externalHwaccelContext_ = nullptr;
  int accelType_ = 0;
  std::shared_ptr<DecoderHWHook> hwHook_;
};

}  // namespace cor
