// cor::Scaler: libswscale conversion of software frames to one destination
// size and pixel format, bound to the source geometry of its first frame.
#pragma once

#include <cstdint>
#include <memory>

extern "C" {
#include <libavutil/frame.h>
}

struct SwsContext;

namespace cor {

class Scaler {
 public:
  Scaler(int dst_width, int dst_height, int dst_format, int flags);
  ~Scaler();
  Scaler(const Scaler&) = delete;
  Scaler& operator=(const Scaler&) = delete;

  bool EnsureContext(const std::shared_ptr<AVFrame>& src);
  // Rows written, or a negative FFmpeg error. A frame whose size or format
  // differs from the bound source geometry, or a call without a context, is
  // refused with AVERROR(EINVAL) and an empty output.
  int ScaleFrame(const std::shared_ptr<AVFrame>& src, std::shared_ptr<AVFrame>& out);

 private:
  int dstWidth_;
  int dstHeight_;
  int flags_;
  int dstFormat_;
  SwsContext* ctx_ = nullptr;
  int srcWidth_ = 0;
  int srcHeight_ = 0;
  int srcFormat_ = -1;
};

}  // namespace cor
