/*
 * Checks the helpers that create, clone, repack and pool FFmpeg frames and that report a frame's
 * software pixel format. Sharing is judged by pointer: an equal frame or data pointer means that
 * nothing was copied, a different one that new buffers were made. The pool case is one sequence in
 * which each step depends on which frames are still held, so its resets and takes must keep their
 * order. The CUDA part builds its context by hand and is skipped where FFmpeg cannot allocate one.
 */
#include "av_toolbox/frame_util.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/hwcontext.h>
#include <libavutil/samplefmt.h>
}

namespace {

TEST(FrameUtil, EnsurePackedFrameTable) {
  struct Case {
    AVPixelFormat fmt;
    int width;
    int align;
    // True when the input frame itself must come back, false when a repacked copy is expected.
    bool same;
  };
  // Rows are padded when the width is no multiple of the alignment: 1900 at 64 grows to 1920 and
  // 50 at 32 grows to 64, while 64 at 32 stays as it is, as does its 32 byte chroma row.
  const Case cases[] = {
      {AV_PIX_FMT_YUV420P, 1920, 32, true},   // line sizes 1920/960/960
      {AV_PIX_FMT_YUV420P, 1900, 64, false},  // padded rows
      {AV_PIX_FMT_YUVJ422P, 64, 32, true},
      {AV_PIX_FMT_YUV444P, 50, 32, false},
      {AV_PIX_FMT_NV12, 1900, 64, true},      // never repacked
  };
  for (const auto& c : cases) {
    auto f = cor::NewVideoFrame(c.width, 8, c.fmt, c.align);
    ASSERT_TRUE(f);
    // Each row is filled with 10 * p + y, so row 3 of plane 1 holds 13 and a row copied from the
    // wrong place shows. The 4:2:0 formats have 8 / 2 = 4 chroma rows, the others 8.
    for (int p = 0; p < 3 && f->data[p]; ++p)
      for (int y = 0; y < 8 / (p && (c.fmt == AV_PIX_FMT_YUV420P || c.fmt == AV_PIX_FMT_NV12) ? 2 : 1); ++y)
        std::memset(f->data[p] + y * f->linesize[p], 10 * p + y, f->linesize[p]);
    auto packed = cor::EnsurePackedFrame(f);
    SCOPED_TRACE(testing::Message() << "fmt " << c.fmt << " width " << c.width);
    EXPECT_EQ(packed.get() == f.get(), c.same);
    if (!c.same) {
      EXPECT_EQ(packed->linesize[0], c.width);
      // Chroma is as wide as luma in 4:4:4 and half of it, rounded up, otherwise: 1900 gives 950.
      const int cw = c.fmt == AV_PIX_FMT_YUV444P ? c.width : (c.width + 1) / 2;
      EXPECT_EQ(packed->linesize[1], cw);
      EXPECT_EQ(packed->linesize[2], cw);
      // Each side steps by its own line size, since the source is padded and the copy is not. Four
      // rows exist in the chroma planes of both repacked formats.
      for (int y = 0; y < 4; ++y)
        EXPECT_EQ(std::memcmp(packed->data[1] + y * packed->linesize[1],
                              f->data[1] + y * f->linesize[1], cw), 0);
    }
  }
}

TEST(FrameUtil, SilentAudioFrame) {
  auto f = cor::NewAudioFrame(AV_CH_LAYOUT_STEREO, 48000, 1024, AV_SAMPLE_FMT_FLTP);
  ASSERT_TRUE(f);
  EXPECT_TRUE(cor::IsValidAudioFrame(f));
  // FLTP is planar, so each channel has its own plane of 1024 floats.
  for (int ch = 0; ch < 2; ++ch) {
    const float* s = reinterpret_cast<const float*>(f->extended_data[ch]);
    for (int i = 0; i < 1024; ++i) ASSERT_EQ(s[i], 0.0f);
  }
  auto empty = cor::NewAudioFrame(AV_CH_LAYOUT_MONO, 48000, 0, AV_SAMPLE_FMT_S16);
  EXPECT_FALSE(cor::IsValidAudioFrame(empty));
}

TEST(FrameUtil, CloneSharesBuffersAndValidity) {
  auto f = cor::NewVideoFrame(16, 16, AV_PIX_FMT_YUV420P, 32);
  auto c = cor::CloneAVFrame(f);
  // A write through the clone must show in the original, which proves that both refer to one
  // buffer.
  c->data[0][0] = 77;
  EXPECT_EQ(f->data[0][0], 77);
  EXPECT_TRUE(cor::IsValidVideoFrame(f));
  auto zero = cor::NewAVFrame();
  EXPECT_FALSE(cor::IsValidVideoFrame(zero));
  // The chroma plane of 4:2:0 is half as wide, 1920 / 2 = 960. A hardware format has no line size
  // in memory and gives a negative result.
  EXPECT_EQ(cor::GetPlaneLinesize(AV_PIX_FMT_YUV420P, 1, 1920), 960);
  EXPECT_LT(cor::GetPlaneLinesize(AV_PIX_FMT_CUDA, 0, 1920), 0);
}

// Pooled frames: buffers still held (by a frame handed out or a reference an
// encoder took) are not handed out again, released ones are, and every frame
// handed out starts with fresh properties whatever its last holder set.
TEST(FrameUtil, PooledFramesReuseOnlyReleasedBuffersWithFreshProperties) {
  std::vector<std::shared_ptr<AVFrame>> pool;
  bool made = false;
  std::shared_ptr<AVFrame> first = cor::TakePooledVideoFrame(pool, 64, 32, AV_PIX_FMT_NV12, 2, &made);
  ASSERT_TRUE(first);
  EXPECT_TRUE(made);
  first->pts = 1234;
  first->pict_type = AV_PICTURE_TYPE_I;
  // Kept only to compare addresses later; it is not read through once the frame is gone.
  const uint8_t* firstBuffer = first->data[0];

  // An encoder's own reference outlives the frame it was handed.
  std::shared_ptr<AVFrame> encoderRef = cor::CloneAVFrame(first);
  // The clone still refers to the buffer, so the pool has to make a second frame although the
  // first one was given back.
  first.reset();
  std::shared_ptr<AVFrame> second = cor::TakePooledVideoFrame(pool, 64, 32, AV_PIX_FMT_NV12, 2, &made);
  ASSERT_TRUE(second);
  EXPECT_TRUE(made);
  EXPECT_NE(second->data[0], firstBuffer) << "buffers an encoder holds are not drawn into";

  // With the last outside reference gone the first buffer is free, while second still holds the
  // other one.
  encoderRef.reset();
  std::shared_ptr<AVFrame> again = cor::TakePooledVideoFrame(pool, 64, 32, AV_PIX_FMT_NV12, 2, &made);
  ASSERT_TRUE(again);
  EXPECT_FALSE(made);
  EXPECT_EQ(again->data[0], firstBuffer) << "released buffers are taken again";
  EXPECT_EQ(again->pts, AV_NOPTS_VALUE) << "the last holder's time stamp stays off";
  EXPECT_EQ(again->pict_type, AV_PICTURE_TYPE_NONE);
  EXPECT_EQ(again->width, 64);
  EXPECT_EQ(again->format, AV_PIX_FMT_NV12);

  // Beyond `keep` a frame is made and not kept; another shape is not taken.
  std::shared_ptr<AVFrame> extra = cor::TakePooledVideoFrame(pool, 64, 32, AV_PIX_FMT_NV12, 2, &made);
  ASSERT_TRUE(extra);
  EXPECT_TRUE(made);
  // The first two buffers already fill the limit of 2, so the third frame belongs to its holder
  // alone.
  EXPECT_EQ(pool.size(), 2u);
  // This frees a 64x32 buffer, so that the 32x32 request below passes it over for its shape and
  // not because it is in use.
  again.reset();
  std::shared_ptr<AVFrame> other = cor::TakePooledVideoFrame(pool, 32, 32, AV_PIX_FMT_NV12, 2, &made);
  ASSERT_TRUE(other);
  EXPECT_TRUE(made);
  EXPECT_NE(other->data[0], firstBuffer);
  EXPECT_FALSE(cor::TakePooledVideoFrame(pool, -2, 32, AV_PIX_FMT_NV12, 2, nullptr)) << "a size FFmpeg refuses";
}

TEST(FrameUtil, SoftwareFormatOfFrames) {
  AVPixelFormat fmt = AV_PIX_FMT_NONE;
  AVColorRange range = AVCOL_RANGE_UNSPECIFIED;
  auto sw = cor::NewVideoFrame(8, 8, AV_PIX_FMT_NV12, 32);
  sw->color_range = AVCOL_RANGE_JPEG;
  EXPECT_TRUE(cor::GetFrameSoftwareFormat(sw.get(), &fmt, &range));
  EXPECT_EQ(fmt, AV_PIX_FMT_NV12);
  EXPECT_EQ(range, AVCOL_RANGE_JPEG);

  for (AVPixelFormat hw : {AV_PIX_FMT_D3D11, AV_PIX_FMT_DXVA2_VLD}) {
    auto f = cor::NewAVFrame();
    f->format = hw;
    // Reset so that the NV12 found above cannot hide a write: on failure the output must stay
    // untouched.
    fmt = AV_PIX_FMT_NONE;
    EXPECT_FALSE(cor::GetFrameSoftwareFormat(f.get(), &fmt, &range));
    EXPECT_EQ(fmt, AV_PIX_FMT_NONE);
  }

  // The device context is allocated but not initialised, so no graphics card is needed; only the
  // sw_format field of the frames context matters here.
  AVBufferRef* device = av_hwdevice_ctx_alloc(AV_HWDEVICE_TYPE_CUDA);
  if (!device) GTEST_SKIP() << "this FFmpeg has no CUDA frames context";
  AVBufferRef* frames = av_hwframe_ctx_alloc(device);
  ASSERT_NE(frames, nullptr);
  reinterpret_cast<AVHWFramesContext*>(frames->data)->sw_format = AV_PIX_FMT_NV12;
  auto f = cor::NewAVFrame();
  f->format = AV_PIX_FMT_CUDA;
  f->color_range = AVCOL_RANGE_MPEG;
  // The frame takes its own reference, so the two unrefs at the end give up only the test's
  // references.
  f->hw_frames_ctx = av_buffer_ref(frames);
  EXPECT_TRUE(cor::GetFrameSoftwareFormat(f.get(), &fmt, &range));
  EXPECT_EQ(fmt, AV_PIX_FMT_NV12);
  EXPECT_EQ(range, AVCOL_RANGE_MPEG);
  av_buffer_unref(&frames);
  av_buffer_unref(&device);
}

}  // namespace
