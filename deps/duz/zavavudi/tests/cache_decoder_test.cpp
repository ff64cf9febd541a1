// Cut-scene decoder: re-opening on size and extradata changes, metadata of
// held-back frames, the limited-range relabelling and unknown codecs.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "av_toolbox/media_sample.h"
#include "cache_test_util.h"
#include "editor2/preview2/cutscenes/CutscenesDecoder.h"
#include "editor2/preview2/cutscenes/CutscenesEncoder.h"
#include "media_fixtures.h"

namespace {

namespace fs = std::filesystem;

// One cache file split into its parsed header and the codec data behind it, as the decoder wants
// them separately.
struct CachedPacket {
  cor::CutscenesFileHead head;
  std::shared_ptr<AVPacket> packet;
};

// Each test gets its own folder, so fixed file names such as h264.mp4 can't collide between tests.
class CutscenesDecoderTest : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = cachetest::MakeTempDir("cs_dec"); }
  void TearDown() override { fs::remove_all(dir_); }

  // Cache files of `count` frames of a clip of the given size and format,
  // read back as header and packet.
  std::vector<CachedPacket> CachedRun(int w, int h, const std::string& format, int count) {
    // The format is part of each file name, so a test can make one run per format in the same
    // folder without overwriting the other.
    const std::string src = dir_ + "/src_" + format + ".mp4";
    zvtest::Run("ffmpeg -v error -y -f lavfi -i testsrc2=s=" + std::to_string(w) + "x" +
                std::to_string(h) + ":r=30 -frames:v " + std::to_string(count) +
                " -c:v libx264 -pix_fmt " + format + " " + src);
    // Goes through real cache files: the source is decoded, each frame is written by the encoder
    // to its own file, and the files are read back in frame order.
    auto frames = cachetest::DecodeFile(src, count);
    cor::CutscenesEncoder enc("mjpeg", false);
    for (size_t i = 0; i < frames.size(); ++i) {
      EXPECT_EQ(enc.Encode(std::make_shared<cor::MediaSample>(frames[i]),
                           dir_ + "/" + format + std::to_string(i)),
                nullptr);
    }
    EXPECT_EQ(enc.CloseEncoder(), nullptr);
    std::vector<CachedPacket> out;
    for (size_t i = 0; i < frames.size(); ++i) {
      auto b = zvtest::ReadFileBytes(dir_ + "/" + format + std::to_string(i));
      CachedPacket c;
      EXPECT_TRUE(c.head.Parse(b.data(), b.size()));
      // av_packet_free takes the address of the pointer, so it needs a wrapper to serve as a
      // deleter.
      c.packet.reset(av_packet_alloc(), [](AVPacket* p) { av_packet_free(&p); });
      // The header takes the first 1045 bytes and the packet is the rest; a file of 5045 bytes
      // gives a packet of 4000. av_new_packet also adds the zeroed padding that FFmpeg decoders
      // need behind the data.
      av_new_packet(c.packet.get(), int(b.size()) - 1045);
      std::copy(b.begin() + 1045, b.end(), c.packet->data);
      out.push_back(c);
    }
    return out;
  }
  // Stamps the same number into two metadata fields, so that a decoded frame shows which packet it
  // came from.
  static std::shared_ptr<cor::MediaSample> Sample(const std::shared_ptr<AVPacket>& pkt, double t) {
    auto s = std::make_shared<cor::MediaSample>(pkt);
    s->GetMeta()->srcTime = t;
    s->GetMeta()->clipIndex = int(t);
    return s;
  }

  std::string dir_;
};

// Before the first packet the decoder has no size and no extradata, so even the first open is
// logged as a change, from 0x0 to the size in the header.
TEST_F(CutscenesDecoderTest, FirstPacketLogsTheChangeFromNothing) {
  auto run = CachedRun(1920, 960, "yuv420p", 1);
  ASSERT_EQ(run.size(), 1u);
  cor::CutscenesDecoder dec("mjpeg", "cs");
  std::vector<std::shared_ptr<cor::MediaSample>> out;
  testing::internal::CaptureStdout();
  // The result is kept and asserted only after the capture has ended; a failed ASSERT in between
  // would leave stdout captured.
  auto err = dec.Decode(Sample(run[0].packet, 5), run[0].head.width, run[0].head.height,
                        run[0].head.isFullRange, nullptr, 0, out);
  const std::string log = testing::internal::GetCapturedStdout();
  ASSERT_EQ(err, nullptr);
  EXPECT_NE(log.find("cutscenes sample codec info changed: 0x0, es: 0 -> 1920x960, es: 0"),
            std::string::npos)
      << log;
  // The frame may come out of Decode or only out of Flush, so the count is checked after both.
  ASSERT_EQ(dec.Flush(out), nullptr);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0]->GetFrame()->width, 1920);
  EXPECT_EQ(out[0]->GetMeta()->srcTime, 5);
}

