// The render component on the test frame render: the video paths (single
// frame, 30 fps conversion, dropped units, slowed units rendered per output
// time or interpolated, repeat ranges), the lead-in copies with their
// silence, and the audio paths.
#include <algorithm>
#include <random>
#include <string>

#include <gtest/gtest.h>

extern "C" {
#include <libavutil/mathematics.h>
}

#include "component_test_rig.h"
#include "exporter/component/renderComponent.h"
#include "exporter/ExporterErrors.h"
#include "exporter_testing/LogCapture.h"

namespace cor::testing_support {
namespace {

struct Rig {
  std::shared_ptr<TestFrameRender> render = std::make_shared<TestFrameRender>();
  std::shared_ptr<ExporterInfo> info = std::make_shared<ExporterInfo>();
  std::shared_ptr<ExporterFileClip> clip;
  std::shared_ptr<ClipItemInfo> item;
  std::unique_ptr<RenderComponent> comp;
  AVRational tb;

  // A clip of [0, endMs) with the given segments; prevTransition > 0 puts a
  // clip with that transition before it.
  Rig(AVRational outRate, AVRational srcRate, std::vector<ClipSpeedSegment> segments = {}, int64_t endMs = 4000,
      int64_t prevTransition = 0, double fpsScale = 1.0) {
    tb = AVRational{outRate.den, outRate.num * 1000};
    if (outRate.num % 1000 == 0) tb = AVRational{1, outRate.num};  // 30000/1001 -> 1/30000
    info->fps = outRate.num / outRate.den;
    clip = std::make_shared<ExporterFileClip>("clip.mp4", 0, endMs, segments, nullptr);
    std::shared_ptr<ExporterClip> prev;
    if (prevTransition > 0) {
      prev = std::make_shared<ExporterFileClip>("prev.mp4", 0, 4000, std::vector<ClipSpeedSegment>{}, nullptr);
      prev->transition = prevTransition;
    }
    item = std::make_shared<ClipItemInfo>(prev, clip);
    comp = std::make_unique<RenderComponent>(1, item, render, info);
    comp->SetRenderAttachment(std::make_shared<BgrFrameMapper>());
    comp->InitVideo(tb, outRate, AVRational{1, 90000}, srcRate, fpsScale);
  }
  void WithAudio(bool mute) {
    comp->InitAudio(AV_CH_LAYOUT_STEREO, AV_SAMPLE_FMT_FLTP, 1024, 48000, AVRational{1, 48000}, mute);
  }
  void Prepare(int64_t contentStart = 0) {
    comp->SetClipOutputStart(contentStart);
    comp->SetContentStart(contentStart);
    ASSERT_EQ(comp->Prepare(), nullptr);
  }
  // Feeds video units every frameMs from 0 below endMs and drains after each.
  SuperMediaUnitList FeedVideo(int64_t frameMs, int64_t endMs) {
    SuperMediaUnitList all;
    for (int64_t t = 0; t < endMs; t += frameMs) {
      auto out = FeedAndDrain(*comp, CodeVideoUnit(1, t));
      all.insert(all.end(), out.begin(), out.end());
    }
    return all;
  }
};

int64_t Pts(const SuperMediaUnit& u) { return u.unit->samples.at(0)->GetFrame()->pts; }

// 25 fps written at 30: the fifth frame of every five is followed by a
// frame rendered half a step later, flagged as inserted, carrying the main
// frame's pts.
TEST(RenderComponentVideo, TwentyFiveFpsBecomesThirty) {
  for (const AVRational out : {AVRational{30, 1}, AVRational{30000, 1001}}) {
    SCOPED_TRACE(out.num);
    Rig rig(out, {25, 1});
    ASSERT_TRUE(rig.comp->HasFrameRateConversion());
    EXPECT_EQ(av_cmp_q(rig.comp->RebuildTimeBase(), AVRational{1, 25000}), 0);
    rig.Prepare();
    const auto units = rig.FeedVideo(40, 400);
    ASSERT_EQ(units.size(), 12u);
    const auto calls = rig.render->CallsOf("RenderMediaSample");
    ASSERT_EQ(calls.size(), 12u);
    for (size_t i = 0; i < calls.size(); ++i) {
      const bool inserted = i == 5 || i == 11;
      EXPECT_EQ(calls[i].hint.insertedFrame, inserted ? 1 : 0) << i;
      const bool followed = i == 4 || i == 10;
      EXPECT_EQ(calls[i].insertFollows, followed ? 1 : 0) << i;
      if (inserted) {
        EXPECT_EQ(calls[i].position->mediaTimeMs, calls[i - 1].position->mediaTimeMs);
        EXPECT_DOUBLE_EQ(calls[i].position->renderTimeMs, calls[i - 1].position->mediaTimeMs + 20.0);
        EXPECT_EQ(Pts(*units[i]), Pts(*units[i - 1]));
        EXPECT_GT(units[i]->position->clipTimeMs, units[i - 1]->position->clipTimeMs);
      }
      // The frame spells the source time it came from.
      EXPECT_EQ(ReadCodes(*units[i]->unit->samples[0]->GetFrame()).first.mediaTimeMs,
                calls[i].position->mediaTimeMs);
    }
  }
}

struct ConversionCase {
  AVRational source;
  int32_t base;       // 0: no conversion
  int32_t rateBase;
};

TEST(RenderComponentVideo, ConversionBoundsAndRateBase) {
  const ConversionCase cases[] = {
      {{25, 1}, 25, 1},   {{50, 1}, 25, 2},   {{100, 1}, 25, 4}, {{24, 1}, 24, 1},
      {{15, 1}, 15, 1},   {{49, 2}, 0, 0},    {{26, 1}, 0, 0},   {{23, 1}, 0, 0},
      {{16, 1}, 0, 0},    {{30, 1}, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.source.num) + "/" + std::to_string(c.source.den));
    LogCapture log;
    Rig rig({30, 1}, c.source);
    EXPECT_EQ(rig.comp->HasFrameRateConversion(), c.base != 0);
    if (c.base) {
      EXPECT_EQ(av_cmp_q(rig.comp->RebuildTimeBase(), AVRational{1, c.base * 1000}), 0);
      EXPECT_NE(log.text().find("need25to30: clip:1 frameRate:" + std::to_string(c.source.num / c.source.den) +
                                " fpsScale:" + std::to_string(c.rateBase)),
                std::string::npos)
          << log.text();
    } else {
      EXPECT_EQ(av_cmp_q(rig.comp->RebuildTimeBase(), rig.tb), 0);
    }
  }
}

// 50 and 100 fps are thinned to 25 by the rate base before the conversion
// (the rebuild may keep one unit more while it settles); the kept units then
// get one inserted frame after every five.
TEST(RenderComponentVideo, HighRatesAreThinnedFirst) {
  for (const int32_t fps : {50, 100}) {
    SCOPED_TRACE(fps);
    Rig rig({30, 1}, {fps, 1});
    rig.Prepare();
    const int32_t inputs = fps * 400 / 1000;
    const auto units = rig.FeedVideo(1000 / fps, 400);
    const auto renders = rig.render->CallsOf("RenderMediaSample");
    const auto kept = static_cast<int32_t>(std::count_if(renders.begin(), renders.end(),
                                                         [](const auto& c) { return c.hint.insertedFrame == 0; }));
    EXPECT_NEAR(kept, inputs / (fps / 25), 1);
    EXPECT_EQ(rig.render->CountOf("UpdateDiscardedSample"), static_cast<size_t>(inputs - kept));
    EXPECT_EQ(units.size(), static_cast<size_t>(kept + kept / 5));
  }
}

// Written at 25: the rebuild numbers in the output time base and the job's
// fpsScale thins the source.
TEST(RenderComponentVideo, NoConversionAtTwentyFive) {
  struct Case { AVRational source; double fpsScale; size_t outputs; };
  for (const Case c : {Case{{25, 1}, 1.0, 10}, Case{{50, 1}, 2.0, 10}}) {
    Rig rig({25, 1}, c.source, {}, 4000, 0, c.fpsScale);
    EXPECT_FALSE(rig.comp->HasFrameRateConversion());
    EXPECT_EQ(av_cmp_q(rig.comp->RebuildTimeBase(), rig.tb), 0);
    rig.Prepare();
    const auto units = rig.FeedVideo(1000 / c.source.num, 400);
    ASSERT_EQ(units.size(), c.outputs);
    for (size_t i = 1; i < units.size(); ++i) {
      EXPECT_EQ(Pts(*units[i]) - Pts(*units[i - 1]), av_rescale_q(40, {1, 1000}, rig.tb));
      EXPECT_EQ(units[i]->unit->timeMs, av_rescale_q(Pts(*units[i]), rig.tb, {1, 1000}));
    }
  }
}

// Following the source's times: 30 fps frames with a gap of 185 ms after the
// first, written at 30: the first frame fills the slots the source shows it
// in, each frame is drawn when the next comes, and the last at the input's
// end; a unit replaced within its slot is told to the render as discarded.
TEST(RenderComponentVideo, FollowingTheSourcesTimesHoldsFramesThroughAGap) {
  Rig rig({30, 1}, {30, 1});
  rig.comp->SetFollowSourceTimes(true);
  rig.comp->InitVideo(rig.tb, {30, 1}, {1, 1000}, {30, 1}, 1.0);
  rig.Prepare();
  const int64_t times[] = {0, 185, 218, 252, 255};
  SuperMediaUnitList all;
  for (const int64_t t : times) {
    auto out = FeedAndDrain(*rig.comp, CodeVideoUnit(1, t));
    all.insert(all.end(), out.begin(), out.end());
  }
  ASSERT_EQ(rig.comp->EndInput(), nullptr);
  auto rest = Drain(*rig.comp);
  all.insert(all.end(), rest.begin(), rest.end());
  std::vector<int64_t> shown;
  for (const auto& u : all) shown.push_back(u->position->mediaTimeMs);
  // 0 in the slots at 0 to 133 ms; 185 at 167; 218 at 200; 252 replaced by
  // 255 at 233.
  EXPECT_EQ(shown, (std::vector<int64_t>{0, 0, 0, 0, 0, 185, 218, 255}));
  ASSERT_EQ(rig.render->CountOf("UpdateDiscardedSample"), 1u);
  EXPECT_EQ(rig.render->CallsOf("UpdateDiscardedSample")[0].unit->timeMs, 252);
}

// A 29.97 fps file written at its own rate (the job rounds info->fps to
// 30): each frame reaches the render at its own time in whole ms (frame k at
// k x 1001 / 30 ms, 9976 ms for frame 299, not 9967 on a 30 fps grid), and
// the frames are numbered 1001 apart in 1/30000.
TEST(RenderComponentVideo, FramesOfA2997FileReachTheRenderAtTheirOwnTimes) {
  const AVRational rate{30000, 1001}, tb{1, 30000};
  Rig rig(rate, rate, {}, 10000);
  rig.info->fps = 30;
  rig.comp->SetFollowSourceTimes(true);
  rig.comp->InitVideo(tb, rate, tb, rate, 1.0);
  rig.Prepare();
  constexpr int64_t kFrames = 300;
  SuperMediaUnitList all;
  for (int64_t k = 0; k < kFrames; ++k) {
    auto u = CodeVideoUnit(1, av_rescale_q(k * 1001, tb, {1, 1000}));
    u->samples[0]->GetFrame()->pts = k * 1001;
    auto out = FeedAndDrain(*rig.comp, u);
    all.insert(all.end(), out.begin(), out.end());
  }
  ASSERT_EQ(rig.comp->EndInput(), nullptr);
  auto rest = Drain(*rig.comp);
  all.insert(all.end(), rest.begin(), rest.end());
  const auto updates = rig.render->CallsOf("UpdateSample");
  ASSERT_EQ(updates.size(), static_cast<size_t>(kFrames));
  ASSERT_EQ(all.size(), static_cast<size_t>(kFrames));
  for (int64_t k = 0; k < kFrames; ++k) {
    const double own = static_cast<double>(av_rescale_q(k * 1001, tb, {1, 1000}));
    ASSERT_EQ(updates[k].metaPts, std::vector<double>{own}) << "frame " << k;
    ASSERT_EQ(Pts(*all[k]), k * 1001) << "frame " << k;
  }
}

// Double speed drops every other unit: each is told to the render once; a
// false answer fails the export.
TEST(RenderComponentVideo, DroppedUnitsAreToldOnce) {
  const std::vector<ClipSpeedSegment> fast = {{0.5, 0, 4000, 0}};
  Rig rig({25, 1}, {25, 1}, fast);
  rig.Prepare();
  rig.FeedVideo(40, 400);
  const auto discarded = rig.render->CallsOf("UpdateDiscardedSample");
  const auto rendered = rig.render->CallsOf("RenderMediaSample");
  EXPECT_EQ(discarded.size(), 5u);
  EXPECT_EQ(discarded.size() + rendered.size(), 10u);
  for (const auto& d : discarded) {
    EXPECT_EQ(d.unit->timeMs, d.position->mediaTimeMs);
    EXPECT_FLOAT_EQ(d.rate, 0.5);
    for (const auto& r : rendered) EXPECT_NE(r.position->mediaTimeMs, d.position->mediaTimeMs);
  }

  Rig failing({25, 1}, {25, 1}, fast);
  failing.render->FailAt("UpdateDiscardedSample", 0);
  failing.Prepare();
  std::shared_ptr<Error> err;
  for (int64_t t = 0; t < 400 && !err; t += 40) err = failing.comp->InputUnit(CodeVideoUnit(1, t));
  ASSERT_NE(err, nullptr);
  EXPECT_EQ(err->code, 225);
  EXPECT_STREQ(err->domain, "RenderComponent");
  EXPECT_EQ(err->desc, "update discard unit");
}

// A unit with samples gets its metadata pts and an UpdateSample; one without
// is rendered without it; a false UpdateSample fails with "update unit".
TEST(RenderComponentVideo, UpdateBeforeRender) {
  Rig rig({25, 1}, {25, 1});
  rig.Prepare(5000);
  FeedAndDrain(*rig.comp, CodeVideoUnit(1, 0));
  FeedAndDrain(*rig.comp, CodeVideoUnit(1, 40, 0));
  FeedAndDrain(*rig.comp, CodeVideoUnit(1, 80, 2));
  const auto updates = rig.render->CallsOf("UpdateSample");
  ASSERT_EQ(updates.size(), 2u);
  EXPECT_EQ(updates[0].metaPts, std::vector<double>({5000.0}));
  EXPECT_EQ(updates[1].metaPts, std::vector<double>({5080.0, 5080.0}));
  EXPECT_EQ(rig.render->CountOf("RenderMediaSample"), 3u);

  Rig failing({25, 1}, {25, 1});
  failing.render->FailAt("UpdateSample", 0);
  failing.Prepare();
  auto err = failing.comp->InputUnit(CodeVideoUnit(1, 0));
  ASSERT_NE(err, nullptr);
  EXPECT_EQ(err->code, 225);
  EXPECT_EQ(err->desc, "update unit");
  EXPECT_EQ(failing.render->CountOf("RenderMediaSample"), 0u);
}

// Half speed: with copy-same-frame one render per output time, all of the
// same source position; without it one image per unit, and one output unit
// per frame the frame insertion gives back.
TEST(RenderComponentVideo, SlowedUnits) {
  const std::vector<ClipSpeedSegment> slow = {{2.0, 0, 4000, 0}};
  for (const bool copySame : {true, false}) {
    SCOPED_TRACE(copySame);
    Rig rig({25, 1}, {25, 1}, slow);
    rig.comp->SetCopySameFrame(copySame ? 0x101 : 0x100);
    rig.Prepare();
    SuperMediaUnitList all;
    for (int64_t t = 0; t < 200; t += 40) {
      const size_t before = rig.render->CountOf(copySame ? "RenderMediaSample" : "MatToMediaSample");
      auto out = FeedAndDrain(*rig.comp, CodeVideoUnit(1, t));
      const auto calls = rig.render->CallsOf(copySame ? "RenderMediaSample" : "MatToMediaSample");
      if (copySame) {
        // The first unit of a range gets one output time, the others two.
        ASSERT_EQ(calls.size() - before, t == 0 ? 1u : 2u);
        for (size_t i = before; i < calls.size(); ++i) EXPECT_EQ(calls[i].position->mediaTimeMs, t);
        if (t > 0) {
          EXPECT_NE(calls[before].position->clipTimeMs, calls[before + 1].position->clipTimeMs);
        }
      } else {
        EXPECT_EQ(out.size(), calls.size() - before);
        EXPECT_EQ(out.size(), t == 0 ? 1u : 2u);  // the first unit has nothing to interpolate from
        // The last frame of the unit is the unit's own picture.
        EXPECT_EQ(ReadCodes(*out.back()->unit->samples[0]->GetFrame()).first.mediaTimeMs, t);
      }
      all.insert(all.end(), out.begin(), out.end());
    }
    EXPECT_EQ(rig.render->CountOf("RenderToMat"), copySame ? 0u : 5u);
    for (size_t i = 1; i < all.size(); ++i) EXPECT_EQ(Pts(*all[i]) - Pts(*all[i - 1]), 1000) << i;
  }
}

// A repeat range and the unit after it go through the raw inserter, which is
// dropped at the unit after that.
TEST(RenderComponentVideo, RepeatRangeUsesTheRawInserter) {
  const std::vector<ClipSpeedSegment> segments = {{2.0, 0, 200, 25.0}, {1.0, 200, 4000, 0}};
  Rig rig({25, 1}, {25, 1}, segments);
  rig.Prepare();
  SuperMediaUnitList all;
  std::vector<bool> raw;
  for (int64_t t = 0; t < 320; t += 40) {
    auto out = FeedAndDrain(*rig.comp, CodeVideoUnit(1, t));
    all.insert(all.end(), out.begin(), out.end());
    raw.push_back(rig.comp->HasRawInsert());
  }
  // Units 0..160 are in the range, 200 is the first after it, 240 the second.
  EXPECT_EQ(raw, std::vector<bool>({true, true, true, true, true, true, false, false}));
  ASSERT_FALSE(all.empty());
  for (size_t i = 1; i < all.size(); ++i) EXPECT_GT(Pts(*all[i]), Pts(*all[i - 1])) << i;
}

// With the 30 fps conversion, the raw inserter's units take the converter's
// output times one by one: no time is skipped while the inserter has nothing
// to hand out.
TEST(RenderComponentVideo, RepeatRangeAtThirtyKeepsTheClock) {
  const std::vector<ClipSpeedSegment> segments = {{2.0, 0, 200, 25.0}, {1.0, 200, 4000, 0}};
  Rig rig({30, 1}, {25, 1}, segments);
  rig.Prepare();
  const auto all = rig.FeedVideo(40, 400);
  ASSERT_GT(all.size(), 5u);
  for (size_t i = 1; i < all.size(); ++i) {
    const int64_t step = all[i]->position->clipTimeMs - all[i - 1]->position->clipTimeMs;
    EXPECT_TRUE(step == 33 || step == 34) << i << ": " << all[i - 1]->position->clipTimeMs << " -> "
                                          << all[i]->position->clipTimeMs;
  }
  EXPECT_EQ(all.front()->position->clipTimeMs, 0);
}

// The filter sees positions shifted by the lead-in.
TEST(RenderComponentVideo, FilterPositionAddsTheLeadIn) {
  Rig rig({30, 1}, {30, 1}, {}, 4000, 1000);  // widened start -500 ms: 15 lead-in frames
  std::vector<MediaPosition> seen;
  rig.comp->SetPositionFilter([&](const MediaPosition& p) {
    seen.push_back(p);
    return p.outputTimeMs % 2 == 0;
  });
  rig.Prepare(2000);
  Drain(*rig.comp);
  FeedAndDrain(*rig.comp, CodeVideoUnit(1, 0));  // the first output decides the lead-in
  ASSERT_EQ(rig.comp->LeadInMs(), 500);
  seen.clear();
  const MediaPosition p(1, 100, 40, 2040);
  const bool answer = rig.comp->FilterPosition(p);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].clipTimeMs, 540);
  EXPECT_EQ(seen[0].outputTimeMs, 2540);
  EXPECT_EQ(seen[0].mediaTimeMs, 100);
  EXPECT_TRUE(answer);
  // Renders get the filter's answer in their hint.
  FeedAndDrain(*rig.comp, CodeVideoUnit(1, 33));
  const auto last = rig.render->CallsOf("RenderMediaSample").back();
  EXPECT_EQ(last.hint.filterPosition, (last.position->outputTimeMs + 500) % 2 == 0);
}

