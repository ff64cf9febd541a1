// FFmpegEncoder, Encoder and ProresEncoder: kinds, settings, errors, the
// ProRes library protocol (through a test double) and the drain at the end.
#include <gtest/gtest.h>

extern "C" {
#include <libavutil/opt.h>
}

#include <deque>

#include "av_toolbox/encoder.h"
#include "av_toolbox/ffmpeg_util.h"
#include "editor2/codec/ffmpeg_encoder.h"
#include "editor2/writer/media_asset_writer.h"
#include "mux_test_util.h"

using namespace zvtest;

namespace {

// Records what the encoder asks of the library; fails on request.
class FakeProresLibrary : public cor::ProresLibrary {
 public:
  // Holds the last value sent for each property. Tests that expect a property to be absent must
  // use count(), since operator[] would insert a 0.
  std::map<uint32_t, int32_t> properties;
  int frames = 0;
  // Compared with the number of frames encoded so far, so 1 fails the second call and -1 never
  // matches. A failed call does not raise the count, so each later call fails too.
  int fail_at_frame = -1;  // 0-based
  int closed = 0;

  // The handle only has to be a pointer that is not null; the double keeps its state in itself, so
  // one instance serves each encoder opened in a test.
  cor::PREncoderRef OpenEncoder(int32_t, int32_t) override { return this; }
  int32_t SetEncoderProperty(cor::PREncoderRef, uint32_t p, uint32_t size, const void* v) override {
    EXPECT_EQ(size, 4u);
    properties[p] = *static_cast<const int32_t*>(v);
    return 0;
  }
  // The size the encoder is told to allow for: 64 x 32 gives 4196 bytes, well above the 100 that
  // EncodeFrame writes.
  int32_t GetCompressedFrameSize(uint32_t, int32_t w, int32_t h) override { return w * h * 2 + 100; }
  int32_t EncodeFrame(cor::PREncoderRef, uint32_t codec, uint32_t, const cor::PRSourceDesc& src,
                      uint8_t* dest, int32_t dest_size, int32_t* encoded) override {
    EXPECT_EQ(codec, cor::kProresCodecApcn);
    EXPECT_EQ(src.pixelFormat, cor::kProresPixelFormat2vuy);
    // The library's own error number. The tests expect AVERROR_EXTERNAL from the encoder instead,
    // so this value must not come through.
    if (frames == fail_at_frame) return -108;
    ++frames;
    *encoded = 100;
    std::memset(dest, 0x5A, 100);
    return 0;
  }
  void CloseEncoder(cor::PREncoderRef) override { ++closed; }
};

// Installs the double before each test, so that encoders find it without being handed it, and
// takes it out afterwards so that it does not reach tests outside the fixture.
class ProresDouble : public ::testing::Test {
 protected:
  void SetUp() override {
    fake = std::make_shared<FakeProresLibrary>();
    cor::SetProresLibrary(fake);
  }
  void TearDown() override { cor::SetProresLibrary(nullptr); }

  // Builds a bare context with no codec behind it: just the size, the rate and its inverse as time
  // base, which is what ProresEncoder is given here. The deleter is a lambda because
  // avcodec_free_context takes the address of the pointer.
  std::shared_ptr<AVCodecContext> Context(int w, int h, AVRational fps) {
    auto ctx = std::shared_ptr<AVCodecContext>(avcodec_alloc_context3(nullptr),
                                               [](AVCodecContext* c) { avcodec_free_context(&c); });
    ctx->width = w;
    ctx->height = h;
    ctx->framerate = fps;
    ctx->time_base = av_inv_q(fps);
    return ctx;
  }
  std::shared_ptr<FakeProresLibrary> fake;
};

std::shared_ptr<AVFrame> Uyvy(int w, int h) { return PatternFrame(w, h, AV_PIX_FMT_UYVY422, 0); }

}  // namespace

