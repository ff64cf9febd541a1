// cor::Decoder: one FFmpeg decoding codec context's open/send/receive/flush,
// with the surface pool rule of the NVDEC decoders, the first-key-frame check,
// continuous timestamps for audio frames and FFmpeg's best-effort times for
// video frames.
#pragma once

#include <cstdint>
#include <deque>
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
  // A video frame's pts is its best-effort time, and rises. A stream that
  // stores B-frames with pts = dts (as a stream copy out of AVI writes them)
  // has no display times: its frames come in display order and take the
  // packets' times in turn, the first frame the first packet's time. A frame
  // that would still not advance follows the one before by its duration.
  int ReceiveFrame(std::shared_ptr<AVFrame>& out);
  void Flush();
  AVCodecContext* context() const { return dec_ctx_.get(); }

  // True when the stream is known to have no B-frames.
  static bool CanReduceSurfacePoolSize(const AVCodecContext* ctx, const uint8_t* extradata,
                                       int size);

 private:
  void KeepBestEffortTime(AVFrame& frame);
  void NotePacketTime(const AVPacket& packet);

  std::shared_ptr<AVCodecContext> dec_ctx_;
  bool firstPacketSent_ = false;
  int64_t nextAudioPts_ = AV_NOPTS_VALUE;
  bool audioPtsStarted_ = false;
  int64_t lastVideoPts_ = AV_NOPTS_VALUE;
  // The video packets' times fed and not yet given to a frame, and whether
  // every packet so far stored pts = dts.
  std::deque<int64_t> packetTimes_;
  bool timesOnlyDecodeOrder_ = true;
  bool gpuCopy_ = false;
};

}  // namespace cor
