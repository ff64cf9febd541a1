// Output clocks: stretches of video and audio frames on one timeline, and the
// export-wide pts numbering.
#include "exporter/util/TimeManager.h"

#include <gtest/gtest.h>
#include "exporter_testing/LogCapture.h"

namespace cor {
namespace {

using testing_support::LogCapture;

// Each stretch counts its own frames on top of a start time taken from the stretch before. The
// first Step lands on that start, so n steps put the clock n - 1 frames in, while the next stretch
// begins a full n frames in.
TEST(TimeManagers, VideoStretchesFollowEachOther) {
  VideoTimeManager m;
  LogCapture first;
  ASSERT_TRUE(m.InitNextVideo({30000, 1001}, {1, 30000}));
  const std::string firstLog = first.text();
  EXPECT_DOUBLE_EQ(m.StepUnits(), 1001.0);
  // The log carries the whole part of the rate: 29.97 shows as 29.
  EXPECT_NE(firstLog.find("init next video frame rate:29 start time:0"), std::string::npos)
      << firstLog;
  for (int i = 0; i < 3; ++i) m.Step();
  EXPECT_EQ(m.Pts(), 2002);
  // 2002 / 30000 s is 66.73 ms, so times round to the nearest millisecond; cutting off would give
  // 66.
  EXPECT_EQ(m.ElapsedMs(), 67);
  EXPECT_EQ(m.NowMs(), 67);
  EXPECT_EQ(m.NowPts(), 2002);
  EXPECT_EQ(m.FrameDurationMs(), 33);

  // The next stretch starts after the third frame: rescale of 3 x 1001.
  LogCapture second;
  ASSERT_TRUE(m.InitNextVideo({25, 1}, {1, 1000}));
  const std::string secondLog = second.text();
  // 3003 / 30000 s is 100.1 ms, read back as 100. Starting at the last frame's own time, 67, would
  // make the stretches overlap.
  EXPECT_EQ(m.StartMs(), 100);
  EXPECT_NE(secondLog.find("init next video frame rate:25 start time:100"), std::string::npos)
      << secondLog;
  EXPECT_DOUBLE_EQ(m.StepUnits(), 40.0);
  m.Step();
  EXPECT_EQ(m.NowMs(), 100);
  m.Step();
  EXPECT_EQ(m.NowMs(), 140);
  // The pts includes the start: 100 plus one step of 40, in 1/1000.
  EXPECT_EQ(m.NowPts(), 140);

  m.SetStartMs(1000);
  // Moving the start leaves the 40 ms already stepped in place.
  EXPECT_EQ(m.NowMs(), 1040);

  // Reset keeps rate, time base and step and starts the timeline again.
  m.Reset();
  EXPECT_EQ(m.NowMs(), 0);
  EXPECT_EQ(m.Count(), 0);
  EXPECT_EQ(m.FrameRate().num, 25);
  EXPECT_EQ(m.TimeBase().den, 1000);
  EXPECT_DOUBLE_EQ(m.StepUnits(), 40.0);
  // The first Step after Reset lands on 0 again, so reaching 40 takes two.
  m.Step();
  m.Step();
  EXPECT_EQ(m.NowMs(), 40);
}

TEST(TimeManagers, AudioStretches) {
  struct Case {
    int32_t samples, rate;
    AVRational tb;
    uint32_t usedSamples;
    double step;
    int64_t frameMs;
  };
  // The step is samples / rate in time-base units: 960 / 48000 s is 20 ms, or 20 units of 1/1000.
  // With a base of 1 / rate it equals the sample count. Durations round: 21.33 to 21, 23.22 to 23.
  const Case cases[] = {
      {1024, 48000, {1, 48000}, 1024, 1024.0, 21},
      {0, 48000, {1, 48000}, 1024, 1024.0, 21},  // 0 samples per frame: 1024
      {1024, 44100, {1, 44100}, 1024, 1024.0, 23},
      {960, 48000, {1, 1000}, 960, 20.0, 20},
  };
  for (const Case& c : cases) {
    AudioTimeManager m;
    ASSERT_TRUE(m.InitNextAudio(c.samples, c.rate, c.tb));
    EXPECT_EQ(m.SamplesPerFrame(), c.usedSamples);
    EXPECT_DOUBLE_EQ(m.StepUnits(), c.step) << c.samples << "@" << c.rate;
    EXPECT_EQ(m.FrameDurationMs(), c.frameMs) << c.samples << "@" << c.rate;
  }
  AudioTimeManager m;
  LogCapture log;
  ASSERT_TRUE(m.InitNextAudio(1024, 48000, {1, 48000}));
  for (int i = 0; i < 48; ++i) m.Step();  // the 48th frame starts at 47 x 1024 samples
  ASSERT_TRUE(m.InitNextAudio(1024, 44100, {1, 44100}));
  const std::string text = log.text();
  EXPECT_NE(text.find("init next audio rate:48000 start time:0"), std::string::npos) << text;
  // 48 x 1024 samples at 48 per ms make 1024 ms: a time that merely happens to equal the frame
  // size.
  EXPECT_NE(text.find("init next audio rate:44100 start time:1024"), std::string::npos) << text;
  m.Reset();
  EXPECT_EQ(m.NowMs(), 0);
  EXPECT_EQ(m.SampleRate(), 44100);
  EXPECT_DOUBLE_EQ(m.StepUnits(), 1024.0);
}

// A zero rate or time-base numerator would divide by zero; it is refused and
// the clock keeps what it had.
TEST(TimeManagers, ZeroRatesAreRefused) {
  VideoTimeManager v;
  ASSERT_TRUE(v.InitNextVideo({30, 1}, {1, 30000}));
  v.Step();
  v.Step();
  struct Case {
    AVRational rate, tb;
  };
  for (const Case& c : {Case{{0, 1}, {1, 30000}}, Case{{30, 1}, {0, 30000}}}) {
    LogCapture log;
    EXPECT_FALSE(v.InitNextVideo(c.rate, c.tb));
    const std::string text = log.text();
    EXPECT_NE(text.find(" E "), std::string::npos) << text;
    EXPECT_DOUBLE_EQ(v.StepUnits(), 1000.0);
    EXPECT_EQ(v.TimeBase().den, 30000);
    EXPECT_EQ(v.NowMs(), 33);
  }
  // The third step reaches 2000 / 30000 s, 66.67 ms, which shows that the frame count survived
  // both refusals too.
  v.Step();
  EXPECT_EQ(v.NowMs(), 67);

  AudioTimeManager a;
  // The first element spells out its type because the loop deduces the list's element type from
  // it; the bare braces after it have none.
  for (auto [rate, tb] : {std::pair<int32_t, AVRational>{0, {1, 48000}}, {48000, {0, 48000}}}) {
    LogCapture log;
    EXPECT_FALSE(a.InitNextAudio(1024, rate, tb));
    const std::string text = log.text();
    EXPECT_NE(text.find(" E "), std::string::npos) << text;
    // No call has succeeded on this manager, so 48000 and 1024 are the values it starts with.
    EXPECT_EQ(a.SampleRate(), 48000);
    EXPECT_DOUBLE_EQ(a.StepUnits(), 1024.0);
  }
}

TEST(TimeManagers, PtsManagerNumbersFromZero) {
  PtsManager m(1001, {1, 30000});
  EXPECT_EQ(m.Next(), 0);
  EXPECT_EQ(m.TimeMs(), 0);
  EXPECT_EQ(m.Next(), 1001);
  EXPECT_EQ(m.Next(), 2002);
  EXPECT_EQ(m.TimeMs(), 67);
  EXPECT_EQ(m.Pts(), 2002);
  EXPECT_EQ(m.FrameDurationMs(), 33);
  // The first argument is the pts step, not a rate: one unit of 1/25 s is 40 ms.
  PtsManager p25(1, {1, 25});
  p25.Next();
  p25.Next();
  EXPECT_EQ(p25.TimeMs(), 40);
  EXPECT_EQ(p25.FrameDurationMs(), 40);
}

}  // namespace
}  // namespace cor
