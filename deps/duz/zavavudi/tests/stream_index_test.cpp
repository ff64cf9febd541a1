// The rate a stream's frames step by, read from its sample index: on
// indexes laid out as containers lay them out, and on files made by the
// ffmpeg program against ffprobe's rates.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "av_toolbox/ffmpeg_util.h"
#include "av_toolbox/media_asset.h"
#include "av_toolbox/stream_index.h"
#include "media_fixtures.h"

extern "C" {
#include <libavformat/avformat.h>
}

namespace {

std::string Rational(AVRational r) { return std::to_string(r.num) + "/" + std::to_string(r.den); }

// A stream of the given time base and r_frame_rate whose index holds a
// sample at each time (hidden ones flagged as an edit list hides them).
class IndexedStream {
 public:
  IndexedStream(AVRational timeBase, AVRational rate, const std::vector<int64_t>& times, int hiddenBefore = 0) {
    ctx_ = avformat_alloc_context();
    stream_ = avformat_new_stream(ctx_, nullptr);
    stream_->time_base = timeBase;
    stream_->r_frame_rate = rate;
    for (size_t i = 0; i < times.size(); ++i) {
      const int flags = static_cast<int>(i) < hiddenBefore ? AVINDEX_DISCARD_FRAME : AVINDEX_KEYFRAME;
      av_add_index_entry(stream_, static_cast<int64_t>(i) * 1000, times[i], 1000, 0, flags);
    }
  }
  ~IndexedStream() { avformat_free_context(ctx_); }
  AVStream* get() const { return stream_; }

