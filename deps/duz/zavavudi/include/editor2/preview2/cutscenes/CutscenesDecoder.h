// cor::CutscenesDecoder: packets read back from cut-scene cache files in,
// decoded frames out. Keeps one decoder while the frame size and extradata
// stay the same, carries each packet's metadata to its frame, and gives
// frames stored as limited-range values under a full-range format their
// plain format back.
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

namespace cor {

class FFmpegDecoder;

struct CutscenesFrameMeta {
  std::shared_ptr<MediaSampleMeta> meta;
  bool isFullRange = false;
};

class CutscenesDecoder {
 public:
  CutscenesDecoder(const std::string& codec_name, const std::string& name);
  ~CutscenesDecoder();
  CutscenesDecoder(const CutscenesDecoder&) = delete;
  CutscenesDecoder& operator=(const CutscenesDecoder&) = delete;

  std::shared_ptr<Error> Decode(const std::shared_ptr<MediaSample>& sample, int32_t width,
                                int32_t height, bool is_full_range, const uint8_t* extradata,
                                int32_t extradata_size,
                                std::vector<std::shared_ptr<MediaSample>>& out);
  std::shared_ptr<Error> Flush(std::vector<std::shared_ptr<MediaSample>>& out);

 private:
  void Deliver(const std::shared_ptr<MediaSample>& frame_sample,
               std::vector<std::shared_ptr<MediaSample>>& out);

  std::string codecName_;
  std::string name_;
  std::shared_ptr<FFmpegDecoder> decoder_;
  const AVCodec* codec_ = nullptr;
  std::shared_ptr<Error> error_;
  int32_t width_ = 0;
  int32_t height_ = 0;
  std::vector<uint8_t> extradata_;
  std::list<CutscenesFrameMeta> pending_;
};

}  // namespace cor
