// Owners of small FFmpeg objects shared between components: bitstream filter
// contexts and hardware frames contexts.
#pragma once

#include <memory>
#include <string>

extern "C" {
#include <libavcodec/bsf.h>
#include <libavformat/avformat.h>
#include <libavutil/buffer.h>
}

namespace cor {

// A filter context for the named bitstream filter with the stream's codec
// parameters and time base as input; not initialised. Empty when the name is
// unknown or the allocation fails.
std::shared_ptr<AVBSFContext> NewAVBSFContext(const std::string& name, const AVStream* st);

// Keeps its own reference to a hardware frames context alive.
class HwaccelContext {
 public:
  explicit HwaccelContext(AVBufferRef* frames);
  ~HwaccelContext();
  HwaccelContext(const HwaccelContext&) = delete;
  HwaccelContext& operator=(const HwaccelContext&) = delete;

  AVBufferRef* framesRef = nullptr;
};

}  // namespace cor
