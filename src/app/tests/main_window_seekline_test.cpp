// Drags on the main window in and out of Seekline mode, entered as the user
// does: a video previewed with its project, the player paused away from key
// frames and tracked areas.
#include <QApplication>
#include <QDragEnterEvent>
#include <QImage>
#include <QMimeData>
#include <QPushButton>
#include <QQuickItem>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>
#include <cmath>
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
#include "widgets/player_switcher.h"
#include "Core/private/qt/OryolWidget.h"
#include "models/timeline/camera_transform.h"
#include "seekline/seekline_area.h"
#include "seekline/seekline_area_list_model.h"
#include "widgets/timeline/timeline_panel.h"
#include "widgets/timeline/ruler.h"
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

// The window shown with the fixtures' first video previewed, paused.
bool showWithVideo(CorvanaAtelier& window) {
  if (!showWindow(window)) return false;
  PlayerCanvas* canvas = window.playerCanvas();
  QSignalSpy prepared(canvas, &PlayerCanvas::playerPrepareFinished);
  window.OnPreviewFile(previewOf(video().path));
  if (!QTest::qWaitFor([&] { return prepared.count() == 1; }, llog_testing::WaitLimitMs(kWaitMs))) return false;
  canvas->PauseIfPlaying();
  return true;
}

// The columns of a grab of the timeline holding an accent-yellow line over
// two thirds of its height (the trims' handles and cover are shorter): the
// hover line spans the tracks' height. A grab that holds one is saved as
// NAME.png beside the test's output, where a name is given.
std::vector<int> yellowLines(TimelineQuickWidget* timeline, const QString& name) {
  QApplication::processEvents();
  const QImage picture = timeline->grab().toImage().convertToFormat(QImage::Format_RGB32);
  std::vector<int> columns;
  for (int x = 0; x < picture.width(); ++x) {
    int run = 0, longest = 0;
    for (int y = 0; y < picture.height(); ++y) {
      const QColor c = picture.pixelColor(x, y);
      // The accent yellow, also where the grey play head's edge blends in.
      run = c.red() > 170 && c.green() > 140 && c.green() < 235 && c.red() - c.blue() > 90 ? run + 1 : 0;
      longest = std::max(longest, run);
    }
    if (longest > picture.height() * 2 / 3) columns.push_back(x);
  }
  if (!columns.empty() && !name.isEmpty()) picture.save(name + ".png");
  return columns;
}

QQuickItem* findItem(QQuickItem* from, const QString& name) {
  if (from == nullptr || from->objectName() == name) return from;
  for (QQuickItem* child : from->childItems())
    if (QQuickItem* found = findItem(child, name)) return found;
  return nullptr;
}