// Over a clip of random speed segments the written pts rise by exactly one
// output frame each, and their count is the clip's output duration in frames
// (within one per segment: the first unit of a range gets one output time).
// Slowed by at most 2: a range slowed by 3 starts 2 frames short.
TEST(RenderComponentVideo, OutputFramesFollowTheClipDuration) {
  std::mt19937 rng(93);
  const double scales[] = {0.5, 1.0, 1.0, 2.0};
  const size_t kScales = std::size(scales);
  for (const bool copySame : {true, false}) {
    for (int round = 0; round < 3; ++round) {
      std::vector<ClipSpeedSegment> segments;
      int64_t t = 0;
      while (t < 3000) {
        const int64_t len = 200 + 40 * static_cast<int64_t>(rng() % 15);
        segments.push_back({scales[rng() % kScales], t, std::min<int64_t>(t + len, 3000), 0});
        t += len;
      }
      SCOPED_TRACE(std::to_string(copySame) + " round " + std::to_string(round));
      Rig rig({25, 1}, {25, 1}, segments, 3000);
      rig.comp->SetCopySameFrame(copySame ? 1 : 0);
      rig.Prepare();
      const auto units = rig.FeedVideo(40, 3000);
      ASSERT_FALSE(units.empty());
      for (size_t i = 1; i < units.size(); ++i) ASSERT_EQ(Pts(*units[i]) - Pts(*units[i - 1]), 1000) << i;
      const double frames = static_cast<double>(rig.clip->GetDuration()) / 40.0;
      EXPECT_NEAR(static_cast<double>(units.size()), frames, static_cast<double>(segments.size()));
    }
  }
}

