// The program's main road on the real window, driven as a person drives it:
// a camera file dropped onto the window, watched (Space plays and pauses),
// exported as a 360-degree video, then reframed with two key frames and
// exported again; the videos are read back with ffprobe and ffmpeg, the
// reframed pictures found in the panorama with OpenCV, the project file read
// with xmllint and the start-up settings after the window closed.
#include "app/corvana_atelier.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "../../widgets/player/tests/player_fixture.h"
#include "app/atelier_application.h"
#include "atelier_testing/test_support.h"
#include "export_dialog_driver.h"
#include "models/persistent_export_param.h"
#include "models/project_settings.h"
#include "models/source_group.h"
#include "models/source_group_manager.h"
#include "models/timeline/key_frame_track.h"
#include "models/workspace_settings.h"
#include "utilities/path_resolver.h"
#include "widgets/export_task_model.h"
#include "widgets/export_tasks_list.h"
#include "widgets/footage/footage_list_panel.h"
#include "widgets/player_canvas.h"
#include "widgets/player_tool_bar.h"
#include "widgets/player_widget.h"
#include "widgets/rendering_widget.h"
#include "widgets/resolution_editor.h"
#include "widgets/timeline/timeline_panel.h"
#include "widgets/video_export_settings.h"
#include "llog_testing/wait_limit.h"

namespace atelier {
namespace {

using player_testing::bgr;

constexpr int kWaitMs = 120000;  // hang guard only
constexpr const char* kOffset =
    "2_480.000_480.000_480.000_0.000_0.000_0.000_480.000_1440.000_480.000_0.000_0.000_180.000_1920_"
    "960_528";
constexpr int kFps = 30;
constexpr int kFrames = 90;  // 3 s
// The pan of the second key frame, in degrees.
constexpr double kSecondPan = 90.0;

std::string tool(const std::vector<std::string>& argv) {
  bool ok = false;
  const std::string out = testing::runTool(argv, ok);
  EXPECT_TRUE(ok) << argv.front() << ": " << out;
  return out;
}

// One stream entry as ffprobe prints it (plain value).
std::string probe(const QString& file, const char* stream, const char* entry,
                  bool countFrames = false) {
  std::vector<std::string> argv{"ffprobe", "-v", "error", "-select_streams", stream};
  if (countFrames) argv.push_back("-count_frames");
  for (const char* a : {"-show_entries", entry, "-of", "default=nw=1:nk=1"}) argv.push_back(a);
  argv.push_back(file.toStdString());
  return tool(argv);
}

// The video frame of that index, as ffmpeg decodes it (BGR).
cv::Mat frameOf(const QString& video, int index, const QString& png) {
  tool({"ffmpeg", "-v", "error", "-y", "-nostdin", "-i", video.toStdString(), "-vf",
        "select=eq(n\\," + std::to_string(index) + ")", "-vsync", "0", "-frames:v", "1",
        png.toStdString()});
  return cv::imread(png.toStdString());
}

// Where the centre of the reframed picture lies in the panorama: the centre
// patch, scaled over a range (the view's pixels per degree are not the
// panorama's), matched along a band about the horizon of the panorama
// widened by its own width so that a view across the seam is found too.
// The best score's centre x, in panorama pixels [0, width).
struct Found {
  double x = -1, y = -1, score = -1, scale = 0;
};
Found findInPanorama(const cv::Mat& view, const cv::Mat& panorama) {
  cv::Mat wide;
  cv::hconcat(panorama, panorama(cv::Rect(0, 0, panorama.cols / 2, panorama.rows)), wide);
  const int side = view.rows / 4;
  const cv::Mat patch =
      view(cv::Rect(view.cols / 2 - side / 2, view.rows / 2 - side / 2, side, side));
  Found best;
  for (double scale = 0.2; scale <= 1.6; scale *= 1.05) {
    cv::Mat scaled;
    cv::resize(patch, scaled, cv::Size(), scale, scale, cv::INTER_AREA);
    if (scaled.cols < 16 || scaled.rows >= wide.rows) continue;
    cv::Mat scores;
    cv::matchTemplate(wide, scaled, scores, cv::TM_CCOEFF_NORMED);
    double max = 0;
    cv::Point at;
    cv::minMaxLoc(scores, nullptr, &max, nullptr, &at);
    if (max > best.score)
      best = {std::fmod(at.x + scaled.cols / 2.0, double(panorama.cols)), at.y + scaled.rows / 2.0,
              max, scale};
  }
  return best;
}

// The distance along the panorama's width, across the seam.
double wrappedDistance(double a, double b, double width) {
  const double d = std::fabs(a - b);
  return std::min(d, width - d);
}


class MainWindowRoadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (qEnvironmentVariableIsEmpty("DISPLAY")) GTEST_SKIP() << "no X display for the player";
    home_ = QDir(testing::testHome());
    out_ = home_.filePath("exports");
    ASSERT_TRUE(QDir().mkpath(out_));
    camera_ = home_.filePath("VID_ROAD.corv");
    tool({SYNTHCAM_PROGRAM, "--offset", kOffset, "--out",
          home_.filePath("road-frames").toStdString(), "--frames", std::to_string(kFrames), "--fps",
          std::to_string(kFps), "--rotate", "0,0,1,30", "--audio", "--corv",
          camera_.toStdString()});
    ASSERT_TRUE(QFileInfo(camera_).size() > 0);
    WorkspaceSettings& settings = WorkspaceSettings::instance();
    settings.setLanguage("en");
    settings.setCheckUpdatesOnStartup(false);
    settings.setHardwareEncodingExport(false);
    settings.setHardwareDecodingExport(false);
    settings.setMaxExporterThread(1);
    for (FolderPurpose purpose : {FolderPurpose::Import, FolderPurpose::VideoExport, FolderPurpose::PhotoExport})
      settings.setLastFolder(purpose, out_);
    settings.setAccessoryAutoDetection(false);
    AtelierApplication::instance()->setPreviewerMode(0);
    AtelierApplication::instance()->setPluginMarketingAllowed(false);
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
  }