 private:
  AVFormatContext* ctx_ = nullptr;
  AVStream* stream_ = nullptr;
};

// n sample times, sample k at the nearest tick to start + k / rate in the
// time base, plus what extra adds to it.
std::vector<int64_t> Times(int n, AVRational timeBase, AVRational rate, int64_t start = 0,
                           int64_t (*extra)(int) = nullptr) {
  std::vector<int64_t> out;
  for (int k = 0; k < n; ++k)
    out.push_back(start + av_rescale_q(k, av_inv_q(rate), timeBase) + (extra ? extra(k) : 0));
  return out;
}

TEST(StreamIndexRate, FramesThatStepEvenlyGiveTheRateTheyStepBy) {
  const AVRational r30{30, 1}, ntsc{30000, 1001}, tb15360{1, 15360}, ms{1, 1000};
  struct Case {
    const char* name;
    AVRational timeBase;
    AVRational rate;
    std::vector<int64_t> times;
    int hiddenBefore;
    AVRational expected;  // {0, 1}: the average stays
  } cases[] = {
      {"250 samples 1/30 s apart", tb15360, r30, Times(250, tb15360, r30), 0, r30},
      {"30000/1001 in whole milliseconds (steps of 33 and 34)", ms, ntsc, Times(250, ms, ntsc), 0, ntsc},
      {"after samples an edit list hides", tb15360, r30, Times(40, tb15360, r30, -2048), 4, r30},
      {"a frame a fifth of a frame late", tb15360, r30,
       Times(60, tb15360, r30, 0, [](int k) -> int64_t { return k == 30 ? 102 : 0; }), 0, r30},
      {"a frame a third of a frame late", tb15360, r30,
       Times(60, tb15360, r30, 0, [](int k) -> int64_t { return k == 30 ? 171 : 0; }), 0, {0, 1}},
      {"a frame a fifth of a frame early", tb15360, r30,
       Times(60, tb15360, r30, 0, [](int k) -> int64_t { return k == 30 ? -102 : 0; }), 0, r30},
      {"a frame a third of a frame early", tb15360, r30,
       Times(60, tb15360, r30, 0, [](int k) -> int64_t { return k == 30 ? -171 : 0; }), 0, {0, 1}},
      {"steps of 1/30 s and 1/15 s in turn", tb15360, r30,
       Times(40, tb15360, r30, 0, [](int k) -> int64_t { return (k / 2) * 1024; }), 0, {0, 1}},
      {"a gap of 0.185 s after the first frame", tb15360, r30,
       Times(40, tb15360, r30, 0, [](int k) -> int64_t { return k > 0 ? 2330 : 0; }), 0, r30},
      {"a first frame 54.7 ms long", tb15360, r30,
       Times(60, tb15360, r30, 0, [](int k) -> int64_t { return k > 0 ? 328 : 0; }), 0, r30},
      {"two frames dropped in the middle", tb15360, r30,
       Times(60, tb15360, r30, 0, [](int k) -> int64_t { return k >= 20 ? 1024 : 0; }), 0, r30},
      {"a frame every 1.4 frames after a gap", tb15360, r30,
       Times(60, tb15360, r30, 0, [](int k) -> int64_t { return k > 0 ? 2330 + (k - 1) * 205 : 0; }), 0, {0, 1}},
      {"a gap before every third frame", tb15360, r30,
       Times(60, tb15360, r30, 0, [](int k) -> int64_t { return (k / 3) * 1024; }), 0, {0, 1}},
      {"a rate of fields for frames 1/30 s apart", tb15360, {60, 1}, Times(60, tb15360, r30), 0, {0, 1}},
      {"key frames only, one a second", tb15360, r30,
       Times(8, tb15360, AVRational{1, 1}), 0, {0, 1}},
      {"one sample", tb15360, r30, Times(1, tb15360, r30), 0, {0, 1}},
      {"no r_frame_rate", tb15360, {0, 1}, Times(60, tb15360, r30), 0, {0, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    IndexedStream stream(c.timeBase, c.rate, c.times, c.hiddenBefore);
    EXPECT_EQ(Rational(cor::EvenFrameRate(stream.get())), Rational(c.expected));
  }
  EXPECT_EQ(Rational(cor::EvenFrameRate(nullptr)), "0/1");
}

// A track's frame rate is ffprobe's r_frame_rate where the frames step
// evenly and its average where they do not: a remux from Matroska (times
// in whole milliseconds, an average of 30.0012) and a clip whose steps are
// 1/30 s and 1/15 s in turn.
TEST(StreamIndexRate, ATracksFrameRateIsTheEvenRateOrTheAverage) {
  cor::InitFFmpeg();
  const std::string dir = zvtest::Media().dir;
  const std::string ff = "ffmpeg -nostdin -v error -y ";
  const std::string mkv = dir + "/even.mkv", remux = dir + "/even_remux.mp4", uneven = dir + "/uneven.mp4";
  zvtest::Run(ff + "-f lavfi -i testsrc2=size=64x48:rate=30 -frames:v 250 -c:v libx264 -pix_fmt yuv420p " + mkv);
  zvtest::Run(ff + "-i " + mkv + " -c copy " + remux);
  zvtest::Run(ff + "-f lavfi -i testsrc2=size=64x48:rate=30 -frames:v 40 -vf "
                   "\"settb=1/15360,setpts='floor(N/2)*1536+mod(N,2)*512'\" -fps_mode vfr -enc_time_base:v 1:15360 "
                   "-c:v libx264 -pix_fmt yuv420p " + uneven);
  struct Case {
    std::string file;
    const char* entry;  // the ffprobe entry the track's rate is
  } cases[] = {{remux, "r_frame_rate"}, {uneven, "avg_frame_rate"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const auto probe = zvtest::FfprobeJson("-show_streams -select_streams v:0", c.file);
    const std::string r = probe["streams"][0]["r_frame_rate"], avg = probe["streams"][0]["avg_frame_rate"];
    ASSERT_NE(r, avg) << "the fixture's rates are equal";
    cor::MediaAsset asset(c.file);
    ASSERT_FALSE(asset.Load(cor::kNoNetworkId));
    const auto videos = asset.GetTracksWithMediaType(AVMEDIA_TYPE_VIDEO);
    ASSERT_EQ(videos.size(), 1u);
    EXPECT_EQ(Rational(videos[0]->frame_rate), probe["streams"][0][c.entry].get<std::string>());
    EXPECT_EQ(Rational(videos[0]->base_rate), r);
  }
}

}  // namespace