// Three lead-in frames at 30 fps: copy, silence up to the copy's time, three
// times; then the clip's own units continue both clocks.
TEST(RenderComponentLeadIn, CopiesOfTheFirstFrameWithSilence) {
  for (const bool defaultConverter : {true, false}) {
    SCOPED_TRACE(defaultConverter);
    Rig rig({30, 1}, {30, 1}, {}, 4000, 200);  // widened start -100 ms
    rig.WithAudio(false);
    if (defaultConverter) rig.comp->SetCutsceneConverter(nullptr);
    else rig.comp->SetCutsceneConverter(std::make_shared<SoftwareFrameConverter>());
    rig.Prepare(1000);
    auto first = CodeVideoUnit(1, 0);
    const auto out = FeedAndDrain(*rig.comp, first);
    EXPECT_EQ(rig.comp->LeadInMs(), 100);
    EXPECT_EQ(rig.comp->LeadInFramesLeft(), 0);
    // copies at 0, 33, 66 ms; after each, silence until the audio clock
    // (21.33 ms frames) has caught up; then the rendered frame at 100.
    int64_t videoNow = -1, audioNow = 0;  // the audio clock starts at 0
    size_t copies = 0;
    std::vector<int64_t> videoTimes;
    for (const auto& u : out) {
      if (u->unit->type == kMediaUnitVideo) {
        if (copies < 3) {
          ++copies;
          // Each copy shows the first frame; silence came before the next one.
          EXPECT_EQ(ReadCodes(*u->unit->samples[0]->GetFrame()).first, (FrameCode{1, 0}));
          if (videoNow >= 0) {
            EXPECT_GE(audioNow, videoNow);
          }
        }
        videoNow = u->position->clipTimeMs;
        videoTimes.push_back(videoNow);
        EXPECT_EQ(u->position->outputTimeMs, 1000 + videoNow);
      } else {
        audioNow = u->position->clipTimeMs;
        EXPECT_TRUE(IsSilent(*u->unit->samples[0]->GetFrame()));
        EXPECT_EQ(u->position->outputTimeMs, 1000 + audioNow);
      }
    }
    EXPECT_EQ(copies, 3u);
    EXPECT_EQ(videoTimes, std::vector<int64_t>({0, 33, 67, 100}));
    // Silence ran until the audio clock reached the third copy's time.
    EXPECT_GE(audioNow, 66);
    EXPECT_LT(audioNow, 66 + 22);
    EXPECT_EQ(rig.render->CountOf("RenderMediaSample"), 1u);

    // The clip's audio now follows the audio clock.
    const auto audio = FeedAndDrain(*rig.comp, ToneAudioUnit(0, 1, 0.5f));
    ASSERT_EQ(audio.size(), 1u);
    EXPECT_GT(audio[0]->position->clipTimeMs, audioNow);
    EXPECT_FALSE(IsSilent(*audio[0]->unit->samples[0]->GetFrame()));
    const auto video = FeedAndDrain(*rig.comp, CodeVideoUnit(1, 33));
    ASSERT_EQ(video.size(), 1u);
    EXPECT_EQ(video[0]->position->clipTimeMs, 133);
  }
}

