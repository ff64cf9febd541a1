// The player canvas on real widgets and GL (Xvfb with Mesa): previews of a
// synthcam camera video and a camera photo, playback from the trim start,
// the time code, the picture against synthcam's scene, frame steps under
// speed ramps, volume, seeks and the loop setting, failures, the Seekline box
// and the offset calibration. Without a display the tests skip.
#include "widgets/player_canvas.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QOpenGLWidget>
#include <QWindow>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <cmath>
#include <memory>

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "app/atelier_application.h"
#include "hostile_camera_photos.h"
#include "app/corvana_atelier.h"
#include "atelier_testing/test_support.h"
#include "meta_data/corva_metadata.h"
#include "meta_data/metadata_cache.h"
#include "models/footage_type.h"
#include "models/project_settings.h"
#include "models/source_group.h"
#include "models/source_group_manager.h"
#include "models/stitching_prefs.h"
#include "models/timeline_settings.h"
#include "models/workspace_settings.h"
#include "player_fixture.h"
#include "project/project_items.h"
#include "project/rendering/previewer_base.h"
#include "project/rendering/project_previewer.h"
#include "project/rendering/project_render_delegate.h"
#include "project/rendering/project_source.h"
#include "utilities/path_resolver.h"
#include "widgets/rendering_widget.h"
#include "widgets/toast_widget.h"
#include "llog_testing/wait_limit.h"

namespace atelier {
namespace {

using namespace player_testing;

class PlayerCanvasTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!haveDisplay()) GTEST_SKIP() << "no X display for the player";
    ASSERT_FALSE(video().path.isEmpty());
    ASSERT_FALSE(photo().path.isEmpty());
    video().project->timelineSettings()->trim_start = 0;
    video().project->timelineSettings()->trim_end = 2000;
    video().project->stitchingPrefs()->setPlayRateTrack(std::make_shared<play_rate::SrcTimePlayRateTrack>());
    WorkspaceSettings::instance().setLoopPlayback(true);
    makeWindow();
  }
  void makeWindow() {
    window_.reset();
    window_ = std::make_unique<CorvanaAtelier>();
    canvas_ = new PlayerCanvas();
    window_->setCentralWidget(canvas_);
    window_->setPlayerCanvas(canvas_);
    window_->resize(1280, 800);
    window_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get(), llog_testing::WaitLimitMs(5000)));
    canvas_->setRenderSize(960, 480);
  }
  void TearDown() override {
    window_.reset();
    removeFixtures();
  }

  // Opens the video (or photo) and waits until it is prepared.
  void open(const QString& path, bool isVideo, int type = 0) {
    QSignalSpy prepared(canvas_, &PlayerCanvas::playerPrepareFinished);
    canvas_->SetPreviewPath(previewOf(path, type), isVideo);
    ASSERT_TRUE(QTest::qWaitFor([&] { return prepared.count() == 1; }, llog_testing::WaitLimitMs(kWaitMs)));
  }
  void pauseAt(int64_t ms) {
    canvas_->PauseIfPlaying();
    QSignalSpy seeked(canvas_, &PlayerCanvas::playerSeekCompleted);
    canvas_->OnSeekPlayer(ms);
    // A notice of an earlier seek may come first: wait for this one's end.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
          const auto player = canvas_->previewer()->player();
          return seeked.count() >= 1 && player && !player->IsSeeking() &&
                 std::abs(canvas_->getCurrentTimeInMs() - ms) < 40;
        },llog_testing::WaitLimitMs(kWaitMs)));
  }
  // The rendering widget's picture once two grabs in a row agree and it is
  // not the black of a widget before its first frame.
  cv::Mat settledPicture(const cv::Mat& before = cv::Mat()) {
    cv::Mat last, now;
    const bool settled = QTest::qWaitFor(
        [&] {
          now = bgr(canvas_->renderingWidget()->grabFramebuffer());
          const bool same = !last.empty() && cv::norm(now, last, cv::NORM_INF) == 0 && cv::mean(now)[1] > 10.0 &&
                            (before.empty() || cv::norm(now, before, cv::NORM_INF) > 0);
          last = now.clone();
          return same;
        },llog_testing::WaitLimitMs(kWaitMs));
    EXPECT_TRUE(settled);
    return now;
  }
  static cv::Vec3d centreColour(const cv::Mat& picture) {
    const cv::Mat centre = picture(cv::Rect(picture.cols / 2 - 4, picture.rows / 2 - 4, 8, 8));
    const cv::Scalar mean = cv::mean(centre);
    return {mean[0], mean[1], mean[2]};
  }
  // The box that answers the next modal dialog with its first button.
  void answerNextBox(QString* text) {
    auto* timer = new QTimer(canvas_);
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, [timer, text] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (box == nullptr) return;
      *text = box->text();
      timer->stop();
      box->buttons().first()->click();
    });
    timer->start();
  }
  QStringList toasts() const {
    QStringList texts;
    for (const ToastWidget* toast : window_->findChildren<ToastWidget*>()) texts << toast->text();
    return texts;
  }
  void sendMouse(QEvent::Type type, QPoint at, Qt::MouseButton button) {
    RenderingWidget* widget = canvas_->renderingWidget();
    QMouseEvent event(type, at, widget->mapToGlobal(at), button,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(Qt::LeftButton),
                      Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
  }

  std::unique_ptr<CorvanaAtelier> window_;
  PlayerCanvas* canvas_ = nullptr;
};