// A click on the timeline's ruler at time ms (plus 6 px), as the user puts
// the play head there.
bool clickTimelineAt(TimelineQuickWidget* timeline, int64_t ms) {
  QQuickItem* area = findItem(timeline->rootObject(), "background_area");
  if (area == nullptr) return false;
  const int padding = timeline->rootObject()->property("trackPadding").toInt();
  const QPoint at = area->mapToScene(QPointF(padding + timeline->ruler()->millisecond2PixelCeil(ms) + 6, 10)).toPoint();
  for (const QEvent::Type type : {QEvent::MouseMove, QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
    QMouseEvent event(type, at, timeline->mapToGlobal(at), Qt::LeftButton,
                      type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(timeline, &event);
  }
  return true;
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
// the area saved in the first clip's project, in either mode. The run starts
// where the user clicked on the timeline (at 1 s, where the hover line snaps
// to the ruler's tick and turns yellow); the next clip's timeline has no
// yellow line there: its hover line starts afresh, grey. (The render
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
  ASSERT_TRUE(showWithVideo(window));
  PlayerCanvas* canvas = window.playerCanvas();
  TimelineQuickWidget* timeline = window.timelinePanel()->host();
  SeeklineAreaListModel* bars = timeline->seeklineAreaModel();
  QSignalSpy prepared(canvas, &PlayerCanvas::playerPrepareFinished);

  // In Capture Mode, as the user tracks: the play head put at 1 s on the
  // timeline; the run as the tracker reports it: started, its area saved in
  // the clip's project, then ended by itself.
  app->setPreviewerMode(1);
  window.onPreviewerModeChanged();
  QSignalSpy seeked(canvas, &PlayerCanvas::playerSeekCompleted);
  ASSERT_TRUE(clickTimelineAt(timeline, 1000));
  ASSERT_TRUE(QTest::qWaitFor([&] { return seeked.count() >= 1; }, llog_testing::WaitLimitMs(kWaitMs)));
  EXPECT_EQ(canvas->getCurrentTimeInMs(), 1000);
  const std::vector<int> pointed = yellowLines(timeline, QString());
  ASSERT_FALSE(pointed.empty()) << "the snapped hover line is yellow on the clip pointed at";
  window.OnEnterSeekline();
  ASSERT_TRUE(window.seeklineMode());
  canvas->OnInitSeeklineFinisned(0);
  ASSERT_FALSE(bars->rows().empty()) << "the run's bar is on the tracked clip's timeline";
  std::vector<KeyFrame> records;
  for (int64_t t = 1000; t <= 1800; t += 200) records.emplace_back("", t, defaultCameraTransform());
  video().project->addSeeklineArea(SeeklineArea("seeklineArea1000", records));
  canvas->OnSeeklineFinished(0);
  EXPECT_FALSE(window.seeklineMode());
  EXPECT_EQ(bars->rows().size(), 1u);

  window.OnPreviewFile(previewOf(secondVideo().path));
  ASSERT_TRUE(QTest::qWaitFor([&] { return prepared.count() == 1; }, llog_testing::WaitLimitMs(kWaitMs)));
  canvas->PauseIfPlaying();
  for (const int mode : {0, 1}) {
    app->setPreviewerMode(mode);
    window.onPreviewerModeChanged();
    QApplication::processEvents();
    EXPECT_TRUE(bars->rows().empty()) << "mode " << mode << ": " << bars->rows().size()
                                      << " bar(s) of the other clip's track, the first at "
                                      << (bars->rows().empty() ? 0 : bars->rows().front().start) << " ms";
    const std::vector<int> lines = yellowLines(timeline, QString("next_clip_timeline_mode%1").arg(mode));
    EXPECT_TRUE(lines.empty()) << "mode " << mode << ": a yellow line at x " << lines.front()
                               << " of the next clip's timeline (the run began at x " << pointed.front() << ")";
  }
  app->setPluginMarketingAllowed(true);
  removeFixtures();
}

// The view's pan in degrees as the window reads it.
double panDegrees(const PlayerCanvas& canvas) {
  return canvas.currentCameraTransform().pan.toRadians() * 180.0 / 3.141592653589793;
}

// In Capture Mode a tracked area turned the view a quarter turn to the side,
// where its subject was; the area is deleted on the timeline, the play head
// moved on and the Seekline button pressed: the Seekline view starts where
// the view was, not turned back to the clip's default view (which showed
// nobody the user had tracked).
TEST(MainWindowSeeklineTest, TheSeeklineViewAfterADeletedAreaStartsWhereTheViewWas) {
  if (!haveDisplay()) GTEST_SKIP() << "no X display for the player";
  ASSERT_FALSE(video().path.isEmpty());
  const auto project = video().project;
  giveRampTrack(*project);
  AtelierApplication* app = AtelierApplication::instance();
  CorvanaAtelier window;
  ASSERT_TRUE(showWithVideo(window));
  PlayerCanvas* canvas = window.playerCanvas();
  auto* switcher = window.findChild<PlayerSwitcher*>();
  ASSERT_NE(switcher, nullptr);
  switcher->onCaptureModeClicked();
  ASSERT_EQ(app->previewerMode(), 1);
  ASSERT_TRUE(QTest::qWaitFor([&] { return window.isEnabled(); }, llog_testing::WaitLimitMs(kWaitMs)));
  canvas->PauseIfPlaying();
  auto* gl = canvas->findChild<Oryol::OryolWidget*>();
  ASSERT_NE(gl, nullptr);
  QSignalSpy drawn(gl, &Oryol::OryolWidget::contentUpdate);
  QSignalSpy seeked(canvas, &PlayerCanvas::playerSeekCompleted);
  // The play head put at a time and the frame there drawn.
  auto seekTo = [&](int64_t ms) {
    seeked.clear();
    drawn.clear();
    canvas->OnSeekPlayer(ms);
    return QTest::qWaitFor([&] { return seeked.count() >= 1 && drawn.count() >= 1; },
                           llog_testing::WaitLimitMs(kWaitMs));
  };
  ASSERT_TRUE(seekTo(400));

  // A run from 0.4 s as the tracker reports it, its area saved looking a
  // quarter turn to the side.
  window.OnEnterSeekline();
  ASSERT_TRUE(window.seeklineMode());
  canvas->OnInitSeeklineFinisned(0);
  CameraTransform aside = defaultCameraTransform();
  aside.pan = Angle::degrees(90.0);
  std::vector<KeyFrame> records;
  for (int64_t t = 400; t <= 1600; t += 100) records.emplace_back("", t, aside);
  project->addSeeklineArea(SeeklineArea("seeklineArea400", records));
  canvas->OnSeeklineFinished(0);
  ASSERT_FALSE(window.seeklineMode());
  canvas->PauseIfPlaying();
  ASSERT_TRUE(seekTo(1000));
  ASSERT_TRUE(QTest::qWaitFor([&] { return std::abs(panDegrees(*canvas) - 90.0) < 1.0; },
                              llog_testing::WaitLimitMs(kWaitMs)))
      << "inside the area the view looks along it; pan " << panDegrees(*canvas);
  gl->grabFramebuffer().save("deleted_area_before.png");

  // The area deleted as its bar's menu does, the play head moved on.
  SeeklineAreaListModel* bars = window.timelinePanel()->host()->seeklineAreaModel();
  ASSERT_EQ(bars->rows().size(), 1u);
  bars->DeleteSeeklineArea("seeklineArea400");
  EXPECT_TRUE(bars->rows().empty());
  EXPECT_TRUE(project->seeklineAreaTrack()->areas().empty());
  ASSERT_TRUE(seekTo(1100));
  EXPECT_NEAR(panDegrees(*canvas), 90.0, 1.0) << "the view turned when the play head moved after the delete";
  gl->grabFramebuffer().save("deleted_area_after_seek.png");

  // The Seekline button.
  auto* button = window.timelinePanel()->findChild<QPushButton*>("seekline");
  ASSERT_NE(button, nullptr);
  ASSERT_TRUE(button->isEnabled());
  QTest::mouseClick(button, Qt::LeftButton);
  ASSERT_TRUE(window.seeklineMode());
  drawn.clear();
  ASSERT_TRUE(QTest::qWaitFor([&] { return drawn.count() >= 1; }, llog_testing::WaitLimitMs(kWaitMs)));
  EXPECT_NEAR(panDegrees(*canvas), 90.0, 1.0) << "the Seekline view starts turned";
  gl->grabFramebuffer().save("deleted_area_seekline_view.png");
  emit canvas->cancelSeekline();
  EXPECT_FALSE(window.seeklineMode());
  app->setPreviewerMode(0);
  app->setPluginMarketingAllowed(true);
  removeFixtures();
}

}  // namespace
}  // namespace atelier