// Without colours in the context, Open picks them from the picture size. Neither width nor height
// alone decides: 1440 x 1080 is as tall as 1920 x 1080, and 1280 x 960 as wide as 1280 x 720, yet
// each pair gets different primaries and matrix.
TEST_F(ProresDouble, ColourDefaultsBySize) {
  struct Case {
    int w, h;
    int32_t primaries, transfer, matrix;
  } cases[] = {{1920, 1080, 1, 1, 1}, {3840, 1920, 1, 1, 1}, {1280, 720, 1, 1, 1},
               {1440, 1080, 6, 1, 6}, {1280, 960, 6, 1, 6},  {720, 576, 6, 1, 6}};
  for (const auto& c : cases) {
    // The double lives through the whole table, so values from the previous size would hide a
    // property that was not sent.
    fake->properties.clear();
    auto ctx = Context(c.w, c.h, {25, 1});
    cor::ProresEncoder enc(ctx);
    ASSERT_EQ(enc.Open(), 0);
    EXPECT_EQ(fake->properties[cor::kProresPropertyColorPrimaries], c.primaries) << c.w << "x" << c.h;
    EXPECT_EQ(fake->properties[cor::kProresPropertyTransfer], c.transfer);
    EXPECT_EQ(fake->properties[cor::kProresPropertyMatrix], c.matrix);
    EXPECT_EQ(fake->properties[cor::kProresPropertyFrameRate], 3);
    EXPECT_EQ(ctx->codec_tag, MKTAG('a', 'p', 'c', 'n'));
    EXPECT_EQ(ctx->pix_fmt, AV_PIX_FMT_UYVY422);
  }
}

// Setting one colour field turns off the defaults by size for all three: at 1920 x 1080 the
// transfer and matrix would otherwise be sent as 1, but here they are left out.
TEST_F(ProresDouble, SpecifiedPrimariesAreKeptAndUnspecifiedOnesNotSent) {
  auto ctx = Context(1920, 1080, {2997, 100});
  ctx->color_primaries = AVCOL_PRI_BT2020;
  cor::ProresEncoder enc(ctx);
  ASSERT_EQ(enc.Open(), 0);
  // 2997/100 is close to 30000/1001 but not equal to it. It maps to 0, and a rate of 0 is not sent
  // to the library.
  EXPECT_EQ(fake->properties.count(cor::kProresPropertyFrameRate), 0u);
  EXPECT_EQ(fake->properties[cor::kProresPropertyColorPrimaries], 9);
  EXPECT_EQ(fake->properties.count(cor::kProresPropertyTransfer), 0u);
  EXPECT_EQ(fake->properties.count(cor::kProresPropertyMatrix), 0u);
  EXPECT_EQ(cor::GetProresFrameRate({30, 1}), 5);
  EXPECT_EQ(cor::GetProresFrameRate({2997, 100}), 0);
  EXPECT_EQ(cor::GetProresFrameRate({24000, 1001}), 1);
}

TEST_F(ProresDouble, QueueProtocolAndTimes) {
  auto ctx = Context(64, 32, {25, 1});
  cor::ProresEncoder enc(ctx);
  ASSERT_EQ(enc.Open(), 0);
  std::shared_ptr<AVPacket> pkt;
  EXPECT_EQ(enc.ReceivePacket(pkt), AVERROR(EAGAIN));
  auto frame = Uyvy(64, 32);
  for (int i = 0; i < 4; ++i) ASSERT_EQ(enc.SendFrame(frame), 0);
  // The queue holds four packets. The fifth frame is refused before it reaches the library, which
  // is why the double still counts 4; the caller must take packets out and send the frame again.
  EXPECT_EQ(enc.SendFrame(frame), AVERROR(EAGAIN));
  EXPECT_EQ(fake->frames, 4);
  std::vector<int64_t> pts;
  // The first round takes out the four queued packets, then rounds 0 to 5 each send one frame that
  // the next round collects: 4 + 6 = 10.
  for (int i = 0; i < 10; ++i) {
    while (enc.ReceivePacket(pkt) == 0) {
      EXPECT_TRUE(pkt->flags & AV_PKT_FLAG_KEY);
      EXPECT_EQ(pkt->pts, pkt->dts);
      pts.push_back(pkt->pts);
    }
    if (i < 6) {
      ASSERT_EQ(enc.SendFrame(frame), 0);
    }
  }
  ASSERT_EQ(pts.size(), 10u);
  // The same frame object is sent every time, yet the times go up by one for each accepted frame.
  // The refused send uses up no time, or the tenth packet would not carry 9.
  EXPECT_EQ(pts[9], 9);
  // The end of the stream is answered with AVERROR_EOF, not 0, even when it succeeds; callers must
  // not take that for a failed encode.
  EXPECT_EQ(enc.SendEndOfStream(), AVERROR_EOF);
  EXPECT_EQ(enc.ReceivePacket(pkt), AVERROR_EOF);
}