TEST_F(PlayerCanvasTest, AnEmptyNameLogsAndKeepsThePlayer) {
  open(video().path, true);
  const auto previewer = canvas_->previewer();
  atelier::testing::LogCapture log;
  canvas_->SetPreviewPath(PreviewFilePath(), true);
  EXPECT_EQ(atelier::testing::occurrences(log.text(), "Can't create previewer with empty urls"), 1u);
  EXPECT_EQ(canvas_->previewer(), previewer);
  EXPECT_EQ(canvas_->projectSource()->count(), 1);
}

TEST_F(PlayerCanvasTest, AVideoPlaysFromTheTrimStartWithARunningTimeCode) {
  video().project->timelineSettings()->trim_start = 500;
  QSignalSpy prepared(canvas_, &PlayerCanvas::previewPrepared);
  QSignalSpy status(canvas_, &PlayerCanvas::playerStatusChanged);
  open(video().path, true);
  EXPECT_EQ(prepared.count(), 1);
  ASSERT_EQ(canvas_->projectSource()->count(), 1);
  EXPECT_NE(std::dynamic_pointer_cast<VideoClipItem>(canvas_->projectSource()->items().front()), nullptr);
  EXPECT_TRUE(canvas_->isPlaying());
  EXPECT_GE(canvas_->getCurrentTimeInMs(), 450);
  QSignalSpy ticks(canvas_, &PlayerCanvas::timeCodeChanged);
  const qlonglong before = canvas_->getCurrentTimeInMs();
  EXPECT_TRUE(QTest::qWaitFor([&] { return ticks.count() >= 5 && canvas_->getCurrentTimeInMs() > before + 100; },llog_testing::WaitLimitMs(kWaitMs)));
  canvas_->OnPlayClicked();
  EXPECT_FALSE(canvas_->isPlaying());
  ASSERT_GE(status.count(), 1);
  EXPECT_FALSE(status.last().at(0).toBool());
  const qlonglong paused = canvas_->getCurrentTimeInMs();
  EXPECT_FALSE(QTest::qWaitFor([&] { return canvas_->getCurrentTimeInMs() != paused; }, llog_testing::WaitLimitMs(400)));
}

TEST_F(PlayerCanvasTest, ThePictureCentreIsTheSceneInTheViewDirection) {
  open(video().path, true);
  pauseAt(0);
  const cv::Mat scene = player_testing::scene();
  ASSERT_FALSE(scene.empty());
  // The equirectangular view: the picture's centre looks where the scene's
  // centre lies (the camera has not turned at 0 ms).
  const cv::Mat pano = settledPicture();
  cv::Mat expected;
  cv::resize(scene, expected, pano.size(), 0, 0, cv::INTER_AREA);
  const cv::Vec3d got = centreColour(pano), want = centreColour(expected);
  std::printf("equirectangular centre %.1f %.1f %.1f, scene %.1f %.1f %.1f\n", got[0], got[1], got[2], want[0],
              want[1], want[2]);
  EXPECT_LT(cv::norm(got - want), 24.0);
  // The little planet looks straight down: its centre is the scene's nadir
  // (the bottom rows of the equirectangular scene).
  canvas_->OnPanoModeChanged(KeyFrame::Asteroid);
  // The view moves to the preset with the frames (the yaw path turns about
  // the vertical, so the nadir stays in the middle).
  const cv::Scalar nadirMean = cv::mean(scene.rowRange(scene.rows - 8, scene.rows));
  const cv::Vec3d nadir(nadirMean[0], nadirMean[1], nadirMean[2]);
  canvas_->OnPlayClicked();
  cv::Mat planet;
  cv::Vec3d centre;
  const bool reached = QTest::qWaitFor(
      [&] {
        planet = bgr(canvas_->renderingWidget()->grabFramebuffer());
        centre = centreColour(planet);
        return cv::norm(centre - nadir) < 20.0;
      },llog_testing::WaitLimitMs(kWaitMs));
  canvas_->PauseIfPlaying();
  cv::imwrite(PLAYER_ARTEFACT_DIR "/asteroid.png", planet);
  cv::imwrite(PLAYER_ARTEFACT_DIR "/equirectangular.png", pano);
  std::printf("asteroid centre %.1f %.1f %.1f, nadir %.1f %.1f %.1f\n", centre[0], centre[1], centre[2], nadir[0],
              nadir[1], nadir[2]);
  EXPECT_TRUE(reached) << "the little planet's centre stays " << cv::norm(centre - nadir) << " from the nadir";
  EXPECT_GT(cv::norm(planet, pano, cv::NORM_L1) / pano.total(), 5.0);
}

