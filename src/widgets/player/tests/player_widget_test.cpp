// The player area on real widgets under an X display: the toolbar's time
// code, volume popup and editors, the Pano/Capture switch with its
// refusals, the resizer's fitting, the end of playback without the loop
// setting, and a picture of the whole area kept as an artefact.
#include "widgets/player_widget.h"

#include <QApplication>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QStackedLayout>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>
#include <memory>

#include <gtest/gtest.h>

#include "Base/CorvanaCamera.h"
#include "app/atelier_application.h"
#include "app/corvana_atelier.h"
#include "models/project_settings.h"
#include "models/stitching_prefs.h"
#include "models/timeline_settings.h"
#include "models/workspace_settings.h"
#include "player_fixture.h"
#include "utilities/presets.h"
#include "project/rendering/previewer_base.h"
#include "widgets/binary_switch_button.h"
#include "widgets/custom_button.h"
#include "widgets/player_canvas.h"
#include "widgets/player_switcher.h"
#include "widgets/player_tool_bar.h"
#include "widgets/rendering_widget.h"
#include "llog_testing/wait_limit.h"

namespace atelier {
namespace {

using namespace player_testing;

// Answers the next modal box with its first button and keeps its text.
void answerNextBox(QObject* owner, QString* text) {
  // Must be armed before the click that opens the box: the box holds up the caller, and only a
  // timer can still act meanwhile. The text pointer has to stay valid until the box is answered.
  auto* timer = new QTimer(owner);
  timer->setInterval(20);
  QObject::connect(timer, &QTimer::timeout, [timer, text] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    // No box yet, so the timer keeps polling every 20 ms.
    if (box == nullptr) return;
    *text = box->text();
    // Stopped before the click, so that exactly one box is answered.
    timer->stop();
    box->buttons().first()->click();
  });
  timer->start();
}

TEST(PlayerToolBarTable, AspectItemsTimeTextsAndTheVolumeControl) {
  struct Case {
    int type, index;
  };
  // Types 0, 2, 7, 5 and 4 have items of their own at indexes 0 to 4. The remaining types tried
  // here, 1, 3, 6 and 8, fall back to item 0.
  for (const Case c : {Case{0, 0}, Case{2, 1}, Case{7, 2}, Case{5, 3}, Case{4, 4}, Case{1, 0}, Case{3, 0}, Case{6, 0},
                       Case{8, 0}})
    EXPECT_EQ(PlayerToolBar::aspectIndexOfType(c.type), c.index) << c.type;
  // The reverse mapping has a different fallback: an index outside the items, such as 5 or -1,
  // gives type 7.
  for (const Case c : {Case{0, 0}, Case{2, 1}, Case{7, 2}, Case{5, 3}, Case{4, 4}, Case{7, 5}, Case{7, -1}})
    EXPECT_EQ(PlayerToolBar::aspectTypeOfIndex(c.index), c.type) << c.index;
  // Milliseconds are cut off, not rounded: 59999 ms is still 59 seconds.
  EXPECT_EQ(PlayerToolBar::timeText(59999), "00:00:59");
  EXPECT_EQ(PlayerToolBar::timeText(3600 * 1000 + 61 * 1000 + 999), "01:01:01");
  EXPECT_EQ(PlayerToolBar::timeText(int64_t(25) * 3600 * 1000), "01:00:00");  // wraps after a day

  PlayerToolBar bar;
  // The second argument tells whether playback is running, and the button shows the action a click
  // would take: play when false, pause when true.
  bar.onPlayerPrepared(59999, false);
  EXPECT_EQ(bar.timeLabel()->text(), "00:00:00/00:00:59");
  EXPECT_EQ(bar.playButton()->iconPath(), ":/player/play");
  bar.onPlayerPrepared(1000, true);
  EXPECT_EQ(bar.playButton()->iconPath(), ":/player/pause");
  bar.onResetStates();
  EXPECT_EQ(bar.timeLabel()->text(), "00:00:00/00:00:00");

  QSignalSpy volume(&bar, &PlayerToolBar::volumeChanged);
  bar.volumeControl()->slider()->setValue(0);
  EXPECT_EQ(bar.volumeButton()->iconPath(), ":/player/mute");
  EXPECT_EQ(bar.volumeControl()->labelText(), "0%");
  bar.stepVolume(1);
  EXPECT_EQ(bar.volumeButton()->iconPath(), ":/player/volume");
  EXPECT_EQ(bar.volumeLevel(), 1);
  bar.volumeControl()->setVolume(100);
  // Already at 100, so the step up is held at the top of the range.
  bar.stepVolume(1);
  EXPECT_EQ(bar.volumeLevel(), 100);
  bar.stepVolume(-1);
  EXPECT_EQ(bar.volumeLevel(), 99);
  // A step of 0 is not a no-op: it mutes, taking the level from 99 to 0.
  bar.stepVolume(0);
  EXPECT_EQ(bar.volumeLevel(), 0);
  // The sure changes are to 1, 100, 99 and 0. The lower bound leaves open whether the first
  // setting to 0 and the step at 100 are announced as well.
  ASSERT_GE(volume.count(), 4);
  EXPECT_EQ(volume.last().at(0).toInt(), 0);
}

// The bullet-time view editors: shown for a bullet-time file only, with the
// project's field of view (degrees) and distance, or 59.71 degrees and 0.8125
// without a project, set without signals; an edit goes into the project in
// radians and is announced. Another video hides them and takes the Quill
// camera's default view at the project's aspect.
TEST(PlayerToolBarTable, TheBulletTimeEditorsShowAndStoreTheProjectsView) {
  // Failed footage has a null project, so these checks must come before the dereferences below.
  ASSERT_FALSE(bulletTimeVideo().path.isEmpty());
  ASSERT_FALSE(unregisteredBulletTimeVideo().isEmpty());
  ASSERT_FALSE(video().path.isEmpty());
  // Degrees per radian, 180 / pi: the project stores radians while the editor shows degrees.
  constexpr double kDeg = 57.29577951308232;
  PlayerToolBar bar;
  QDoubleSpinBox* fov = bar.fovEditor();
  QDoubleSpinBox* distance = bar.distanceEditor();
  // What an editor holds of a value: rounded to its decimals.
  auto shown = [](const QDoubleSpinBox* editor, double v) { return editor->valueFromText(editor->textFromValue(v)); };
  // Attached before the first update, so a signal sent while the editors are being filled would be
  // counted.
  QSignalSpy fovSignals(&bar, &PlayerToolBar::fovChanged);
  QSignalSpy distanceSignals(&bar, &PlayerToolBar::distanceChanged);

  const auto project = bulletTimeVideo().project;
  // 0.9 radians should show as about 51.57 degrees. The expected value goes through the editor's
  // own text conversion, so rounding to its decimals does not fail the comparison.
  project->setBulletTimeFov(0.9);
  project->setBulletTimeDistance(0.5);
  bar.updateForFile(true, previewOf(bulletTimeVideo().path));
  EXPECT_TRUE(fov->isVisibleTo(&bar));
  EXPECT_TRUE(distance->isVisibleTo(&bar));
  EXPECT_DOUBLE_EQ(fov->value(), shown(fov, 0.9 * kDeg));
  EXPECT_DOUBLE_EQ(distance->value(), shown(distance, 0.5));
  EXPECT_EQ(fovSignals.count(), 0);
  EXPECT_EQ(distanceSignals.count(), 0);

  // An edit by the user.
  fov->setValue(70.0);
  ASSERT_EQ(fovSignals.count(), 1);
  EXPECT_FLOAT_EQ(fovSignals.last().at(0).toFloat(), 70.0f);
  // 70 degrees is stored as about 1.2217 radians.
  EXPECT_DOUBLE_EQ(project->bulletTimeFov(), 70.0 * 0.017453292519943295);
  distance->setValue(0.75);
  ASSERT_EQ(distanceSignals.count(), 1);
  EXPECT_DOUBLE_EQ(project->bulletTimeDistance(), 0.75);

  // No project: the stock view.
  bar.updateForFile(true, previewOf(unregisteredBulletTimeVideo()));
  EXPECT_TRUE(fov->isVisibleTo(&bar));
  // 1.0421 radians is the 59.71 degrees of the stock view.
  EXPECT_DOUBLE_EQ(fov->value(), shown(fov, 1.0421359539031982 * kDeg));
  EXPECT_DOUBLE_EQ(distance->value(), shown(distance, 0.8125));
  // Still the single signal of the user's edit: loading another file's view must not look like an
  // edit, or it would be written into a project.
  EXPECT_EQ(fovSignals.count(), 1);

  // Another video of a project: hidden, at the Quill camera's default view.
  const auto other = video().project;
  bar.updateForFile(true, previewOf(video().path));
  EXPECT_FALSE(fov->isVisibleTo(&bar));
  EXPECT_FALSE(distance->isVisibleTo(&bar));
  const ViewParams view = getDefaultViewParams(&orxrender::kQuillCamera, other->timelineSettings()->aspect_type,
                                               other->timelineSettings()->aspect_mode);
  // The hidden editors are still filled, so their values follow the file even when nobody sees
  // them.
  EXPECT_DOUBLE_EQ(fov->value(), shown(fov, view.fov * kDeg));
  EXPECT_DOUBLE_EQ(distance->value(), shown(distance, view.distance));
  EXPECT_EQ(fovSignals.count(), 1);
  EXPECT_EQ(distanceSignals.count(), 1);
  removeFixtures();
}

// Gives each test a new main window with a player inside, while the footage and the application's
// settings live on between tests. SetUp therefore puts back the shared state that the tests depend
// on.
class PlayerWidgetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Skipping leaves out the test body, but TearDown still runs, with window_ null.
    if (!haveDisplay()) GTEST_SKIP() << "no X display for the player";
    ASSERT_FALSE(video().path.isEmpty());
    ASSERT_FALSE(photo().path.isEmpty());
    // The project belongs to static footage, so a trim range left by an earlier test would
    // otherwise change the clip's playing time.
    video().project->timelineSettings()->trim_start = 0;
    video().project->timelineSettings()->trim_end = 2000;
    // One test turns looping off, and the setting is global.
    WorkspaceSettings::instance().setLoopPlayback(true);
    AtelierApplication::instance()->setCurrentPreviewType(0);
    window_ = std::make_unique<CorvanaAtelier>();
    player_ = new PlayerWidget();
    // The window takes ownership of the player here, which is why player_ is a plain pointer and
    // is never deleted by the fixture.
    window_->setCentralWidget(player_);
    window_->setPlayerCanvas(player_->canvas());
    window_->resize(1280, 800);
    window_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get(), llog_testing::WaitLimitMs(5000)));
  }
  void TearDown() override {
    // The window and its player go first, so no widget is left using the preview when it is
    // cleared.
    window_.reset();
    removeFixtures();
  }
  // Opens a file in the way the tests need it: the request becomes current, the controls are
  // updated, then the player loads it. Returns once the canvas reports that it is prepared.
  void open(const QString& path, int type = 0) {
    // Attached before loading starts, so an early signal is not missed.
    QSignalSpy prepared(player_->canvas(), &PlayerCanvas::playerPrepareFinished);
    const PreviewFilePath request = previewOf(path, type);
    player_->updateControls(true, request);
    player_->OnPreviewFile(request);
    // Asks for exactly one signal: if two arrived before the check, the wait would run out and
    // fail.
    ASSERT_TRUE(QTest::qWaitFor([&] { return prepared.count() == 1; }, llog_testing::WaitLimitMs(kWaitMs)));
  }

  std::unique_ptr<CorvanaAtelier> window_;
  PlayerWidget* player_ = nullptr;
};

