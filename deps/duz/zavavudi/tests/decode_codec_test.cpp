// Codec context factory, cor::Decoder, the parameter-set rule, frame plane
// copies and the scaler.
#include <gtest/gtest.h>

#include <cstring>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include "av_toolbox/codec_util.h"
#include "av_toolbox/decoder.h"
#include "av_toolbox/frame_copy.h"
#include "av_toolbox/frame_util.h"
#include "av_toolbox/h26x_param_sets.h"
#include "av_toolbox/hwaccel_util.h"
#include "av_toolbox/packet_util.h"
#include "av_toolbox/scaler.h"
#include "decode_test_util.h"

namespace {

// Closes the demuxer when the scope ends, including when a failed check returns early.
// avformat_close_input accepts a pointer to null, so a failed open needs no special case.
struct Opened {
  AVFormatContext* fmt = nullptr;
  ~Opened() { avformat_close_input(&fmt); }
};

// The first stream of the media type and its extradata.
std::vector<uint8_t> Extradata(const std::string& path, AVCodecParameters* par_out = nullptr) {
  // Stream 0 is used whatever its media type, so a fixture passed here must carry the wanted
  // stream first.
  Opened o;
  EXPECT_EQ(avformat_open_input(&o.fmt, path.c_str(), nullptr, nullptr), 0);
  avformat_find_stream_info(o.fmt, nullptr);
  AVCodecParameters* par = o.fmt->streams[0]->codecpar;
  // codecpar belongs to the demuxer, which closes on return. Both results are therefore deep
  // copies: the parameters here and the byte vector below.
  if (par_out) avcodec_parameters_copy(par_out, par);
  return std::vector<uint8_t>(par->extradata, par->extradata + par->extradata_size);
}

// Two conditions must hold before a hardware context is made: a supported codec and a device type
// that names a path. VP9 gets null for types 0 to 5, and H.264 still gets null for type 0.
TEST(CodecContext, HardwarePathsOnlyForH264AndHevc) {
  for (int type = 0; type <= 5; ++type) {
    EXPECT_EQ(cor::NewAVHwaccelDecodeContextFromID(AV_CODEC_ID_VP9, false, nullptr, false, type),
              nullptr);
  }
  EXPECT_EQ(cor::NewAVHwaccelDecodeContextFromID(AV_CODEC_ID_H264, false, nullptr, false, 0), nullptr);
}

TEST(CodecContext, CudaPathWithoutCopy) {
  // The context is local to the lambda, so its release is logged inside the capture and can be
  // counted afterwards. A failed ASSERT leaves just the lambda, and the log checks below still
  // run.
  std::string log = zvtest::CaptureLog([] {
    auto ctx = cor::NewAVHwaccelDecodeContextFromID(AV_CODEC_ID_HEVC, false, nullptr, false,
                                                    cor::kHWDeviceCuda);
    ASSERT_NE(ctx, nullptr);
    EXPECT_STREQ(ctx->codec->name, "hevc_cuvid");
    // With the copy flag off, frames stay in CUDA memory: pix_fmt names the hardware surface and
    // sw_pix_fmt the layout inside it. With the flag on, the next test expects plain NV12 as
    // pix_fmt.
    EXPECT_EQ(ctx->pix_fmt, AV_PIX_FMT_CUDA);
    EXPECT_EQ(ctx->sw_pix_fmt, AV_PIX_FMT_NV12);
    EXPECT_EQ(ctx->get_format, &cor::CuvidUseCudaPixelFormat);
    ASSERT_NE(ctx->opaque, nullptr);
    // No CUDA device here: the negotiation fails.
    EXPECT_EQ(ctx->get_format(ctx.get(), nullptr), AV_PIX_FMT_NONE);
  });
  EXPECT_NE(log.find("av_hwdevice_ctx_create failed:"), std::string::npos);
  // Exactly one line shows that the opaque state hung on the context is released once, even though
  // the format negotiation failed.
  EXPECT_EQ(zvtest::CountOf(log, "unref cuvid decode opaque."), 1u);
}

TEST(CodecContext, CudaPathWithCopyAndOtherPaths) {
  auto ctx = cor::NewAVHwaccelDecodeContextFromID(AV_CODEC_ID_H264, true, nullptr, false,
                                                  cor::kHWDeviceCuda);
  ASSERT_NE(ctx, nullptr);
  EXPECT_EQ(ctx->pix_fmt, AV_PIX_FMT_NV12);
  // On the copy path the format callback needs no CUDA device, so it returns NV12 here, where the
  // path without copy returns NONE.
  EXPECT_EQ(ctx->get_format(ctx.get(), nullptr), AV_PIX_FMT_NV12);
  // The returned context is dropped at once, so creation and release both fall inside the capture.
  // The earlier ctx is still alive and adds no line, which keeps the count at 1.
  std::string log = zvtest::CaptureLog([] { cor::NewAVHwaccelDecodeContextFromID(AV_CODEC_ID_H264, true, nullptr, false, cor::kHWDeviceCuda); });
  EXPECT_EQ(zvtest::CountOf(log, "unref cuvid decode opaque."), 1u);  // freed on the copy path too

  // A QSV context can be made without a device, unlike DXVA2 and D3D11VA below, which create
  // theirs in the factory and return null when that fails.
  auto qsv = cor::NewAVHwaccelDecodeContextFromID(AV_CODEC_ID_H264, false, nullptr, false,
                                                  cor::kHWDeviceQSV);
  ASSERT_NE(qsv, nullptr);
  EXPECT_STREQ(qsv->codec->name, "h264_qsv");
  EXPECT_EQ(qsv->pix_fmt, AV_PIX_FMT_NV12);

  log = zvtest::CaptureLog([] {
    EXPECT_EQ(cor::NewAVHwaccelDecodeContextFromID(AV_CODEC_ID_H264, false, nullptr, false,
                                                   cor::kHWDeviceDXVA2),
              nullptr);
    EXPECT_EQ(cor::NewAVHwaccelDecodeContextFromID(AV_CODEC_ID_HEVC, true, nullptr, false,
                                                   cor::kHWDeviceD3D11VA),
              nullptr);
  });
  EXPECT_NE(log.find("av_hwdevice_ctx_create(dxva2) failed:"), std::string::npos);
  EXPECT_NE(log.find("av_hwdevice_ctx_create(D3D11) failed:"), std::string::npos);

  log = zvtest::CaptureLog([] {
    EXPECT_EQ(cor::NewAVDecodeContextFromName("no_such_decoder", nullptr), nullptr);
    EXPECT_EQ(cor::NewAVEncodeContextFromName("no_such_encoder"), nullptr);
    EXPECT_EQ(cor::NewAVDecodeContextFromID(AV_CODEC_ID_NONE), nullptr);
  });
  EXPECT_NE(log.find("unable to find decoder:no_such_decoder"), std::string::npos);
  EXPECT_NE(log.find("unable to find encoder name:no_such_encoder"), std::string::npos);
  // AV_CODEC_ID_NONE has the value 0, hence the number in the message.
  EXPECT_NE(log.find("unable to find decoder ID:0"), std::string::npos);
  EXPECT_NE(cor::NewAVCodecParameters(), nullptr);
}

// The pool may shrink when the parameter sets rule out reordering. One H.264 reference frame or
// HEVC without B-frames gives true; four reference frames or the x265 defaults give false.
TEST(ParamSets, SurfacePoolRule) {
  const auto& m = zvtest::DecodeMedia();
  struct Case {
    std::string file;
    int codec;
    bool expected;
  };
  const Case cases[] = {
      {m.h264_ref1, AV_CODEC_ID_H264, true},
      {m.h264_ref4, AV_CODEC_ID_H264, false},
      {m.hevc_nob, AV_CODEC_ID_HEVC, true},
      {zvtest::Media().hevc_mp4, AV_CODEC_ID_HEVC, false},  // x265 default: B-frames
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    auto extradata = Extradata(c.file);
    auto ctx = cor::NewAVDecodeContextFromID(c.codec);
    std::string log;
    bool got = false;
    log = zvtest::CaptureLog([&] {
      got = cor::Decoder::CanReduceSurfacePoolSize(ctx.get(), extradata.data(),
                                                   static_cast<int>(extradata.size()));
    });
    EXPECT_EQ(got, c.expected);
    // False is also the answer when parsing fails, so the absent message is what proves that an
    // expected false came from the parameter sets themselves.
    EXPECT_EQ(log.find("extradata parse failed"), std::string::npos);
  }
  // Annex B form of the same parameter sets.
  const uint8_t annexb_prefix[] = {0, 0, 0, 1};
  auto avcc = Extradata(m.h264_ref4);
  cor::H26xParamSets sets;
  ASSERT_TRUE(cor::ParseH26xExtradata(AV_CODEC_ID_H264, avcc.data(), static_cast<int>(avcc.size()), &sets));
  // The offsets computed below assume a single SPS. A second one would sit where the code reads
  // the PPS count.
  ASSERT_EQ(sets.sps.size(), 1u);
  EXPECT_EQ(sets.sps.begin()->second.max_num_ref_frames, 4);
  // The SPS length is a big-endian 16-bit value in bytes 6 and 7, with the payload from byte 8.
  // Bytes 0x00 0x19 would give 25.
  int sps_len = (avcc[6] << 8) | avcc[7];
  std::vector<uint8_t> annexb(annexb_prefix, annexb_prefix + 4);
  annexb.insert(annexb.end(), avcc.begin() + 8, avcc.begin() + 8 + sps_len);
  // One byte holding the PPS count follows the SPS, and the extra 1 skips it. With sps_len 25 the
  // count is at 33, the PPS length at 34 and 35, and the PPS itself starts at 36.
  int pps_off = 8 + sps_len + 1;
  int pps_len = (avcc[pps_off] << 8) | avcc[pps_off + 1];
  // Each parameter set needs its own start code, because this form has no length fields to
  // separate them.
  annexb.insert(annexb.end(), annexb_prefix, annexb_prefix + 4);
  annexb.insert(annexb.end(), avcc.begin() + pps_off + 2, avcc.begin() + pps_off + 2 + pps_len);
  auto ctx = cor::NewAVDecodeContextFromID(AV_CODEC_ID_H264);
  EXPECT_FALSE(cor::Decoder::CanReduceSurfacePoolSize(ctx.get(), annexb.data(), static_cast<int>(annexb.size())));

  const uint8_t garbage[] = {7, 1, 2, 3, 4, 5, 6, 7};
  // Bytes that do not parse and absent extradata end the same way: B-frames are assumed and the
  // pool keeps its size. One message per call makes two.
  std::string log = zvtest::CaptureLog([&] {
    EXPECT_FALSE(cor::Decoder::CanReduceSurfacePoolSize(ctx.get(), garbage, sizeof(garbage)));
    EXPECT_FALSE(cor::Decoder::CanReduceSurfacePoolSize(ctx.get(), nullptr, 0));
  });
  EXPECT_EQ(zvtest::CountOf(log, "h264/h265 extradata parse failed or no sps found. we assume video has bframes"), 2u);
  auto mjpeg = cor::NewAVDecodeContextFromID(AV_CODEC_ID_MJPEG);
  // MJPEG has no such parameter sets to look up, so missing extradata does not block the reduction
  // as it does for H.264.
  EXPECT_TRUE(cor::Decoder::CanReduceSurfacePoolSize(mjpeg.get(), nullptr, 0));
}

TEST(ParamSets, TruncatedInputsAreRefused) {
  // avcC: a cut anywhere before the end of the last picture parameter set is
  // refused (the bytes after it are optional extensions).
  auto avcc = Extradata(zvtest::DecodeMedia().h264_ref4);
  cor::H26xParamSets whole;
  ASSERT_TRUE(cor::ParseH26xExtradata(AV_CODEC_ID_H264, avcc.data(), static_cast<int>(avcc.size()), &whole));
  // Walks the record to find where the last PPS ends. It starts at 6, just past the SPS count in
  // byte 5, and each set adds its two length bytes and its payload. One 25-byte SPS moves end from
  // 6 to 33.
  size_t end = 6;
  for (int i = 0, n = avcc[5] & 0x1f; i < n; ++i) end += 2 + ((avcc[end] << 8) | avcc[end + 1]);
  // The post-increment reads the PPS count and steps over it in one go. Continuing the example,
  // the count is at 33, end becomes 34, and one 6-byte PPS brings it to 42.
  for (int i = 0, n = avcc[end++]; i < n; ++i) end += 2 + ((avcc[end] << 8) | avcc[end + 1]);
  ASSERT_LE(end, avcc.size());
  for (size_t n = 1; n < end; ++n) {
    // A new object for each cut keeps sets parsed from one length from leaking into the next.
    cor::H26xParamSets sets;
    EXPECT_FALSE(cor::ParseH26xExtradata(AV_CODEC_ID_H264, avcc.data(), static_cast<int>(n), &sets)) << n;
  }
  // hvcC ends with its last parameter set: every cut is refused.
  auto hvcc = Extradata(zvtest::Media().hevc_mp4);
  ASSERT_TRUE(cor::ParseH26xExtradata(AV_CODEC_ID_HEVC, hvcc.data(), static_cast<int>(hvcc.size()), &whole));
  for (size_t n = 1; n < hvcc.size(); ++n) {
    cor::H26xParamSets sets;
    EXPECT_FALSE(cor::ParseH26xExtradata(AV_CODEC_ID_HEVC, hvcc.data(), static_cast<int>(n), &sets)) << n;
  }
}

TEST(CudaDecoderOpen, SurfacePoolLogOnlyWithBFrames) {
  // The NVDEC decoder cannot open here, but the pool decision is logged before.
  for (const auto& [file, expect_line] :
       {std::pair{zvtest::DecodeMedia().h264_ref1, false}, std::pair{zvtest::DecodeMedia().h264_ref4, true}}) {
    auto ctx = cor::NewAVDecodeContextFromName("h264_cuvid", nullptr);
    ASSERT_NE(ctx, nullptr);
    auto extradata = Extradata(file);
    // The context frees its extradata with av_free, so the block must come from the av_malloc
    // family. libavcodec also requires zeroed padding after the data, because its readers may run
    // past the end.
    ctx->extradata = static_cast<uint8_t*>(av_mallocz(extradata.size() + AV_INPUT_BUFFER_PADDING_SIZE));
    std::memcpy(ctx->extradata, extradata.data(), extradata.size());
    ctx->extradata_size = static_cast<int>(extradata.size());
    cor::Decoder decoder(ctx);
    int r = 0;
    std::string log = zvtest::CaptureLog([&] { r = decoder.Open(); });
    EXPECT_LT(r, 0);
    EXPECT_NE(log.find("avcodec open failed:"), std::string::npos);
    // Compares the presence of the line with the expected flag, so both directions are tested: it
    // must be missing for one reference frame and present for four.
    EXPECT_EQ(log.find("cuvid can't reduce pool size as bframe maybe exist. default surface pool size: 25") != std::string::npos,
              expect_line);
  }
}

TEST(Decoder, FirstPacketKeyCheckAndEagain) {
  // Extradata fills this copy before it closes its demuxer, so the parameters can still set up the
  // codec context afterwards. The returned bytes themselves are not needed here.
  AVCodecParameters* par = avcodec_parameters_alloc();
  auto extradata = Extradata(zvtest::DecodeMedia().h264_ref1, par);
  auto ctx = cor::NewAVDecodeContextFromID(AV_CODEC_ID_H264);
  ASSERT_EQ(avcodec_parameters_to_context(ctx.get(), par), 0);
  avcodec_parameters_free(&par);
  cor::Decoder decoder(ctx);
  ASSERT_EQ(decoder.Open(), 0);
  // A known frame goes in as the output so that pointer equality can show that EAGAIN leaves the
  // caller's pointer alone. EAGAIN just means more input is needed, so it must not be logged as an
  // error either.
  std::shared_ptr<AVFrame> untouched = cor::NewAVFrame();
  std::shared_ptr<AVFrame> out = untouched;
  std::string log = zvtest::CaptureLog([&] { EXPECT_EQ(decoder.ReceiveFrame(out), AVERROR(EAGAIN)); });
  EXPECT_EQ(out, untouched);
  EXPECT_EQ(log.find("receive frame err"), std::string::npos);
  const uint8_t junk[] = {0, 0, 0, 1, 0x41, 0x9a, 0x00, 0x10};
  // Both packets are built without the key flag. What the codec makes of the bytes does not
  // matter, so the send results are ignored and the log alone is checked.
  auto p1 = cor::NewPacketFromBuf(junk, sizeof(junk), 0, 0, false, 0);
  auto p2 = cor::NewPacketFromBuf(junk, sizeof(junk), 1, 1, false, 0);
  log = zvtest::CaptureLog([&] {
    decoder.SendPacket(p1);
    decoder.SendPacket(p2);
  });
  // Two non-key packets give one warning, because the check applies to the first packet after
  // opening.
  EXPECT_EQ(zvtest::CountOf(log, "first packet send to decoder is not key frame"), 1u);
  // Flushing starts a new sequence and arms the first-packet check again, so the same packet is
  // reported once more.
  decoder.Flush();
  log = zvtest::CaptureLog([&] { decoder.SendPacket(p1); });
  EXPECT_EQ(zvtest::CountOf(log, "first packet send to decoder is not key frame"), 1u);
}

TEST(Decoder, AudioFramesWithoutTimestampContinue) {
  Opened o;
  ASSERT_EQ(avformat_open_input(&o.fmt, zvtest::DecodeMedia().audio_only.c_str(), nullptr, nullptr), 0);
  avformat_find_stream_info(o.fmt, nullptr);
  AVStream* st = o.fmt->streams[0];
  auto ctx = cor::NewAVDecodeContextFromID(st->codecpar->codec_id);
  avcodec_parameters_to_context(ctx.get(), st->codecpar);
  // Timestamps are expected in stream units, and the decoder needs this time base to turn a sample
  // count into a pts step.
  ctx->pkt_timebase = st->time_base;
  cor::Decoder decoder(ctx);
  ASSERT_EQ(decoder.Open(), 0);
  std::vector<std::shared_ptr<AVFrame>> frames;
  AVPacket* pkt = av_packet_alloc();
  int n = 0;
  while (frames.size() < 4 && av_read_frame(o.fmt, pkt) == 0) {
    auto p = cor::NewPacket();
    // Moving the reference leaves pkt blank, so the next av_read_frame can fill it again without
    // an unref.
    av_packet_move_ref(p.get(), pkt);
    // Packets 0 and 1 keep their timestamps as an anchor. From the third on they are cleared, and
    // the decoder has to derive the frame time from the previous frame.
    if (n++ >= 2) p->pts = p->dts = AV_NOPTS_VALUE;  // the first frames keep their time
    decoder.SendPacket(p);
    std::shared_ptr<AVFrame> f;
    // One packet may yield no frame or several, so frames are taken until a non-zero result,
    // normally EAGAIN.
    while (decoder.ReceiveFrame(f) == 0) {
      frames.push_back(f);
      f.reset();
    }
  }
  av_packet_free(&pkt);
  // With one frame per packet, the third frame is the first whose time has to be derived, so fewer
  // than three would not exercise the rule.
  ASSERT_GE(frames.size(), 3u);
  for (size_t i = 1; i < frames.size(); ++i) {
    // The duration of the previous frame in stream units. For example, 1024 samples at 48000 Hz
    // last 21.33 ms, which rounds to a step of 21 in a 1/1000 time base.
    const int64_t step = av_rescale_q(frames[i - 1]->nb_samples, AVRational{1, frames[i - 1]->sample_rate},
                                      st->time_base);
    EXPECT_EQ(frames[i]->pts, frames[i - 1]->pts + step);
  }
}

TEST(FramePlaneCopy, SoftwarePlanes) {
  struct Case {
    int height;
    int pitch;
    int rows;
    int row_step;
  };
  // Plane 1 of a 1920-wide 4:2:0 picture has rows of 960 bytes. Pitch 0 packs them, so the step is
  // 960, while pitch 1024 spaces them out. An odd height rounds up: 1081 gives 541 chroma rows.
  for (const Case& c : {Case{1080, 0, 540, 960}, Case{1080, 1024, 540, 1024}, Case{1081, 0, 541, 960}}) {
    auto frame = cor::NewVideoFrame(1920, c.height, AV_PIX_FMT_YUV420P, 32);
    ASSERT_NE(frame, nullptr);
    // Every row carries its own number modulo 256, so a skipped or shifted row shows up. Row 300,
    // for instance, holds 44.
    for (int y = 0; y < (c.height + 1) / 2; ++y) std::memset(frame->data[1] + y * frame->linesize[1], y & 0xff, 960);
    // One spare row filled with a marker value sits behind the plane to catch writes past its end.
    std::vector<uint8_t> dst(static_cast<size_t>(c.row_step) * (c.rows + 1), 0xEE);
    ASSERT_TRUE(cor::CopyVideoPlane(frame.get(), dst.data(), 1, c.pitch));
    for (int y = 0; y < c.rows; ++y) {
      EXPECT_EQ(dst[static_cast<size_t>(y) * c.row_step], y & 0xff);
      EXPECT_EQ(dst[static_cast<size_t>(y) * c.row_step + 959], y & 0xff);
    }
    EXPECT_EQ(dst[static_cast<size_t>(c.rows) * c.row_step], 0xEE);  // nothing past the last row
    // With a wider pitch, the bytes between the 960 copied ones and the next row belong to the
    // caller and must keep the marker.
    if (c.pitch > 960) {
      EXPECT_EQ(dst[960], 0xEE);
    }
  }
}

TEST(FramePlaneCopy, HardwareFormatsAndBadPlanes) {
  auto frame = cor::NewVideoFrame(64, 64, AV_PIX_FMT_YUV420P, 32);
  std::vector<uint8_t> dst(64 * 64);
  // A YUV420P frame has planes 0 to 2. Asking for plane 3 is refused with false and no log line.
  std::string log = zvtest::CaptureLog([&] { EXPECT_FALSE(cor::CopyVideoPlane(frame.get(), dst.data(), 3, 0)); });
  EXPECT_TRUE(log.empty()) << log;

  // The frame has a format and a size but no buffers. That is enough, because the refusal rests on
  // the format before any pixel is read.
  AVFrame* d3d = av_frame_alloc();
  d3d->format = AV_PIX_FMT_D3D11;
  d3d->width = d3d->height = 64;
  log = zvtest::CaptureLog([&] { EXPECT_FALSE(cor::CopyVideoPlane(d3d, dst.data(), 0, 0)); });
  EXPECT_NE(log.find("copy frame plane is not support, format: d3d11"), std::string::npos);

  d3d->format = AV_PIX_FMT_CUDA;
  log = zvtest::CaptureLog([&] {
    EXPECT_FALSE(cor::CopyVideoPlane(d3d, dst.data(), 1, 0));
    EXPECT_FALSE(cor::CopyVideoPlane(d3d, dst.data(), 2, 0));
  });
  // Two copies may log the load result at most once, so a failed load is not reported again on
  // each call. Zero lines are accepted too.
  EXPECT_LE(zvtest::CountOf(log, "load cuda result: "), 1u);
  EXPECT_EQ(zvtest::CountOf(log, "cuda library can't load, failed copy cuda frame plane: "), 2u);
  EXPECT_NE(log.find("failed copy cuda frame plane: 2"), std::string::npos);
  EXPECT_FALSE(cor::LoadCuda());

  // The shared pointer takes over the raw frame and frees it, so the test must not free it again.
  // Its format is still CUDA at this point, and the result is null.
  auto host = cor::CopyD3DFrameToHost(std::shared_ptr<AVFrame>(d3d, [](AVFrame* f) { av_frame_free(&f); }));
  EXPECT_EQ(host, nullptr);
}

std::shared_ptr<AVFrame> SolidFrame(int w, int h, AVPixelFormat fmt, int y, int u, int v) {
  auto f = cor::NewVideoFrame(w, h, fmt, 32);
  const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(fmt);
  memset(f->data[0], y, static_cast<size_t>(f->linesize[0]) * h);
  // Chroma rows are rounded up for odd heights, as in 1081 rows giving 541. A plain shift would
  // leave the last row unset.
  int ch = AV_CEIL_RSHIFT(h, desc->log2_chroma_h);
  // NV12 keeps U and V as alternating bytes in plane 1. The other branch fills planes 1 and 2
  // separately, so it needs a format with three 8-bit planes.
  if (fmt == AV_PIX_FMT_NV12) {
    for (int r = 0; r < ch; ++r)
      for (int x = 0; x < w; x += 2) {
        f->data[1][r * f->linesize[1] + x] = u;
        f->data[1][r * f->linesize[1] + x + 1] = v;
      }
  } else {
    memset(f->data[1], u, static_cast<size_t>(f->linesize[1]) * ch);
    memset(f->data[2], v, static_cast<size_t>(f->linesize[2]) * ch);
  }
  return f;
}

TEST(Scaler, ConvertsAndKeepsProperties) {
  auto nv12 = SolidFrame(3840, 1920, AV_PIX_FMT_NV12, 81, 90, 240);  // red
  nv12->pts = 1234;
  cor::Scaler to_bgr(3840, 1920, AV_PIX_FMT_BGR24, SWS_FAST_BILINEAR);
  // The context must exist before scaling; ScaleFrame fails with EINVAL without one. On success it
  // returns the number of output rows, here 1920.
  ASSERT_TRUE(to_bgr.EnsureContext(nv12));
  std::shared_ptr<AVFrame> out;
  EXPECT_EQ(to_bgr.ScaleFrame(nv12, out), 1920);
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(out->format, AV_PIX_FMT_BGR24);
  EXPECT_EQ(out->width, 3840);
  EXPECT_EQ(out->pts, 1234);
  // Pixel 100 of row 100, at three bytes per pixel in B, G, R order. With BT.601 weights, red is
  // about 1.164 * 65 + 1.596 * 112 = 254, and blue and green clamp to 0. The limits leave room for
  // rounding.
  const uint8_t* px = out->data[0] + 100 * out->linesize[0] + 3 * 100;
  EXPECT_LE(px[0], 8);
  EXPECT_LE(px[1], 8);
  EXPECT_GE(px[2], 245);

  auto yuv = SolidFrame(1920, 1080, AV_PIX_FMT_YUV420P, 100, 128, 128);
  cor::Scaler half(960, 540, AV_PIX_FMT_YUV420P, SWS_BILINEAR);
  ASSERT_TRUE(half.EnsureContext(yuv));
  // out still holds the BGR frame from the first scaler, and the call must replace it with a frame
  // of the new size and format.
  EXPECT_EQ(half.ScaleFrame(yuv, out), 540);
  EXPECT_EQ(out->width, 960);
  EXPECT_EQ(out->height, 540);
  // The centre pixel of the 960x540 result. Scaling a flat picture in the same format must keep
  // its luma value exactly.
  EXPECT_EQ(out->data[0][270 * out->linesize[0] + 480], 100);
}

TEST(Scaler, RefusesFramesOfAnotherGeometry) {
  auto big = SolidFrame(1920, 1080, AV_PIX_FMT_YUV420P, 100, 128, 128);
  auto small = SolidFrame(1280, 720, AV_PIX_FMT_YUV420P, 100, 128, 128);
  cor::Scaler s(640, 360, AV_PIX_FMT_YUV420P, SWS_BILINEAR);
  // Starting from a non-null frame makes it visible that a failed call clears the output, so a
  // stale picture cannot be taken for a result.
  std::shared_ptr<AVFrame> out = big;
  EXPECT_EQ(s.ScaleFrame(big, out), AVERROR(EINVAL));  // no context yet
  EXPECT_EQ(out, nullptr);
  ASSERT_TRUE(s.EnsureContext(big));
  // True means that a context exists, not that it fits this frame. ScaleFrame therefore has to
  // compare the geometry itself, as the next step shows.
  EXPECT_TRUE(s.EnsureContext(small));  // keeps the first context
  std::string log = zvtest::CaptureLog([&] { EXPECT_EQ(s.ScaleFrame(small, out), AVERROR(EINVAL)); });
  EXPECT_EQ(out, nullptr);
  EXPECT_NE(log.find("scale err:"), std::string::npos);
  // The refused frame did no harm to the context: a frame of the first geometry still scales to
  // 360 rows.
  EXPECT_EQ(s.ScaleFrame(big, out), 360);
}

}  // namespace