  // The Export command with the dialog filled by the test; waits for the
  // task row's "Done". The file written and the dialog's size.
  std::pair<QString, QSize> exportOnce(CorvanaAtelier& window, const QString& name) {
    testing::ExportDialogDriver driver(out_, name);
    window.OnExportClicked();
    EXPECT_TRUE(driver.seen.contains("atelier::VideoExportSettings"))
        << driver.seen.join(" | ").toStdString();
    const QString dest = QDir(out_).filePath(name + ".mp4");
    EXPECT_EQ(testing::waitForExportEnd(*window.exportTasksList(), dest), "Done")
        << driver.seen.join(" | ").toStdString();
    return {dest, driver.size};
  }

  void seek(CorvanaAtelier& window, int64_t ms) {
    PlayerCanvas* canvas = window.playerCanvas();
    QSignalSpy done(canvas, &PlayerCanvas::playerSeekCompleted);
    canvas->OnSeekPlayer(ms);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return done.count() >= 1 && std::llabs(canvas->getCurrentTimeInMs() - ms) < 40; },llog_testing::WaitLimitMs(kWaitMs)))
        << ms;
  }

  void expectVideo(const QString& file, const QSize& size) {
    SCOPED_TRACE(file.toStdString());
    EXPECT_EQ(probe(file, "v:0", "stream=codec_name"), "h264");
    EXPECT_EQ(probe(file, "v:0", "stream=width"), std::to_string(size.width()));
    EXPECT_EQ(probe(file, "v:0", "stream=height"), std::to_string(size.height()));
    EXPECT_EQ(probe(file, "v:0", "stream=nb_read_frames", true), std::to_string(kFrames));
    EXPECT_NEAR(std::stod("0" + probe(file, "v:0", "stream=duration")), double(kFrames) / kFps,
                0.05);
    EXPECT_EQ(probe(file, "a:0", "stream=codec_name"), "aac");
  }

  QDir home_;
  QString out_, camera_;
};