TEST_F(PlayerWidgetTest, TheTimeCodeRunsWhilePlayingAndThePopupSetsTheVolume) {
  QSignalSpy codes(player_, &PlayerWidget::timeCodeChanged);
  open(video().path);
  EXPECT_EQ(player_->stack()->currentWidget(), player_->canvas());
  // Waits for the middle of the 2 s clip. Should a slow machine miss that second, looping brings
  // the same text round again.
  ASSERT_TRUE(QTest::qWaitFor([&] { return player_->toolBar()->timeLabel()->text() == "00:00:01/00:00:02"; },llog_testing::WaitLimitMs(kWaitMs)))
      << player_->toolBar()->timeLabel()->text().toStdString();
  EXPECT_GE(codes.count(), 3);
  player_->toolBar()->clickPlay();
  EXPECT_FALSE(player_->canvas()->isPlaying());
  // A frame already on its way when the pause came, or the loop's seek back
  // to the start (a crowded machine shows the time code late, near the clip's
  // end), may still land: the player stops on it.
  const std::shared_ptr<cor::Previewer2> p = player_->canvas()->previewer()->player();
  // The lambda below dereferences p on each poll.
  ASSERT_NE(p, nullptr);
  // A value no real time takes, so the first poll does not count as steady.
  qlonglong last = -1;
  int steady = 0;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        const qlonglong now = player_->canvas()->getCurrentTimeInMs();
        // Counts polls in a row with an unchanged time and no seek under way. Any change or seek
        // starts again from 0, so 20 means the picture has really settled.
        steady = (now == last && !p->IsSeeking()) ? steady + 1 : 0;
        last = now;
        return steady >= 20;
      },llog_testing::WaitLimitMs(kWaitMs)));
  const QString paused = player_->toolBar()->timeLabel()->text();
  // Frames still drawn while paused show the same time.
  EXPECT_FALSE(QTest::qWaitFor([&] { return player_->toolBar()->timeLabel()->text() != paused; }, llog_testing::WaitLimitMs(400)));

  // The popup's slider is the player's volume, in hundredths.
  player_->toolBar()->volumeControl()->slider()->setValue(30);
  EXPECT_DOUBLE_EQ(player_->canvas()->rememberedVolume(), 0.3);
  // The previewer may take the new volume later than the canvas remembers it, hence a wait here
  // and a direct check above.
  EXPECT_TRUE(
      QTest::qWaitFor([&] { return std::abs(player_->canvas()->previewer()->GetVolume() - 0.3) < 1e-6; }, llog_testing::WaitLimitMs(kWaitMs)));
  // One step up is one hundredth: 30 becomes 31 on the slider and 0.31 in the canvas.
  player_->OnVolumeUp();
  EXPECT_EQ(player_->toolBar()->volumeLevel(), 31);
  EXPECT_NEAR(player_->canvas()->rememberedVolume(), 0.31, 1e-9);
  // Muting goes through the same path as a volume of 0, so the remembered volume drops to 0 as
  // well.
  player_->OnVolumeMute();
  EXPECT_EQ(player_->toolBar()->volumeLevel(), 0);
  EXPECT_EQ(player_->canvas()->rememberedVolume(), 0.0);
  EXPECT_EQ(player_->toolBar()->volumeButton()->iconPath(), ":/player/mute");
}

