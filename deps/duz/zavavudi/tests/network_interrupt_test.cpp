// Interrupts end blocked network opens and reads, against a loopback server
// that takes the request and never answers (not a timeout).
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "av_toolbox/av_io_source.h"
#include "av_toolbox/ffmpeg_util.h"
#include "av_toolbox/media_asset.h"
#include "stalled_server.h"

extern "C" {
#include <libavformat/avio.h>
#include <libavutil/error.h>
}

namespace {

using zvtest::StalledServer;

class NetworkInterrupt : public testing::Test {
 protected:
  // FFmpeg set-up runs once for the whole suite, before the first test.
  static void SetUpTestSuite() { cor::InitFFmpeg(); }
};

TEST_F(NetworkInterrupt, CancelEndsAStalledLoad) {
  for (bool buffered : {false, true}) {
    SCOPED_TRACE(buffered ? "buffered" : "direct");
    // The asset outlives the server thread that cancels it.
    std::optional<cor::MediaAsset> holder;
    // The lambda captures holder by reference while it is still empty, because the asset needs the
    // server's URL and so can only be built afterwards. Load must therefore come after emplace:
    // the request it sends is what the server waits for, and cancelling dereferences holder.
    StalledServer server([&] { holder->CancelLoading(); });
    holder.emplace(server.Url());
    cor::MediaAsset& asset = *holder;
    if (buffered) asset.SetReadBufferOptions(256 * 1024, 16 * 1024, nullptr);
    auto err = asset.Load(cor::kNoNetworkId);
    ASSERT_TRUE(err);
    EXPECT_TRUE(server.got_request());
    EXPECT_EQ(err->code, AVERROR_EXIT) << *err;  // interrupted, not timed out
    // The description names the stage that failed, so the cancel has to surface from opening the
    // demuxer and not from a later step.
    EXPECT_NE(err->desc.find("(open demuxer)"), std::string::npos);
    EXPECT_TRUE(asset.GetTracks().empty());
  }
}

TEST_F(NetworkInterrupt, AVIOSourceReadStopsAndTheErrorSticks) {
  std::optional<cor::AVIOSource> holder;
  StalledServer server([&] { holder->Interrupt(); });
  holder.emplace(server.Url(), 1, AVIO_FLAG_READ, cor::kNoNetworkId);
  cor::AVIOSource& source = *holder;
  uint8_t buf[64];
  const int r = source.Read(buf, sizeof(buf));
  EXPECT_EQ(r, AVERROR_EXIT);
  // Once interrupted, the source keeps its first error: a repeated read and a rewind both give the
  // same code.
  EXPECT_EQ(source.Read(buf, sizeof(buf)), r);
  EXPECT_EQ(source.Seek(0, SEEK_SET), r);
  EXPECT_FALSE(source.IsSeekable());
}

TEST_F(NetworkInterrupt, InterruptBeforeOpen) {
  cor::AVIOSource source("http://127.0.0.1:9/never", 0, AVIO_FLAG_READ, 7);
  // The interrupt precedes the first read, so both calls must report AVERROR_EXIT and not a
  // connection error from the loopback port. AVSEEK_SIZE asks for the size without moving, and it
  // fails the same way.
  source.Interrupt();
  uint8_t b;
  EXPECT_EQ(source.Read(&b, 1), AVERROR_EXIT);
  EXPECT_EQ(source.Seek(0, AVSEEK_SIZE), AVERROR_EXIT);
  EXPECT_FALSE(source.IsWritable());
}

}  // namespace