TEST_F(ProresDouble, LibraryFailureIsSticky) {
  fake->fail_at_frame = 1;
  auto ctx = Context(64, 32, {25, 1});
  cor::ProresEncoder enc(ctx);
  ASSERT_EQ(enc.Open(), 0);
  auto frame = Uyvy(64, 32);
  EXPECT_EQ(enc.SendFrame(frame), 0);
  // The second frame hits the failure. From then on each call returns the same error, even
  // ReceivePacket, although the packet of the first frame was never collected.
  EXPECT_EQ(enc.SendFrame(frame), AVERROR_EXTERNAL);
  std::shared_ptr<AVPacket> pkt;
  EXPECT_EQ(enc.ReceivePacket(pkt), AVERROR_EXTERNAL);
  EXPECT_EQ(enc.SendEndOfStream(), AVERROR_EXTERNAL);
}

TEST_F(ProresDouble, FFmpegEncoderRunsTheLibraryAndFlushFindsTheEnd) {
  auto s = VideoSettings(AV_CODEC_ID_PRORES, 64, 32, AV_PIX_FMT_UYVY422, {1, 25}, {25, 1});
  cor::FFmpegEncoder enc;
  ASSERT_EQ(enc.Open(s), nullptr);
  EXPECT_EQ(enc.encoder_kind(), cor::kEncoderAppleProres);
  EXPECT_EQ(enc.encoder_name(), "AppleOfficialProres");
  std::vector<std::shared_ptr<AVPacket>> packets;
  auto frame = Uyvy(64, 32);
  for (int i = 0; i < 3; ++i) ASSERT_EQ(enc.EncodeFrame(frame, packets), nullptr);
  // Each EncodeFrame call adds its packet straight away, so three frames give three packets before
  // any flush.
  EXPECT_EQ(packets.size(), 3u);
  // One frame at 25 fps is one tick of the 1/25 time base.
  EXPECT_EQ(packets[2]->duration, 1);
  // Nothing is held back by the library: its end-of-stream answer is
  // returned as the "send eof" error, and no packet is added.
  auto err = enc.Flush(packets);
  ASSERT_NE(err, nullptr);
  EXPECT_EQ(err->code, AVERROR_EOF);
  EXPECT_NE(err->desc.find("send eof"), std::string::npos) << err->desc;
  EXPECT_EQ(packets.size(), 3u);
}

TEST_F(ProresDouble, DrainFailureIsAnError) {
  fake->fail_at_frame = 1;
  auto s = VideoSettings(AV_CODEC_ID_PRORES, 64, 32, AV_PIX_FMT_UYVY422, {1, 25}, {25, 1});
  cor::FFmpegEncoder enc;
  ASSERT_EQ(enc.Open(s), nullptr);
  std::vector<std::shared_ptr<AVPacket>> packets;
  auto frame = Uyvy(64, 32);
  ASSERT_EQ(enc.EncodeFrame(frame, packets), nullptr);
  auto err = enc.EncodeFrame(frame, packets);
  ASSERT_NE(err, nullptr);
  EXPECT_EQ(err->code, AVERROR_EXTERNAL);
  // A flush after the failure must return the encoder's error. AVERROR_EOF, the answer of a flush
  // with nothing wrong, would hide it.
  auto flush = enc.Flush(packets);
  ASSERT_NE(flush, nullptr);
  EXPECT_EQ(flush->code, AVERROR_EXTERNAL);
}