TEST_F(PlayerWidgetTest, WithoutLoopPlaybackTheEndSeeksBackAndStaysPaused) {
  // Set before opening, so it already holds when playback starts.
  WorkspaceSettings::instance().setLoopPlayback(false);
  open(video().path);
  QSignalSpy completed(player_->canvas(), &PlayerCanvas::playerPlayCompleted);
  // Attached after opening, so status changes from the loading are not counted.
  QSignalSpy status(player_, &PlayerWidget::playerStatusChanged);
  ASSERT_TRUE(QTest::qWaitFor([&] { return completed.count() == 1; }, llog_testing::WaitLimitMs(kWaitMs)));
  EXPECT_FALSE(player_->canvas()->isPlaying());
  ASSERT_GE(status.count(), 1);
  EXPECT_FALSE(status.last().at(0).toBool());
  // The seek back may finish after the completion signal, so the time is polled. Under 100 ms
  // counts as the start.
  EXPECT_TRUE(QTest::qWaitFor([&] { return player_->canvas()->getCurrentTimeInMs() < 100; }, llog_testing::WaitLimitMs(kWaitMs)));
  // A wait that must fail: had playback started again, the time would pass 200 ms within this
  // window.
  EXPECT_FALSE(QTest::qWaitFor([&] { return player_->canvas()->getCurrentTimeInMs() > 200; }, llog_testing::WaitLimitMs(500)));
  EXPECT_EQ(player_->toolBar()->playButton()->iconPath(), ":/player/play");
}

