// Sample group decoder: groups of equal-time frames from one or more sources,
// the asset cache hand-over and the interrupter registration.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/error.h>
#include <libavutil/frame.h>
}

#include "../src/editor2/preview2/SampleGroupDecoder.h"
#include "av_toolbox/media_asset.h"
#include "cache_clip_fixtures.h"
#include "player_test_util.h"
#include "editor2/preview2/SimpleAssetCache.h"
#include "editor2/preview2/SourceManager.h"
#include "stalled_server.h"

namespace {

using cor::MediaSample;
using cor::SampleGroupDecoder;
using Group = std::vector<std::shared_ptr<MediaSample>>;

// The decoder comes back even when its assets failed to load, so each test looks at GetError
// before it trusts the result. Without a cache the last argument is null.
std::unique_ptr<SampleGroupDecoder> Make(const std::vector<std::string>& urls, double startMs,
                                         std::shared_ptr<cor::Interrupter> interrupter,
                                         std::shared_ptr<cor::SimpleAssetCache> cache = nullptr) {
  return std::make_unique<SampleGroupDecoder>(urls, startMs, std::move(interrupter), "test", true,
                                              std::map<int, cor::any>{}, std::move(cache));
}

// The pts of every group up to the end; each group's samples share one pts.
std::vector<int64_t> ReadGroups(SampleGroupDecoder& decoder, size_t sources) {
  // A null error with an empty group marks the end. An error is recorded as a failure and also
  // ends the loop, so the caller then gets a shorter list instead of a hang.
  std::vector<int64_t> pts;
  for (;;) {
    // A fresh group each round keeps samples of the round before from hiding the empty group that
    // ends the loop.
    Group group;
    auto err = decoder.NextSamplegGroup(group);
    if (err) {
      ADD_FAILURE() << *err;
      break;
    }
    if (group.empty()) break;
    EXPECT_EQ(group.size(), sources);
    for (const auto& s : group) EXPECT_EQ(s->GetFrame()->pts, group.front()->GetFrame()->pts);
    pts.push_back(group.front()->GetFrame()->pts);
  }
  return pts;
}

// The expected times come from ffprobe, not from the decoder under test. The start is in ticks of
// 1/15360 s and inclusive: 7680 keeps frame 15 and all later ones.
std::vector<int64_t> ProbedPtsFrom(const std::string& file, int64_t start) {
  std::vector<int64_t> pts;
  for (const auto& f : cliptest::ProbeFrames(file))
    if (f.pts >= start) pts.push_back(f.pts);
  return pts;
}

struct StartCase {
  double startMs;
  int64_t firstPts;  // the first frame at or after the start
};

class SampleGroupStartTest : public ::testing::TestWithParam<StartCase> {};

// Checks the stream's properties, then the whole run of frames from the start. Starts that aren't
// key frames show that frames decoded only to reach the start aren't handed out.
TEST_P(SampleGroupStartTest, OnePathGivesTheProbedFramesFromTheStart) {
  const auto& c = GetParam();
  const auto& file = cliptest::Files().video;
  auto decoder = Make({file}, c.startMs, std::make_shared<cor::Interrupter>());
  // The streamed dereference is evaluated only when the assertion fails, so a null error is never
  // dereferenced.
  ASSERT_EQ(decoder->GetError(), nullptr) << *decoder->GetError();
  EXPECT_EQ(decoder->GetTimeBase(0).num, 1);
  EXPECT_EQ(decoder->GetTimeBase(0).den, 15360);
  EXPECT_EQ(av_cmp_q(decoder->GetFramerate(0), AVRational{30, 1}), 0);
  EXPECT_EQ(decoder->GetRotate(0), 0.0);
  // With one path only index 0 exists; a larger index must throw.
  EXPECT_THROW(decoder->GetTimeBase(1), std::out_of_range);
  auto pts = ReadGroups(*decoder, 1);
  ASSERT_FALSE(pts.empty());
  EXPECT_EQ(pts.front(), c.firstPts);
  // Comparing the full list also catches frames lost at the end or given twice, which the check of
  // the first pts would miss.
  EXPECT_EQ(pts, ProbedPtsFrom(file, c.firstPts));
  // After the end, further calls read on and stay at the end.
  Group group;
  EXPECT_EQ(decoder->NextSamplegGroup(group), nullptr);
  EXPECT_TRUE(group.empty());
}

// Test names may hold only letters, digits and underscores, so the start is cut to whole
// milliseconds, as in At710. Two starts within the same millisecond would clash.
INSTANTIATE_TEST_SUITE_P(Starts, SampleGroupStartTest,
                         ::testing::Values(StartCase{0, 0},             // the first frame
                                           StartCase{500, 15 * 512},    // a key frame
                                           StartCase{710, 22 * 512},    // between frames
                                           StartCase{1900, 57 * 512}),  // inside the last GOP
                         [](const auto& info) {
                           return "At" + std::to_string(static_cast<int>(info.param.startMs));
                         });

// The first file starts at 0 and the second at 1024, so the two frames before 1024 have no partner
// and are dropped with a warning. Groups then run from frame 2 to frame 59, the last of the first
// file, though the second file goes on for two more.
TEST(SampleGroupDecoderTest, OffsetSourcesWarnThenGiveAlignedGroups) {
  const auto& f = cliptest::Files();
  std::unique_ptr<SampleGroupDecoder> decoder;
  std::vector<int64_t> pts;
  std::string log = playertest::CaptureLog([&] {
    decoder = Make({f.video, f.later}, 0, std::make_shared<cor::Interrupter>());
    // A failed ASSERT leaves only the lambda. The pts list then stays empty, and the check for
    // that below stops the test itself.
    ASSERT_EQ(decoder->GetError(), nullptr);
    pts = ReadGroups(*decoder, 2);
  });
  EXPECT_NE(log.find("sample group, sample may lost, expect: 0, got: 1024"), std::string::npos)
      << log;
  // From the later file's first frame on, the two share every frame that
  // both still have.
  ASSERT_FALSE(pts.empty());
  EXPECT_EQ(pts.front(), 2 * cliptest::kFrameTicks);
  for (size_t i = 1; i < pts.size(); ++i) EXPECT_EQ(pts[i] - pts[i - 1], cliptest::kFrameTicks);
  EXPECT_EQ(pts.back(), ProbedPtsFrom(f.video, 0).back());
}

// Follows one asset through its round: the decoder takes it out of the cache when made, reads from
// it, and puts the same object back when destroyed.
TEST(SampleGroupDecoderTest, CachedAssetIsTakenAndGivenBack) {
  const auto& file = cliptest::Files().video;
  auto cache = std::make_shared<cor::SimpleAssetCache>();
  auto asset = std::make_shared<cor::MediaAsset>(file);
  // The asset is loaded before it goes into the cache, so the decoder receives one that is ready
  // for use.
  ASSERT_EQ(asset->Load(cor::kNoNetworkId), nullptr);
  cache->AddItem(file, asset);
  auto interrupter = std::make_shared<cor::Interrupter>();
  std::unique_ptr<SampleGroupDecoder> decoder;
  std::string log = playertest::CaptureLog([&] { decoder = Make({file}, 1000, interrupter, cache); });
  ASSERT_EQ(decoder->GetError(), nullptr);
  EXPECT_NE(log.find("cscache take " + file + " from asset cache"), std::string::npos) << log;
  // Taking removes the entry, so no one else can get the asset while the decoder uses it.
  EXPECT_EQ(cache->Size(), 0u);
  EXPECT_EQ(interrupter->CallbackCount(), 0u);  // an asset taken is not registered
  // The 1000 ms start is 15360 ticks, which is frame 30 and a key frame.
  EXPECT_EQ(ReadGroups(*decoder, 1), ProbedPtsFrom(file, 30 * 512));
  log = playertest::CaptureLog([&] { decoder.reset(); });
  EXPECT_NE(log.find("cscache release " + file + " to asset cache"), std::string::npos) << log;
  EXPECT_EQ(log.find("already exist"), std::string::npos);
  // Pointer equality shows that the very same asset came back, not a newly opened one.
  EXPECT_EQ(cache->Take(file), asset);
}

// The cache is empty when the decoder is made, so it opens its own asset. A second asset is then
// cached under the same url, and the decoder's hand-over on destruction must warn and replace it.
TEST(SampleGroupDecoderTest, UrlCachedAgainWarnsAndKeepsTheDecodersAsset) {
  const auto& file = cliptest::Files().video;
  auto cache = std::make_shared<cor::SimpleAssetCache>();
  auto interrupter = std::make_shared<cor::Interrupter>();
  auto decoder = Make({file}, 0, interrupter, cache);
  ASSERT_EQ(decoder->GetError(), nullptr);
  EXPECT_EQ(interrupter->CallbackCount(), 1u);  // opened here: registered
  // This asset is never loaded, so the track check at the end can tell it from the decoder's.
  auto other = std::make_shared<cor::MediaAsset>(file);
  cache->AddItem(file, other);
  std::string log = playertest::CaptureLog([&] { decoder.reset(); });
  EXPECT_NE(log.find("asset cache for url [" + file + "] already exist. something maybe wrong!!! "),
            std::string::npos)
      << log;
  // Destroying the decoder takes its callback off the interrupter, even though the asset lives on
  // in the cache.
  EXPECT_EQ(interrupter->CallbackCount(), 0u);
  auto kept = cache->Take(file);
  ASSERT_NE(kept, nullptr);
  EXPECT_NE(kept, other);
  EXPECT_FALSE(kept->GetTracks().empty());  // the loaded asset of the decoder
}

TEST(SampleGroupDecoderTest, NoVideoTrackIsMinusOne) {
  const auto& file = cliptest::Files().noVideo;
  auto decoder = Make({file}, 0, std::make_shared<cor::Interrupter>());
  auto err = decoder->GetError();
  ASSERT_NE(err, nullptr);
  EXPECT_EQ(err->code, -1);
  EXPECT_STREQ(err->domain, "com.corvana.duz.preview2");
  EXPECT_EQ(err->desc, "no video track, url: " + file);
  Group group;
  // Reading after a failed load returns the stored error object itself, on every call; the
  // comparison is by pointer.
  EXPECT_EQ(decoder->NextSamplegGroup(group), err);
  EXPECT_EQ(decoder->NextSamplegGroup(group), err);
}

TEST(SampleGroupDecoderTest, InterruptFailsAStalledLoadAndLeavesNoCallback) {
  auto interrupter = std::make_shared<cor::Interrupter>();
  // The interrupt is raised from the callback given to the server, while Make is still waiting for
  // the load to end.
  zvtest::StalledServer server([&] { interrupter->Interrupt(); });
  auto decoder = Make({server.Url()}, 0, interrupter);
  EXPECT_TRUE(server.got_request());
  auto err = decoder->GetError();
  ASSERT_NE(err, nullptr);
  EXPECT_EQ(err->code, AVERROR_EXIT) << *err;
  decoder.reset();
  EXPECT_EQ(interrupter->CallbackCount(), 0u);
  // Once interrupted, a new decoder's asset is cancelled as it registers.
  auto late = Make({cliptest::Files().video}, 0, interrupter);
  ASSERT_NE(late->GetError(), nullptr);
  // The failed decoder must also leave no callback behind, although the interrupter was already
  // interrupted when it registered.
  late.reset();
  EXPECT_EQ(interrupter->CallbackCount(), 0u);
}

}  // namespace