TEST_F(MainWindowRoadTest, ImportWatchExportReframeAndExportAgain) {
  auto window = std::make_unique<CorvanaAtelier>();
  window->resize(1400, 900);
  window->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get(), llog_testing::WaitLimitMs(5000)));
  PlayerCanvas* canvas = window->playerCanvas();
  QSignalSpy prepared(canvas, &PlayerCanvas::playerPrepareFinished);

  // 1-2. The drop lists the file and previews it.
  ASSERT_TRUE(testing::dropUrls(*window, {QUrl::fromLocalFile(camera_)}));
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return window->footageListPanel()->containsFile(camera_); }, llog_testing::WaitLimitMs(kWaitMs)));
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return prepared.count() >= 1 && window->isEnabled(); }, llog_testing::WaitLimitMs(kWaitMs)));
  canvas->PauseIfPlaying();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !canvas->isPlaying(); }, llog_testing::WaitLimitMs(kWaitMs)));

  // 3. Space plays: the time code moves and the picture changes; Space
  // pauses again.
  QLabel* timeCode = window->playerWidget()->toolBar()->timeLabel();
  const QString startCode = timeCode->text();
  auto* rendering = canvas->renderingWidget();
  const cv::Mat before = bgr(rendering->grabFramebuffer());
  // Space is a window shortcut, taken only while the window is active.
  // Other tests' windows share the X display and can take the focus back at
  // any time: before each press the window asks again until it has it.
  const auto pressSpace = [&] {
    const bool active = QTest::qWaitFor(
        [&] {
          if (!window->isActiveWindow()) window->activateWindow();
          return QTest::qWaitForWindowActive(window.get(), 500);
        },llog_testing::WaitLimitMs(kWaitMs));
    if (active) QTest::keyClick(window.get(), Qt::Key_Space);
    return active;
  };
  ASSERT_TRUE(pressSpace());
  EXPECT_TRUE(QTest::qWaitFor([&] { return canvas->isPlaying(); }, llog_testing::WaitLimitMs(kWaitMs)));
  EXPECT_TRUE(QTest::qWaitFor([&] { return timeCode->text() != startCode; }, llog_testing::WaitLimitMs(kWaitMs)))
      << startCode.toStdString();
  cv::Mat playing;
  EXPECT_TRUE(QTest::qWaitFor(
      [&] {
        playing = bgr(rendering->grabFramebuffer());
        return playing.size() == before.size() && cv::norm(playing, before, cv::NORM_INF) > 0;
      },llog_testing::WaitLimitMs(kWaitMs)));
  EXPECT_GT(cv::mean(playing)[1], 10.0);  // not black
  // A picture of the window while it plays, for a person to look at.
  EXPECT_TRUE(window->grab().save(QDir::current().filePath("main_window_road.png")));
  ASSERT_TRUE(pressSpace());
  EXPECT_TRUE(QTest::qWaitFor([&] { return !canvas->isPlaying(); }, llog_testing::WaitLimitMs(kWaitMs)));

  // 4. The 360-degree video.
  const auto [panorama, panoramaSize] = exportOnce(*window, "road_360");

  // 5. Reframing: key frames at 0 and at 2 s, the second turned.
  window->timelinePanel()->applyPreviewerMode(1);
  ASSERT_EQ(AtelierApplication::instance()->previewerMode(), 1);
  auto group = AtelierApplication::instance()->sourceGroupManager()->getSourceGroup(camera_);
  ASSERT_NE(group, nullptr);
  const std::shared_ptr<ProjectSettings> project = group->projectSettings();
  ASSERT_NE(project, nullptr);
  std::vector<KeyFrame> added;
  for (int64_t at : {int64_t{0}, int64_t{2000}}) {
    seek(*window, at);
    canvas->PauseIfPlaying();
    const auto before = project->keyFrameTrack().keyFrames().size();
    window->OnAddKeyFrame();
    ASSERT_EQ(project->keyFrameTrack().keyFrames().size(), before + 1) << at;
  }
  const KeyFrameTrack track = project->keyFrameTrack();
  for (const auto& keyFrame : track.keyFrames())
    if (keyFrame->id != KeyFrameTrack::kReservedId) added.push_back(*keyFrame);
  ASSERT_EQ(added.size(), 2u);
  std::sort(added.begin(), added.end(),
            [](const KeyFrame& a, const KeyFrame& b) { return a.time < b.time; });
  CameraTransform turned = added[1].transform;
  turned.pan = Angle::degrees(kSecondPan);
  project->updateKeyFrame(added[1].id, turned);
  window->OnSaveChanges();
  const auto [reframed, reframedSize] = exportOnce(*window, "road_reframed");

  // The videos as ffprobe reads them.
  expectVideo(panorama, panoramaSize);
  expectVideo(reframed, reframedSize);
  const char* sideData = "stream_side_data=side_data_type";
  EXPECT_NE(probe(panorama, "v:0", sideData).find("Spherical Mapping"), std::string::npos);
  EXPECT_EQ(probe(reframed, "v:0", sideData).find("Spherical Mapping"), std::string::npos);

  // The reframed pictures at the key frames lie in the panorama's pictures
  // of the same time where the pans point. A positive pan turns the view
  // towards the panorama's left: the view's centre lies at
  // x = (0.5 - pan / 360) * width (measured: pan 0 at x 960.5, pan 90 at
  // x 480.5 of 1920, best score 0.96). Allowed: 1 % of the width (3.6
  // degrees).
  struct Case {
    int frame;
    double pan;
  };
  const Case cases[] = {{0, added[0].transform.pan.toRadians() * 180.0 / M_PI},
                        {2 * kFps, kSecondPan}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.frame);
    const cv::Mat pano =
        frameOf(panorama, c.frame, home_.filePath(QString("pano%1.png").arg(c.frame)));
    const cv::Mat view =
        frameOf(reframed, c.frame, home_.filePath(QString("view%1.png").arg(c.frame)));
    ASSERT_FALSE(pano.empty());
    ASSERT_FALSE(view.empty());
    const Found found = findInPanorama(view, pano);
    const double expected = (0.5 - c.pan / 360.0) * pano.cols;
    std::cout << "frame " << c.frame << " pan " << c.pan << ": found x " << found.x << " y "
              << found.y << " score " << found.score << " scale " << found.scale << ", expected x "
              << expected << std::endl;
    EXPECT_GT(found.score, 0.8);
    EXPECT_LT(wrappedDistance(found.x, expected, pano.cols), 0.01 * pano.cols);
  }

  // The project file holds both key frames.
  const QString projectFile = util::PathResolver::getProjectFileFor(camera_);
  bool ok = false;
  for (const KeyFrame& keyFrame : added) {
    const std::string time = testing::runTool(
        {"xmllint", "--xpath", "string(//keyframe[@id='" + keyFrame.id + "']/@time)",
         projectFile.toStdString()},
        ok);
    EXPECT_EQ(time, std::to_string(keyFrame.time)) << keyFrame.id;
  }
  EXPECT_EQ(added[0].time, 0);
  EXPECT_NEAR(double(added[1].time), 2000.0, 40.0);
  struct Stored {
    std::string id;
    double pan;  // radians
  };
  for (const Stored& stored :
       {Stored{added[0].id, 0.0}, Stored{added[1].id, kSecondPan * M_PI / 180.0}}) {
    const std::string pan =
        testing::runTool({"xmllint", "--xpath", "string(//keyframe[@id='" + stored.id + "']/@pan)",
                          projectFile.toStdString()},
                         ok);
    EXPECT_NEAR(std::stod("0" + pan), stored.pan, 1e-6) << stored.id << ": " << pan;
  }

  // After the window closed the start-up settings name this version.
  EXPECT_TRUE(window->close());
  window.reset();
  const std::string ini = tool(
      {"sh", "-c", "find \"$0\" -name startup.ini | head -1", home_.filePath(".").toStdString()});
  ASSERT_FALSE(ini.empty());
  EXPECT_NE(testing::readFile(QString::fromStdString(ini)).indexOf("3.5.1"), -1);
  QFile::remove(panorama);
  QFile::remove(reframed);
}

}  // namespace
}  // namespace atelier