TEST_F(PlayerWidgetTest, CaptureModeIsTakenForTheVideoAndRefusedElsewhere) {
  PlayerSwitcher* switcher = player_->switcher();
  controls::BinarySwitchButton* knob = switcher->switchButton();
  QSignalSpy changed(switcher, &PlayerSwitcher::previewerModeChanged);
  const PreviewFilePath clip = previewOf(video().path);
  switcher->updateForFile(true, clip);
  ASSERT_TRUE(knob->isVisible());
  // A click on the free right half.
  QTest::mouseClick(knob, Qt::LeftButton, Qt::NoModifier, QPoint(knob->width() * 3 / 4, knob->height() / 2));
  // The mode changes during the click itself, while the knob's slide takes longer and is waited
  // for below.
  EXPECT_EQ(changed.count(), 1);
  EXPECT_EQ(switcher->mode(), 1);
  EXPECT_EQ(AtelierApplication::instance()->previewerMode(), 1);
  EXPECT_TRUE(QTest::qWaitFor([&] { return knob->isOn() && !knob->selector()->isAnimating(); }, llog_testing::WaitLimitMs(kWaitMs)));
  // Another file: back to Pano Mode without a signal.
  switcher->updateForFile(true, clip);
  EXPECT_EQ(switcher->mode(), 0);
  EXPECT_EQ(AtelierApplication::instance()->previewerMode(), 0);
  // The count has not moved, which shows that the reset to mode 0 was silent.
  EXPECT_EQ(changed.count(), 1);
  EXPECT_TRUE(QTest::qWaitFor([&] { return !knob->isOn() && !knob->selector()->isAnimating(); }, llog_testing::WaitLimitMs(kWaitMs)));

  struct Case {
    QString path;
    int previewType;
    const char* text;
  };
  // Two separate reasons for refusal: the photo fails by its kind of file at preview type 0, while
  // the video, accepted above, fails only because the preview type is 3.
  for (const Case& c : {Case{photo().path, 0, "Screen capture doesn't support images, bullet time videos and non "
                                              "panoramic videos"},
                        Case{video().path, 3, "Wideroam doesn't support Auto Framing clips"}}) {
    switcher->updateForFile(true, previewOf(c.path));
    // Set after updateForFile, so the click meets this row's preview type.
    AtelierApplication::instance()->setCurrentPreviewType(c.previewType);
    QString text;
    // Armed now because the click below does not return until the box has been answered.
    answerNextBox(switcher, &text);
    // The switch is hidden and disabled for both; shown, a click asks anyway.
    knob->setEnabled(true);
    knob->show();
    // The click position is worked out from the width, so the knob must have its full layout
    // first. Three quarters of 250 is x = 187, well inside the right half.
    ASSERT_TRUE(QTest::qWaitFor([&] { return knob->width() >= 250 && knob->isVisible(); }, llog_testing::WaitLimitMs(kWaitMs)));
    QTest::mouseClick(knob, Qt::LeftButton, Qt::NoModifier, QPoint(knob->width() * 3 / 4, knob->height() / 2));
    // Can be compared at once, since the box was read and closed during the click. The extra
    // output tells a refused click from one that missed the knob.
    EXPECT_EQ(text, c.text) << knob->isOn() << " " << knob->selector()->position() << " " << changed.count() << " "
                            << knob->geometry().width() << "x" << knob->geometry().height();
    EXPECT_EQ(switcher->mode(), 0);
    EXPECT_EQ(AtelierApplication::instance()->previewerMode(), 0);
    EXPECT_EQ(changed.count(), 1);
    // The knob slides back to Pano Mode once its own slide has ended.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !knob->isOn() && !knob->selector()->isAnimating(); }, llog_testing::WaitLimitMs(kWaitMs))) << c.text;
    // The preview type is global, so it is put back before the next row.
    AtelierApplication::instance()->setCurrentPreviewType(0);
  }
  // Pano Mode while in Pano Mode changes nothing.
  switcher->onPanoModeClicked();
  EXPECT_EQ(changed.count(), 1);
}

