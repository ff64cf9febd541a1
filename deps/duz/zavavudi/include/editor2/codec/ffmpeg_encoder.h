// cor::FFmpegEncoder: raw video or audio frames in, compressed packets out.
// Configured once from an InputSettingKey map; picks the software, NVENC or
// AMF encoder (or the ProRes library), and runs the send-and-drain loop.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "av_toolbox/any.h"
#include "av_toolbox/encoder.h"
#include "av_toolbox/error.h"
#include "av_toolbox/filter_util.h"
#include "av_toolbox/setting_keys.h"

namespace cor {

// Encoder kinds (by codec name).
enum FFmpegEncoderKind : int {
  kEncoderX264 = 0,
  kEncoderX265 = 1,
  kEncoderH264Nvenc = 2,
  kEncoderHevcNvenc = 3,
  kEncoderH264VideoToolbox = 4,
  kEncoderHevcVideoToolbox = 5,
  kEncoderAppleProres = 7,
  kEncoderH264Amf = 8,
  kEncoderHevcAmf = 9,
  kEncoderOther = 10,
};

inline constexpr const char* kEncoderErrorDomain = "com.corvana.duz.Enocder";

class FFmpegEncoder {
 public:
  using Settings = std::map<InputSettingKey, any>;

  FFmpegEncoder() = default;
  ~FFmpegEncoder();

  std::shared_ptr<Error> Open(const Settings& settings);
  std::shared_ptr<Error> EncodeFrame(const std::shared_ptr<AVFrame>& frame,
                                     std::vector<std::shared_ptr<AVPacket>>& packets);
  std::shared_ptr<Error> Flush(std::vector<std::shared_ptr<AVPacket>>& packets);

  std::shared_ptr<AVCodecContext> GetCodecContext() const { return codecContext_; }
  int encoder_kind() const { return encoderKind_; }
  const std::string& encoder_name() const { return encoderName_; }
  int64_t frame_duration() const { return frameDuration_; }

  // Caps the H.264 level byte of Annex B extradata at 50.
  std::shared_ptr<Error> ForceChangeExtradataLevel();

 private:
  std::shared_ptr<Error> InitCodecContext(const Settings& settings);
  void ParseSetting(InputSettingKey key, const any& value);
  std::shared_ptr<Error> BindHwaccelContext(const HwaccelContext* given);
  void MapProresProfile(const Settings& settings);
  // A software H.264/H.265 encoder given a bit rate keeps to it (VBV).
  void LimitSoftwareBitrate();

  bool forceVideotoolbox4KAlbum_ = false;
  bool videoToolboxFormatSwap_ = false;
  bool qscale_ = false;
  std::shared_ptr<AVCodecContext> codecContext_;
  std::shared_ptr<HwaccelContext> hwFrames_;
  std::unique_ptr<AbstractEncoder> encoder_;
  int64_t frameDuration_ = 0;
  int encoderKind_ = kEncoderOther;
  const HwaccelContext* givenHwaccel_ = nullptr;
  void* externalCudaContext_ = nullptr;
  std::string encoderName_;
  std::shared_ptr<Error> lastError_;
  bool formatMismatchLogged_ = false;  // the format warning is given once
};

}  // namespace cor