// The header's range flag decides the label. A yuv420p source stores 0, and its frames must come
// out as plain YUV420P marked limited range; a yuvj420p source stores 1, and its frames must keep
// the full-range format.
TEST_F(CutscenesDecoderTest, FlagGivesPlainFormatOrKeepsTheDecodedOne) {
  for (const std::string format : {"yuv420p", "yuvj420p"}) {
    SCOPED_TRACE(format);
    auto run = CachedRun(64, 48, format, 2);
    ASSERT_EQ(run.size(), 2u);
    const bool full = format == "yuvj420p";
    EXPECT_EQ(run[0].head.isFullRange, full ? 1 : 0);
    cor::CutscenesDecoder dec("mjpeg", "");
    std::vector<std::shared_ptr<cor::MediaSample>> out;
    for (int i = 0; i < 2; ++i)
      ASSERT_EQ(dec.Decode(Sample(run[i].packet, i), 64, 48, run[i].head.isFullRange, nullptr, 0, out),
                nullptr);
    ASSERT_EQ(dec.Flush(out), nullptr);
    ASSERT_EQ(out.size(), 2u);
    for (auto& s : out) {
      if (full) {
        EXPECT_EQ(s->GetFrame()->format, AV_PIX_FMT_YUVJ420P);
        // Only the limited-range mark is ruled out here, so an unspecified range passes as well.
        EXPECT_NE(s->GetFrame()->color_range, AVCOL_RANGE_MPEG);
      } else {
        EXPECT_EQ(s->GetFrame()->format, AV_PIX_FMT_YUV420P);
        EXPECT_EQ(s->GetFrame()->color_range, AVCOL_RANGE_MPEG);
      }
    }
  }
}

// H.264 with frame threads holds frames back: each frame still carries the
// metadata of its own packet.
TEST_F(CutscenesDecoderTest, HeldBackFramesKeepTheirPacketsMetadata) {
  const std::string src = dir_ + "/h264.mp4";
  // Without B-frames the decoding order is the display order, so packet i gives frame i and the
  // index can serve as the expected metadata.
  zvtest::Run("ffmpeg -v error -y -f lavfi -i testsrc2=s=128x96:r=30 -frames:v 12 -c:v libx264 "
              "-bf 0 -pix_fmt yuv420p " + src);
  std::vector<uint8_t> extradata;
  auto packets = cachetest::ReadPackets(src, &extradata);
  ASSERT_EQ(packets.size(), 12u);
  // The codec is named by its encoder, libx264, and must still be found for decoding; the next
  // test uses h264.
  cor::CutscenesDecoder dec("libx264", "cs");
  std::vector<std::shared_ptr<cor::MediaSample>> out;
  bool held_back = false;
  for (size_t i = 0; i < packets.size(); ++i) {
    const size_t before = out.size();
    ASSERT_EQ(dec.Decode(Sample(packets[i], double(i)), 128, 96, false, extradata.data(),
                         int32_t(extradata.size()), out),
              nullptr);
    // A call that adds no frame proves that the codec is holding some back. Without such a delay
    // the metadata check below would prove little.
    if (out.size() == before) held_back = true;
  }
  EXPECT_TRUE(held_back);
  ASSERT_EQ(dec.Flush(out), nullptr);
  ASSERT_EQ(out.size(), packets.size());
  for (size_t i = 0; i < out.size(); ++i) {
    EXPECT_EQ(out[i]->GetMeta()->srcTime, double(i));
    EXPECT_EQ(out[i]->GetMeta()->clipIndex, int(i));
  }
}

