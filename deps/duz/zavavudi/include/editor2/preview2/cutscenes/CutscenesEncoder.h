// cor::CutscenesEncoder: compresses decoded video frames one at a time and
// writes every packet into a cut-scene cache file of its own.
//
// Cache file layout (little-endian, no gaps): version (int32, 1) at 0,
// width (int32) at 4, height (int32) at 8, isFullRange (uint8) at 12,
// totalSize (int32, header + packet) at 13, extradata (1024 bytes) at 17,
// extradataSize (int32) at 1041, the packet bytes from 1045 on.
#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "av_toolbox/error.h"
#include "av_toolbox/media_sample.h"

struct SwsContext;

namespace cor {

class FFmpegEncoder;

inline constexpr const char* kCutscenesErrorDomain = "com.corvana.duz.preview2";

struct CutscenesFileHead {
  static constexpr int kExtradataCapacity = 1024;
  static constexpr int kSize = 1045;
  int32_t version = 1;
  int32_t width = 0;
  int32_t height = 0;
  uint8_t isFullRange = 0;
  int32_t totalSize = 0;
  uint8_t extradata[kExtradataCapacity] = {};
  int32_t extradataSize = 0;

  // The 1045 header bytes, field by field.
  void Serialize(uint8_t out[kSize]) const;
  // Reads the fields back from at least kSize bytes; false when size is short.
  bool Parse(const uint8_t* data, size_t size);
  // Version 1, a total size equal to the file's and extradata that fits.
  bool IsValid(size_t file_size) const;
};

struct CutscenesPacketMeta {
  int64_t pts = 0;
  std::string path;
  bool isFullRange = false;
};

class CutscenesEncoder {
 public:
  CutscenesEncoder(const std::string& codec_name, bool hwaccel);
  ~CutscenesEncoder();
  CutscenesEncoder(const CutscenesEncoder&) = delete;
  CutscenesEncoder& operator=(const CutscenesEncoder&) = delete;

  void SetQscale(int qscale) { qscale_ = qscale; }
  std::shared_ptr<Error> Encode(const std::shared_ptr<MediaSample>& sample, const std::string& path);
  std::shared_ptr<Error> CloseEncoder();

 private:
  std::shared_ptr<Error> CreateEncoder(int32_t width, int32_t height, int32_t pixel_format);
  int32_t EncoderPixelFormat(const std::shared_ptr<MediaSample>& sample) const;
  std::shared_ptr<MediaSample> ConvertSample(const std::shared_ptr<MediaSample>& sample,
                                             bool* is_full_range);
  std::shared_ptr<Error> WritePacket(const std::shared_ptr<AVPacket>& packet);
  std::shared_ptr<Error> WritePacketToFile(const std::shared_ptr<AVPacket>& packet,
                                           const uint8_t* extradata, int extradata_size,
                                           const std::string& path, bool is_full_range);

  std::string codecName_;
  bool hwaccel_ = false;
  std::shared_ptr<FFmpegEncoder> encoder_;
  std::shared_ptr<Error> error_;
  const AVCodec* codec_ = nullptr;
  int32_t width_ = 0;
  int32_t height_ = 0;
  int32_t pixelFormat_ = -1;
  std::list<CutscenesPacketMeta> pending_;
  int32_t frameCount_ = 0;
  SwsContext* scaler_ = nullptr;
  int32_t qscale_ = -1;
};

}  // namespace cor
