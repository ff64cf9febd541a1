/*
 * Allocates, clones and reuses AVFrame objects behind shared pointers that free them with
 * av_frame_free, and answers questions about their layout. The allocators start from an empty
 * frame, describe its shape and then have FFmpeg attach buffers, giving null when that fails. The
 * frame struct itself is guarded by CHECK instead.
 */
#include "av_toolbox/frame_util.h"

#include <atomic>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/hwcontext.h>
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
#include <libavutil/samplefmt.h>
}

#include "llog/llog.h"

namespace cor {
namespace {

std::shared_ptr<AVFrame> Wrap(AVFrame* frame) {
  return std::shared_ptr<AVFrame>(frame, [](AVFrame* f) { av_frame_free(&f); });
}

// Packed means that rows follow each other without padding. Only the planar YUV formats listed
// here are tested; others count as packed, so EnsurePackedFrame returns them as they came. A
// YUV420P frame 640 wide needs line sizes of 640, 320 and 320.
bool IsPacked(const AVFrame* f) {
  switch (f->format) {
    case AV_PIX_FMT_YUV420P:
    case AV_PIX_FMT_YUV422P:
    case AV_PIX_FMT_YUVJ420P:
    case AV_PIX_FMT_YUVJ422P:
      return f->linesize[0] == f->width && f->linesize[1] * 2 == f->width &&
             f->linesize[2] * 2 == f->width;
    case AV_PIX_FMT_YUV444P:
    case AV_PIX_FMT_YUVJ444P:
      return f->linesize[0] == f->width && f->linesize[1] == f->width &&
             f->linesize[2] == f->width;
    default:
      return true;
  }
}

}  // namespace

std::shared_ptr<AVFrame> NewAVFrame() {
  AVFrame* frame = av_frame_alloc();
  CHECK(frame != nullptr) << "alloc frame nullptr";
  return Wrap(frame);
}

std::shared_ptr<AVFrame> NewVideoFrame(int32_t width, int32_t height, int32_t format,
                                       int32_t align) {
  auto frame = NewAVFrame();
  frame->width = width;
  frame->height = height;
  frame->format = format;
  // The buffer size is worked out from width, height and format, so those must be set before this
  // call.
  if (av_frame_get_buffer(frame.get(), align) < 0) return nullptr;
  return frame;
}

// Reuses the buffers of a free pool frame with the same shape, or allocates new ones and reports
// that through made. The vector is read and grown without a lock, so calls on one pool must not
// overlap.
std::shared_ptr<AVFrame> TakePooledVideoFrame(std::vector<std::shared_ptr<AVFrame>>& pool, int32_t width,
                                              int32_t height, int32_t format, size_t keep, bool* made) {
  if (made) *made = false;
  // The pool's own frames are never handed out: a holder gets a new frame on
  // the same buffers, so what it sets (time stamp, picture type, side data)
  // stays off the next one, and its reference keeps the buffers from being
  // taken again while it lives.
  const auto handOut = [](const std::shared_ptr<AVFrame>& buffers) -> std::shared_ptr<AVFrame> {
    std::shared_ptr<AVFrame> frame = NewAVFrame();
    if (av_frame_ref(frame.get(), buffers.get()) < 0) return nullptr;
    return frame;
  };
  for (const std::shared_ptr<AVFrame>& f : pool) {
    // A use count of 1 shows that only the pool holds this AVFrame. Holders have separate frames
    // on the same buffers and don't raise that count; it is the writable test that notices them.
    if (f.use_count() != 1 || f->width != width || f->height != height || f->format != format ||
        !av_frame_is_writable(f.get()))
      continue;
    // The last holder's release is ordered before what is written now.
    std::atomic_thread_fence(std::memory_order_acquire);
    return handOut(f);
  }
  std::shared_ptr<AVFrame> out = NewVideoFrame(width, height, format, 32);
  if (!out) return nullptr;
  if (made) *made = true;
  // A full pool doesn't grow: with keep at 2 and both frames busy, the third goes straight to the
  // caller and its buffers end with the last holder.
  if (pool.size() >= keep) return out;
  pool.push_back(out);
  return handOut(out);
}

std::shared_ptr<AVFrame> NewAudioFrame(uint64_t channel_layout, int32_t sample_rate,
                                       int32_t nb_samples, int32_t sample_format) {
  auto frame = NewAVFrame();
  // The layout must be in place before the buffers are requested, as the channel count decides how
  // many are needed and how large. An invalid mask, such as 0, ends in null.
  if (av_channel_layout_from_mask(&frame->ch_layout, channel_layout) < 0) return nullptr;
  frame->sample_rate = sample_rate;
  frame->nb_samples = nb_samples;
  frame->format = sample_format;
  if (av_frame_get_buffer(frame.get(), 1) < 0) return nullptr;
  // New buffers hold arbitrary bytes. Silence depends on the format, as unsigned 8-bit samples
  // rest at 0x80 and not at zero, so plain clearing would not do.
  av_samples_set_silence(frame->extended_data, 0, nb_samples, frame->ch_layout.nb_channels,
                         static_cast<AVSampleFormat>(sample_format));
  return frame;
}

std::shared_ptr<AVFrame> CloneAVFrame(const std::shared_ptr<AVFrame>& frame) {
  // The clone is a new frame on the same buffers; no pixels or samples are copied, so data written
  // through one is seen through the other.
  AVFrame* dst_frame = av_frame_clone(frame.get());
  CHECK(dst_frame != nullptr);
  return Wrap(dst_frame);
}

std::shared_ptr<AVFrame> EnsurePackedFrame(const std::shared_ptr<AVFrame>& frame) {
  if (!frame || IsPacked(frame.get())) return frame;
  // An alignment of 1 asks for rows without padding.
  auto packed = NewVideoFrame(frame->width, frame->height, frame->format, 1);
  if (!packed) return nullptr;
  av_frame_copy(packed.get(), frame.get());
  // av_frame_copy moves only the picture data; time stamps and other metadata need this second
  // call.
  av_frame_copy_props(packed.get(), frame.get());
  return packed;
}

std::shared_ptr<AVFrame> NewHWFrame(AVBufferRef* hw_frames_ctx) {
  auto frame = NewAVFrame();
  if (av_hwframe_get_buffer(hw_frames_ctx, frame.get(), 0) < 0) return nullptr;
  return frame;
}

bool IsValidVideoFrame(const std::shared_ptr<AVFrame>& frame) {
  return frame && frame->width >= 1 && frame->height >= 1;
}

bool IsValidAudioFrame(const std::shared_ptr<AVFrame>& frame) {
  return frame && frame->ch_layout.nb_channels >= 1 && frame->sample_rate >= 1 &&
         frame->nb_samples >= 1;
}

int GetPlaneLinesize(int32_t pix_fmt, int plane, int width) {
  return av_image_get_linesize(static_cast<AVPixelFormat>(pix_fmt), width, plane);
}

// Reports the pixel layout behind a frame. For CUDA it comes from the frames context; other
// hardware formats and unknown ones return false and leave both outputs untouched.
bool GetFrameSoftwareFormat(const AVFrame* frame, AVPixelFormat* format, AVColorRange* range) {
  const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(frame->format));
  if (!desc) return false;
  if (desc->flags & AV_PIX_FMT_FLAG_HWACCEL) {
    if (frame->format != AV_PIX_FMT_CUDA || !frame->hw_frames_ctx) return false;
    auto* frames = reinterpret_cast<AVHWFramesContext*>(frame->hw_frames_ctx->data);
    *format = frames->sw_format;
    *range = frame->color_range;
    return true;
  }
  *format = static_cast<AVPixelFormat>(frame->format);
  *range = frame->color_range;
  return true;
}

}  // namespace cor