// Each row changes a working set of H.264 software settings and states what Open must then do. The
// first row erases the codec and the hardware switch instead of setting them, so it checks what
// missing keys lead to.
TEST(FFmpegEncoder, ChoosesEncodersAndFailsWithoutHardware) {
  struct Case {
    const char* what;
    std::function<void(Settings&)> edit;
    int code;          // 0: opens
    const char* name;  // encoder name when it opens
  } cases[] = {
      {"h264 default hw", [](Settings& s) { s.erase(K::kEnableVideoHwaccel); s.erase(K::kCodecID); }, -3, ""},
      {"prores hw", [](Settings& s) { s[K::kCodecID] = AV_CODEC_ID_PRORES; s[K::kEnableVideoHwaccel] = true; }, -3, ""},
      {"x264", [](Settings&) {}, 0, "libx264"},
      {"prores software", [](Settings& s) {
         // The software route needs two settings besides the codec: a pixel format prores_ks
         // accepts, here 10-bit 4:2:2, and the Apple preference turned off.
         s[K::kCodecID] = AV_CODEC_ID_PRORES;
         s[K::kVideoPixelFormat] = AV_PIX_FMT_YUV422P10LE;
         s[K::kProresPreferApple] = false;
       }, 0, "prores_ks"},
  };
  for (const auto& c : cases) {
    auto s = VideoSettings(AV_CODEC_ID_H264, 64, 32, AV_PIX_FMT_YUV420P, {1, 25}, {25, 1});
    c.edit(s);
    cor::FFmpegEncoder enc;
    auto err = enc.Open(s);
    if (c.code == 0) {
      // The message dereferences err, which is only evaluated when the assertion fails and err is
      // therefore not null.
      ASSERT_EQ(err, nullptr) << c.what << ": " << *err;
      EXPECT_EQ(enc.encoder_name(), c.name) << c.what;
    } else {
      ASSERT_NE(err, nullptr) << c.what;
      EXPECT_EQ(err->code, c.code) << c.what;
      EXPECT_STREQ(err->domain, "com.corvana.duz.Enocder");
      EXPECT_EQ(err->desc, "open encoder failed while init context()") << c.what;
      // The failure is sticky.
      std::vector<std::shared_ptr<AVPacket>> packets;
      // This compares pointers: later calls hand back the very error object that Open returned,
      // not a new one with the same text.
      EXPECT_EQ(enc.EncodeFrame(PatternFrame(64, 32, AV_PIX_FMT_YUV420P, 0), packets), err);
      EXPECT_EQ(enc.Flush(packets), err);
    }
  }
}

// The caller counts in 1/90000 while the codec runs at one tick per frame, 1/30. Times are
// converted on the way in and back on the way out, so packets come out in the caller's ticks.
TEST(FFmpegEncoder, X264TimeBaseDurationAndForceCfr) {
  auto s = VideoSettings(AV_CODEC_ID_H264, 64, 32, AV_PIX_FMT_YUV420P, {1, 90000}, {30, 1});
  s[K::kVideoBitrate] = 200000;
  s[K::kVideoBFrames] = 0;
  cor::FFmpegEncoder enc;
  ASSERT_EQ(enc.Open(s), nullptr);
  auto ctx = enc.GetCodecContext();
  EXPECT_EQ(ctx->time_base.num, 1);
  EXPECT_EQ(ctx->time_base.den, 30);
  EXPECT_TRUE(ctx->flags & AV_CODEC_FLAG_GLOBAL_HEADER);
  // With the global header flag the parameter sets go into extradata when the encoder opens, so
  // they are there before the first frame.
  EXPECT_GT(ctx->extradata_size, 0);
  uint8_t* params = nullptr;
  // av_opt_get allocates the string it returns, so the caller has to free it.
  ASSERT_GE(av_opt_get(ctx->priv_data, "x264-params", 0, &params), 0);
  EXPECT_STREQ(reinterpret_cast<char*>(params), "force-cfr=1");
  av_free(params);
  std::vector<std::shared_ptr<AVPacket>> packets;
  for (int i = 0; i < 5; ++i) {
    auto f = PatternFrame(64, 32, AV_PIX_FMT_YUV420P, i);
    // One frame at 30 fps is 90000 / 30 = 3000 ticks, the same number each packet must report as
    // its duration.
    f->pts = i * 3000;
    ASSERT_EQ(enc.EncodeFrame(f, packets), nullptr);
  }
  // x264 may hold frames back to look ahead, so the packets are counted only after the flush.
  // Unlike the ProRes encoder, a flush here returns no error.
  ASSERT_EQ(enc.Flush(packets), nullptr);
  ASSERT_EQ(packets.size(), 5u);
  for (const auto& p : packets) EXPECT_EQ(p->duration, 3000);
}