TEST_F(PlayerWidgetTest, TheResizerFitsThePictureAtItsRatio) {
  PlayerCanvas* canvas = player_->canvas();
  // A separate resizer driven with a fixed area, so the expected sizes do not depend on the
  // window's layout.
  PlayerResizer resizer;
  resizer.setWatchedWidget(canvas);
  struct Case {
    std::pair<int, int> ratio;
    QSize expected;
  };
  // The largest fit inside 1000 x 500 with even sides: 16:9 gives 888.9, cut to 888, and 9:16
  // gives 281.25, cut to 280. 4:1 is bound by the width, 1000 / 4 = 250. Ratios with a zero keep
  // the previous size, so those rows must follow 4:1.
  for (const Case& c : {Case{{16, 9}, {888, 500}}, Case{{9, 16}, {280, 500}}, Case{{2, 1}, {1000, 500}},
                        Case{{4, 1}, {1000, 250}}, Case{{0, 1}, {1000, 250}}, Case{{3, 0}, {1000, 250}}}) {
    resizer.setRatio(c.ratio, QSize(1000, 500));
    EXPECT_EQ(canvas->renderingWidget()->size(), c.expected) << c.ratio.first << ":" << c.ratio.second;
  }
  // The widget's own resizer follows the canvas's size.
  player_->applyRatio({2, 1});
  const QSize area = canvas->size();
  // The narrower of the area's width and twice its height, with the lowest bit cleared to make it
  // even: 801 becomes 800.
  EXPECT_EQ(canvas->renderingWidget()->width(), std::min(area.width(), 2 * area.height()) & ~1);
}

