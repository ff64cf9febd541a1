// NAL clean-up and the bitstream filter holder against ffmpeg's own filters.
#include <gtest/gtest.h>

#include "av_toolbox/bsf_filter.h"
#include "av_toolbox/ffmpeg_util.h"
#include "av_toolbox/filter_util.h"
#include "av_toolbox/packet_util.h"
#include "media_fixtures.h"

extern "C" {
#include <libavformat/avformat.h>
}

namespace {

using zvtest::Media;

struct Input {
  AVFormatContext* ctx = nullptr;
  explicit Input(const std::string& path) {
    EXPECT_EQ(avformat_open_input(&ctx, path.c_str(), nullptr, nullptr), 0);
    avformat_find_stream_info(ctx, nullptr);
  }
  ~Input() { avformat_close_input(&ctx); }
  std::shared_ptr<AVPacket> Next() {
    auto p = cor::NewPacket();
    if (av_read_frame(ctx, p.get()) < 0) return nullptr;
    return p;
  }
};

// The MP4 packets are length-prefixed; each access unit starts with an AUD,
// the first one also with an SEI. Removing the leading units must give the
// bytes that ffmpeg's unit filter gives when it drops SEI and AUD units.
TEST(NaluCleanup, LengthPrefixedEqualsFilterUnits) {
  cor::InitFFmpeg();
  // ffmpeg writes the filtered stream to a file; its packets are read back.
  const std::string filtered = Media().dir + "/aud_filtered.mp4";
  int status = 0;
  zvtest::RunCommand("ffmpeg -nostdin -v error -y -i " + Media().aud_mp4 +
                         " -c copy -bsf:v 'filter_units=remove_types=6|9' " + filtered,
                     &status);
  ASSERT_EQ(status, 0);
  const auto want = zvtest::FfmpegFrameMd5("-i " + filtered + " -c copy");
  Input in(Media().aud_mp4);
  std::vector<std::string> got;
  int removed = 0;
  while (auto p = in.Next()) {
    std::shared_ptr<AVPacket> out;
    ASSERT_FALSE(cor::RemoveNaluPacketUselessData(p, out));
    removed += out != p;
    EXPECT_EQ(out->pts, p->pts);
    EXPECT_EQ(out->dts, p->dts);
    EXPECT_EQ(out->flags & AV_PKT_FLAG_KEY, p->flags & AV_PKT_FLAG_KEY);
    got.push_back(zvtest::Md5Hex(out->data, out->size));
  }
  ASSERT_EQ(got.size(), want.size());
  EXPECT_EQ(removed, static_cast<int>(got.size()));
  for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i], want[i].md5) << i;
}

// Annex B: x264's first access unit is AUD, SPS with four-byte codes; the
// clean-up starts at the SPS exactly as ffmpeg's filter output does. Later
// units follow their AUD with a three-byte code, which the four-byte scan
// does not take: those packets are reported, not cut.
TEST(NaluCleanup, AnnexBFirstAccessUnitEqualsFilterUnits) {
  const std::string filtered = Media().dir + "/noaud.h264";
  int status = 0;
  zvtest::RunCommand("ffmpeg -nostdin -v error -y -i " + Media().raw_h264 +
                         " -c copy -bsf:v filter_units=remove_types=9 -f h264 " + filtered,
                     &status);
  ASSERT_EQ(status, 0);
  Input in(Media().raw_h264);
  auto first = in.Next();
  ASSERT_TRUE(first);
  std::shared_ptr<AVPacket> out;
  ASSERT_FALSE(cor::RemoveNaluPacketUselessData(first, out));
  const auto ref = zvtest::ReadFileBytes(filtered);
  ASSERT_GE(ref.size(), static_cast<size_t>(out->size));
  EXPECT_EQ(std::vector<uint8_t>(out->data, out->data + out->size),
            std::vector<uint8_t>(ref.begin(), ref.begin() + out->size));
  auto second = in.Next();
  ASSERT_TRUE(second);
  std::shared_ptr<AVPacket> untouched;
  auto err = cor::RemoveNaluPacketUselessData(second, untouched);
  ASSERT_TRUE(err);
  EXPECT_EQ(err->code, AVERROR_INVALIDDATA);
  EXPECT_FALSE(untouched);
}

TEST(BSFFilter, OpenSendAfterEofAndUnknownName) {
  Input in(Media().h264_mp4);
  AVStream* st = in.ctx->streams[0];
  cor::BSFFilter f;
  testing::internal::CaptureStdout();
  EXPECT_EQ(f.Open("h264_mp4toannexb", st), 0);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("bsf_init ret:0"), std::string::npos);
  EXPECT_EQ(f.SendPacket(nullptr), 0);
  auto p = cor::NewPacket();
  EXPECT_EQ(f.ReceivePacket(p), AVERROR_EOF);
  EXPECT_EQ(f.SendPacket(in.Next()), AVERROR(EINVAL));

  cor::BSFFilter unknown;
  EXPECT_EQ(unknown.Open("no_such_filter", st), -1);
  EXPECT_FALSE(cor::NewAVBSFContext("no_such_filter", st));
}

TEST(HwaccelContext, HoldsItsOwnReference) {
  AVBufferRef* buf = av_buffer_alloc(16);
  {
    auto holder = std::make_shared<cor::HwaccelContext>(buf);
    EXPECT_EQ(av_buffer_get_ref_count(buf), 2);
    av_buffer_unref(&buf);  // the producer goes away first
    EXPECT_EQ(av_buffer_get_ref_count(holder->framesRef), 1);
  }
}

}  // namespace
