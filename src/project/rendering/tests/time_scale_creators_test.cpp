// The time-scale creators: the player's and the exporter's records field by
// field, and the speed-ramp track rebuilt from a visit.
#include <gtest/gtest.h>
#include <stdexcept>

#include "project/rendering/time_scale_creators.h"

namespace atelier {
namespace {

TEST(TimeScaleCreatorsTest, PlayerAndExporterRecords) {
  PlayerTimeScaleCreator player;
  ExporterTimeScaleCreator exporter;
  for (TimeScaleCreator* creator : std::initializer_list<TimeScaleCreator*>{&player, &exporter}) {
    creator->addSegment({5000, 2000}, 2.0);
    creator->addSegment({7000, 9000}, 0.25);
  }
  ASSERT_EQ(player.segments().size(), 2u);
  const cor::TimeScale& p = player.segments()[0];
  EXPECT_EQ(p.scaleStartTimeMs, 2000.0);
  EXPECT_EQ(p.scaleEndTimeMs, 5000.0);
  EXPECT_EQ(p.factor, 0.5);
  EXPECT_EQ(p.repeatFps, 30.0);
  EXPECT_FALSE(p.keyFramesOnly);
  EXPECT_EQ(player.segments()[1].factor, 4.0);

  ASSERT_EQ(exporter.segments().size(), 2u);
  const cor::ClipSpeedSegment& e = exporter.segments()[0];
  EXPECT_EQ(e.timeScale, 0.5);
  EXPECT_EQ(e.start, 2000);
  EXPECT_EQ(e.end, 5000);
  // Here the two records differ for the same input: the player's carries a repeat rate of 30, the
  // exporter's 0.
  EXPECT_EQ(e.repeatFps, 0.0);

  // The player's segments handed to the exporter are the exporter's own.
  const auto converted = player.exportSegments();
  ASSERT_EQ(converted.size(), exporter.segments().size());
  for (size_t i = 0; i < converted.size(); ++i) {
    EXPECT_EQ(converted[i].timeScale, exporter.segments()[i].timeScale);
    EXPECT_EQ(converted[i].start, exporter.segments()[i].start);
    EXPECT_EQ(converted[i].end, exporter.segments()[i].end);
    // The conversion must reset the repeat rate, because the player's own segments hold 30.
    EXPECT_EQ(converted[i].repeatFps, 0.0);
  }
}

TEST(TimeScaleCreatorsTest, PlayRateTrackFromAVisit) {
  auto source = std::make_shared<play_rate::SrcTimePlayRateTrack>();
  source->addItem({1000, 3000}, play_rate::doubleRate());
  source->addItem({3000, 4000}, play_rate::eighthRate());
  PlayRateTrackCreator creator;
  play_rate::MediaTimePlayRateTrack media(source);
  media.accept({0, 6000}, creator);
  const auto& track = *creator.track();
  // Two items go in and four come out: the visit of 0 to 6000 also reports the uncovered stretches
  // 0 to 1000 and 4000 to 6000.
  ASSERT_EQ(track.itemCount(), 4u);
  EXPECT_EQ(track.getItemRate(1), play_rate::doubleRate());
  EXPECT_EQ(track.getItemRange(3), (play_rate::Range{4000, 6000}));

  struct Case {
    double rate;
    // A rate is matched to a named one with some tolerance, so 0.1250000001 is still "1/8"; 3.0
    // and 0.0 match none and are kept as "None" rather than refused.
    const char* text;
  } cases[] = {{3.0, "None"}, {0.1250000001, "1/8"}, {64.0, "64x"}, {0.0, "None"}};
  PlayRateTrackCreator rates;
  int64_t at = 0;
  for (const Case& c : cases) {
    // Each range starts where the last one ended, which does not count as an overlap.
    rates.addSegment({at + 100, at}, c.rate);
    EXPECT_EQ(rates.track()->getItemRate(rates.track()->itemCount() - 1).text, c.text) << c.rate;
    at += 100;
  }
  try {
    rates.addSegment({50, 150}, 2.0);
    ADD_FAILURE() << "an overlapping range was accepted";
  } catch (const std::invalid_argument& error) {
    EXPECT_STREQ(error.what(), "Range is overlapped with exist item.");
  }
  // The refused range, which cut into both 0 to 100 and 100 to 200, leaves the track as it was.
  EXPECT_EQ(rates.track()->itemCount(), 4u);
}

}  // namespace
}  // namespace atelier