// Without a bitrate (constant quality) the same frames take the same bits
// whatever time base the caller counts their time stamps in.
TEST(FFmpegEncoder, X264QualityDoesNotDependOnTheCallersTimeBase) {
  // Encodes the same 30 pictures and returns their total size. The checks inside are EXPECT, since
  // ASSERT returns void and would not compile in a lambda that returns a value.
  const auto encodedBytes = [](AVRational tb, int64_t step) {
    auto s = VideoSettings(AV_CODEC_ID_H264, 256, 128, AV_PIX_FMT_YUV420P, tb, {30, 1});
    cor::FFmpegEncoder enc;
    EXPECT_EQ(enc.Open(s), nullptr);
    uint8_t* params = nullptr;
    EXPECT_GE(av_opt_get(enc.GetCodecContext()->priv_data, "x264-params", 0, &params), 0);
    EXPECT_STREQ(reinterpret_cast<char*>(params), "force-cfr=1");
    av_free(params);
    std::vector<std::shared_ptr<AVPacket>> packets;
    for (int i = 0; i < 30; ++i) {
      auto f = PatternFrame(256, 128, AV_PIX_FMT_YUV420P, i, true);
      f->pts = i * step;
      EXPECT_EQ(enc.EncodeFrame(f, packets), nullptr);
    }
    EXPECT_EQ(enc.Flush(packets), nullptr);
    EXPECT_EQ(packets.size(), 30u);
    int64_t bytes = 0;
    for (const auto& p : packets) bytes += p->size;
    return bytes;
  };
  // The step is one frame at 30 fps in each time base: 30 / 30 = 1, 15360 / 30 = 512 and 30000 /
  // 30 = 1000. The playing time is equal, so only the time base could change the size; 2 % is
  // allowed.
  const int64_t own = encodedBytes({1, 30}, 1);
  const int64_t camera = encodedBytes({1, 15360}, 512);
  const int64_t exporter = encodedBytes({1, 30000}, 1000);
  EXPECT_NEAR(static_cast<double>(camera), static_cast<double>(own), 0.02 * static_cast<double>(own));
  EXPECT_NEAR(static_cast<double>(exporter), static_cast<double>(own), 0.02 * static_cast<double>(own));
}

TEST(FFmpegEncoder, HevcTagAndColourSpaceNames) {
  auto s = VideoSettings(AV_CODEC_ID_HEVC, 64, 64, AV_PIX_FMT_YUV420P, {1, 25}, {25, 1});
  // Colour space names are matched with their case: "BT.709" is not known, yet Open does not fail
  // and leaves the field unspecified. The lower-case name sets matrix, primaries and transfer
  // together.
  s[K::kVideoColorSpace] = std::string("BT.709");
  cor::FFmpegEncoder enc;
  ASSERT_EQ(enc.Open(s), nullptr);
  EXPECT_EQ(enc.GetCodecContext()->codec_tag, MKTAG('h', 'v', 'c', '1'));
  EXPECT_EQ(enc.GetCodecContext()->colorspace, AVCOL_SPC_UNSPECIFIED);
  s[K::kVideoColorSpace] = std::string("bt.709");
  cor::FFmpegEncoder enc2;
  ASSERT_EQ(enc2.Open(s), nullptr);
  EXPECT_EQ(enc2.GetCodecContext()->colorspace, AVCOL_SPC_BT709);
  EXPECT_EQ(enc2.GetCodecContext()->color_primaries, AVCOL_PRI_BT709);
  EXPECT_EQ(enc2.GetCodecContext()->color_trc, AVCOL_TRC_BT709);
}

// The level is the third byte after the 0x67 header byte, so it sits at index 7 behind a four-byte
// start code and at 6 behind a three-byte one. A level of 51 (0x33) is lowered to 50; 50 and 40
// stay as they are.
TEST(FFmpegEncoder, ExtradataLevelCap) {
  auto s = VideoSettings(AV_CODEC_ID_H264, 64, 32, AV_PIX_FMT_YUV420P, {1, 25}, {25, 1});
  cor::FFmpegEncoder enc;
  ASSERT_EQ(enc.Open(s), nullptr);
  auto ctx = enc.GetCodecContext();
  struct Case {
    std::vector<uint8_t> bytes;
    int index;
    uint8_t expect;
  } cases[] = {{{0, 0, 0, 1, 0x67, 0x64, 0, 0x33}, 7, 50},
               {{0, 0, 1, 0x67, 0x64, 0, 51, 0}, 6, 50},
               {{0, 0, 1, 0x67, 0x64, 0, 50, 0}, 6, 50},
               {{0, 0, 0, 1, 0x67, 0x64, 0, 40}, 7, 40}};
  for (const auto& c : cases) {
    av_freep(&ctx->extradata);
    // The context frees its extradata with FFmpeg's allocator, so the block must come from there
    // too, with the zeroed padding FFmpeg's bitstream readers need past the end.
    ctx->extradata = static_cast<uint8_t*>(av_mallocz(c.bytes.size() + AV_INPUT_BUFFER_PADDING_SIZE));
    memcpy(ctx->extradata, c.bytes.data(), c.bytes.size());
    ctx->extradata_size = int(c.bytes.size());
    ASSERT_EQ(enc.ForceChangeExtradataLevel(), nullptr);
    EXPECT_EQ(ctx->extradata[c.index], c.expect);
  }
  // The last row left 0, 0, 0, 1 at the front. Overwriting bytes 2 and 3 gives 0, 0, 5, 5, which
  // is neither form of start code, so the search fails with -1.
  ctx->extradata[2] = 5;
  ctx->extradata[3] = 5;
  auto err = enc.ForceChangeExtradataLevel();
  ASSERT_NE(err, nullptr);
  EXPECT_EQ(err->code, -1);
  EXPECT_EQ(err->desc, "extradata not found nalu splitter.");
}