// A phone clip whose display matrix turns it a quarter is previewed turned
// (a 2:1 picture as stored, which is no panorama once turned),
// as ffmpeg's auto-rotated decode shows it: a portrait picture in the
// widget, the first frame as ffmpeg gives it.
TEST_F(PlayerCanvasTest, APhoneClipWithADisplayRotationIsShownTurned) {
  const QString dir = QString::fromStdString(PLAYER_ARTEFACT_DIR);
  const std::string plain = (dir + "/phone_plain.mp4").toStdString();
  const std::string turned = (dir + "/phone_turned.mp4").toStdString();
  const std::string truthFile = (dir + "/phone_truth.png").toStdString();
  bool ok = false;
  std::string out = atelier::testing::runTool({"ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                                               "testsrc2=size=640x320:rate=30", "-t", "2", "-c:v", "libx264",
                                               "-pix_fmt", "yuv420p", plain},
                                              ok);
  ASSERT_TRUE(ok) << out;
  out = atelier::testing::runTool(
      {"ffmpeg", "-nostdin", "-v", "error", "-y", "-i", plain, "-c", "copy", "-metadata:s:v:0", "rotate=90", turned}, ok);
  ASSERT_TRUE(ok) << out;
  out = atelier::testing::runTool({"ffmpeg", "-nostdin", "-v", "error", "-y", "-i", turned, "-frames:v", "1", truthFile},
                                  ok);
  ASSERT_TRUE(ok) << out;
  const cv::Mat truth = cv::imread(truthFile);
  ASSERT_EQ(truth.size(), cv::Size(320, 640));
  const QString path = QString::fromStdString(turned);
  registered(path, 0);
  open(path, true);
  pauseAt(0);
  const cv::Mat shown = settledPicture();
  // The drawn picture: the part of the widget that is not its background
  // (the colour of its corner).
  cv::Mat distance, lit;
  cv::absdiff(shown, cv::Scalar(shown.at<cv::Vec3b>(0, 0)), distance);
  cv::cvtColor(distance, distance, cv::COLOR_BGR2GRAY);
  cv::threshold(distance, lit, 12, 255, cv::THRESH_BINARY);
  const cv::Rect drawn = cv::boundingRect(lit);
  cv::imwrite(PLAYER_ARTEFACT_DIR "/phone_preview.png", shown);
  ASSERT_GT(drawn.area(), 0);
  EXPECT_GT(drawn.height, drawn.width) << "the preview is not portrait: " << drawn;
  cv::Mat expected;
  cv::resize(truth, expected, drawn.size(), 0, 0, cv::INTER_AREA);
  const double psnr = cv::PSNR(shown(drawn), expected);
  std::printf("the turned clip's preview is %.1f dB from ffmpeg's auto-rotated frame\n", psnr);
  EXPECT_GE(psnr, 15.0);
}

TEST_F(PlayerCanvasTest, FrameStepsFollowThePlayRate) {
  open(video().path, true);
  struct Case {
    double rate;
    int frames;
  };
  const double frame = 1000.0 / 30.0;
  for (const Case c : {Case{0.25, 4}, Case{1.0, 1}, Case{2.0, 2}}) {
    // Early in the clip: the canvas reads the rate at the played time, and a
    // 2x ramp over the whole clip ends at played 1000 ms, so a loaded
    // machine that lets playback run on before the step still steps on it.
    pauseAt(100);
    auto track = std::make_shared<play_rate::SrcTimePlayRateTrack>();
    if (c.rate != 1.0) track->addItem({0, 2000}, play_rate::RateEntry{"x", c.rate});
    video().project->stitchingPrefs()->setPlayRateTrack(track);
    // Stepping while playing pauses first.
    canvas_->OnPlayClicked();
    ASSERT_TRUE(canvas_->isPlaying());
    ASSERT_TRUE(QTest::qWaitFor([&] { return canvas_->getCurrentTimeInMs() > 160; }, llog_testing::WaitLimitMs(kWaitMs)));
    canvas_->stepForward(1);
    EXPECT_FALSE(canvas_->isPlaying());
    // The pause holds the frame shown; the step moves on from there.
    const qlonglong from = canvas_->getCurrentTimeInMs();
    ASSERT_DOUBLE_EQ(video().project->playRateAt(from), c.rate) << "playback ran off the ramp before the step";
    const bool moved = QTest::qWaitFor([&] { return canvas_->getCurrentTimeInMs() >= from + c.frames * frame - 5; },llog_testing::WaitLimitMs(kWaitMs));
    const qlonglong after = canvas_->getCurrentTimeInMs();
    EXPECT_TRUE(moved) << "rate " << c.rate;
    // And no further.
    EXPECT_FALSE(QTest::qWaitFor([&] { return canvas_->getCurrentTimeInMs() > after; }, llog_testing::WaitLimitMs(300)));
    std::printf("rate %.2f: %lld -> %lld ms (%.2f frames)\n", c.rate, from, after, (after - from) / frame);
    EXPECT_NEAR((after - from) / frame, c.frames, 0.5) << "rate " << c.rate;
  }
}

TEST_F(PlayerCanvasTest, VolumeStepsClampAndTheSliderScales) {
  open(video().path, true);
  struct Case {
    double start;
    void (PlayerCanvas::*action)();
    double expected;
  };
  for (const Case c : {Case{0.995, &PlayerCanvas::OnVolumeLevelUp, 1.0}, Case{0.005, &PlayerCanvas::OnVolumeLevelDown, 0.0},
                       Case{0.7, &PlayerCanvas::OnVolumeMute, 0.0}, Case{0.5, &PlayerCanvas::OnVolumeLevelUp, 0.51}}) {
    canvas_->setVolume(c.start);
    ASSERT_TRUE(QTest::qWaitFor([&] { return std::abs(canvas_->previewer()->GetVolume() - c.start) < 1e-6; }, llog_testing::WaitLimitMs(kWaitMs)));
    (canvas_->*c.action)();
    EXPECT_NEAR(canvas_->rememberedVolume(), c.expected, 1e-9) << c.start;
    EXPECT_TRUE(QTest::qWaitFor([&] { return std::abs(canvas_->previewer()->GetVolume() - c.expected) < 1e-6; },llog_testing::WaitLimitMs(kWaitMs)));
  }
  canvas_->OnVolumeChanged(37);
  EXPECT_DOUBLE_EQ(canvas_->rememberedVolume(), 0.37);
}

