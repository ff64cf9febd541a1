// The motion-JPEG demuxer: frame index, 1/30 s timestamps, frame-accurate
// seeks, scan limit, deferred scan, sticky errors and caller byte sources.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "av_toolbox/demuxer.h"
#include "av_toolbox/ffmpeg_util.h"
#include "av_toolbox/mjpeg_demuxer.h"
#include "media_fixtures.h"

extern "C" {
#include <libavformat/avio.h>
}

namespace {

using zvtest::Media;

// A byte source over a file's bytes; seekable or not.
class BytesSource : public cor::IOSource {
 public:
  BytesSource(std::vector<uint8_t> bytes, bool seekable) : bytes_(std::move(bytes)), seekable_(seekable) {}
  bool IsSeekable() override { return seekable_; }
  bool IsWritable() override { return false; }
  int Read(uint8_t* buf, int size) override {
    if (pos_ >= static_cast<int64_t>(bytes_.size())) return AVERROR_EOF;
    const int n = static_cast<int>(std::min<int64_t>(size, bytes_.size() - pos_));
    std::copy(bytes_.begin() + pos_, bytes_.begin() + pos_ + n, buf);
    pos_ += n;
    return n;
  }
  int Write(const uint8_t*, int) override { return AVERROR(EINVAL); }
  int64_t Seek(int64_t offset, int whence) override {
    if (!seekable_) return -1;
    whence &= ~AVSEEK_FORCE;
    if (whence == AVSEEK_SIZE) return static_cast<int64_t>(bytes_.size());
    if (whence == SEEK_CUR) offset += pos_;
    if (whence == SEEK_END) offset += static_cast<int64_t>(bytes_.size());
    pos_ = offset;
    return pos_;
  }
  void Interrupt() override {}

 private:
  std::vector<uint8_t> bytes_;
  bool seekable_;
  int64_t pos_ = 0;
};

// A byte source that logs its calls: "r<offset>" for a read, "s<offset>"
// for a seek to an offset.
class LoggingSource : public BytesSource {
 public:
  LoggingSource(std::vector<uint8_t> bytes, bool seekable) : BytesSource(std::move(bytes), seekable) {}
  int Read(uint8_t* buf, int size) override {
    log.push_back("r" + std::to_string(BytesSource::Seek(0, SEEK_CUR)));
    return BytesSource::Read(buf, size);
  }
  int64_t Seek(int64_t offset, int whence) override {
    const int64_t r = BytesSource::Seek(offset, whence);
    if ((whence & ~AVSEEK_FORCE) != AVSEEK_SIZE) log.push_back("s" + std::to_string(r));
    return r;
  }
  std::vector<std::string> log;
};

class Mjpeg : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    cor::InitFFmpeg();
    want_ = zvtest::FfmpegFrameMd5("-i " + Media().mjpeg + " -c copy");
  }
  static std::vector<zvtest::FrameMd5> want_;
};
std::vector<zvtest::FrameMd5> Mjpeg::want_;

int64_t FrameOf(const AVPacket& p, AVRational tb) { return av_rescale_q(p.pts, tb, AVRational{1, 30}); }

TEST_F(Mjpeg, EveryImageOnceAtThirtyFramesPerSecond) {
  ASSERT_EQ(want_.size(), 20u);
  for (const std::string& file : {Media().mjpeg, Media().mjpeg_offset}) {
    SCOPED_TRACE(file);
    const auto want = zvtest::FfmpegFrameMd5("-i " + file + " -c copy");
    ASSERT_EQ(want.size(), 20u);
    cor::MjpegDemuxer d(file, 0, cor::kNoNetworkId);
    ASSERT_EQ(d.Open(nullptr, nullptr), 0);
    ASSERT_EQ(d.frame_index().size(), 20u);
    const AVRational tb = d.GetVideoStream()->time_base;
    EXPECT_EQ(d.GetVideoStream()->avg_frame_rate.num, 30);
    EXPECT_EQ(d.GetVideoStream()->avg_frame_rate.den, 1);
    std::shared_ptr<AVPacket> pkt;
    for (int i = 0; i < 20; ++i) {
      ASSERT_EQ(d.NextPacket(pkt), 0) << i;
      EXPECT_EQ(FrameOf(*pkt, tb), i) << i;
      EXPECT_EQ(pkt->pts, pkt->dts);
      EXPECT_TRUE(pkt->flags & AV_PKT_FLAG_KEY);
      EXPECT_EQ(zvtest::Md5Hex(pkt->data, pkt->size), want[i].md5) << i;
    }
    EXPECT_EQ(d.NextPacket(pkt), AVERROR_EOF);
    EXPECT_EQ(d.GetStreamCount(), 1);
    EXPECT_EQ(d.GetVideoDuration(), -1);  // ffprobe: duration N/A; never a rescaled "unset"
    EXPECT_EQ(d.GetAudioStreamIndex(), AVERROR_STREAM_NOT_FOUND);
  }
}

