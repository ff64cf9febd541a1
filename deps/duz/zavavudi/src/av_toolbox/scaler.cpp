/*
 * Converts video frames to one fixed size and pixel format with libswscale. EnsureContext must
 * succeed before ScaleFrame, which does not create the context itself. The first frame given to
 * EnsureContext fixes the source geometry.
 */
#include "av_toolbox/scaler.h"

extern "C" {
#include <libswscale/swscale.h>
}

#include "av_toolbox/ffmpeg_util.h"
#include "av_toolbox/frame_util.h"
#include "llog/llog.h"

namespace cor {

Scaler::Scaler(int dst_width, int dst_height, int dst_format, int flags)
    : dstWidth_(dst_width), dstHeight_(dst_height), flags_(flags), dstFormat_(dst_format) {}

Scaler::~Scaler() { sws_freeContext(ctx_); }

bool Scaler::EnsureContext(const std::shared_ptr<AVFrame>& src) {
  // Once a context exists, src is not looked at, so true does not mean that this frame fits;
  // ScaleFrame checks that.
  if (ctx_) return true;
  if (!src) return false;
  ctx_ = sws_getContext(src->width, src->height, static_cast<AVPixelFormat>(src->format),
                        dstWidth_, dstHeight_, static_cast<AVPixelFormat>(dstFormat_), flags_,
                        nullptr, nullptr, nullptr);
  if (ctx_) {
    srcWidth_ = src->width;
    srcHeight_ = src->height;
    srcFormat_ = src->format;
  }
  return ctx_ != nullptr;
}

// Returns the number of rows written on success and a negative AVERROR on failure, with out reset.
int Scaler::ScaleFrame(const std::shared_ptr<AVFrame>& src, std::shared_ptr<AVFrame>& out) {
  // The context reads exactly the geometry it was made for; any other frame
  // would be read out of bounds.
  if (!ctx_ || !src || src->width != srcWidth_ || src->height != srcHeight_ ||
      src->format != srcFormat_) {
    LLOG(ERROR) << "scale err:" << "source frame does not match the scaler's source geometry";
    out.reset();
    return AVERROR(EINVAL);
  }
  std::shared_ptr<AVFrame> dst = NewVideoFrame(dstWidth_, dstHeight_, dstFormat_, 32);
  if (!dst) {
    out.reset();
    return AVERROR(ENOMEM);
  }
  int r = sws_scale(ctx_, src->data, src->linesize, 0, src->height, dst->data, dst->linesize);
  if (r < 0) {
    LLOG(ERROR) << "scale err:" << AVErrorToString(r);
    out.reset();
    return r;
  }
  // Brings over metadata such as the timestamp; size and format stay those of the new frame.
  av_frame_copy_props(dst.get(), src.get());
  out = dst;
  return r;
}

}  // namespace cor