TEST_F(PlayerCanvasTest, SeekingPausesAndTheEndFollowsTheLoopSetting) {
  open(video().path, true);
  ASSERT_TRUE(canvas_->isPlaying());
  QSignalSpy status(canvas_, &PlayerCanvas::playerStatusChanged);
  canvas_->OnSeekPlayer(1000);
  EXPECT_FALSE(canvas_->isPlaying());
  ASSERT_EQ(status.count(), 1);
  EXPECT_FALSE(status.first().at(0).toBool());

  for (const bool loop : {false, true}) {
    WorkspaceSettings::instance().setLoopPlayback(loop);
    pauseAt(1800);
    QSignalSpy completed(canvas_, &PlayerCanvas::playerPlayCompleted);
    QSignalSpy seeked(canvas_, &PlayerCanvas::playerSeekCompleted);
    canvas_->OnPlayClicked();
    ASSERT_TRUE(QTest::qWaitFor([&] { return completed.count() == 1; }, llog_testing::WaitLimitMs(kWaitMs))) << loop;
    ASSERT_TRUE(QTest::qWaitFor([&] { return seeked.count() >= 1; }, llog_testing::WaitLimitMs(kWaitMs))) << loop;
    EXPECT_LT(canvas_->getCurrentTimeInMs(), 600) << loop;
    // With the loop on, playback goes on from the start (the player widget
    // pauses at the end when it is off).
    if (loop) {
      EXPECT_TRUE(QTest::qWaitFor([&] { return canvas_->getCurrentTimeInMs() > 100; }, llog_testing::WaitLimitMs(kWaitMs)));
    }
  }
}

// The end of the clip is reported through the event queue: when the user
// paused after the player reached it, the late report seeks back to the start
// but does not play on (it looped for ever on a crowded machine).
TEST_F(PlayerCanvasTest, APauseBeforeALateEndOfClipIsKept) {
  WorkspaceSettings::instance().setLoopPlayback(true);
  open(video().path, true);
  ASSERT_TRUE(canvas_->isPlaying());
  canvas_->OnPlayClicked();
  ASSERT_FALSE(canvas_->isPlaying());
  QSignalSpy seeked(canvas_, &PlayerCanvas::playerSeekCompleted);
  canvas_->OnPlayerPlayCompleted();
  ASSERT_TRUE(QTest::qWaitFor([&] { return seeked.count() >= 1; }, llog_testing::WaitLimitMs(kWaitMs)));
  EXPECT_FALSE(canvas_->isPlaying());
  // Played again, the loop goes on as before.
  canvas_->OnPlayClicked();
  EXPECT_TRUE(canvas_->isPlaying());
  canvas_->OnPlayerPlayCompleted();
  EXPECT_TRUE(QTest::qWaitFor([&] { return canvas_->isPlaying() && canvas_->getCurrentTimeInMs() > 100; }, llog_testing::WaitLimitMs(kWaitMs)));
}

TEST_F(PlayerCanvasTest, PhotosBecomeOneLongImageItem) {
  open(photo().path, false);
  ASSERT_EQ(canvas_->projectSource()->count(), 1);
  auto single = std::dynamic_pointer_cast<SingleImageItem>(canvas_->projectSource()->items().front());
  ASSERT_NE(single, nullptr);
  EXPECT_EQ(std::dynamic_pointer_cast<VirtualImageItem>(single), nullptr);
  EXPECT_EQ(single->duration(), 30000000);

  PreviewFilePath group = previewOf(photo().path, PreviewKind::kPhotoGroup);
  group.paths << photo().path;
  QSignalSpy prepared(canvas_, &PlayerCanvas::playerPrepareFinished);
  canvas_->SetPreviewPath(group, false);
  ASSERT_EQ(canvas_->projectSource()->count(), 1);
  auto merged = std::dynamic_pointer_cast<VirtualImageItem>(canvas_->projectSource()->items().front());
  ASSERT_NE(merged, nullptr);
  EXPECT_EQ(merged->duration(), 30000000);
  EXPECT_TRUE(QTest::qWaitFor([&] { return prepared.count() == 1; }, llog_testing::WaitLimitMs(kWaitMs)));
}

TEST_F(PlayerCanvasTest, AFileThatFailsToPrepareIsReportedAndRemoved) {
  const QString broken = QDir(atelier::testing::testHome()).filePath("broken.corv");
  ASSERT_TRUE(atelier::testing::writeFile(broken, QByteArray(4096, 'x')));
  QString text;
  answerNextBox(&text);
  QSignalSpy failed(canvas_, &PlayerCanvas::playerPrepareErrorOccured);
  QSignalSpy removed(canvas_, &PlayerCanvas::removeCurrent);
  canvas_->SetPreviewPath(previewOf(broken), true);
  ASSERT_TRUE(QTest::qWaitFor([&] { return removed.count() == 1; }, llog_testing::WaitLimitMs(kWaitMs)));
  EXPECT_EQ(failed.count(), 1);
  EXPECT_EQ(text, "Failed to load the file since it's corrupted. It will be removed from the list.");
}

