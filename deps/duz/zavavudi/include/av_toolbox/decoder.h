// cor::Decoder: one FFmpeg decoding codec context's open/send/receive/flush,
// with the surface pool rule of the NVDEC decoders, the first-key-frame check
// and continuous timestamps for audio frames.
#pragma once

#include <cstdint>
#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace cor {

class Decoder {
 public:
  explicit Decoder(std::shared_ptr<AVCodecContext> ctx);
  ~Decoder();
  Decoder(const Decoder&) = delete;
  Decoder& operator=(const Decoder&) = delete;

  void SetGpuCopy(bool on) { gpuCopy_ = on; }
  int Open();
  int SendPacket(const std::shared_ptr<AVPacket>& packet);
  int SendEOF();
  int ReceiveFrame(std::shared_ptr<AVFrame>& out);
  void Flush();
  AVCodecContext* context() const { return dec_ctx_.get(); }

  // True when the stream is known to have no B-frames.
  static bool CanReduceSurfacePoolSize(const AVCodecContext* ctx, const uint8_t* extradata,
                                       int size);

 private:
  std::shared_ptr<AVCodecContext> dec_ctx_;
  bool firstPacketSent_ = false;
  int64_t nextAudioPts_ = AV_NOPTS_VALUE;
  bool audioPtsStarted_ = false;
  bool gpuCopy_ = false;
};

}  // namespace cor
