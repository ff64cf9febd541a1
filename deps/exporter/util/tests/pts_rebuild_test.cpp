// The presentation-time rebuild: which output pts each input video or audio
// unit gets across speed ranges, repeat ranges and the 30 fps numbering.
#include "exporter/util/PtsRebuild.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "exporter/ExporterClip.h"
#include "exporter_testing/LogCapture.h"

namespace cor {
namespace {

using Pts = std::vector<int64_t>;

using testing_support::LogCapture;

// 30 fps output in 1/30000: one frame is 1000 units.
VideoPtsRebuild Video30() {
  VideoPtsRebuild v;
  v.SetTimeBase({1, 30000});
  v.SetFps(30);
  v.SetRateBase(1.0);
  return v;
}

Pts PtsOf(const std::shared_ptr<RebuildTime>& r) { return r ? r->pts : Pts{-1}; }

TEST(PtsRebuild, SharedBoundaryVideoTakesTheLaterRangeAudioTheEarlier) {
  struct Case {
    const char* what;
    std::vector<RebuildRange> ranges;
    std::vector<int64_t> inputs;
    float videoRateOfLast;  // rate of the result for the last input; 0: none
    float audioRateOfLast;
  };
  auto R = [](float rate, int64_t s, int64_t e) { return RebuildRange{0, rate, s, e, 0}; };
  const Case cases[] = {
      {"shared boundary", {R(1, 0, 1000), R(2, 1000, 2000)}, {0, 1000}, 2, 1},
      {"end of the last range", {R(1, 0, 500), R(2, 500, 1000)}, {0, 1000}, 2, 2},
      {"boundary with a gap", {R(1, 0, 1000), R(2, 1001, 2000)}, {0, 1000}, 1, 1},
      {"outside every range", {R(1, 100, 1000)}, {50}, 0, 0},
      // 10 ms of input at half speed is not a frame yet: the audio rebuild
      // discards it in the first range and hands it to the next one.
      {"audio discard moves on", {R(0.5f, 990, 1000), R(2, 1000, 2000)}, {990, 1000}, 2, 2},
  };
  for (const Case& c : cases) {
    VideoPtsRebuild video = Video30();
    AudioPtsRebuild audio;
    audio.SetTimeBase({1, 48000});
    audio.SetFrameFormat(1024, 48000);
    for (const auto& r : c.ranges) {
      video.AddRange(r.rate, r.start, r.end, r.repeatFps);
      audio.AddRange(r.rate, r.start, r.end, r.repeatFps);
    }
    std::shared_ptr<RebuildTime> v, a;
    for (int64_t t : c.inputs) {
      v = video.RebuildPtsTime(t);
      a = audio.RebuildPtsTime(t);
    }
    if (c.videoRateOfLast == 0) {
      EXPECT_FALSE(v) << c.what;
    } else {
      ASSERT_TRUE(v) << c.what;
      EXPECT_FLOAT_EQ(v->rate, c.videoRateOfLast) << c.what;
    }
    if (c.audioRateOfLast == 0) {
      EXPECT_FALSE(a) << c.what;
    } else {
      ASSERT_TRUE(a) << c.what;
      EXPECT_FLOAT_EQ(a->rate, c.audioRateOfLast) << c.what;
      ASSERT_EQ(a->pts.size(), 1u) << c.what;
      EXPECT_EQ(a->pts[0], 1024) << c.what;  // the second numbered frame
    }
  }
}

TEST(PtsRebuild, VideoSpeedRanges) {
  struct Case {
    const char* what;
    float rate;
    double rateBase;
    float fps;  // output rate; the time base is 1 / (fps x 1000)
    std::vector<int64_t> inputs;
    std::vector<Pts> outputs;
  };
  const Case cases[] = {
      // Equal rates: one pts per unit, no catch-up.
      {"normal", 1.0f, 1.0, 30, {0, 33, 67, 100}, {{0}, {1000}, {2000}, {3000}}},
      // Twice as fast: about every other frame is dropped.
      {"rate 0.5", 0.5f, 1.0, 30, {0, 33, 67, 100, 133, 167, 200},
       {{0}, {}, {1000}, {}, {2000}, {}, {3000}}},
      // Half speed: at least one pts, even before a frame is due.
      {"rate 2", 2.0f, 1.0, 30, {0, 1, 34, 100}, {{0}, {1000}, {2000}, {3000, 4000, 5000, 6000}}},
      // A rate base of 2 thins 50 fps material to 25 fps (ratio 0.5).
      {"rate base 2", 1.0f, 2.0, 25, {0, 20, 40, 60, 80}, {{0}, {}, {1000}, {}, {2000}}},
  };
  for (const Case& c : cases) {
    VideoPtsRebuild v;
    v.SetTimeBase({1, static_cast<int>(c.fps * 1000)});
    v.SetFps(c.fps);
    v.SetRateBase(c.rateBase);
    v.AddRange(c.rate, 0, 10000, 0);
    for (size_t i = 0; i < c.inputs.size(); ++i) {
      auto r = v.RebuildPtsTime(c.inputs[i]);
      ASSERT_TRUE(r) << c.what;
      EXPECT_EQ(r->pts, c.outputs[i]) << c.what << " input " << c.inputs[i];
      EXPECT_FLOAT_EQ(r->speed, static_cast<float>(c.rate / c.rateBase)) << c.what;
    }
  }
}

// Following the input's times on a 30 fps grid (33.3 ms slots): after a
// range's first frame each unit gets the slots of the frame before it, up to
// the first slot at or after its own time less three quarters of a slot.
TEST(PtsRebuild, FollowingTheInputsTimesGivesEachSlotTheFrameShownThen) {
  struct Case {
    const char* what;
    std::vector<double> inputs;  // exact ms
    std::vector<size_t> slots;   // given by each input: the first its own, the others the one's before
  };
  const Case cases[] = {
      // The range's first frame has its slot at once; each next one ends
      // the one before in its own slot.
      {"steps of the grid", {0, 1000.0 / 30, 2000.0 / 30, 100}, {1, 0, 1, 1}},
      // 185 ms after the first frame: the first holds slots 0 to 4 (to
      // 166.7 ms, whose slot less three quarters of one lies before 185).
      {"a gap after the first frame", {0, 185, 218.3, 251.7}, {1, 4, 1, 1}},
      // Two frames within one slot: the earlier one gives its slot up.
      {"a frame replaced in its slot", {0, 33.3, 40, 66.7}, {1, 0, 0, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    VideoPtsRebuild v = Video30();
    v.SetFollowInputTimes(true);
    v.SetTiming(10000, 1000.0 / 30, 1000.0 / 30);
    v.AddRange(1.0f, 0, 10000, 0);
    int64_t next = 0;
    for (size_t i = 0; i < c.inputs.size(); ++i) {
      auto r = v.RebuildPtsTime(static_cast<int64_t>(std::lround(c.inputs[i])), c.inputs[i]);
      ASSERT_TRUE(r);
      EXPECT_EQ(r->forPrevious, i > 0) << i;
      Pts want;
      for (size_t k = 0; k < c.slots[i]; ++k) want.push_back((next++) * 1000);
      EXPECT_EQ(r->pts, want) << "input " << i;
    }
    // The last frame's own slot.
    EXPECT_EQ(v.EndFollowing(), next * 1000);
  }
}

TEST(PtsRebuild, VideoRepeatRanges) {
  // 25 fps in 1/1000: a step of 40.
  auto Make = [](float rate, int64_t start, int64_t end, bool timing, double endMs) {
    VideoPtsRebuild v;
    v.SetTimeBase({1, 1000});
    v.SetFps(25);
    v.AddRange(rate, start, end, 25.0);
    if (timing) v.SetTiming(endMs, 40, 40);
    return v;
  };
  struct Case {
    const char* what;
    float rate;
    int64_t start, end;
    bool timing;
    double endMs;
    std::vector<int64_t> inputs;
    std::vector<Pts> outputs;
  };
  const Case cases[] = {
      // Never timed: one pts per unit, and the step is 0.
      {"no timing", 2.0f, 0, 1000, false, 0, {0, 40, 80}, {{0}, {0}, {0}}},
      // rate 2: two output frames per input frame.
      {"twice", 2.0f, 0, 1000, true, 10000, {0, 40, 80}, {{0, 40}, {80, 120}, {160, 200}}},
      // Half rate: one pts per unit, from the repeat loop or the fallback.
      {"half", 0.5f, 0, 1000, true, 10000, {0, 40, 80, 120}, {{0}, {40}, {80}, {120}}},
      // The span (100 x 2 = 200 ms) is used up after 6 frames; then one pts
      // per unit still.
      {"span used up", 2.0f, 0, 100, true, 10000, {0, 40, 80, 100},
       {{0, 40}, {80, 120}, {160}, {200}}},
      // Within two input frames of the end: 2 x inc frames at once.
      {"tail", 2.0f, 0, 1000, true, 1000, {960}, {{0, 40, 80, 120}}},
      // ... still capped by the span (50 x 2 = 100 ms).
      {"tail capped", 2.0f, 0, 50, true, 60, {30}, {{0, 40}}},
  };
  for (const Case& c : cases) {
    VideoPtsRebuild v = Make(c.rate, c.start, c.end, c.timing, c.endMs);
    for (size_t i = 0; i < c.inputs.size(); ++i) {
      auto r = v.RebuildPtsTime(c.inputs[i]);
      ASSERT_TRUE(r) << c.what;
      EXPECT_DOUBLE_EQ(r->repeatFps, 25.0);
      EXPECT_EQ(r->pts, c.outputs[i]) << c.what << " input " << c.inputs[i];
    }
  }
  // The tail rule names itself when logging is on.
  VideoPtsRebuild v = Make(2.0f, 0, 1000, true, 1000);
  v.SetLogEnabled(true);
  LogCapture log;
  v.RebuildPtsTime(960);
  const std::string text = log.text();
  EXPECT_NE(text.find("videopts repeatFps: reach to end, scale to  4"), std::string::npos) << text;
}

TEST(PtsRebuild, AudioRanges) {
  AudioPtsRebuild a;
  a.SetTimeBase({1, 48000});
  a.SetFrameFormat(1024, 48000);
  EXPECT_EQ(a.FrameDuration(), 1024);
  EXPECT_DOUBLE_EQ(a.FrameDurationMs(), 1024 * 1000.0 / 48000);
  a.AddRange(1.0f, 0, 1000, 0);
  a.AddRange(0.5f, 1000, 2000, 0);
  a.AddRange(2.0f, 2000, 3000, 0);
  // Numbered frames: pts are multiples of the frame duration.
  EXPECT_EQ(PtsOf(a.RebuildPtsTime(0)), (Pts{0}));
  EXPECT_EQ(PtsOf(a.RebuildPtsTime(21)), (Pts{1024}));
  EXPECT_EQ(PtsOf(a.RebuildPtsTime(1000)), (Pts{2048}));  // first range holds its end
  EXPECT_EQ(PtsOf(a.RebuildPtsTime(1021)), (Pts{3072}));  // a range change emits
  EXPECT_FALSE(a.RebuildPtsTime(1043));  // half speed: not due, and no later range holds it
  EXPECT_EQ(PtsOf(a.RebuildPtsTime(1064)), (Pts{4096}));
  EXPECT_EQ(PtsOf(a.RebuildPtsTime(2021)), (Pts{5120}));
  // Slowed down: 85 ms of input at rate 2 owe 170 ms, 8 frames.
  EXPECT_EQ(PtsOf(a.RebuildPtsTime(2106)).size(), 8u);
  EXPECT_FALSE(a.RebuildPtsTime(3001));
}

TEST(PtsRebuild, AudioRepeatIsCappedAtTenTimesTheRate) {
  struct Case {
    float rate;
    size_t frames;  // ceil(10 x rate)
  };
  for (const Case& c : {Case{0.25f, 3}, Case{1.0f, 10}, Case{0.05f, 1}, Case{0.33f, 4}}) {
    AudioPtsRebuild a;
    a.SetTimeBase({1, 48000});
    a.SetFrameFormat(1024, 48000);
    a.AddRange(c.rate, 0, 1000000, 30.0);
    for (int64_t t : {0, 21, 43}) {
      auto r = a.RebuildPtsTime(t);
      ASSERT_TRUE(r);
      EXPECT_EQ(r->pts.size(), c.frames) << c.rate;
      EXPECT_DOUBLE_EQ(r->repeatFps, 30.0);
    }
  }
  // The span caps too: 100 ms at rate 1 hold 4 frames, then one per unit.
  AudioPtsRebuild a;
  a.SetTimeBase({1, 48000});
  a.AddRange(1.0f, 0, 100, 30.0);
  EXPECT_EQ(PtsOf(a.RebuildPtsTime(0)), (Pts{0, 1024, 2048, 3072}));
  EXPECT_EQ(PtsOf(a.RebuildPtsTime(21)), (Pts{4096}));
}

TEST(PtsRebuild, Fps25To30InsertsAfterEveryNthFrame) {
  struct Case {
    int32_t n;
    int inputs;
    int outputs;
  };
  for (const Case& c : {Case{5, 5, 6}, Case{5, 10, 12}, Case{4, 8, 10}, Case{1, 3, 6}}) {
    Fps25To30 f(c.n);
    f.SetTimeBase({1, 30000});
    f.SetFps(30);
    Pts all;
    for (int i = 0; i < c.inputs; ++i) {
      int64_t first = -1, second = -1;
      const bool inserted = f.NextPtsWithInsert(first, second);
      all.push_back(first);
      EXPECT_EQ(inserted, (i + 1) % c.n == 0);
      if (inserted) all.push_back(second);
      else EXPECT_EQ(second, -1);
    }
    ASSERT_EQ(static_cast<int>(all.size()), c.outputs) << c.n;
    for (size_t i = 0; i < all.size(); ++i) EXPECT_EQ(all[i], static_cast<int64_t>(i) * 1000);
    EXPECT_EQ(f.LastPts(), (c.outputs - 1) * 1000);
  }
}

// Zero rates and time-base numerators would divide by zero: refused, and the
// previous value stays.
TEST(PtsRebuild, ZeroRatesAreRefused) {
  VideoPtsRebuild v = Video30();
  AudioPtsRebuild a;
  Fps25To30 f(5);
  LogCapture log;
  v.SetTimeBase({0, 30000});
  v.SetFps(0);
  a.SetTimeBase({0, 48000});
  a.SetFrameFormat(0, 0);
  f.SetFps(0);
  f.SetTimeBase({0, 1});
  const std::string text = log.text();
  EXPECT_NE(text.find("VideoPtsRebuild refuses time base 0/30000"), std::string::npos) << text;
  EXPECT_NE(text.find("VideoPtsRebuild refuses frame rate 0"), std::string::npos) << text;
  EXPECT_NE(text.find("AudioPtsRebuild refuses time base 0/48000"), std::string::npos) << text;
  EXPECT_NE(text.find("Fps25To30 refuses frame rate 0"), std::string::npos) << text;
  EXPECT_EQ(v.FrameDuration(), 1000);
  EXPECT_EQ(v.GetTimeBase().den, 30000);
  EXPECT_EQ(a.FrameDuration(), 1024);
  EXPECT_EQ(f.FrameDuration(), 1000);
  v.AddRange(1, 0, 100, 0);
  EXPECT_EQ(PtsOf(v.RebuildPtsTime(0)), (Pts{0}));
  EXPECT_EQ(PtsOf(v.RebuildPtsTime(33)), (Pts{1000}));
}

// A rate given as a fraction numbers frames by its exact length in the time
// base, whichever is set first; a whole rate as the float form does.
TEST(PtsRebuild, AFractionalRateStepsByItsExactLength) {
  struct Case {
    AVRational rate, timeBase;
    int32_t units;
  };
  const Case cases[] = {{{30000, 1001}, {1, 30000}, 1001}, {{24000, 1001}, {1, 24000}, 1001},
                        {{60000, 1001}, {1, 60000}, 1001}, {{30, 1}, {1, 30000}, 1000},
                        {{25, 1}, {1, 25}, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.rate.num) + "/" + std::to_string(c.rate.den));
    VideoPtsRebuild v;
    v.SetTimeBase(c.timeBase);
    v.SetFps(c.rate);
    EXPECT_EQ(v.FrameDuration(), c.units);
    VideoPtsRebuild later;
    later.SetFps(c.rate);
    later.SetTimeBase(c.timeBase);
    EXPECT_EQ(later.FrameDuration(), c.units);
    v.AddRange(1.0f, 0, 100000, 0);
    for (int64_t k = 0; k < 3; ++k) EXPECT_EQ(PtsOf(v.RebuildPtsTime(k * 40)), (Pts{k * c.units}));
  }
  LogCapture log;
  VideoPtsRebuild v = Video30();
  v.SetFps(AVRational{-30000, 1001});
  v.SetFps(AVRational{30000, 0});
  EXPECT_EQ(v.FrameDuration(), 1000);
  EXPECT_NE(log.text().find("VideoPtsRebuild refuses frame rate"), std::string::npos) << log.text();
}

// Two independent counts of one clip: the output frames the rebuild hands out
// for a 30 fps source at 30 fps, and the clip's output duration at 30 fps.
TEST(PtsRebuild, EmittedFramesMatchTheClipDuration) {
  std::mt19937 rng(20261219);
  const double scales[] = {0.25, 0.5, 0.75, 1.0, 1.5, 2.0, 3.0};
  for (int trial = 0; trial < 1000; ++trial) {
    const int64_t start = std::uniform_int_distribution<int64_t>(0, 3000)(rng);
    const int64_t end = start + std::uniform_int_distribution<int64_t>(500, 8000)(rng);
    std::vector<int64_t> cuts{start, end};
    const int pieces = std::uniform_int_distribution<int>(0, 5)(rng);
    for (int i = 0; i < pieces; ++i)
      cuts.push_back(std::uniform_int_distribution<int64_t>(start + 1, end - 1)(rng));
    std::sort(cuts.begin(), cuts.end());
    cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
    std::vector<ClipSpeedSegment> given;
    for (size_t i = 0; i + 1 < cuts.size(); ++i) {
      if (std::uniform_int_distribution<int>(0, 3)(rng) == 0) continue;  // a gap: filled at 1.0
      given.push_back({scales[std::uniform_int_distribution<int>(0, 6)(rng)], cuts[i], cuts[i + 1], 0});
    }
    ExporterFileClip clip("clip.mp4", start, end, given, nullptr);
    VideoPtsRebuild v = Video30();
    for (const auto& s : clip.segments)
      v.AddRange(static_cast<float>(s.timeScale), s.start, s.end, 0);
    int64_t emitted = 0;
    const int64_t first = static_cast<int64_t>(std::ceil(start * 30 / 1000.0));
    for (int64_t i = first;; ++i) {
      const int64_t t = static_cast<int64_t>(std::llround(i * 1000.0 / 30));
      if (t >= end) break;
      auto r = v.RebuildPtsTime(t);
      if (r) emitted += static_cast<int64_t>(r->pts.size());
    }
    const double expected = clip.GetDuration() * 30 / 1000.0;
    // Two frames per range; a slowed-down range (rate r above 1) may miss r - 1
    // more, since the output frames its last source frame stands for would
    // only come with the next input of that range.
    double tolerance = 0;
    for (const auto& g : clip.segments) tolerance += std::max(2.0, g.timeScale + 1.0);
    EXPECT_NEAR(static_cast<double>(emitted), expected, tolerance)
        << "trial " << trial << " clip " << start << ".." << end << " ranges " << [&] {
             std::string t;
             for (const auto& g : clip.segments)
               t += " " + std::to_string(g.timeScale) + "@" + std::to_string(g.start) + "-" +
                    std::to_string(g.end);
             return t;
           }();
  }
}

}  // namespace
}  // namespace cor
