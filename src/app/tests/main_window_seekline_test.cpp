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
#include "widgets/timeline/timeline_panel.h"
#include "llog_testing/wait_limit.h"

namespace atelier {
namespace {

using namespace player_testing;

TEST(MainWindowSeeklineTest, DragsAreRefusedInSeeklineModeAndAcceptedAfterIt) {
  if (!haveDisplay()) GTEST_SKIP() << "no X display for the player";
  ASSERT_FALSE(video().path.isEmpty());
  // A project as the import makes it: with its speed-ramp track.
  const auto project = video().project;
  if (!project->stitchingPrefs()->playRateTrack())
    project->stitchingPrefs()->setPlayRateTrack(std::make_shared<play_rate::SrcTimePlayRateTrack>());
  project->timelineSettings()->trim_start = 0;
  project->timelineSettings()->trim_end = 2000;
  AtelierApplication* app = AtelierApplication::instance();
  app->setPluginMarketingAllowed(false);
  CorvanaAtelier window;
  window.resize(1400, 900);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, llog_testing::WaitLimitMs(5000)));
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

}  // namespace
}  // namespace atelier