// An HDR group one of whose brackets does not read (refused by the
// whole-picture check, cut short, vanished before the preview): its first
// bracket is shown as ever and a toast names the bracket and its cause, the
// words of the group's refusal to export. A whole group shows no such toast
// once its merge is made.
TEST_F(PlayerCanvasTest, AnHdrGroupsPreviewNamesTheBracketThatDoesNotRead) {
  const QString dir = QDir(atelier::testing::testHome()).filePath("hdr-brackets");
  ASSERT_TRUE(QDir().mkpath(dir));
  std::string error;
  const std::vector<jpeg_whole_testing::HostilePhoto> hostile =
      hostile_photos::MakeCameraPhotoAndCopies(dir.toStdString(), error);
  ASSERT_FALSE(hostile.empty()) << error;
  const QString whole = dir + "/photo.jpg";
  const auto causeOf = [&](const std::string& name) {
    for (const jpeg_whole_testing::HostilePhoto& photo : hostile)
      if (photo.name == name) return photo.cause;
    return std::string("no such hostile photo");
  };
  const QString vanished = dir + "/vanished.jpg";
  ASSERT_TRUE(QFile::copy(whole, vanished));
  const struct {
    const char* row;
    QString member;      // the bracket that does not read; empty: none
    std::string cause;   // words of the check's reason
  } rows[] = {
      {"whole", QString(), ""},
      {"arithmetic-coded", dir + "/arithmetic.jpg", causeOf("arithmetic.jpg")},
      {"cut between its scans", dir + "/progressive_two_scans.jpg", causeOf("progressive_two_scans.jpg")},
      {"vanished", vanished, ""},
  };
  int n = 0;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.row);
    const QString key = dir + QString("/IMG_hdr_%1").arg(n++);
    const QStringList members{whole, row.member.isEmpty() ? whole : row.member, whole};
    auto group = std::make_shared<SourceGroup>();
    for (const QString& member : members) group->addPath(member);
    group->setGroupPath(key);
    group->setFootageType(static_cast<int>(FootageType::kPhotoHdr));
    group->setProjectSettings(std::make_shared<ProjectSettings>());
    AtelierApplication::instance()->sourceGroupManager()->addSourceGroup(key, group);
    if (row.member == vanished) {
      ASSERT_TRUE(QFile::remove(vanished));
    }

    PreviewFilePath request = previewOf(key, PreviewKind::kPhotoGroup);
    request.paths = members;
    AtelierApplication::instance()->setCurrentPreview(request);
    QSignalSpy prepared(canvas_, &PlayerCanvas::playerPrepareFinished);
    canvas_->SetPreviewPath(request, false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return prepared.count() == 1; }, llog_testing::WaitLimitMs(kWaitMs)));
    // What can be shown is shown.
    EXPECT_GT(cv::mean(settledPicture())[1], 10.0);
    const auto told = [&] {
      for (const QString& text : toasts())
        if (text.startsWith("A photo of this group does not read and is left out of its merge: ") &&
            text.contains(row.member) &&
            text.contains(QString::fromStdString(row.cause)))
          return true;
      return false;
    };
    if (row.member.isEmpty()) {
      ASSERT_NE(group->processedFrame(), nullptr);
      QCoreApplication::processEvents();
      for (const QString& text : toasts()) EXPECT_FALSE(text.contains("does not read")) << text.toStdString();
      continue;
    }
    EXPECT_TRUE(QTest::qWaitFor(told, llog_testing::WaitLimitMs(kWaitMs))) << toasts().join("\n").toStdString();
    // The same words as the group's refusal to export.
    const QString failure = group->processedFailure();
    EXPECT_TRUE(failure.contains(row.member)) << failure.toStdString();
    EXPECT_TRUE(toasts().contains("A photo of this group does not read and is left out of its merge: " + failure))
        << toasts().join("\n").toStdString();
  }
}

