// What a timeline export decides on its own: the configured rate, the 30 fps
// fall-back, refused configurations, forced frame quotas, the music fade,
// the position filter around transitions and the software-decoding notices.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

extern "C" {
#include <libavutil/rational.h>
}

#include "exporter/renderExporterRules.h"
#include "exporter/renderExporterTiming.h"
#include "exporter_testing/LogCapture.h"

namespace cor {
namespace {

// The rate is assigned after construction. A `sourceFps` of 0 stands for a clip whose rate is
// unknown, which the tests below use where the source should have no say.
std::shared_ptr<ExporterFileClip> FileClip(float sourceFps, int64_t endMs = 4000,
                                           std::vector<ClipSpeedSegment> segments = {}) {
  auto c = std::make_shared<ExporterFileClip>("clip.mp4", 0, endMs, segments, nullptr);
  c->sourceFps = sourceFps;
  return c;
}

// Compares terms as well as value: `av_cmp_q` alone would take 25/1 for 25000/1000. With equal
// values and the same non-zero numerator, the denominators must agree too.
bool Same(AVRational a, AVRational b) { return av_cmp_q(a, b) == 0 && a.num == b.num; }

TEST(RenderOutputTiming, FromFpsOrFrameRate) {
  ExporterInfo info;
  info.fps = 25;
  RenderOutputTiming t;
  ASSERT_EQ(ResolveRenderOutputTiming(info, {FileClip(0)}, t), nullptr);
  // A whole fps is scaled by 1000 in both terms and the time base is one over the numerator, so a
  // frame at 25 fps lasts 1000 ticks of 1/25000 s.
  EXPECT_TRUE(Same(t.frameRate, {25000, 1000}));
  EXPECT_TRUE(Same(t.videoTimeBase, {1, 25000}));

  // A usable `frameRate` wins over `fps`, and the call writes back to `info`: `fps` goes from 25
  // to 30, which is 30000/1001 = 29.97 rounded, not cut to 29. A frame then lasts 1001 ticks of
  // 1/30000 s.
  info.frameRate = std::make_shared<AVRational>(AVRational{30000, 1001});
  ASSERT_EQ(ResolveRenderOutputTiming(info, {FileClip(0)}, t), nullptr);
  EXPECT_EQ(info.fps, 30);
  EXPECT_TRUE(Same(t.frameRate, {30000, 1001}));
  EXPECT_TRUE(Same(t.videoTimeBase, {1, 30000}));
}

TEST(RenderOutputTiming, FallBackToThirty) {
  struct Case {
    std::vector<float> sources;
    int32_t fps;  // of the output
  };
  // Here q is a clip's rate over the output's 60 and f is the fractional part of q: 59.94 / 60
  // gives 0.999, 61 / 60 = 1.0167 gives 0.0167. Being close to a whole number from either side
  // counts as a fit. One fitting clip is enough to keep 60, as the last row shows: its 25 fps clip
  // would fall back if it were alone.
  const Case cases[] = {
      {{25.0f}, 30},          // q = 0.4167: no fit
      {{120.0f}, 60},         // q = 2.0
      {{25.0f, 0.0f}, 30},    // a clip of unknown rate does not count
      {{0.0f, 120.0f}, 60},
      {{59.94f}, 60},         // f = 0.999
      {{25.0f, 61.0f}, 60},   // f = 0.0167 for the second clip
  };
  for (const auto& c : cases) {
    std::string name;
    std::vector<std::shared_ptr<ExporterClip>> clips;
    for (float r : c.sources) {
      clips.push_back(FileClip(r));
      name += std::to_string(r) + " ";
    }
    SCOPED_TRACE(name);
    ExporterInfo info;
    info.fps = 60;
    info.fallbackTo30Fps = true;
    RenderOutputTiming t;
    ASSERT_EQ(ResolveRenderOutputTiming(info, clips, t), nullptr);
    EXPECT_TRUE(Same(t.frameRate, {c.fps * 1000, 1000}));
    EXPECT_TRUE(Same(t.videoTimeBase, {1, c.fps * 1000}));
  }
  // Without the flag nothing falls back.
  ExporterInfo info;
  // `fallbackTo30Fps` is left as a fresh `ExporterInfo` has it, so this also relies on the flag
  // being off by default.
  info.fps = 60;
  RenderOutputTiming t;
  ASSERT_EQ(ResolveRenderOutputTiming(info, {FileClip(25.0f)}, t), nullptr);
  EXPECT_TRUE(Same(t.frameRate, {60000, 1000}));
}

TEST(RenderOutputTiming, RefusesWhatCannotBeExported) {
  struct Case {
    const char* name;
    bool clips;
    int32_t fps;
    std::shared_ptr<AVRational> frameRate;
    const char* says;
  };
  // The two unusable rates come with fps 0, so nothing is left to fall back on; after the loop the
  // same 0/1 is accepted because fps is 24.
  const Case cases[] = {
      {"no clips", false, 30, nullptr, "no clips"},
      {"fps 0", true, 0, nullptr, "no output frame rate"},
      {"negative fps", true, -5, nullptr, "no output frame rate"},
      {"frameRate 0/1", true, 0, std::make_shared<AVRational>(AVRational{0, 1}), "no output frame rate"},
      {"frameRate 30/0", true, 0, std::make_shared<AVRational>(AVRational{30, 0}), "no output frame rate"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ExporterInfo info;
    info.fps = c.fps;
    info.frameRate = c.frameRate;
    // Starts from a recognisable 7/1 so that the last check of the loop can tell that a refusal
    // leaves the caller's frame rate as it was.
    RenderOutputTiming t{{7, 1}, {1, 7}};
    std::vector<std::shared_ptr<ExporterClip>> clips;
    if (c.clips) clips.push_back(FileClip(0));
    auto err = ResolveRenderOutputTiming(info, clips, t);
    // Has to be an ASSERT, since the lines after it dereference `err`.
    ASSERT_NE(err, nullptr);
    EXPECT_STREQ(err->domain, "RenderExporter");
    EXPECT_NE(err->desc.find(c.says), std::string::npos) << err->desc;
    EXPECT_TRUE(Same(t.frameRate, {7, 1}));
  }
  // An unusable frameRate with a positive fps: the fps holds.
  ExporterInfo info;
  info.fps = 24;
  info.frameRate = std::make_shared<AVRational>(AVRational{0, 1});
  RenderOutputTiming t;
  ASSERT_EQ(ResolveRenderOutputTiming(info, {FileClip(0)}, t), nullptr);
  EXPECT_TRUE(Same(t.frameRate, {24000, 1000}));
}

TEST(RenderOutputTiming, RepeatSegmentsForceFrameQuotas) {
  auto repeating = FileClip(30, 2000, {{2.0, 0, 1000, 30.0}});
  auto plain = FileClip(30, 3000);
  auto quota = FileClip(30, 3000);
  quota->frameQuota = 7;
  auto photo = std::make_shared<ExporterImageClip>("p.jpg", 1500);
  std::vector<std::shared_ptr<ExporterClip>> clips = {repeating, plain, quota, photo};
  // Must exist before the call below for its log lines to be captured.
  testing_support::LogCapture log;
  // One clip with a repeat segment is enough for the other file clips to get a quota too. A quota
  // already set (7) is kept, and the image clip stays at 0.
  ForceRepeatFrameQuotas(clips, {30000, 1001});
  // The count is cut, not rounded: 3000 ms at 30000/1001 is 89.91 frames, so 89.
  EXPECT_EQ(plain->frameQuota, static_cast<int32_t>(3000 / 1000.0 * 30000 / 1001));
  // Uses `GetDuration()`, not the 2000 ms end given above, because the quota follows the clip's
  // duration with its segments.
  EXPECT_EQ(repeating->frameQuota, static_cast<int32_t>(repeating->GetDuration() / 1000.0 * 30000 / 1001));
  EXPECT_EQ(quota->frameQuota, 7);
  EXPECT_EQ(photo->frameQuota, 0);
  // The clip number in the message is the zero-based index, so 1 is `plain`. The text is matched
  // exactly, including its two spaces.
  EXPECT_NE(log.text().find("force set clip 1  export frame count:89"), std::string::npos) << log.text();

  // A forced quota would be 90 here, so 0 shows that the clip was left alone.
  auto a = FileClip(30, 3000);
  ForceRepeatFrameQuotas({a}, {30, 1});
  EXPECT_EQ(a->frameQuota, 0);  // no repeat segment anywhere
}

// The limit itself is excluded: exactly 2000 ms gets no fade, one millisecond more does.
TEST(RenderOutputTiming, MusicFadeAfterTwoSeconds) {
  EXPECT_FALSE(ExportNeedsMusicFade(2000));
  EXPECT_TRUE(ExportNeedsMusicFade(2001));
  EXPECT_FALSE(ExportNeedsMusicFade(0));
}

}  // namespace
}  // namespace cor

namespace cor {
namespace {

TEST(RenderExporterRules, PositionFilterAroundTransitions) {
  struct Case {
    TransitionWindow window;
    int64_t clipTimeMs;
    bool written;
  };
  // Each flag switches on the time that follows it. With a transition active until 500, a position
  // is written only when its time is above 500 + 2; with the clip cached from 3000, only while its
  // time + 2 stays below 3000. Either one can hold a position back: in the last row 4000 is well
  // past the transition but also past the cached end.
  const Case cases[] = {
      {{false, 0, false, 0}, 0, true},
      {{true, 500, false, 0}, 502, false},   // transformEnd + 2 reaches it
      {{true, 500, false, 0}, 503, true},
      {{false, 500, false, 0}, 100, true},   // no transition in force
      {{false, 0, true, 3000}, 2997, true},
      {{false, 0, true, 3000}, 2998, false},  // + 2 reaches the cached end
      {{true, 500, true, 3000}, 4000, false},
  };
  for (const auto& c : cases) {
    // The clip time fills both of the last two arguments, so the outcome does not depend on which
    // of them the filter reads.
    EXPECT_EQ(PositionIsWritten(c.window, MediaPosition(0, 0, c.clipTimeMs, c.clipTimeMs)), c.written)
        << c.clipTimeMs << " transition " << c.window.transitionActive << " cache " << c.window.cacheThisClip;
  }
}

TEST(RenderExporterRules, SoftwareDecodeNotices) {
  struct Case {
    bool hw;
    int32_t codec;
    std::optional<int32_t> code;
    const char* line;
  };
  // Code 0 is a real notice (H.264), so a caller has to test whether the optional holds a value,
  // not whether that value is non-zero. No notice is given with hardware decoding enabled, or for
  // a codec other than these two.
  const Case cases[] = {
      {false, 27, 0, "exporter message : switchToSoftwareDecodeH264"},
      {false, 173, 1, "exporter message : switchToSoftwareDecodeH265"},
      {true, 27, std::nullopt, nullptr},
      {true, 173, std::nullopt, nullptr},
      {false, 12, std::nullopt, nullptr},  // MPEG-4 part 2
  };
  for (const auto& c : cases) {
    // A new capture for each case keeps an earlier case's notice from being found in a later one.
    testing_support::LogCapture log;
    VideoDecoderInfo info;
    info.hwaccelEnabled = c.hw;
    info.codecID = c.codec;
    EXPECT_EQ(SoftwareDecodeNotice(info), c.code) << c.codec;
    if (c.line) {
      EXPECT_NE(log.text().find(c.line), std::string::npos);
    } else {
      // Searches for the part both notices share, so either of them would fail a case that expects
      // silence.
      EXPECT_EQ(log.text().find("switchToSoftwareDecode"), std::string::npos);
    }
  }
}

}  // namespace
}  // namespace cor