TEST(Encoder, SendFrameKeepsCallersPictureType) {
  auto s = VideoSettings(AV_CODEC_ID_H264, 64, 32, AV_PIX_FMT_YUV420P, {1, 25}, {25, 1});
  cor::FFmpegEncoder enc;
  ASSERT_EQ(enc.Open(s), nullptr);
  auto f = PatternFrame(64, 32, AV_PIX_FMT_YUV420P, 0);
  f->pts = 0;
  // A decoded frame often still carries the type it had in its source. The encoder must not let
  // that decide the new type (the first packet is a key frame all the same), and must leave the
  // field in the caller's frame as it was.
  f->pict_type = AV_PICTURE_TYPE_P;
  std::vector<std::shared_ptr<AVPacket>> packets;
  ASSERT_EQ(enc.EncodeFrame(f, packets), nullptr);
  EXPECT_EQ(f->pict_type, AV_PICTURE_TYPE_P);
  ASSERT_EQ(enc.Flush(packets), nullptr);
  ASSERT_EQ(packets.size(), 1u);
  EXPECT_TRUE(packets[0]->flags & AV_PKT_FLAG_KEY);
}

TEST_F(ProresDouble, WriterFinishReportsAFailedDrain) {
  // Two frames encode and the third fails, so the writer has already started when the error comes.
  fake->fail_at_frame = 2;
  const std::string path = TempFile("drain_fail.mov");
  cor::MediaAssetWriter writer(path, "mov", {});
  auto input = std::make_shared<cor::MediaAssetWriterFrameInput>(
      VideoSettings(AV_CODEC_ID_PRORES, 64, 32, AV_PIX_FMT_UYVY422, {1, 25}, {25, 1}));
  writer.AddInput(input);
  ASSERT_EQ(writer.StartWriting(), nullptr);
  std::shared_ptr<cor::Error> append_error;
  // Stops at the first error; four tries are enough to reach the third frame.
  for (int i = 0; i < 4 && !append_error; ++i) {
    auto f = Uyvy(64, 32);
    f->pts = i;
    append_error = input->AppendSample(cor::NewMediaSampleWithFrame(f));
  }
  ASSERT_NE(append_error, nullptr);
  // The append has already reported the failure, but a caller may look only at this result, so it
  // has to carry the encoder's error again.
  auto err = writer.FinishWriting();
  ASSERT_NE(err, nullptr);  // never success after the encoder failed
  EXPECT_EQ(err->code, AVERROR_EXTERNAL);
}

TEST(FFmpegEncoder, FormatWarningOnceAndQuietEndOfStream) {
  cor::FFmpegEncoder enc;
  ASSERT_EQ(enc.Open(VideoSettings(AV_CODEC_ID_H264, 64, 32, AV_PIX_FMT_YUV420P, {1, 25}, {25, 1})), nullptr);
  std::vector<std::shared_ptr<AVPacket>> packets;
  // Capturing starts after Open, so only messages from encoding and flushing are counted, and it
  // covers both streams, so the test does not depend on which one the log uses.
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  for (int i = 0; i < 4; ++i) {
    auto f = PatternFrame(64, 32, AV_PIX_FMT_YUV420P, i);
    f->pts = i;
    // Each of the four frames differs from the encoder's setting, so a warning given per frame
    // would be counted four times.
    f->color_range = AVCOL_RANGE_MPEG;  // the encoder was given no range
    EXPECT_EQ(enc.EncodeFrame(f, packets), nullptr);
  }
  EXPECT_EQ(enc.Flush(packets), nullptr);
  std::string log = testing::internal::GetCapturedStdout();
  log += testing::internal::GetCapturedStderr();
  EXPECT_EQ(packets.size(), 4u);
  size_t warnings = 0;
  for (size_t p = log.find("color range not match"); p != std::string::npos; p = log.find("color range not match", p + 1))
    ++warnings;
  EXPECT_EQ(warnings, 1u) << log;
  // Running out of packets is the normal end of a drain and must not be logged as a warning.
  EXPECT_EQ(log.find("receive pkt warning"), std::string::npos) << log;
}