// Lead-in copies are deep copies: changing the first frame afterwards does
// not change them.
TEST(RenderComponentLeadIn, CopiesOwnTheirPixels) {
  Rig rig({30, 1}, {30, 1}, {}, 4000, 200);
  rig.Prepare();
  ASSERT_EQ(rig.comp->InputUnit(CodeVideoUnit(1, 0)), nullptr);
  SuperMediaUnitList batch;
  std::shared_ptr<Error> err;
  ASSERT_TRUE(rig.comp->NextOutputUnit(batch, err));
  ASSERT_EQ(batch.size(), 1u);
  const auto copy = batch[0]->unit->samples[0]->GetFrame();
  SuperMediaUnitList rest = Drain(*rig.comp);
  const auto rendered = rest.back()->unit->samples[0]->GetFrame();
  EXPECT_NE(copy->buf[0], rendered->buf[0]);
  const uint8_t before = copy->data[0][0];
  rendered->data[0][0] = static_cast<uint8_t>(before + 1);
  EXPECT_EQ(copy->data[0][0], before);
}

// No previous clip: no lead-in, pending goes out unchanged.
TEST(RenderComponentLeadIn, NoneWithoutATransition) {
  Rig rig({30, 1}, {30, 1});
  rig.WithAudio(false);
  rig.Prepare(700);
  const auto out = FeedAndDrain(*rig.comp, CodeVideoUnit(1, 0));
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(rig.comp->LeadInMs(), 0);
  EXPECT_EQ(out[0]->position->outputTimeMs, 700);
  SuperMediaUnitList none;
  std::shared_ptr<Error> err;
  EXPECT_FALSE(rig.comp->NextOutputUnit(none, err));
  EXPECT_EQ(err, nullptr);
}