// Feeds three packets with one extradata, then one packet with another. The decoder must notice
// the change, drain the old codec into the output, open a new one and only then decode the new
// packet.
TEST_F(CutscenesDecoderTest, ExtradataChangeDrainsThenReopens) {
  const std::string src = dir_ + "/h264.mp4";
  zvtest::Run("ffmpeg -v error -y -f lavfi -i testsrc2=s=128x96:r=30 -frames:v 6 -c:v libx264 "
              "-bf 0 -pix_fmt yuv420p " + src);
  std::vector<uint8_t> first;
  auto packets = cachetest::ReadPackets(src, &first);
  ASSERT_EQ(packets.size(), 6u);
  // The same parameter sets with one more trailing byte: a different header
  // the decoder still reads.
  std::vector<uint8_t> second = first;
  second.push_back(0);
  cor::CutscenesDecoder dec("h264", "cs");
  std::vector<std::shared_ptr<cor::MediaSample>> out;
  for (int i = 0; i < 3; ++i)
    ASSERT_EQ(dec.Decode(Sample(packets[i], i), 128, 96, false, first.data(), int32_t(first.size()), out),
              nullptr);
  const size_t before = out.size();
  // If all three frames were already out, there would be nothing left to drain and the test would
  // not show the order.
  ASSERT_LT(before, 3u);  // the codec still holds frames of the first run
  testing::internal::CaptureStdout();
  // Packet 0 is the key frame that opens the stream, so a newly opened codec can decode it without
  // earlier frames. The time 10 sets it apart from the first run's 0 to 2.
  ASSERT_EQ(dec.Decode(Sample(packets[0], 10), 128, 96, false, second.data(), int32_t(second.size()), out),
            nullptr);
  const std::string log = testing::internal::GetCapturedStdout();
  EXPECT_NE(log.find("128x96, es: " + std::to_string(first.size()) + " -> 128x96, es: " +
                     std::to_string(second.size())),
            std::string::npos)
      << log;
  // Every frame of the first run came out first, in order.
  ASSERT_GE(out.size(), 3u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(out[i]->GetMeta()->srcTime, i);
  ASSERT_EQ(dec.Flush(out), nullptr);
  // Three frames of the first run and one of the second: none was lost or doubled in the
  // reopening.
  ASSERT_EQ(out.size(), 4u);
  EXPECT_EQ(out[3]->GetMeta()->srcTime, 10);
}

TEST_F(CutscenesDecoderTest, UnknownCodecFailsAndEmptyFlushSucceeds) {
  std::vector<std::shared_ptr<cor::MediaSample>> out;
  {
    cor::CutscenesDecoder dec("mjpeg", "");
    // A flush before any Decode has no codec to drain; it succeeds and adds nothing.
    EXPECT_EQ(dec.Flush(out), nullptr);
    EXPECT_TRUE(out.empty());
  }
  cor::CutscenesDecoder dec("no_such_codec", "");
  std::shared_ptr<AVPacket> pkt(av_packet_alloc(), [](AVPacket* p) { av_packet_free(&p); });
  // The second round shows that the failure lasts: Decode reports the missing codec again, and
  // Flush returns an error too instead of an empty success.
  for (int i = 0; i < 2; ++i) {
    auto err = dec.Decode(Sample(pkt, 0), 64, 48, false, nullptr, 0, out);
    ASSERT_NE(err, nullptr);
    EXPECT_EQ(err->code, -3);
    EXPECT_EQ(err->desc, "CutscenesDecoder: codec no_such_codec not found");
    auto flush = dec.Flush(out);
    ASSERT_NE(flush, nullptr);
    EXPECT_EQ(flush->code, -3);
  }
  EXPECT_TRUE(out.empty());
}

// After the owner's drain the decoder takes a new run of the same size.
TEST_F(CutscenesDecoderTest, DecodesAgainAfterFlush) {
  auto run = CachedRun(64, 48, "yuv420p", 2);
  ASSERT_EQ(run.size(), 2u);
  cor::CutscenesDecoder dec("mjpeg", "");
  std::vector<std::shared_ptr<cor::MediaSample>> out;
  ASSERT_EQ(dec.Decode(Sample(run[0].packet, 0), 64, 48, false, nullptr, 0, out), nullptr);
  ASSERT_EQ(dec.Flush(out), nullptr);
  // An FFmpeg codec that has been drained refuses new packets until it is reset or reopened. The
  // size and extradata are unchanged here, so that change check alone would not bring a reopening.
  ASSERT_EQ(dec.Decode(Sample(run[1].packet, 1), 64, 48, false, nullptr, 0, out), nullptr);
  ASSERT_EQ(dec.Flush(out), nullptr);
  // The output is appended to and never cleared, so it holds one frame from each run.
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[1]->GetMeta()->srcTime, 1);
}

}  // namespace
