// The ruler's mapping at every zoom level (round trips over the first 20000
// pixels against the closed form), its ticks, and the cursor's snapping order.
#include <gtest/gtest.h>
#include <QSignalSpy>
#include <cmath>

#include "models/project_settings.h"
#include "models/stitching_prefs.h"
#include "models/timeline/play_rate_track.h"
#include "models/timeline_settings.h"
#include "widgets/timeline/ruler.h"

namespace atelier {
namespace {

// The project's speed-ramp track, made on first use.
play_rate::SrcTimePlayRateTrack& rampTrack(ProjectSettings& project) {
  const auto prefs = project.stitchingPrefs();
  if (!prefs->playRateTrack())
    prefs->setPlayRateTrack(std::make_shared<play_rate::SrcTimePlayRateTrack>());
  return *prefs->playRateTrack();
}

TEST(RulerTest, RoundTripsAtEveryZoomLevel) {
  // Pixels per second as exact fractions (numerator / 16).
  const int64_t pixelsPerSecond16[] = {800, 640, 480, 240, 120, 60, 24, 12, 6, 3};
  for (int level = 1; level <= kRulerZoomLevelCount; ++level) {
    Ruler ruler;
    ruler.applyZoomLevel(level);
    const int64_t pps16 = pixelsPerSecond16[level - 1];
    ASSERT_DOUBLE_EQ(ruler.pixelsPerSecond(), pps16 / 16.0) << level;
    for (int p = 0; p < 20000; ++p) {
      const qlonglong t = ruler.pixel2Millisecond(p);
      ASSERT_EQ(t, int64_t{p} * 16000 / pps16) << level << " " << p;
      ASSERT_EQ(ruler.millisecond2PixelCeil(t), p) << level << " " << p;
    }
    for (qlonglong t = 0; t < 2000000; t += 997) {
      const int p = ruler.millisecond2PixelFloor(t);
      const qlonglong back = ruler.pixel2Millisecond(p);
      ASSERT_LE(back, t) << level << " " << t;
      // The pixel starts less than one pixel's time before t (in sixteenths
      // of a pixel: t x pps16 - p x 16000 < 16000), and back is that start
      // in whole milliseconds, truncated.
      ASSERT_LT(t * pps16 - int64_t{p} * 16000, 16000) << level << " " << t;
      ASSERT_EQ(back, int64_t{p} * 16000 / pps16) << level << " " << t;
    }
  }
}

TEST(RulerTest, EdgeValuesAndTicks) {
  Ruler ruler;
  ruler.applyZoomLevel(1);
  EXPECT_EQ(ruler.pixel2Millisecond(-1), -20);
  EXPECT_EQ(ruler.millisecond2PixelFloor(-1), -1);
  EXPECT_EQ(ruler.millisecond2PixelCeil(-1), 0);
  EXPECT_EQ(ruler.tickCount(101), 3);
  EXPECT_EQ(ruler.getTickPosition(3), 150);
  EXPECT_EQ(ruler.getSubTickPosition(3), 30);
  EXPECT_EQ(ruler.getTickTimeCode(75), "00:01:15");
  QSignalSpy factor(&ruler, &Ruler::tickCntPerSecChanged);
  ruler.applyZoomLevel(10);
  EXPECT_EQ(factor.count(), 1);
  EXPECT_EQ(ruler.pixel2Millisecond(1), 5333);
  EXPECT_EQ(ruler.getTickTimeCode(1), "00:02:40");
  EXPECT_EQ(ruler.getSubTickPosition(1), 6);
  ruler.applyZoomLevel(0);  // no such level
  EXPECT_EQ(factor.count(), 1);
  ruler.applyZoomLevel(4);  // 30 px a tick, a tick every 2 s
  EXPECT_EQ(ruler.ticksInRange(95, 20), (std::vector<int64_t>{0, 2000, 4000, 6000, 8000}));
  EXPECT_EQ(ruler.ticksInRange(30, 30), (std::vector<int64_t>{2000}));
}

// A project of 20 s, trims at 4100 and 16000 ms, key frames at 6100 and
// 6400 ms; with the ramp, 10000..11000 ms of source time at half rate.
std::shared_ptr<ProjectSettings> snapProject(bool withRamp) {
  auto project = std::make_shared<ProjectSettings>();
  project->timelineSettings()->duration = 20000;
  project->timelineSettings()->trim_start = 4100;
  project->timelineSettings()->trim_end = 16000;
  project->addKeyFrame(KeyFrame("a", 6100, defaultCameraTransform()));
  project->addKeyFrame(KeyFrame("b", 6400, defaultCameraTransform()));
  if (withRamp) rampTrack(*project).addItem({10000, 11000}, play_rate::halfRate());
  return project;
}

TEST(CursorPointerTest, SnappingTable) {
  struct Case {
    const char* what;
    bool project;
    bool ramp;
    bool keyFrames;
    bool active;
    int pixel;
    qlonglong time;
    int status;
  };
  // Zoom level 1: 50 px a second, 20 ms a pixel, a tick every 50 px.
  const Case cases[] = {
      {"without project a tick 12 px off", false, false, false, true, 88, 2000, 1},
      {"a tick 13 px off", false, false, false, true, 63, 1000, 1},
      {"15 px from every tick is free", false, false, false, true, 65, 1300, 0},
      {"trim start 14 px off wins over a tick 9 px off", true, false, false, true, 191, 4100, 1},
      {"trim end", true, false, false, true, 805, 16000, 1},
      {"no key frames without key-frame snapping", true, false, false, true, 316, 6320, 0},
      {"the first key frame wins over a nearer later one", true, false, true, true, 316, 6100, 1},
      {"the later key frame when the first is too far", true, false, true, true, 322, 6400, 1},
      {"ramp start in played time", true, true, false, true, 508, 10000, 1},
      {"ramp end in played time (half rate doubles it)", true, true, false, true, 610, 12000, 1},
      {"clip end", true, false, false, true, 1005, 20000, 1},
      {"start 0", true, false, false, true, 9, 0, 1},
      {"inactive never snaps", true, false, true, false, 191, 3820, 0},
  };
  for (const Case& c : cases) {
    Ruler ruler;
    ruler.applyZoomLevel(1);
    CursorPointer cursor(&ruler);
    if (c.project) cursor.setProject(snapProject(c.ramp));
    cursor.setKeyFrameSnapping(c.keyFrames);
    if (!c.active) cursor.setActive(false);
    QSignalSpy moved(&cursor, &CursorPointer::currentPositionChanged);
    cursor.onMousePositionChanged(c.pixel);
    EXPECT_EQ(moved.count(), 1) << c.what;
    EXPECT_EQ(cursor.cursorTimePosition(), c.time) << c.what;
    EXPECT_EQ(cursor.status(), c.status) << c.what;
    EXPECT_EQ(cursor.cursorPixelPosition(), ruler.millisecond2PixelCeil(c.time)) << c.what;
  }
}

TEST(CursorPointerTest, CandidateOrder) {
  Ruler ruler;
  ruler.applyZoomLevel(1);
  CursorPointer cursor(&ruler);
  cursor.setProject(snapProject(true));
  cursor.setKeyFrameSnapping(true);
  // trims, key frames (the reserved one at 0 first), the ramp's ends, the
  // duration and 0, then the ticks from 50 px below to 50 px above.
  EXPECT_EQ(cursor.snapCandidates(100), (std::vector<int64_t>{4100, 17000, 0, 6100, 6400, 10000,
                                                              12000, 21000, 0, 1000, 2000, 3000}));
  cursor.setActive(false);
  EXPECT_TRUE(cursor.snapCandidates(100).empty());
}

}  // namespace
}  // namespace atelier