struct AudioCase {
  const char* name;
  bool hasAudio;
  bool mute;
  double timeScale;
  int32_t samples;
  bool expectSilence;
};

TEST(RenderComponentAudio, SpeedMuteAndMissingTrack) {
  const AudioCase cases[] = {
      {"speed 1", true, false, 1.0, 1, false},
      {"muted", true, true, 1.0, 1, true},
      {"half speed", true, false, 2.0, 1, true},
      {"no audio track", false, false, 1.0, 1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig({30, 1}, {30, 1}, {{c.timeScale, 0, 4000, 0}});
    if (c.hasAudio) rig.WithAudio(c.mute);
    rig.Prepare(3000);
    SuperMediaUnitList out;
    for (int64_t t = 0; t < 200; t += 21) {
      auto o = FeedAndDrain(*rig.comp, ToneAudioUnit(t, c.samples, 0.25f));
      out.insert(out.end(), o.begin(), o.end());
    }
    if (!c.hasAudio) {
      EXPECT_TRUE(out.empty());
      continue;
    }
    ASSERT_FALSE(out.empty());
    int64_t lastPts = -1;
    for (const auto& u : out) {
      const auto& f = u->unit->samples[0]->GetFrame();
      EXPECT_EQ(IsSilent(*f), c.expectSilence);
      EXPECT_EQ(f->nb_samples, 1024);
      EXPECT_EQ(f->ch_layout.nb_channels, 2);
      EXPECT_EQ(f->format, AV_SAMPLE_FMT_FLTP);
      EXPECT_NE(f->pts, 1000);  // rebuilt
      EXPECT_GT(f->pts, lastPts);
      lastPts = f->pts;
      EXPECT_EQ(u->unit->timeMs, av_rescale_q(f->pts, {1, 48000}, {1, 1000}));
      EXPECT_EQ(u->position->outputTimeMs, 3000 + u->unit->timeMs);
    }
    if (c.timeScale == 2.0) {
      EXPECT_GT(out.size(), 10u);  // twice the output time
    }
  }
}

// More samples than rebuilt pts: the size line is logged, the first samples
// get the rebuilt pts and the rest keep their own.
TEST(RenderComponentAudio, MoreSamplesThanRebuiltPts) {
  Rig rig({30, 1}, {30, 1});
  rig.WithAudio(false);
  rig.Prepare();
  LogCapture log;
  const auto out = FeedAndDrain(*rig.comp, ToneAudioUnit(0, 3, 0.25f));
  EXPECT_NE(log.text().find("input sample size != audio pts rebuild size ~~~~~~~~~~~~"), std::string::npos);
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(out[0]->unit->samples[0]->GetFrame()->pts, 0);
  EXPECT_EQ(out[1]->unit->samples[0]->GetFrame()->pts, 1001);
  EXPECT_EQ(out[2]->unit->samples[0]->GetFrame()->pts, 1002);
  // Media times spread over the frame duration (21 ms).
  EXPECT_EQ(out[1]->position->mediaTimeMs, 7);
  EXPECT_EQ(out[2]->position->mediaTimeMs, 14);
}

TEST(RenderComponentAudio, MutedUnitWithoutSamplesGivesNothing) {
  Rig rig({30, 1}, {30, 1});
  rig.WithAudio(true);
  rig.Prepare();
  EXPECT_TRUE(FeedAndDrain(*rig.comp, std::make_shared<MediaUnit>(kMediaUnitAudio, 0)).empty());
}

// Transition and turn-back frames are the render's, with the incoming
// unit's times.
TEST(RenderComponentVideo, CutAndTurnBackUnits) {
  Rig rig({30, 1}, {30, 1});
  rig.Prepare();
  auto outgoing = std::make_shared<SuperMediaUnit>(
      SuperMediaUnit{CodeVideoUnit(0, 3900), std::make_shared<MediaPosition>(0, 3900, 3900, 3900)});
  auto incoming = std::make_shared<SuperMediaUnit>(
      SuperMediaUnit{CodeVideoUnit(1, 40), std::make_shared<MediaPosition>(1, 40, 40, 4040)});
  std::shared_ptr<SuperMediaUnit> cut;
  ASSERT_EQ(rig.comp->RenderCutUnit(outgoing, incoming, cut), nullptr);
  ASSERT_TRUE(cut);
  EXPECT_EQ(cut->unit->timeMs, 40);
  EXPECT_EQ(cut->position, incoming->position);
  EXPECT_EQ(Pts(*cut), 40);
  const CodePair codes = ReadCodes(*cut->unit->samples[0]->GetFrame());
  EXPECT_EQ(codes.first, (FrameCode{0, 3900}));
  EXPECT_EQ(codes.second, (FrameCode{1, 40}));

  std::shared_ptr<SuperMediaUnit> back;
  ASSERT_EQ(rig.comp->RenderTurnBackUnit(incoming, back), nullptr);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->unit->timeMs, 40);
  std::shared_ptr<SuperMediaUnit> untouched;
  auto empty = std::make_shared<SuperMediaUnit>(
      SuperMediaUnit{std::make_shared<MediaUnit>(kMediaUnitVideo, 0), incoming->position});
  ASSERT_EQ(rig.comp->RenderTurnBackUnit(empty, untouched), nullptr);
  EXPECT_FALSE(untouched);

  rig.render->FailAt("RenderCutMediaSample", 0);
  std::shared_ptr<SuperMediaUnit> none;
  EXPECT_NE(rig.comp->RenderCutUnit(outgoing, incoming, none), nullptr);
  EXPECT_FALSE(none);
  rig.comp->WillRenderTurnBack(nullptr, nullptr, nullptr);
  rig.comp->EndCutRender(nullptr, nullptr, nullptr);
  EXPECT_EQ(rig.render->CountOf("WillRenderTurnBack"), 1u);
  EXPECT_EQ(rig.render->CountOf("EndCutRender"), 1u);
}

}  // namespace
}  // namespace cor::testing_support
