// The readers of clips without a stream: unit counts and times, and the
// synthetic track.
#include "exporter/video/ImageReader.h"

#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "exporter_testing/LogCapture.h"

namespace cor {
namespace {

// Reads a reader from Init to its end and returns the unit times in milliseconds. The checks are
// EXPECT because googletest's ASSERT macros need a function that returns void.
std::vector<int64_t> Times(VideoReader& reader) {
  EXPECT_EQ(reader.Init(nullptr), nullptr);
  std::vector<int64_t> out;
  // The bound keeps a reader that never ends from hanging the test: after 10000 units the loop
  // stops, and the read below then gets a unit where null is expected.
  for (int guard = 0; guard < 10000; ++guard) {
    std::shared_ptr<MediaUnit> unit;
    EXPECT_EQ(reader.ReadNextUnit(unit), nullptr);
    if (!unit) break;
    EXPECT_EQ(unit->type, kMediaUnitVideo);
    EXPECT_TRUE(unit->samples.empty());
    out.push_back(unit->timeMs);
  }
  // The end has to be stable: one more read after the null unit gives null again, without an
  // error.
  std::shared_ptr<MediaUnit> after;
  EXPECT_EQ(reader.ReadNextUnit(after), nullptr);
  EXPECT_EQ(after, nullptr);
  EXPECT_EQ(reader.GetAudioTrack(), nullptr);
  return out;
}

TEST(ImageReaders, UnitTimes) {
  struct Case {
    const char* what;
    std::shared_ptr<VideoReader> reader;
    size_t count;
    std::vector<int64_t> head;  // the first times
    // Compared only when there are units, so the 0 in the negative-duration rows is a filler.
    int64_t last;
  };
  auto Pts = [](int32_t step, AVRational tb) { return std::make_shared<PtsManager>(step, tb); };
  // The end is inclusive: 1000 ms at 30 frames a second gives 30 steps and the unit at 1000
  // itself, 31 in all. Frame 2 lies at 66.67 ms, which the counted reader gives as 66 and the one
  // with a PtsManager as 67. At 30000/1001 the fourth unit lies at 3003/30000 s, 100.1 ms, and
  // still belongs to a 100 ms clip as 100.
  const Case cases[] = {
      {"counted, truncated", std::make_shared<ImageToVideoReader>(160, 96, 30, 1000), 31,
       {0, 33, 66, 100, 133}, 1000},
      {"pts manager, rounded",
       std::make_shared<ImageReader>(160, 96, 100, AVRational{30000, 1001}, AVRational{1, 30000},
                                     Pts(1001, {1, 30000})),
       4, {0, 33, 67, 100}, 100},
      {"duration 0", std::make_shared<ImageToVideoReader>(160, 96, 30, 0), 1, {0}, 0},
      {"duration 0, pts manager",
       std::make_shared<ImageReader>(160, 96, 0, AVRational{30, 1}, AVRational{1, 30}, Pts(1, {1, 30})),
       1, {0}, 0},
      {"negative duration", std::make_shared<ImageToVideoReader>(160, 96, 30, -1), 0, {}, 0},
      {"negative duration, pts manager",
       std::make_shared<ImageReader>(160, 96, -1, AVRational{30, 1}, AVRational{1, 30}, Pts(1, {1, 30})),
       0, {}, 0},
      {"3000 ms at 30/1",
       std::make_shared<ImageReader>(160, 96, 3000, AVRational{30, 1}, AVRational{1, 30}, Pts(1, {1, 30})),
       91, {0, 33, 67, 100}, 3000},
  };
  for (const Case& c : cases) {
    const auto t = Times(*c.reader);
    EXPECT_EQ(t.size(), c.count) << c.what;
    // The count check above has already failed here; going on would build a range past the
    // vector's end.
    if (t.size() < c.head.size()) continue;
    EXPECT_EQ(std::vector<int64_t>(t.begin(), t.begin() + c.head.size()), c.head) << c.what;
    if (!t.empty()) {
      EXPECT_EQ(t.back(), c.last) << c.what;
    }
  }
}

TEST(ImageReaders, SyntheticTrack) {
  ImageReader image(1920, 960, 1000, {30000, 1001}, {1, 30000},
                    std::make_shared<PtsManager>(1001, AVRational{1, 30000}));
  EXPECT_EQ(image.GetVideoTrack(), nullptr);  // before Init
  ASSERT_EQ(image.Init(nullptr), nullptr);
  // This constructor takes a whole frame rate and no time base; the track is expected to show 25/1
  // and 1/30000.
  ImageToVideoReader counted(640, 320, 25, 1000);
  ASSERT_EQ(counted.Init(nullptr), nullptr);
  struct Case {
    std::shared_ptr<MediaAssetTrack> track;
    int width, height;
    AVRational rate, tb;
  };
  for (const Case& c : {Case{image.GetVideoTrack(), 1920, 960, {30000, 1001}, {1, 30000}},
                        Case{counted.GetVideoTrack(), 640, 320, {25, 1}, {1, 30000}}}) {
    ASSERT_NE(c.track, nullptr);
    EXPECT_EQ(c.track->media_type, AVMEDIA_TYPE_VIDEO);
    EXPECT_EQ(c.track->codec_id, AV_CODEC_ID_H264);
    EXPECT_EQ(c.track->width, c.width);
    EXPECT_EQ(c.track->height, c.height);
    // av_cmp_q compares values, so an unreduced fraction such as 50/2 would match 25/1 too.
    EXPECT_EQ(av_cmp_q(c.track->frame_rate, c.rate), 0);
    EXPECT_EQ(av_cmp_q(c.track->time_base, c.tb), 0);
  }
}

// A zero rate is no error: Init and the read both succeed, the unit stays null, and the log alone
// tells why.
TEST(ImageReaders, CountedReaderWithoutARateHandsOutNothing) {
  ImageToVideoReader reader(160, 96, 0, 1000);
  // Starts before Init so that the message is caught whichever of the two calls logs it.
  testing_support::LogCapture log;
  ASSERT_EQ(reader.Init(nullptr), nullptr);
  std::shared_ptr<MediaUnit> unit;
  EXPECT_EQ(reader.ReadNextUnit(unit), nullptr);
  const std::string text = log.text();
  EXPECT_EQ(unit, nullptr);
  EXPECT_NE(text.find("frame rate 0, no frames"), std::string::npos) << text;
}

}  // namespace
}  // namespace cor
