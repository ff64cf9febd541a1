// The one factory of AVFrame handles (std::shared_ptr with av_frame_free as
// deleter) and a few queries on frames.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
}

namespace cor {

// An empty frame; an allocation failure is a fatal check.
std::shared_ptr<AVFrame> NewAVFrame();
// A video frame with buffers of the given alignment; empty when FFmpeg refuses
// the size or format.
std::shared_ptr<AVFrame> NewVideoFrame(int32_t width, int32_t height, int32_t format,
                                       int32_t align);
// A video frame on buffers of the pool that nobody else holds any more (their
// last holder let go of them), or else on new ones (alignment 32), kept in the
// pool while the pool holds fewer than `keep`. The frame handed out is always
// a new one with fresh properties; while it or a reference to its buffers
// lives, they are not taken again. `made` (may be null) tells that the buffers
// are new: their pixels are unset. Empty when FFmpeg refuses the size or
// format. Buffers of another shape in the pool are not taken.
std::shared_ptr<AVFrame> TakePooledVideoFrame(std::vector<std::shared_ptr<AVFrame>>& pool, int32_t width,
                                              int32_t height, int32_t format, size_t keep, bool* made);
// A silent audio frame (alignment 1); empty when FFmpeg refuses the layout.
std::shared_ptr<AVFrame> NewAudioFrame(uint64_t channel_layout, int32_t sample_rate,
                                       int32_t nb_samples, int32_t sample_format);
// A new reference to the same buffers and properties.
std::shared_ptr<AVFrame> CloneAVFrame(const std::shared_ptr<AVFrame>& frame);
// The same handle when the planes carry no row padding, else a packed copy.
std::shared_ptr<AVFrame> EnsurePackedFrame(const std::shared_ptr<AVFrame>& frame);
// A frame whose surface comes from a hardware frames pool.
std::shared_ptr<AVFrame> NewHWFrame(AVBufferRef* hw_frames_ctx);

bool IsValidVideoFrame(const std::shared_ptr<AVFrame>& frame);
bool IsValidAudioFrame(const std::shared_ptr<AVFrame>& frame);
// Bytes per row of a plane (av_image_get_linesize); negative for hardware
// formats or a bad plane.
int GetPlaneLinesize(int32_t pix_fmt, int plane, int width);
// The software layout of a frame: software formats as they are, CUDA frames
// by their pool's software format. False for other hardware formats.
bool GetFrameSoftwareFormat(const AVFrame* frame, AVPixelFormat* format, AVColorRange* range);

}  // namespace cor