TEST_F(PlayerCanvasTest, SeeklineBoxStartsTrackingWithItsCentreAndSize) {
  open(video().path, true);
  QSignalSpy roi(canvas_, &PlayerCanvas::startSeeklineRoi);
  QSignalSpy aspect(canvas_, &PlayerCanvas::seeklineChangedAspectRation);
  canvas_->OnEnterSeekline();
  EXPECT_TRUE(canvas_->seeklineMode());
  EXPECT_FALSE(canvas_->isPlaying());
  EXPECT_FALSE(canvas_->renderingWidget()->isInteractive());
  EXPECT_TRUE(canvas_->cancelTrackButton()->isVisible());
  ASSERT_EQ(aspect.count(), 1);
  EXPECT_EQ(aspect.first().at(0).toInt(), 0);

  // The first use, released without a box: no tracking, a toast asks for one.
  sendMouse(QEvent::MouseButtonPress, {100, 50}, Qt::LeftButton);
  sendMouse(QEvent::MouseButtonRelease, {100, 50}, Qt::LeftButton);
  EXPECT_EQ(roi.count(), 0);
  EXPECT_FALSE(canvas_->tracking());
  EXPECT_EQ(canvas_->cancelTrackButton()->text(), "Cancel Track");
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return toasts().count("Use the left mouse button to draw the target of interest") >= 2; }, llog_testing::WaitLimitMs(kWaitMs)));

  // A move outside the picture is not taken; the one inside is.
  sendMouse(QEvent::MouseButtonPress, {100, 50}, Qt::LeftButton);
  sendMouse(QEvent::MouseMove, {2000, 50}, Qt::NoButton);
  EXPECT_FALSE(canvas_->boxRect().isValid());
  sendMouse(QEvent::MouseMove, {300, 150}, Qt::NoButton);
  sendMouse(QEvent::MouseButtonRelease, {300, 150}, Qt::LeftButton);
  ASSERT_EQ(roi.count(), 1);
  const double W = canvas_->renderingWidget()->width(), H = canvas_->renderingWidget()->height();
  const QRectF got = roi.first().at(0).toRectF();
  EXPECT_DOUBLE_EQ(got.x(), (201 * 0.5 + 100) / W);
  EXPECT_DOUBLE_EQ(got.y(), (101 * 0.5 + 50) / H);
  EXPECT_DOUBLE_EQ(got.width(), 201 / W);
  EXPECT_DOUBLE_EQ(got.height(), 101 / H);
  EXPECT_DOUBLE_EQ(canvas_->renderingWidget()->boxWidth(), 201 / W);
  EXPECT_TRUE(canvas_->tracking());
  EXPECT_EQ(canvas_->cancelTrackButton()->text(), "Stop Track");

  // The tracker's start: an area at the current time, playback on.
  QSignalSpy area(canvas_, &PlayerCanvas::addSeeklineArea);
  QSignalSpy started(canvas_, &PlayerCanvas::startSeekline);
  canvas_->OnInitSeeklineFinisned(0);
  EXPECT_EQ(area.count(), 1);
  EXPECT_EQ(started.count(), 1);
  EXPECT_TRUE(canvas_->isPlaying());
  canvas_->OnUpdateSeeklineRect(QRectF(0.1, 0.2, 0.3, 0.4));
  EXPECT_DOUBLE_EQ(canvas_->renderingWidget()->boxHeight(), 0.4);

  // "Stop Track" asks to exit; the exit ends the mode and gives the view back.
  QObject::connect(canvas_, &PlayerCanvas::exitSeekline, canvas_, &PlayerCanvas::OnExitSeekline);
  QSignalSpy exited(canvas_, &PlayerCanvas::exitSeekline);
  QSignalSpy ended(canvas_, &PlayerCanvas::endSeekline);
  canvas_->cancelTrackButton()->click();
  EXPECT_EQ(exited.count(), 1);
  EXPECT_EQ(ended.count(), 1);
  EXPECT_FALSE(canvas_->seeklineMode());
  EXPECT_FALSE(canvas_->tracking());
  EXPECT_FALSE(canvas_->cancelTrackButton()->isVisible());
  EXPECT_TRUE(canvas_->renderingWidget()->isInteractive());
  EXPECT_EQ(canvas_->renderingWidget()->boxWidth(), 0.0);
  EXPECT_FALSE(canvas_->isPlaying());
  ASSERT_EQ(aspect.count(), 2);
  EXPECT_EQ(aspect.last().at(0).toInt(), video().project->timelineSettings()->aspect_type);

  // A second use: a release without a move reuses the last box.
  canvas_->OnEnterSeekline();
  sendMouse(QEvent::MouseButtonPress, {10, 10}, Qt::LeftButton);
  sendMouse(QEvent::MouseButtonRelease, {10, 10}, Qt::LeftButton);
  ASSERT_EQ(roi.count(), 2);
  EXPECT_EQ(roi.last().at(0).toRectF(), got);
  // A failed tracker start exits; outside the mode the notices are ignored.
  canvas_->OnInitSeeklineFinisned(5);
  EXPECT_EQ(exited.count(), 2);
  ASSERT_TRUE(QTest::qWaitFor([&] { return toasts().count("Subject tracking could not start") == 1; }, llog_testing::WaitLimitMs(kWaitMs)));
  canvas_->OnInitSeeklineFinisned(0);
  canvas_->OnSeeklineBtnClicked();
  EXPECT_EQ(exited.count(), 2);
  // Cancel before a box: cancelSeekline.
  canvas_->OnEnterSeekline();
  QSignalSpy cancelled(canvas_, &PlayerCanvas::cancelSeekline);
  canvas_->OnSeeklineBtnClicked();
  EXPECT_EQ(cancelled.count(), 1);
}

// The tracker gave up at 4.2 s: the previewer's render delegate says so as
// its render thread does, then stops with 4; the window shows when tracking
// stopped and what was kept (the part from 1.0 to 4.1 s, or nothing when
// the subject was followed too briefly for an area), and the mode ends.
TEST_F(PlayerCanvasTest, ASeeklineGiveUpIsShownWithItsTimeAndWhatWasKept) {
  open(video().path, true);
  const auto previewer = std::dynamic_pointer_cast<ProjectPreviewer>(canvas_->previewer());
  ASSERT_NE(previewer, nullptr);
  const auto delegate = previewer->projectDelegate();
  ASSERT_NE(delegate, nullptr);
  const struct {
    qint64 from, to;
    QString shown;
  } cases[] = {
      {1000, 4100,
       "Tracking stopped at 0:04.2: the subject was lost. The part tracked from 0:01.0 to 0:04.1 is kept; move the "
       "play head outside it and draw a box on the subject to track it again."},
      {-1, -1,
       "Tracking stopped at 0:04.2: the subject was lost. Nothing was kept: the subject was followed for a second or "
       "less. Draw a box on the subject to track it again."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shown.toStdString());
    canvas_->OnEnterSeekline();
    QSignalSpy exited(canvas_, &PlayerCanvas::exitSeekline);
    emit delegate->seeklineGaveUp(4230, c.from, c.to);
    emit delegate->seeklineFinshed(4);
    EXPECT_TRUE(QTest::qWaitFor([&] { return toasts().count(c.shown) == 1; }, llog_testing::WaitLimitMs(kWaitMs)))
        << toasts().join("\n").toStdString();
    // The text is wider than the 1280 window: the toast wraps it within the
    // window's sides.
    for (const ToastWidget* toast : window_->findChildren<ToastWidget*>()) {
      if (toast->text() != c.shown) continue;
      const QRect at = toast->frameGeometry(), host = window_->geometry();
      EXPECT_GE(at.left(), host.left()) << "the toast runs from " << at.left() << " to " << at.right()
                                        << ", the window from " << host.left() << " to " << host.right();
      EXPECT_LE(at.right(), host.right()) << "the toast runs from " << at.left() << " to " << at.right()
                                          << ", the window from " << host.left() << " to " << host.right();
      EXPECT_LE(at.width(), window_->width());
    }
    EXPECT_TRUE(QTest::qWaitFor([&] { return exited.count() == 1; }, llog_testing::WaitLimitMs(kWaitMs)));
  }
}

