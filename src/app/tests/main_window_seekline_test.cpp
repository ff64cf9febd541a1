// Drags on the main window in and out of Seekline mode, entered as the user
// does: a video previewed with its project, the player paused away from key
// frames and tracked areas.
#include <QApplication>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>
#include <memory>

#include <gtest/gtest.h>

#include "app/atelier_application.h"
#include "app/corvana_atelier.h"
#include "models/project_settings.h"
#include "models/stitching_prefs.h"
#include "models/timeline/play_rate_track.h"
#include "models/timeline_settings.h"
#include "player_fixture.h"
#include "widgets/player_canvas.h"
#include "widgets/player_widget.h"
#include "models/timeline/camera_transform.h"
#include "seekline/seekline_area.h"
#include "seekline/seekline_area_list_model.h"
#include "widgets/timeline/timeline_panel.h"
#include "widgets/timeline/timeline_quick_widget.h"
#include "llog_testing/wait_limit.h"

namespace atelier {
namespace {

using namespace player_testing;

// A project as the import makes it: with its speed-ramp track.
void giveRampTrack(ProjectSettings& project) {
  if (!project.stitchingPrefs()->playRateTrack())
    project.stitchingPrefs()->setPlayRateTrack(std::make_shared<play_rate::SrcTimePlayRateTrack>());
}

// The window shown on the display, the plug-in's offer kept away.
bool showWindow(CorvanaAtelier& window) {
  AtelierApplication::instance()->setPluginMarketingAllowed(false);
  window.resize(1400, 900);
  window.show();
  return QTest::qWaitForWindowExposed(&window, llog_testing::WaitLimitMs(5000));
}

TEST(MainWindowSeeklineTest, DragsAreRefusedInSeeklineModeAndAcceptedAfterIt) {
  if (!haveDisplay()) GTEST_SKIP() << "no X display for the player";
  ASSERT_FALSE(video().path.isEmpty());
  const auto project = video().project;
  giveRampTrack(*project);
  project->timelineSettings()->trim_start = 0;
  project->timelineSettings()->trim_end = 2000;
  AtelierApplication* app = AtelierApplication::instance();
  CorvanaAtelier window;
  ASSERT_TRUE(showWindow(window));
  // The video previewed as the window does it, paused at its start.
  PlayerCanvas* canvas = window.playerCanvas();
  QSignalSpy prepared(canvas, &PlayerCanvas::playerPrepareFinished);
  const PreviewFilePath request = previewOf(video().path);
  window.timelinePanel()->OnActiveFileChanged();
  window.timelinePanel()->setActive(true, request);
  window.timelinePanel()->loadClip(request);
  window.playerWidget()->updateControls(true, request);
  window.playerWidget()->OnPreviewFile(request);
  ASSERT_TRUE(QTest::qWaitFor([&] { return prepared.count() == 1; }, llog_testing::WaitLimitMs(kWaitMs)));
  canvas->PauseIfPlaying();
  QSignalSpy seeked(canvas, &PlayerCanvas::playerSeekCompleted);
  canvas->OnSeekPlayer(1600);
  ASSERT_TRUE(QTest::qWaitFor([&] { return seeked.count() >= 1; }, llog_testing::WaitLimitMs(kWaitMs)));

  QMimeData data;
  data.setUrls({QUrl::fromLocalFile(video().path)});
  auto entered = [&] {
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    enter.setAccepted(false);
    QApplication::sendEvent(&window, &enter);
    return enter.isAccepted();
  };
  EXPECT_TRUE(entered());
  window.OnEnterSeekline();
  ASSERT_TRUE(window.seeklineMode());
  EXPECT_FALSE(entered());
  emit canvas->cancelSeekline();
  EXPECT_FALSE(window.seeklineMode());
  EXPECT_TRUE(entered());
  app->setPluginMarketingAllowed(true);
  removeFixtures();
}

// A run on one clip leaves its bars on that clip's timeline only: the next
// clip previewed shows none of them, neither the run's provisional bar nor
// the area saved in the first clip's project, in either mode. (The render
// delegate's side, the area saved in the tracked clip's project when another
// one is previewed by the run's end, is tested with the real tracker in the
// project module.)
TEST(MainWindowSeeklineTest, TrackMarksStayOnTheirOwnClipsTimeline) {
  if (!haveDisplay()) GTEST_SKIP() << "no X display for the player";
  ASSERT_FALSE(video().path.isEmpty());
  ASSERT_FALSE(secondVideo().path.isEmpty());
  for (const Footage* footage : {&video(), &secondVideo()}) giveRampTrack(*footage->project);
  AtelierApplication* app = AtelierApplication::instance();
  CorvanaAtelier window;
  ASSERT_TRUE(showWindow(window));
  PlayerCanvas* canvas = window.playerCanvas();
  SeeklineAreaListModel* bars = window.timelinePanel()->host()->seeklineAreaModel();
  QSignalSpy prepared(canvas, &PlayerCanvas::playerPrepareFinished);
  window.OnPreviewFile(previewOf(video().path));
  ASSERT_TRUE(QTest::qWaitFor([&] { return prepared.count() == 1; }, llog_testing::WaitLimitMs(kWaitMs)));
  canvas->PauseIfPlaying();
  QSignalSpy seeked(canvas, &PlayerCanvas::playerSeekCompleted);
  canvas->OnSeekPlayer(400);
  ASSERT_TRUE(QTest::qWaitFor([&] { return seeked.count() >= 1; }, llog_testing::WaitLimitMs(kWaitMs)));

  // In Capture Mode, as the user tracks; the run as the tracker reports it:
  // started, its area saved in the clip's project, then ended by itself.
  app->setPreviewerMode(1);
  window.onPreviewerModeChanged();
  window.OnEnterSeekline();
  ASSERT_TRUE(window.seeklineMode());
  canvas->OnInitSeeklineFinisned(0);
  ASSERT_FALSE(bars->rows().empty()) << "the run's bar is on the tracked clip's timeline";
  std::vector<KeyFrame> records;
  for (int64_t t = 400; t <= 1600; t += 200) records.emplace_back("", t, defaultCameraTransform());
  video().project->addSeeklineArea(SeeklineArea("seeklineArea400", records));
  canvas->OnSeeklineFinished(0);
  EXPECT_FALSE(window.seeklineMode());
  EXPECT_EQ(bars->rows().size(), 1u);

  window.OnPreviewFile(previewOf(secondVideo().path));
  ASSERT_TRUE(QTest::qWaitFor([&] { return prepared.count() == 2; }, llog_testing::WaitLimitMs(kWaitMs)));
  canvas->PauseIfPlaying();
  for (const int mode : {0, 1}) {
    app->setPreviewerMode(mode);
    window.onPreviewerModeChanged();
    QApplication::processEvents();
    EXPECT_TRUE(bars->rows().empty()) << "mode " << mode << ": " << bars->rows().size()
                                      << " bar(s) of the other clip's track, the first at "
                                      << (bars->rows().empty() ? 0 : bars->rows().front().start) << " ms";
  }
  app->setPluginMarketingAllowed(true);
  removeFixtures();
}

}  // namespace
}  // namespace atelier