TEST_F(PlayerWidgetTest, ClearingTheFootageReleasesThePreviewerAndTheAreaIsKeptAsAPicture) {
  open(video().path);
  // Paused so that the picture is not taken in the middle of playback.
  player_->canvas()->PauseIfPlaying();
  ASSERT_TRUE(QTest::qWaitFor([&] { return player_->canvas()->renderingWidget()->isVisible(); }, llog_testing::WaitLimitMs(kWaitMs)));
  const QImage shot = player_->grab().toImage();
  // The macro has to be a string literal, since it is joined to the file name at compile time.
  EXPECT_TRUE(shot.save(PLAYER_ARTEFACT_DIR "/player_area.png"));
  // Holds at a device pixel ratio of 1, as grab() returns device pixels.
  EXPECT_EQ(shot.size(), player_->size());
  player_->OnFootageCleared();
  EXPECT_EQ(player_->canvas()->previewer(), nullptr);
  // Clearing also puts the resizer at 2:1, whatever ratio the last clip had.
  EXPECT_EQ(player_->resizer()->ratio(), std::make_pair(2, 1));
  EXPECT_EQ(player_->toolBar()->timeLabel()->text(), "00:00:00/00:00:00");
}

TEST_F(PlayerWidgetTest, AWheelOverTheDistanceEditorAtZeroStaysAndCommits) {
  open(video().path);
  QDoubleSpinBox* distance = player_->toolBar()->distanceEditor();
  distance->setValue(0);
  // Blanks the title, so that finding it filled in again proves the wheel event led to a commit.
  window_->UpdateWindowTitle(QString());
  // An angle delta of -120 is one notch down on a common wheel.
  QWheelEvent wheel(QPointF(5, 5), distance->mapToGlobal(QPoint(5, 5)), QPoint(), QPoint(0, -120), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(distance, &wheel);
  // Zero is the lower limit, so the value stays, yet the title below shows that the commit still
  // ran.
  EXPECT_EQ(distance->value(), 0.0);
  EXPECT_EQ(window_->windowTitle(), video().path + " - Corvana Atelier 2020");
  QWheelEvent up(QPointF(5, 5), distance->mapToGlobal(QPoint(5, 5)), QPoint(), QPoint(0, 120), Qt::NoButton,
                 Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(distance, &up);
  // One notch up is one step of 0.01, and the next check finds the same value in the clip's
  // project.
  EXPECT_NEAR(distance->value(), 0.01, 1e-9);
  EXPECT_NEAR(video().project->bulletTimeDistance(), 0.01, 1e-9);
}

}  // namespace
}  // namespace atelier