TEST_F(PlayerCanvasTest, CalibrationStoresItsOffsetAndResetRestoresTheStockOne) {
  open(video().path, true);
  pauseAt(500);
  const auto metadata = MetadataCache::instance().getMetadata(video().path, true);
  ASSERT_NE(metadata, nullptr);
  const std::string stock = metadata->GetStoredOffset();
  ASSERT_FALSE(stock.empty());
  QSignalSpy calibrated(canvas_, &PlayerCanvas::offsetCalibrated);
  canvas_->OnOffsetCalibration(true);
  EXPECT_TRUE(window_->isBusy());
  ASSERT_TRUE(QTest::qWaitFor([&] { return calibrated.count() == 1; }, llog_testing::WaitLimitMs(kWaitMs * 3)));
  const QString offset = calibrated.first().at(1).toString();
  std::printf("calibrated offset %s (stock %s)\n", offset.toStdString().c_str(), stock.c_str());
  EXPECT_FALSE(offset.isEmpty());
  EXPECT_FALSE(window_->isBusy());
  EXPECT_EQ(metadata->GetProjectOffset(), offset.toStdString());
  EXPECT_EQ(metadata->GetStoredOffset(), offset.toStdString());
  EXPECT_EQ(video().project->stitchingPrefs()->offset, offset);
  EXPECT_TRUE(window_->isWindowModified());
  EXPECT_EQ(window_->windowTitle(), video().path + " - Corvana Atelier 2020");

  canvas_->OnOffsetReset();
  EXPECT_EQ(metadata->GetStoredOffset(), stock);
  EXPECT_TRUE(metadata->GetProjectOffset().empty());
  EXPECT_TRUE(video().project->stitchingPrefs()->offset.isEmpty());
}

TEST_F(PlayerCanvasTest, ACalibrationResultGoesToItsOwnFileAfterASwitch) {
  ASSERT_FALSE(secondVideo().path.isEmpty());
  open(video().path, true);
  const auto first = MetadataCache::instance().getMetadata(video().path, true);
  const auto second = MetadataCache::instance().getMetadata(secondVideo().path, true);
  const std::string secondStock = second->GetStoredOffset();
  video().project->stitchingPrefs()->offset.clear();
  QSignalSpy calibrated(canvas_, &PlayerCanvas::offsetCalibrated);
  canvas_->OnOffsetCalibration(true);
  // The user opens another file before the result is in.
  open(secondVideo().path, true);
  ASSERT_TRUE(QTest::qWaitFor([&] { return calibrated.count() == 1; }, llog_testing::WaitLimitMs(kWaitMs * 3)));
  const QString offset = calibrated.first().at(1).toString();
  EXPECT_EQ(calibrated.first().at(0).toString(), video().path);
  EXPECT_EQ(first->GetProjectOffset(), offset.toStdString());
  EXPECT_EQ(video().project->stitchingPrefs()->offset, offset);
  // Written to the first file's own project file at once.
  ProjectSettings read;
  ASSERT_EQ(read.loadFromFile(util::PathResolver::getProjectFileFor(video().path)), 0);
  EXPECT_EQ(read.stitchingPrefs()->offset, offset);
  // The file now previewed keeps its own offset and project.
  EXPECT_EQ(second->GetStoredOffset(), secondStock);
  EXPECT_TRUE(second->GetProjectOffset().empty());
  EXPECT_TRUE(secondVideo().project->stitchingPrefs()->offset.isEmpty());
}

// The engine widget's picture once it has presented no frame for a while
// (1.5 s on a quiet machine): a seek's frame and the view's easing are over.
cv::Mat restingPicture(Oryol::OryolWidget& widget) {
  QElapsedTimer waited;
  waited.start();
  for (;;) {
    QSignalSpy presented(&widget, &Oryol::OryolWidget::contentUpdate);
    if (!presented.wait(llog_testing::WaitLimitMs(1500))) break;
    if (waited.elapsed() > llog_testing::WaitLimitMs(kWaitMs)) {
      ADD_FAILURE() << "the paused preview kept presenting frames";
      break;
    }
  }
  return bgr(widget.grabFramebuffer());
}

double meanLevels(const cv::Mat& a, const cv::Mat& b) { return cv::norm(a, b, cv::NORM_L1) / a.total() / 3; }

