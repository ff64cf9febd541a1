// The encoder interface and its two implementations: cor::Encoder over
// FFmpeg's send-frame / receive-packet calls, and cor::ProresEncoder over the
// ProRes library, which imitates the same protocol. Results are FFmpeg codes.
#pragma once

#include <cstdint>
#include <list>
#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "av_toolbox/prores_library.h"

namespace cor {

class AbstractEncoder {
 public:
  virtual ~AbstractEncoder() = default;
  virtual int Open() = 0;
  virtual int SendFrame(const std::shared_ptr<AVFrame>& frame) = 0;
  virtual int SendEndOfStream() = 0;
  // Replaces `packet`; empty when no packet is returned.
  virtual int ReceivePacket(std::shared_ptr<AVPacket>& packet) = 0;
  virtual std::shared_ptr<AVCodecContext> GetCodecContext() = 0;
};

class Encoder : public AbstractEncoder {
 public:
  explicit Encoder(const std::shared_ptr<AVCodecContext>& ctx);
  ~Encoder() override;
  int Open() override;
  int SendFrame(const std::shared_ptr<AVFrame>& in_frame) override;
  int SendEndOfStream() override;
  int ReceivePacket(std::shared_ptr<AVPacket>& packet) override;
  std::shared_ptr<AVCodecContext> GetCodecContext() override { return ctx_; }

 private:
  std::shared_ptr<AVCodecContext> ctx_;
  AVPacket* bufferPkt_ = nullptr;
};

// Library codes of the context's frame rate (0: none) and colour values.
int GetProresFrameRate(AVRational framerate);
int GetProresColorPrimaries(int primaries);
int GetProresTransferFunction(int transfer);
int GetProresYCBCRMatrix(int matrix);

class ProresEncoder : public AbstractEncoder {
 public:
  explicit ProresEncoder(const std::shared_ptr<AVCodecContext>& ctx);
  ~ProresEncoder() override;
  int Open() override;
  int SendFrame(const std::shared_ptr<AVFrame>& frame) override;
  int SendEndOfStream() override;
  int ReceivePacket(std::shared_ptr<AVPacket>& packet) override;
  std::shared_ptr<AVCodecContext> GetCodecContext() override { return enc_ctx_; }

  static constexpr size_t kMaxQueuedPackets = 4;

 private:
  std::shared_ptr<AVCodecContext> enc_ctx_;
  std::list<std::shared_ptr<AVPacket>> packets_;
  int libraryError_ = 0;
  bool input_end = false;
  PREncoderRef encoder_ = nullptr;
  uint32_t codecType_ = kProresCodecApcn;
  int32_t maxFrameSize_ = 0;
  int64_t frameCount_ = 0;
  int frameRate_ = 0;
};

}  // namespace cor