TEST_F(Mjpeg, SeeksAreFrameAccurateAndClamped) {
  cor::MjpegDemuxer d(Media().mjpeg, 0, cor::kNoNetworkId);
  ASSERT_EQ(d.Open(nullptr, nullptr), 0);
  const AVRational tb = d.GetVideoStream()->time_base;
  std::shared_ptr<AVPacket> pkt;
  for (int frame : {7, 0, 19, 3, 12}) {
    ASSERT_EQ(d.Seek(0, av_rescale_q(frame, AVRational{1, 30}, tb), 0), 0);
    ASSERT_EQ(d.NextPacket(pkt), 0);
    EXPECT_EQ(FrameOf(*pkt, tb), frame);
    EXPECT_EQ(zvtest::Md5Hex(pkt->data, pkt->size), want_[frame].md5) << frame;
  }
  ASSERT_EQ(d.Seek(0, av_rescale_q(500, AVRational{1, 30}, tb), 0), 0);
  ASSERT_EQ(d.NextPacket(pkt), 0);
  EXPECT_EQ(FrameOf(*pkt, tb), 19);
  ASSERT_EQ(d.Seek(0, -1000, 0), 0);
  ASSERT_EQ(d.NextPacket(pkt), 0);
  EXPECT_EQ(FrameOf(*pkt, tb), 0);
}

TEST_F(Mjpeg, ScanLimitAndDeferredScan) {
  const int64_t limit = 3 * want_[0].size + 10;
  cor::MjpegDemuxer limited(Media().mjpeg, limit, cor::kNoNetworkId);
  ASSERT_EQ(limited.Open(nullptr, nullptr), 0);
  ASSERT_FALSE(limited.frame_index().empty());
  for (const auto& e : limited.frame_index()) EXPECT_LE(e.offset + e.size, limit);

  cor::MjpegDemuxer fast(Media().mjpeg, 0, cor::kNoNetworkId);
  fast.SetFastParse(true);
  ASSERT_EQ(fast.Open(nullptr, nullptr), 0);
  EXPECT_TRUE(fast.frame_index().empty());
  std::shared_ptr<AVPacket> pkt;
  ASSERT_EQ(fast.NextPacket(pkt), 0);
  EXPECT_EQ(fast.frame_index().size(), 20u);
}

TEST_F(Mjpeg, StickyErrors) {
  // A file that became shorter after the scan.
  const std::string path = Media().dir + "/shrinking.mjpeg";
  auto bytes = zvtest::ReadFileBytes(Media().mjpeg);
  zvtest::WriteFileBytes(path, bytes);
  cor::MjpegDemuxer d(path, 0, cor::kNoNetworkId);
  ASSERT_EQ(d.Open(nullptr, nullptr), 0);
  bytes.resize(want_[0].size + want_[1].size / 2);
  zvtest::WriteFileBytes(path, bytes);
  std::shared_ptr<AVPacket> pkt;
  EXPECT_EQ(d.NextPacket(pkt), 0);
  EXPECT_EQ(d.NextPacket(pkt), AVERROR_INVALIDDATA);
  EXPECT_EQ(d.NextPacket(pkt), AVERROR_INVALIDDATA);
  EXPECT_EQ(d.Seek(0, 0, 0), AVERROR_INVALIDDATA);

  // Interrupted before the deferred scan.
  cor::MjpegDemuxer i(Media().mjpeg, 0, cor::kNoNetworkId);
  i.SetFastParse(true);
  ASSERT_EQ(i.Open(nullptr, nullptr), 0);
  i.Interrupt();
  EXPECT_EQ(i.NextPacket(pkt), AVERROR_EXIT);
  EXPECT_EQ(i.Seek(0, 0, 0), AVERROR_EXIT);

  // An empty input: opened by its name or refused, it never yields a packet.
  const std::string junk = Media().dir + "/empty.mjpeg";
  zvtest::WriteFileBytes(junk, {});
  for (bool fast : {false, true}) {
    cor::MjpegDemuxer j(junk, 0, cor::kNoNetworkId);
    j.SetFastParse(fast);
    j.Open(nullptr, nullptr);
    EXPECT_LT(j.NextPacket(pkt), 0);
    EXPECT_LT(j.NextPacket(pkt), 0);
  }
}

