// cor::BSFFilter: one FFmpeg bitstream filter over the packets of one stream
// (send/receive, no buffering of its own).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

extern "C" {
#include <libavcodec/bsf.h>
#include <libavformat/avformat.h>
}

namespace cor {

class BSFFilter {
 public:
  // -1 when the context cannot be made, else av_bsf_init's result.
  int32_t Open(const std::string& name, const AVStream* st);
  // An empty packet sends the end of stream.
  int32_t SendPacket(const std::shared_ptr<AVPacket>& packet);
  int32_t ReceivePacket(const std::shared_ptr<AVPacket>& packet);

  AVBSFContext* context() const { return bsfContext_.get(); }

 private:
  std::shared_ptr<AVBSFContext> bsfContext_;
};

}  // namespace cor
