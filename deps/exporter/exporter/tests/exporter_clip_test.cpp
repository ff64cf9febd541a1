// Export clips: segment normalisation, durations, widened times for
// transitions, the per-switch clip window and the frame-quota counter.
#include "exporter/ExporterClip.h"

#include <memory>
#include <vector>

#include <gtest/gtest.h>

namespace cor {
namespace {

using Segs = std::vector<ClipSpeedSegment>;

ClipSpeedSegment Seg(double scale, int64_t start, int64_t end, double repeat = 0) {
  return ClipSpeedSegment{scale, start, end, repeat};
}

std::string Text(const Segs& segs) {
  std::string s;
  for (const auto& g : segs)
    s += "(" + std::to_string(g.timeScale).substr(0, 4) + "," + std::to_string(g.start) + "-" +
         std::to_string(g.end) + ")";
  return s;
}

std::shared_ptr<ExporterFileClip> File(int64_t start, int64_t end, const Segs& segs = {},
                                       int64_t transition = 0) {
  auto c = std::make_shared<ExporterFileClip>("clip.mp4", start, end, segs, nullptr);
  c->transition = transition;
  return c;
}

std::shared_ptr<ExporterImageClip> Image(int64_t duration, int64_t transition = 0) {
  auto c = std::make_shared<ExporterImageClip>("still.jpg", duration);
  c->transition = transition;
  return c;
}

TEST(ExporterClips, NormalisationAndDuration) {
  struct Case {
    const char* what;
    int64_t start, end;
    Segs given;
    Segs normalised;
    int64_t duration;
  };
  const Case cases[] = {
      {"no segments", 1000, 5000, {}, {Seg(1, 1000, 5000)}, 4000},
      {"one slowed-down middle", 1000, 5000, {Seg(0.5, 2000, 3000)},
       {Seg(1, 1000, 2000), Seg(0.5, 2000, 3000), Seg(1, 3000, 5000)}, 1000 + 500 + 2000},
      {"gap between two", 1000, 5000, {Seg(2, 1500, 2000), Seg(0.5, 3000, 4000)},
       {Seg(1, 1000, 1500), Seg(2, 1500, 2000), Seg(1, 2000, 3000), Seg(0.5, 3000, 4000),
        Seg(1, 4000, 5000)},
       500 + 1000 + 1000 + 500 + 1000},
      {"overlap stays", 1000, 5000, {Seg(2, 1000, 3000), Seg(0.5, 2000, 5000)},
       {Seg(2, 1000, 3000), Seg(0.5, 2000, 5000)}, 4000 + 1500},
      {"sorted by start", 1000, 5000, {Seg(0.5, 3000, 4000), Seg(2, 1000, 2000)},
       {Seg(2, 1000, 2000), Seg(1, 2000, 3000), Seg(0.5, 3000, 4000), Seg(1, 4000, 5000)},
       2000 + 1000 + 500 + 1000},
      {"reaching outside stays", 1000, 5000, {Seg(1.5, 0, 2000)},
       {Seg(1.5, 0, 2000), Seg(1, 2000, 5000)}, 1500 + 3000},
      // 1501.5 + 1501.5: truncated after each segment, 3002 rather than 3003.
      {"truncated per segment", 0, 2002, {Seg(1.5, 0, 1001), Seg(1.5, 1001, 2002)},
       {Seg(1.5, 0, 1001), Seg(1.5, 1001, 2002)}, 3002},
  };
  for (const Case& c : cases) {
    auto clip = File(c.start, c.end, c.given);
    EXPECT_EQ(Text(clip->GetSegments()), Text(c.normalised)) << c.what;
    EXPECT_EQ(clip->GetDuration(), c.duration) << c.what;
    EXPECT_EQ(clip->GetType(), kExporterFileClip);
  }
}

TEST(ExporterClips, ConstructorDefaults) {
  auto file = File(0, 100);
  EXPECT_FALSE(file->noAudio);
  EXPECT_EQ(file->transition, 0);
  EXPECT_EQ(file->frameQuota, 0);
  EXPECT_DOUBLE_EQ(file->volume, 1.0);
  EXPECT_FALSE(file->denoiseAudio);
  EXPECT_FLOAT_EQ(file->denoiseBgmWeight, 0.8f);
  EXPECT_FLOAT_EQ(file->denoiseVoiceWeight, 2.0f);
  EXPECT_FLOAT_EQ(file->sourceFps, 0.0f);
  EXPECT_EQ(file->urls, std::vector<std::string>{"clip.mp4"});
  auto image = Image(3000);
  EXPECT_TRUE(image->noAudio);
  EXPECT_EQ(image->GetType(), kExporterImageClip);
  EXPECT_EQ(image->sourceContext, nullptr);
  const ExporterAudioClip music("music.m4a", 0.4);
  EXPECT_EQ(music.inPoint, 0);
  EXPECT_EQ(music.duration, 0);
  EXPECT_EQ(music.timelineStart, 0);
  EXPECT_TRUE(music.repeat);
  EXPECT_DOUBLE_EQ(music.volume, 0.4);
}

TEST(ExporterClips, WidenedTimesAndLeadIn) {
  struct Case {
    const char* what;
    std::shared_ptr<ExporterClip> prev;
    std::shared_ptr<ExporterClip> cur;
    int64_t start;
    double startScale;
    int64_t end;
    double endScale;
    int32_t leadIn30;
  };
  const Case cases[] = {
      // trunc(0.5 + 300 x 30 / 1000) = 9 frames before the media starts.
      {"incoming 1000 at 200", File(0, 4000, {}, 1000), File(200, 5000), -300, 1.0, 5000, 1.0, 9},
      {"no incoming", File(0, 4000), File(200, 5000), 200, 1.0, 5000, 1.0, 0},
      {"first clip", nullptr, File(200, 5000, {}, 800), 200, 1.0, 5400, 1.0, 0},
      // Half speed at the start: the half transition covers half the source.
      {"slowed start", File(0, 4000, {}, 1000), File(1000, 5000, {Seg(2, 0, 2000)}), 750, 2.0, 5000,
       1.0, 0},
      // -150 source ms at half speed are 300 output ms: 9 frames.
      {"slowed lead-in", File(0, 4000, {}, 1000), File(100, 3000, {Seg(2, 0, 1000)}), -150, 2.0,
       3000, 1.0, 9},
      {"image after transition", Image(2000, 1000), Image(3000, 1000), -500, 1.0, 3500, 1.0, 15},
  };
  for (const Case& c : cases) {
    const ClipItemInfo info(c.prev, c.cur);
    EXPECT_EQ(info.start, c.start) << c.what;
    EXPECT_DOUBLE_EQ(info.startScale, c.startScale) << c.what;
    EXPECT_EQ(info.end, c.end) << c.what;
    EXPECT_DOUBLE_EQ(info.endScale, c.endScale) << c.what;
    EXPECT_EQ(info.GetReadStart(), std::max<int64_t>(c.start, 0)) << c.what;
    EXPECT_EQ(info.GetReadEnd(), c.end) << c.what;
    EXPECT_EQ(info.GetLeadInFrames(30.0), c.leadIn30) << c.what;
  }
  double scale = 0;
  auto image = Image(3000, 1000);
  EXPECT_EQ(image->GetTransitionEndTime(scale), 3500);
  EXPECT_DOUBLE_EQ(scale, 1.0);
  EXPECT_EQ(image->GetTransitionStartTime(scale, 1000), -500);
  EXPECT_EQ(image->GetStartTime(), 0);
  EXPECT_EQ(image->GetEndTime(), 3000);
}

TEST(ExporterClips, TransitionSegmentsCutAndWiden) {
  // Transition 600: the segment holding the start opens 600 / scale earlier
  // (not below 0), the one holding the end closes that much later, the ones
  // in between stay and the rest go.
  auto clip = File(1000, 5000,
                   {Seg(1, 0, 500), Seg(0.5, 500, 2000), Seg(2, 2000, 3000), Seg(1, 3000, 6000),
                    Seg(1, 6000, 7000)},
                   600);
  EXPECT_EQ(Text(clip->GetTransitionSegments()),
            Text({Seg(0.5, 0, 2000), Seg(2, 2000, 3000), Seg(1, 3000, 6600)}));
  auto whole = File(200, 5000, {}, 600);
  EXPECT_EQ(Text(whole->GetTransitionSegments()), Text({Seg(1, 0, 5600)}));
}

TEST(ExporterClips, ClipWindowOwnDurationAndPreviousTail) {
  // prev ends at 4000 with a transition of 1000: its widened end is 4500.
  // cur 200..5000 with its own transition of 600.
  const ClipItemInfo info(File(0, 4000, {}, 1000), File(200, 5000, {}, 600));
  EXPECT_EQ(info.start, -300);
  EXPECT_EQ(info.end, 5300);
  EXPECT_EQ(info.GetReadStart(), 0);
  EXPECT_EQ(info.GetReadEnd(), 5300);
  EXPECT_EQ(Text(info.GetReadSegments()), Text({Seg(1, 0, 5600)}));
  // 500 of the incoming half, 4800 of its own, less 300 of the outgoing half.
  EXPECT_EQ(info.GetOwnDuration(), 5000);
  struct Tail {
    int64_t t;
    int32_t frames;
    int64_t ms;
  };
  // trunc((4500 - t) x 30 / 1000 + 0.5) frames, x 1000 / 30 ms.
  const Tail tails[] = {{4000, 15, 500}, {4466, 1, 33}, {4490, 0, 0}, {4500, 0, 0}, {5000, 0, 0}};
  for (const Tail& t : tails) {
    EXPECT_EQ(info.GetPrevTailFrames(30.0, t.t), t.frames) << t.t;
    EXPECT_EQ(info.GetPrevTailTime(30.0, t.t), t.ms) << t.t;
  }
  const ClipItemInfo first(nullptr, File(200, 5000, {}, 600));
  EXPECT_EQ(first.GetOwnDuration(), 4500);
  EXPECT_EQ(first.GetPrevTailFrames(30.0, 0), 0);
  EXPECT_EQ(first.GetPrevTailTime(30.0, 0), 0);

  const ClipItemInfo still(Image(2000, 1000), Image(3000));
  EXPECT_EQ(Text(still.GetReadSegments()), Text({Seg(1, 0, 3000)}));
  EXPECT_EQ(still.GetOwnDuration(), 3500);
}

TEST(ExporterClips, FrameQuota) {
  struct Step {
    int32_t quota;       // >= 0: a clip switch with this quota; -1: a unit
    int64_t transition;
    bool allowed;        // for a unit
    int32_t remaining;   // after the step
  };
  const Step steps[] = {
      {3, 0, true, 3},   {-1, 0, true, 2},  {-1, 0, true, 1},  {-1, 0, true, 0},
      {-1, 0, false, 0}, {-1, 0, false, 0},  // the fourth and later units are refused
      {0, 0, true, 0},   {-1, 0, true, 0},   // a clip without quota resets and allows
      {2, 0, true, 2},   {2, 0, true, 4},    // quotas of a run of clips add up
      {-1, 0, true, 3},
      {1, 500, true, 4}, {-1, 0, true, 3},  {-1, 0, true, 2},  // with a transition: counted, never refused
      {-1, 0, true, 1},  {-1, 0, true, 0},  {-1, 0, true, 0},
  };
  ClipWriteTimeChecker checker;
  checker.Clear();
  int i = 0;
  for (const Step& s : steps) {
    if (s.quota >= 0) {
      auto clip = File(0, 1000, {}, s.transition);
      clip->frameQuota = s.quota;
      checker.UpdateClip(*clip);
    } else {
      EXPECT_EQ(checker.AllowUnit(), s.allowed) << "step " << i;
    }
    EXPECT_EQ(checker.Remaining(), s.remaining) << "step " << i;
    ++i;
  }
  EXPECT_TRUE(checker.quotaWithTransition);
  checker.Clear();
  EXPECT_FALSE(checker.hasQuota);
  EXPECT_EQ(checker.count, 0);
  EXPECT_EQ(checker.total, 0);
}

}  // namespace
}  // namespace cor