TEST_F(Mjpeg, CallerSourcesThroughTheFacade) {
  const auto bytes = zvtest::ReadFileBytes(Media().mjpeg);
  {
    cor::Demuxer d(Media().mjpeg, 0, cor::kNoNetworkId);
    d.set_enable_mjpeg_demuxer(true);
    EXPECT_EQ(d.Open(nullptr, std::make_shared<BytesSource>(bytes, false)), AVERROR(EIO));
  }
  {
    cor::Demuxer d(Media().mjpeg, 0, cor::kNoNetworkId);
    d.set_enable_mjpeg_demuxer(false);
    EXPECT_EQ(d.Open(nullptr, std::make_shared<BytesSource>(bytes, false)), 0);
  }
  {
    // A seekable source is rewound to where it was before probing, and the
    // buffer options reach the motion-JPEG demuxer after the switch.
    auto src = std::make_shared<BytesSource>(bytes, true);
    std::atomic<int> events{0};
    cor::Demuxer d(Media().mjpeg, 0, cor::kNoNetworkId);
    d.set_enable_mjpeg_demuxer(true);
    d.SetReadBufferOptions(64 * 1024, 4096, [&](cor::BufferIOCBType, int, cor::any) { ++events; });
    ASSERT_EQ(d.Open(nullptr, src), 0);
    ASSERT_NE(dynamic_cast<cor::MjpegDemuxer*>(d.inner()), nullptr);
    std::shared_ptr<AVPacket> pkt;
    for (int i = 0; i < 20; ++i) {
      ASSERT_EQ(d.NextPacket(pkt), 0);
      EXPECT_EQ(zvtest::Md5Hex(pkt->data, pkt->size), want_[i].md5) << i;
    }
    EXPECT_EQ(d.NextPacket(pkt), AVERROR_EOF);
    EXPECT_GT(events.load(), 0);
  }
}

// The switch to the motion-JPEG demuxer opens the caller's source a second
// time: a seekable one is first taken back to where the FFmpeg demuxer's
// probe began, so the second probe reads the stream from its start (and
// finds the pictures' size in it).
TEST_F(Mjpeg, TheSwitchRewindsTheSourceToWhereTheFirstProbeBegan) {
  const auto bytes = zvtest::ReadFileBytes(Media().mjpeg);
  auto src = std::make_shared<LoggingSource>(bytes, true);
  cor::Demuxer d(Media().mjpeg, 0, cor::kNoNetworkId);
  d.set_enable_mjpeg_demuxer(true);
  ASSERT_EQ(d.Open(nullptr, src), 0);
  ASSERT_NE(dynamic_cast<cor::MjpegDemuxer*>(d.inner()), nullptr);
  // Each probe starts with a read at the start; between them the source is
  // taken back there.
  std::vector<size_t> startReads;
  for (size_t i = 0; i < src->log.size(); ++i)
    if (src->log[i] == "r0") startReads.push_back(i);
  ASSERT_EQ(startReads.size(), 2u) << testing::PrintToString(src->log);
  EXPECT_EQ(src->log[startReads[1] - 1], "s0") << testing::PrintToString(src->log);
  // The size ffmpeg gave the fixture's pictures.
  AVStream* st = d.GetVideoStream();
  ASSERT_NE(st, nullptr);
  EXPECT_EQ(st->codecpar->width, 97);
  EXPECT_EQ(st->codecpar->height, 61);
}

// A source that cannot seek cannot be read a second time: the switch refuses
// it with AVERROR(EIO) (-5 here) before it reads or seeks it again, and the
// FFmpeg demuxer stays in place.
TEST_F(Mjpeg, ASourceThatCannotSeekIsRefusedAtTheSwitch) {
  const auto bytes = zvtest::ReadFileBytes(Media().mjpeg);
  auto src = std::make_shared<LoggingSource>(bytes, false);
  cor::Demuxer d(Media().mjpeg, 0, cor::kNoNetworkId);
  d.set_enable_mjpeg_demuxer(true);
  EXPECT_EQ(d.Open(nullptr, src), AVERROR(EIO));
  EXPECT_EQ(AVERROR(EIO), -5);
  EXPECT_EQ(dynamic_cast<cor::MjpegDemuxer*>(d.inner()), nullptr);
  const size_t reads = src->log.size();
  for (const std::string& e : src->log) EXPECT_EQ(e[0], 'r') << "a seek of a source that cannot seek";
  EXPECT_GT(reads, 0u);
}

// The caller's options reach the motion-JPEG demuxer's own open: a codec
// white list without its decoder leaves its probe without the pictures'
// size, which it finds without the options.
TEST_F(Mjpeg, TheCallersOptionsReachTheMotionJpegDemuxer) {
  const auto bytes = zvtest::ReadFileBytes(Media().mjpeg);
  struct Case {
    std::map<std::string, std::string> options;
    int width;
  } cases[] = {{{}, 97}, {{{"codec_whitelist", "h264"}}, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.options));
    cor::Demuxer d(Media().mjpeg, 0, cor::kNoNetworkId);
    d.set_enable_mjpeg_demuxer(true);
    ASSERT_EQ(d.Open(&c.options, std::make_shared<BytesSource>(bytes, true)), 0);
    ASSERT_NE(dynamic_cast<cor::MjpegDemuxer*>(d.inner()), nullptr);
    AVStream* st = d.GetVideoStream();
    ASSERT_NE(st, nullptr);
    EXPECT_EQ(st->codecpar->width, c.width);
    // The frames are read all the same.
    std::shared_ptr<AVPacket> pkt;
    ASSERT_EQ(d.NextPacket(pkt), 0);
    EXPECT_EQ(zvtest::Md5Hex(pkt->data, pkt->size), want_[0].md5);
  }
}

}  // namespace