// Both ways the engine widget shows its frames (a GL widget blitting the
// render thread's texture; the raster engine painting the frames read back)
// in the same window: the same picture byte for byte, the box over it
// within antialiasing, the held picture the frame drawn last byte for byte;
// a drag and the wheel through the window reach the renderer (the picture
// follows). Only the GL path puts an OpenGL widget in the window (which Qt
// then composes through OpenGL).
TEST_F(PlayerCanvasTest, BothPathsShowTheSamePictureAndFollowTheMouse) {
  struct Seen {
    cv::Mat picture, boxed, turned, zoomed, held;
  };
  const Oryol::OryolWidget::Presentation saved = Oryol::OryolWidget::defaultPresentation();
  const struct {
    Oryol::OryolWidget::Presentation presentation;
    const char* name;
  } paths[] = {{Oryol::OryolWidget::Presentation::GLWidget, "gl"}, {Oryol::OryolWidget::Presentation::Raster, "raster"}};
  // A view with a camera from the start, which a drag turns and the wheel
  // zooms.
  const int panoMode = WorkspaceSettings::instance().lastPreviewPanoMode();
  WorkspaceSettings::instance().setLastPreviewPanoMode(KeyFrame::Perspective);
  std::vector<Seen> seen;
  for (const auto& path : paths) {
    SCOPED_TRACE(path.name);
    Oryol::OryolWidget::setDefaultPresentation(path.presentation);
    makeWindow();
    Oryol::OryolWidget::setDefaultPresentation(saved);
    if (HasFatalFailure()) break;
    RenderingWidget* widget = canvas_->renderingWidget();
    ASSERT_EQ(widget->presentation(), path.presentation);
    const bool gl = path.presentation == Oryol::OryolWidget::Presentation::GLWidget;
    EXPECT_EQ(window_->findChildren<QOpenGLWidget*>().isEmpty(), !gl);

    open(video().path, true);
    pauseAt(500);
    Seen s;
    settledPicture();
    s.picture = restingPicture(*widget);

    widget->setTrackBox(0.3, 0.3, 0.2, 0.25);
    s.boxed = bgr(widget->grabFramebuffer());
    widget->setTrackBox(0, 0, 0, 0);
    EXPECT_EQ(cv::norm(bgr(widget->grabFramebuffer()), s.picture, cv::NORM_INF), 0.0);

    // Through the window, as the X server's events come: the GL surface
    // over the widget lets them through to it.
    QWindow* handle = window_->windowHandle();
    const QPoint centre = widget->mapTo(window_.get(), QPoint(widget->width() / 2, widget->height() / 2));
    QTest::mousePress(handle, Qt::LeftButton, Qt::NoModifier, centre - QPoint(100, 0));
    for (int i = 1; i <= 20; ++i) {
      QTest::mouseMove(handle, centre + QPoint(-100 + 10 * i, 2 * i));
      QApplication::processEvents();
    }
    QTest::mouseRelease(handle, Qt::LeftButton, Qt::NoModifier, centre + QPoint(100, 40));
    EXPECT_TRUE(QTest::qWaitFor([&] { return meanLevels(bgr(widget->grabFramebuffer()), s.picture) > 2.0; },
                                llog_testing::WaitLimitMs(kWaitMs)))
        << "the drag did not turn the view";
    s.turned = restingPicture(*widget);
    QWheelEvent wheel(centre, window_->mapToGlobal(centre), QPoint(), QPoint(0, -240), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(handle, &wheel);
    EXPECT_TRUE(QTest::qWaitFor([&] { return meanLevels(bgr(widget->grabFramebuffer()), s.turned) > 1.0; },
                                llog_testing::WaitLimitMs(kWaitMs)))
        << "the wheel did not zoom the view";
    s.zoomed = restingPicture(*widget);

    // Held while its renderer is let go: the frame it drew last.
    canvas_->holdPausedPreview();
    ASSERT_TRUE(canvas_->previewHeld());
    ASSERT_TRUE(widget->holdsPicture());
    s.held = bgr(widget->grabFramebuffer());
    EXPECT_EQ(cv::norm(s.held, s.zoomed, cv::NORM_INF), 0.0) << "the held picture is not the frame drawn last";
    canvas_->resumeHeldPreview();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !widget->holdsPicture(); }, llog_testing::WaitLimitMs(kWaitMs)));
    for (const auto& [what, picture] : {std::pair<const char*, const cv::Mat*>{"picture", &s.picture},
                                        {"boxed", &s.boxed}, {"turned", &s.turned}, {"zoomed", &s.zoomed}})
      cv::imwrite(std::string(PLAYER_ARTEFACT_DIR "/both_paths_") + path.name + "_" + what + ".png", *picture);
    seen.push_back(s);
    window_.reset();
  }
  WorkspaceSettings::instance().setLastPreviewPanoMode(panoMode);
  ASSERT_EQ(seen.size(), 2u);
  const Seen& a = seen[0];
  const Seen& b = seen[1];
  ASSERT_EQ(a.picture.size(), b.picture.size());
  EXPECT_EQ(cv::norm(a.picture, b.picture, cv::NORM_INF), 0.0) << meanLevels(a.picture, b.picture) << " levels apart";
  // The box's edge is drawn by two paint engines.
  std::printf("box: %.4f levels apart; the box itself %.4f\n", meanLevels(a.boxed, b.boxed),
              meanLevels(a.boxed, a.picture));
  EXPECT_LT(meanLevels(a.boxed, b.boxed), 0.05 * meanLevels(a.boxed, a.picture));
  // How far a drag turns depends on the moves' timing (a fling follows
  // it), so the turned pictures of the two runs are not compared.
  std::printf("turned %.4f apart (the turn %.4f), zoomed %.4f apart (the zoom %.4f)\n", meanLevels(a.turned, b.turned),
              meanLevels(a.turned, a.picture), meanLevels(a.zoomed, b.zoomed), meanLevels(a.zoomed, a.turned));
}

}  // namespace
}  // namespace atelier
