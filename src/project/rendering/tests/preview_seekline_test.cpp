// Seekline in the live preview's render delegate, with the real subject
// tracker on GL (an X display; the cases skip without one): a box around
// the moving figure of the Seekline clip starts tracking, every frame group
// turns the view and records a key frame that follows the figure's known
// direction, and a stop stores the recorded area in the current project;
// the start and stop codes as a table, the frame source's queue mode around
// every run, the angle unwrap and the frame duration; and on opencv-doc's
// street clip placed in a panorama by ffmpeg's v360, a box the detector
// does not confirm let go once its picture is gone, and a man standing
// between two others held. Frame groups reach
// the delegate as the renderer's frame source hands them over
// (OnSequenceSourceChanged on the render thread).
#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <opencv2/imgcodecs.hpp>

#include "Core/private/qt/OryolWidget.h"
#include "RenderModel/PlaneRenderModels.h"
#include "Renderer/HybridRender.h"
#include "Source/SequenceSource.h"
#include "Util/BaseCameraController.h"
#include "Source/Asset.h"
#include "Source/AssetInfo.h"
#include "app/atelier_application.h"
#include "atelier_testing/test_support.h"
#include "llog_testing/log_capture.h"
#include "meta_data/corva_metadata.h"
#include "meta_data/metadata_cache.h"
#include "models/preview_file_path.h"
#include "models/project_settings.h"
#include "models/source_group.h"
#include "models/source_group_manager.h"
#include "project/rendering/project_render_delegate.h"
#include "project/rendering/seekline_tracker.h"
#include "seekline/seekline_area.h"
#include "seekline_clip.h"
#include "utilities/path_resolver.h"
#include "llog_testing/wait_limit.h"

namespace atelier {
namespace {

using namespace seekline_testing;

constexpr int kWaitMs = 60000;  // hang guard only
// Whether this program runs from a folder whose data folder holds the
// generated models under the program's model names.
#ifdef SEEKLINE_MODELS
constexpr bool kModels = true;
// The flow's suite under another name, so that the two runs' tests are told
// apart.
#define PreviewSeekline PreviewSeeklineWithModels
#else
constexpr bool kModels = false;
#endif

// The previewed footage: a file in the test's home, so that its project
// file and its Seekline database have a folder.
const QString& ClipPath() {
  static const QString path = [] {
    const QString p = QDir(testing::testHome()).filePath(QStringLiteral("seekline_clip.corv"));
    testing::writeFile(p, "the frames come from the test");
    return p;
  }();
  return path;
}

// The frame group with the asset the footage's frames carry.
std::shared_ptr<cor::VideoSampleGroup> WithAsset(const cv::Mat& bgr, double timeMs,
                                                 const std::shared_ptr<orxrender::Asset>& asset) {
  auto g = GroupOf(bgr, timeMs);
  if (g && !g->samples.empty()) g->samples.front()->GetMeta()->extras["asset"] = asset;
  return g;
}

// The assets of a camera video of 30 frames a second and of a camera photo
// made by synthcam; the photo's asset info has no frame rate.
struct FootageAssets {
  std::shared_ptr<orxrender::Asset> video, photo;
};
const FootageAssets& Assets() {
  static QTemporaryDir dir;
  static const FootageAssets assets = [] {
    FootageAssets made;
    if (!dir.isValid()) return made;
    const QString video = dir.filePath("shot.corv"), photo = dir.filePath("shot.corp");
    bool ok = false;
    const std::string out = testing::runTool(
        {SYNTHCAM_PROGRAM, "--offset",
         "2_160.000_160.000_160.000_0.000_0.000_0.000_160.000_480.000_160.000_0.000_0.000_180.000_640_320_528", "--out",
         dir.filePath("frames").toStdString(), "--frames", "3", "--fps", "30", "--corv", video.toStdString(),
         "--corp", photo.toStdString()},
        ok);
    if (!ok) {
      ADD_FAILURE() << out;
      return made;
    }
    for (auto [path, asset] : {std::pair{video, &made.video}, std::pair{photo, &made.photo}}) {
      const auto meta = MetadataCache::instance().getMetadata(path, true);
      if (meta) *asset = meta->GetAsset();
    }
    return made;
  }();
  return assets;
}

// What a run on a drawn box did: the label it took, the give-up time (-1
// for none) and the stop code (99 for none).
struct LetGo {
  std::string label;
  qint64 at = -1;
  int code = 99;
  double lastHeld = -1;  // the time of the last frame the tracker held its subject on
};

class PreviewSeekline : public ::testing::Test {
 protected:
  void SetUp() override {
    if (qEnvironmentVariableIsEmpty("DISPLAY")) GTEST_SKIP() << "no X display for the live renderer";
    ASSERT_EQ(TheClip().groups.size(), size_t(kFrames));
    FreshProject();
    ASSERT_EQ(AtelierApplication::instance()->currentProjectSettings(), project);

    render = std::make_shared<orxrender::HybridRender>();
    delegate = std::make_shared<ProjectRenderDelegate>(render);
    auto live = std::make_shared<orxrender::SphereRenderModel>(SphereType());
    liveModel = live.get();
    auto& view = *live->GetCameraController();
    const glm::dvec3 d = TheClip().FigureCentre(0);
    view.SetFov(float(kLiveFovDeg * kDeg));
    view.SetDistance(0.0f);
    view.LookAt(glm::vec3(glm::normalize(d)));
    widget = ShowLive(*render, std::move(live), source);
    ASSERT_NE(widget, nullptr);
    ASSERT_TRUE(OnRenderThread([] {}));
  }
  void TearDown() override {
    if (render) {
      if (delegate) OnRenderThread([&] { delegate->StopSeekline(0); });
      if (widget) widget->removeRenderer();
      render->StopMainLoop();
      delegate.reset();
      render.reset();
    }
    widget.reset();
    AtelierApplication::instance()->setCurrentPreview(PreviewFilePath());
    project.reset();
  }
  // A new project of the previewed clip, played to 100 s.
  void FreshProject() {
    project = std::make_shared<ProjectSettings>();
    project->setTrimEnd(100000);
    if (!group) {
      group = std::make_shared<SourceGroup>();
      group->addPath(ClipPath());
      group->setGroupPath(ClipPath());
      AtelierApplication::instance()->sourceGroupManager()->addSourceGroup(ClipPath(), group);
    }
    group->setProjectSettings(project);
    PreviewFilePath request;
    request.paths = QStringList{ClipPath()};
    request.name = ClipPath();
    AtelierApplication::instance()->setCurrentPreview(request);
  }
  bool OnRenderThread(const std::function<void()>& fn) { return seekline_testing::OnRenderThread(*render, fn); }
  // The frame group as the renderer's source hands it to its listener.
  void Show(const std::shared_ptr<cor::VideoSampleGroup>& group) {
    ASSERT_TRUE(OnRenderThread([&] { delegate->OnSequenceSourceChanged(source.get(), nullptr, group); }));
  }
  // A start with the box around the figure at the picture's centre; the
  // code it emitted.
  // The box's point may be elsewhere in the picture; the tracker's start
  // log goes to startLog.
  int Start(QPointF at = QPointF(0.5, 0.5)) {
    const cv::Size2d size = FigureSizeInView();
    QSignalSpy init(delegate.get(), &ProjectRenderDelegate::InitSeeklineFinisned);
    delegate->OnStartSeekline(QRectF(at.x(), at.y(), size.width / 400, size.height / 400));
    {
      llog_testing::LogCapture log;
      EXPECT_TRUE(OnRenderThread([&] { delegate->ProcessRenderCommands(); }));
      startLog = log.text();
    }
    if (init.count() != 1) return 99;
    return init.takeFirst().at(0).toInt();
  }
  // Stops the run as the user does; the code it ended with (99: none).
  int UserStop() {
    QSignalSpy finished(delegate.get(), &ProjectRenderDelegate::seeklineFinshed);
    delegate->OnStopSeekline();
    EXPECT_TRUE(OnRenderThread([&] { delegate->ProcessRenderCommands(); }));
    return finished.count() == 1 ? finished.at(0).at(0).toInt() : 99;
  }
  int Policy() const { return source->GetQueueFullPolicy(); }
  // The street panorama's frame on an equirectangular sphere, seen from its
  // centre at 60 degrees toward the clip's centre.
  void ShowStreet(const std::shared_ptr<cor::VideoSampleGroup>& first) {
    ASSERT_TRUE(OnRenderThread([&] {
      auto sphere = std::make_shared<orxrender::SphereRenderModel>(orxrender::RenderModelType::MakeSphereEquirectangular(
          0, orxrender::ImageLayout(), orxrender::RenderModelType::DEFAULT));
      const glm::vec3 ahead = glm::mat3(sphere->GetModelMatrix()) * glm::vec3(0, 0, -1);
      auto& view = *sphere->GetCameraController();
      view.SetDistance(0.0f);
      view.SetFov(float(60 * kDeg));
      view.LookAt(glm::normalize(ahead));
      liveModel = sphere.get();
      render->SetRootRenderModel(sphere);
    }));
    Show(first);
  }
  // A start with a box drawn in the 400 x 400 picture (pixels); the code it
  // emitted (99: none).
  int StartOn(const cv::Rect2d& drawn) {
    QSignalSpy init(delegate.get(), &ProjectRenderDelegate::InitSeeklineFinisned);
    delegate->OnStartSeekline(QRectF((drawn.x + drawn.width / 2) / 400, (drawn.y + drawn.height / 2) / 400,
                                     drawn.width / 400, drawn.height / 400));
    EXPECT_TRUE(OnRenderThread([&] { delegate->ProcessRenderCommands(); }));
    return init.count() == 1 ? init.at(0).at(0).toInt() : 99;
  }
  // A run started on a box drawn (pixels of the 400 x 400 picture) in the
  // street panorama from `fromS` seconds for `seconds`, shown frame by frame until
  // it stops: the label it took, the give-up time and the stop code. Its
  // key frames kept end with the last frame the tracker held its subject
  // on, before the give-up, and no area reaches past that.
  LetGo RunOnStreet(double fromS, const cv::Rect2d& drawn, double seconds = 3);
  // Saves the previewed footage's project as the window does; the areas of
  // its project file as Python's xml.etree reads them, a line each: id,
  // start, end, database id and whether it names the footage.
  std::string SavedAreas() {
    QCoreApplication::processEvents();
    EXPECT_TRUE(group->saveProjectSettings());
    bool ok = false;
    const std::string form = testing::runPython(
        "import sys, xml.etree.ElementTree as ET\n"
        "for a in ET.parse(sys.argv[1]).getroot().iter('seekline_area'):\n"
        "    print(a.get('id'), a.get('start_time'), a.get('end_time'), a.get('database_id'),\n"
        "          a.get('source_path') == sys.argv[2])\n",
        {util::PathResolver::getProjectFileFor(ClipPath()).toStdString(), ClipPath().toStdString()}, ok);
    EXPECT_TRUE(ok) << form;
    return form;
  }
  // The rows of the footage's Seekline database as the sqlite3 program
  // reads them (of one area, or of all with a negative id), by time:
  // time, pan, tilt, roll, fov and distance.
  std::vector<QStringList> SavedRecords(int databaseId) {
    bool ok = false;
    const std::string rows = testing::runTool(
        {"sqlite3", util::PathResolver::getSeeklineDatabasePath(ClipPath()),
         "SELECT time, pan, tilt, roll, fov, distance FROM seekline_areas" +
             (databaseId < 0 ? std::string() : " WHERE databaseid = " + std::to_string(databaseId)) +
             " ORDER BY time;"},
        ok);
    EXPECT_TRUE(ok) << rows;
    std::vector<QStringList> out;
    for (const QString& line : QString::fromStdString(rows).split('\n', Qt::SkipEmptyParts)) out.push_back(line.split('|'));
    return out;
  }
  // The saved records of an area are its key frames, the angles in radians
  // to the store's six places.
  void ExpectRecordsOf(const std::vector<KeyFrame>& keys, int databaseId) {
    const std::vector<QStringList> rows = SavedRecords(databaseId);
    ASSERT_EQ(rows.size(), keys.size());
    for (size_t f = 0; f < keys.size(); f++) {
      SCOPED_TRACE(f);
      const QStringList& row = rows[f];
      ASSERT_EQ(row.size(), 6);
      const CameraTransform& view = keys[f].transform;
      EXPECT_EQ(row[0].toLongLong(), keys[f].time);
      EXPECT_NEAR(row[1].toDouble(), view.pan.value, 1e-6);
      EXPECT_NEAR(row[2].toDouble(), view.tilt.value, 1e-6);
      EXPECT_EQ(row[3].toDouble(), 0.0);
      EXPECT_NEAR(row[4].toDouble(), view.fov.toRadians(), 1e-6);
      EXPECT_NEAR(row[5].toDouble(), view.distance, 1e-6);
    }
  }
  std::string startLog;

  static std::shared_ptr<SourceGroup> group;
  std::shared_ptr<ProjectSettings> project;
  std::shared_ptr<orxrender::HybridRender> render;
  std::shared_ptr<ProjectRenderDelegate> delegate;
  orxrender::SphereRenderModel* liveModel = nullptr;  // owned by the renderer
  std::shared_ptr<orxrender::SequenceSource> source;
  std::unique_ptr<Oryol::OryolWidget> widget;
};

std::shared_ptr<SourceGroup> PreviewSeekline::group;

// The box around the figure starts tracking; every frame group records one
// key frame whose pan and tilt follow the figure, and the boxes hold it; the
// user's stop stores the area and ends with 0.
TEST_F(PreviewSeekline, TheViewFollowsTheBoxedFigureAndTheRunBecomesAnArea) {
  const Clip& clip = TheClip();
  Show(clip.groups[0]);
  QSignalSpy boxes(delegate.get(), &ProjectRenderDelegate::updateSeeklineResult);
  QSignalSpy finished(delegate.get(), &ProjectRenderDelegate::seeklineFinshed);
  ASSERT_EQ(Start(), 0);
  // The models under the program's model names load; without them the
  // tracker says so and follows the drawn area alone.
  EXPECT_EQ(startLog.find("did not load") == std::string::npos, kModels) << startLog;
  EXPECT_TRUE(delegate->seeklineActive());
  EXPECT_EQ(Policy(), 1);
  ASSERT_NE(delegate->seeklineTracker(), nullptr);
  EXPECT_EQ(delegate->seeklineTracker()->GetParam().viewWidth, 400);
  EXPECT_FLOAT_EQ(delegate->seeklineTracker()->GetParam().minFov, 0.61086524f);
  EXPECT_FLOAT_EQ(delegate->seeklineTracker()->GetParam().initFov, float(kLiveFovDeg * kDeg));
  // A second start does nothing.
  EXPECT_EQ(Start(), 99);
  for (int f = 0; f < kFrames; f++) Show(clip.groups[size_t(f)]);
  const std::vector<KeyFrame> keys = delegate->seeklineKeyFrames();
  ASSERT_EQ(keys.size(), size_t(kFrames));
  EXPECT_EQ(boxes.count(), kFrames);
  double worst = 0;
  for (int f = 0; f < kFrames; f++) {
    SCOPED_TRACE(f);
    const KeyFrame& k = keys[size_t(f)];
    EXPECT_EQ(k.time, int64_t(f * 1000.0 / kFps));
    EXPECT_TRUE(k.id.empty());
    EXPECT_EQ(k.transform.pan.inDegrees, 0);
    EXPECT_EQ(k.transform.tilt.inDegrees, 0);
    EXPECT_DOUBLE_EQ(k.transform.roll.value, 0.0);
    const glm::dvec3 top = clip.FigureTop(f);
    const double yaw = std::atan2(-top.x, -top.z), pitch = std::asin(top.y / glm::length(top));
    const double pan = std::remainder(k.transform.pan.value - yaw, 2 * kPi);
    worst = std::max({worst, std::abs(pan), std::abs(k.transform.tilt.value - pitch)});
    EXPECT_LT(std::abs(pan), 7 * kDeg);
    EXPECT_LT(std::abs(k.transform.tilt.value - pitch), 7 * kDeg);
    // The box in fractions of the tracker's picture holds the view's centre
    // near its top.
    const QRectF box = boxes.at(f).at(0).toRectF();
    if (f == 0) continue;  // the drawn box, around the figure's centre
    EXPECT_LT(std::abs(box.x() + box.width() / 2 - 0.5), 0.1);
    EXPECT_LT(std::abs(box.y() - 0.5), 0.1);
  }
  std::printf("worst pan or tilt off the figure: %.2f degrees\n", worst / kDeg);
  delegate->OnStopSeekline();
  ASSERT_TRUE(OnRenderThread([&] { delegate->ProcessRenderCommands(); }));
  EXPECT_FALSE(delegate->seeklineActive());
  EXPECT_EQ(delegate->seeklineTracker(), nullptr);
  EXPECT_EQ(Policy(), 0);
  ASSERT_EQ(finished.count(), 1);
  EXPECT_EQ(finished.at(0).at(0).toInt(), 0);
  const auto areas = project->seeklineAreaTrack()->areas();
  ASSERT_EQ(areas.size(), 1u);
  EXPECT_EQ(areas[0]->id, "seeklineArea0");
  EXPECT_EQ(areas[0]->records.size(), size_t(kFrames));
  EXPECT_TRUE(delegate->cameraReportEnabled());
  // Saved as the window saves the previewed footage's project: the area in
  // the project file, one record a key frame in the footage's database.
  const int databaseId = areas[0]->database_id;
  EXPECT_EQ(SavedAreas(),
            "seeklineArea0 0 " + std::to_string(keys.back().time) + " " + std::to_string(databaseId) + " True\n");
  ExpectRecordsOf(keys, databaseId);
  // A stop while idle emits nothing.
  delegate->OnStopSeekline();
  ASSERT_TRUE(OnRenderThread([&] { delegate->ProcessRenderCommands(); }));
  EXPECT_EQ(finished.count(), 1);
}

// The codes of the start and of the stop conditions, on frames of the
// footage's 30 frames a second asset (a frame lasts 33 ms), and of an asset
// without a frame rate (40 ms).
TEST_F(PreviewSeekline, StartAndStopCodes) {
  const Clip& clip = TheClip();
  const FootageAssets& assets = Assets();
  ASSERT_NE(assets.video, nullptr);
  ASSERT_NE(assets.photo, nullptr);
  ASSERT_EQ(ProjectRenderDelegate::SeeklineFrameDuration(assets.video), 33);
  const auto frame = [&](int f, const std::shared_ptr<orxrender::Asset>& asset) {
    return WithAsset(clip.camera->RenderFrame(f), f * 1000.0 / kFps, asset);
  };
  const int64_t t = int64_t(5 * 1000.0 / kFps);      // 166 ms: the start
  const int64_t next = int64_t(6 * 1000.0 / kFps);   // 200 ms: the first tracked frame
  struct Case {
    const char* what;
    std::function<void()> arrange;
    int init;     // InitSeeklineFinisned
    int stopped;  // seeklineFinshed after the next frame, -1: still tracking
    bool noFrameRate = false;  // the frames' asset info has no frame rate
  };
  const std::vector<Case> cases = {
      {"at the played trim end", [&] { project->setTrimEnd(t); }, -3, -1},
      {"inside an area",
       [&] {
         std::vector<KeyFrame> records{KeyFrame("", t - 100, {}), KeyFrame("", t + 100, {})};
         project->addSeeklineArea(SeeklineArea("inside", records));
       },
       -2, -1},
      {"no project", [&] { AtelierApplication::instance()->setCurrentPreview(PreviewFilePath()); }, -4, -1},
      {"a key frame 10 ms before the next frame", [&] { project->addKeyFrame(KeyFrame("k", next - 10, {})); }, 0,
       2},
      // 35 ms back is more than the frame: a 40 ms frame would stop here.
      {"a key frame 35 ms before the next frame", [&] { project->addKeyFrame(KeyFrame("k", next - 35, {})); }, 0,
       -1},
      {"a key frame 35 ms before the next frame, no frame rate",
       [&] { project->addKeyFrame(KeyFrame("k", next - 35, {})); }, 0, 2, true},
      {"a key frame 41 ms before the next frame, no frame rate",
       [&] { project->addKeyFrame(KeyFrame("k", next - 41, {})); }, 0, -1, true},
      {"the trim end 2 ms after the next frame", [&] { project->setTrimEnd(next + 33 + 2); }, 0, 1},
      {"the trim end 3 ms after the next frame", [&] { project->setTrimEnd(next + 33 + 3); }, 0, -1},
      {"an area ahead",
       [&] {
         std::vector<KeyFrame> records{KeyFrame("", next - 10, {}), KeyFrame("", t + 500, {})};
         project->addSeeklineArea(SeeklineArea("ahead", records));
       },
       0, 3},
      {"nothing in the way", [] {}, 0, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh project and an idle delegate for each case.
    ASSERT_TRUE(OnRenderThread([&] { delegate->StopSeekline(0); }));
    FreshProject();
    c.arrange();
    const auto& asset = c.noFrameRate ? assets.photo : assets.video;
    Show(frame(5, asset));
    QSignalSpy finished(delegate.get(), &ProjectRenderDelegate::seeklineFinshed);
    EXPECT_EQ(Start(), c.init);
    if (c.init != 0) {
      EXPECT_FALSE(delegate->seeklineActive());
      EXPECT_EQ(delegate->seeklineTracker(), nullptr);
      EXPECT_EQ(Policy(), 0);
      continue;
    }
    Show(frame(6, asset));
    if (c.stopped < 0) {
      EXPECT_TRUE(delegate->seeklineActive());
      EXPECT_EQ(finished.count(), 0);
      EXPECT_EQ(UserStop(), 0);
    } else {
      ASSERT_EQ(finished.count(), 1);
      EXPECT_EQ(finished.at(0).at(0).toInt(), c.stopped);
    }
    EXPECT_FALSE(delegate->seeklineActive());
    EXPECT_EQ(Policy(), 0);
  }
}

// A start from a view on another turn of the circle: yaws stay on the
// start's turn (7 rad: one turn up), pitches too (-0.3 rad: one turn down),
// through a whole run; the directions are the figure's.
TEST_F(PreviewSeekline, RecordedAnglesStayOnTheStartingTurn) {
  const Clip& clip = TheClip();
  const double kTurn = 6.2831855;
  const struct {
    double yaw, pitch;   // of the view at the start
    int yawTurns, pitchTurns;
  } kCases[] = {{7.0, 0.0, 1, 0}, {0.0, -0.3, 0, -1}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.yaw);
    SCOPED_TRACE(c.pitch);
    ASSERT_TRUE(OnRenderThread([&] { delegate->StopSeekline(0); }));
    FreshProject();
    Show(clip.groups[0]);
    // The view's pose, and where the figure is in its picture: the box goes
    // there, and the start turns the view to it.
    glm::vec2 at(0.0f);
    bool seen = false;
    ASSERT_TRUE(OnRenderThread([&] {
      const auto& view = liveModel->GetCameraController();
      view->RunLocked([&] {
        view->SetYaw(float(c.yaw));
        view->SetPitch(float(c.pitch));
      });
      seen = liveModel->DirectionToPoint(glm::vec3(glm::normalize(clip.FigureCentre(0))), at);
    }));
    ASSERT_TRUE(seen);
    ASSERT_GT(at.x, 0.05f);
    ASSERT_LT(at.x, 0.95f);
    ASSERT_GT(at.y, 0.05f);
    ASSERT_LT(at.y, 0.95f);
    ASSERT_EQ(Start(QPointF(at.x, at.y)), 0);
    for (int f = 0; f < kFrames; f++) Show(clip.groups[size_t(f)]);
    const std::vector<KeyFrame> keys = delegate->seeklineKeyFrames();
    ASSERT_EQ(keys.size(), size_t(kFrames));
    for (int f = 0; f < kFrames; f++) {
      SCOPED_TRACE(f);
      const glm::dvec3 top = clip.FigureTop(f);
      const double yaw = std::atan2(-top.x, -top.z), pitch = std::asin(top.y / glm::length(top));
      const CameraTransform& view = keys[size_t(f)].transform;
      EXPECT_LT(std::abs(view.pan.value - c.yawTurns * kTurn - yaw), 7 * kDeg) << view.pan.value;
      EXPECT_LT(std::abs(view.tilt.value - c.pitchTurns * kTurn - pitch), 7 * kDeg) << view.tilt.value;
    }
    EXPECT_EQ(UserStop(), 0);
    EXPECT_EQ(Policy(), 0);
    ASSERT_EQ(project->seeklineAreaTrack()->areas().size(), 1u);
  }
}

// A tracker that cannot start (the preview shows a plane) gives -4, is
// released at once and leaves the frame source dropping; a sphere that
// goes away while tracking ends the run with 0.
TEST_F(PreviewSeekline, AFailedStartAndALostSphere) {
  const Clip& clip = TheClip();
  Show(clip.groups[0]);
  ASSERT_TRUE(OnRenderThread([&] {
    render->SetRootRenderModel(std::make_shared<orxrender::PlaneStitchingRenderModel>(
        orxrender::RenderModelType(orxrender::RenderModelType::PLANE_EQUIRECTANGULAR)));
  }));
  EXPECT_EQ(Start(), -4);
  EXPECT_EQ(delegate->seeklineTracker(), nullptr);
  EXPECT_EQ(Policy(), 0);
  ASSERT_TRUE(OnRenderThread([&] {
    auto sphere = std::make_shared<orxrender::SphereRenderModel>(SphereType());
    sphere->GetCameraController()->SetFov(float(kLiveFovDeg * kDeg));
    sphere->GetCameraController()->LookAt(glm::vec3(glm::normalize(clip.FigureCentre(0))));
    render->SetRootRenderModel(sphere);
  }));
  ASSERT_EQ(Start(), 0);
  QSignalSpy finished(delegate.get(), &ProjectRenderDelegate::seeklineFinshed);
  ASSERT_TRUE(OnRenderThread([&] {
    render->SetRootRenderModel(std::make_shared<orxrender::PlaneStitchingRenderModel>(
        orxrender::RenderModelType(orxrender::RenderModelType::PLANE_EQUIRECTANGULAR)));
  }));
  Show(clip.groups[1]);
  ASSERT_EQ(finished.count(), 1);
  EXPECT_EQ(finished.at(0).at(0).toInt(), 0);
  EXPECT_EQ(Policy(), 0);
}

// Runs of 3 key frames: over 1000 ms an area, saved in the project file and
// as three records in the footage's database; over 999 ms none and nothing
// saved, but the stop is reported either way.
TEST_F(PreviewSeekline, AnAreaNeedsMoreThan999Milliseconds) {
  const Clip& clip = TheClip();
  for (int64_t span : {1000, 999}) {
    SCOPED_TRACE(span);
    ASSERT_TRUE(OnRenderThread([&] { delegate->StopSeekline(0); }));
    FreshProject();
    const auto at = [&](int frame, int64_t ms) {
      auto g = GroupOf(clip.camera->RenderFrame(frame), double(ms));
      Show(g);
    };
    at(0, 0);
    ASSERT_EQ(Start(), 0);
    QSignalSpy finished(delegate.get(), &ProjectRenderDelegate::seeklineFinshed);
    at(0, 0);
    at(1, span / 2);
    at(2, span);
    const std::vector<KeyFrame> keys = delegate->seeklineKeyFrames();
    ASSERT_EQ(keys.size(), 3u);
    // The first run's records are in the database by the second run.
    const size_t rowsBefore = span == 999 ? SavedRecords(-1).size() : 0;
    ASSERT_TRUE(OnRenderThread([&] { delegate->StopSeekline(0); }));
    EXPECT_EQ(finished.count(), 1);
    const auto areas = project->seeklineAreaTrack()->areas();
    if (span == 999) {
      EXPECT_TRUE(areas.empty());
      EXPECT_EQ(SavedAreas(), "");
      EXPECT_EQ(SavedRecords(-1).size(), rowsBefore);
      continue;
    }
    ASSERT_EQ(areas.size(), 1u);
    EXPECT_EQ(SavedAreas(), "seeklineArea0 0 1000 " + std::to_string(areas[0]->database_id) + " True\n");
    ExpectRecordsOf(keys, areas[0]->database_id);
  }
}

// The subject gone for good (the view turns to an empty grey picture): the
// tracker waits, then gives up; the delegate says when (seeklineGaveUp with
// the frame's time), stops with 4 and keeps the part tracked as an area.
TEST_F(PreviewSeekline, AGiveUpIsReportedWithItsTimeAndKeepsThePartTracked) {
  const Clip& clip = TheClip();
  Show(clip.groups[0]);
  ASSERT_EQ(Start(), 0);
  QSignalSpy gaveUp(delegate.get(), &ProjectRenderDelegate::seeklineGaveUp);
  QSignalSpy finished(delegate.get(), &ProjectRenderDelegate::seeklineFinshed);
  for (int f = 0; f < kFrames; f++) Show(clip.groups[size_t(f)]);
  ASSERT_EQ(finished.count(), 0);
  const cv::Mat first = clip.camera->RenderFrame(0);
  const cv::Mat empty(first.size(), first.type(), cv::Scalar::all(128));
  int f = kFrames;
  llog_testing::LogCapture log;
  for (; f < kFrames + 400 && finished.count() == 0; f++) Show(GroupOf(empty, f * 1000.0 / kFps));
  ASSERT_EQ(finished.count(), 1) << "still tracking an empty picture after " << f - kFrames << " frames";
  EXPECT_EQ(finished.at(0).at(0).toInt(), 4);
  ASSERT_EQ(gaveUp.count(), 1);
  const qint64 at = gaveUp.at(0).at(0).toLongLong();
  EXPECT_EQ(at, qint64(int64_t((f - 1) * 1000.0 / kFps)));
  EXPECT_NE(log.text().find("subject tracking stops at " + std::to_string(at) + " ms: "), std::string::npos)
      << log.text();
  EXPECT_FALSE(delegate->seeklineActive());
  const auto areas = project->seeklineAreaTrack()->areas();
  ASSERT_EQ(areas.size(), 1u);
  EXPECT_GE(areas[0]->records.size(), size_t(kFrames));
}

// The street clip (opencv-doc's vtest.avi) placed in a 1920 x 960 panorama
// by ffmpeg's v360 (the clip as a 90 degree picture at the panorama's
// centre), from a time on for a while, as frames of 100 ms. No frames when
// the package or ffmpeg is missing.
struct StreetPanorama {
  double fromMs = 0.0;
  std::vector<cv::Mat> frames;
  static constexpr double kStepMs = 100.0;
  double TimeOf(size_t f) const { return fromMs + double(f) * kStepMs; }
};
StreetPanorama Street(double fromS, double seconds) {
  StreetPanorama made;
  made.fromMs = fromS * 1000.0;
  QTemporaryDir dir;
  const char* clip = "/usr/share/doc/opencv-doc/examples/data/vtest.avi";
  if (!dir.isValid() || !QFileInfo::exists(clip)) return made;
  bool ok = false;
  const std::string out = testing::runTool(
      {"ffmpeg", "-v", "error", "-y", "-ss", std::to_string(fromS), "-i", clip, "-t", std::to_string(seconds), "-vf",
       "v360=input=flat:output=e:ih_fov=90:iv_fov=73.74:w=1920:h=960", dir.filePath("p%03d.png").toStdString()},
      ok);
  if (!ok) {
    ADD_FAILURE() << out;
    return made;
  }
  for (int k = 1;; k++) {
    const cv::Mat f = cv::imread(dir.filePath(QString::asprintf("p%03d.png", k)).toStdString(), cv::IMREAD_COLOR);
    if (f.empty()) break;
    made.frames.push_back(f);
  }
  return made;
}

LetGo PreviewSeekline::RunOnStreet(double fromS, const cv::Rect2d& drawn, double seconds) {
  LetGo run;
  const StreetPanorama street = Street(fromS, seconds);
  EXPECT_GE(street.frames.size(), 25u) << "the package opencv-doc (vtest.avi) or ffmpeg is missing";
  if (street.frames.size() < 25u) return run;
  const auto frame = [&](size_t f) { return GroupOf(street.frames[f], street.TimeOf(f)); };
  ShowStreet(frame(0));
  EXPECT_EQ(StartOn(drawn), 0);
  QSignalSpy gaveUp(delegate.get(), &ProjectRenderDelegate::seeklineGaveUp);
  QSignalSpy finished(delegate.get(), &ProjectRenderDelegate::seeklineFinshed);
  double lastHeld = -1;  // the time of the last frame the tracker held its subject on
  for (size_t f = 0; f < street.frames.size() && finished.count() == 0; f++) {
    Show(frame(f));
    const auto tracker = delegate->seeklineTracker();
    if (f == 0 && tracker) run.label = tracker->GetLabel();
    if (tracker && tracker->Held()) lastHeld = street.TimeOf(f);
  }
  run.lastHeld = lastHeld;
  EXPECT_EQ(finished.count(), 1) << "still tracking after " << street.frames.size() << " frames";
  if (finished.count() == 1) run.code = finished.at(0).at(0).toInt();
  EXPECT_EQ(gaveUp.count(), 1);
  if (gaveUp.count() != 1) return run;
  run.at = gaveUp.at(0).at(0).toLongLong();
  const std::vector<KeyFrame> keys = delegate->seeklineKeyFrames();
  // The give-up tells the part kept: the area's ends, or none.
  const auto areas = project->seeklineAreaTrack()->areas();
  EXPECT_EQ(gaveUp.at(0).at(1).toLongLong(), areas.empty() ? -1 : areas[0]->start_time);
  EXPECT_EQ(gaveUp.at(0).at(2).toLongLong(), areas.empty() ? -1 : areas[0]->end_time);
  EXPECT_FALSE(keys.empty());
  if (!keys.empty()) {
    EXPECT_LT(keys.back().time, run.at);
    // The frames the box waited on with nobody held are not kept.
    EXPECT_EQ(keys.back().time, int64_t(lastHeld));
  }
  for (const auto& area : project->seeklineAreaTrack()->areas()) EXPECT_LE(area->end_time, int64_t(lastHeld));
  return run;
}

// A box on that man the detector does not confirm: the drawn area is
// followed alone, and once its picture no longer matches what was drawn
// (or nobody is detected under it) the run is let go, with the give-up time
// and code 4, within a few frames of his going, never tracked on to the
// clip's end.
TEST_F(PreviewSeekline, ABoxTheDetectorDoesNotConfirmIsLetGoWhenItsPictureIsGone) {
  const LetGo run = RunOnStreet(11, {243, 124, 22, 72});
  EXPECT_EQ(run.label, "unknown") << "the detector confirmed the box";
  EXPECT_EQ(run.code, 4);
  std::printf("the box on the man by the pole: let go at %lld ms\n", static_cast<long long>(run.at));
  // He is behind the sign by 12 s and gone by 13 s.
  EXPECT_GE(run.at, 11000);
  EXPECT_LE(run.at, 12500);
}

#ifndef SEEKLINE_MODELS
// At 12 s a man in black walks right through the street; the box drawn on
// him is confirmed (a person) and the view follows him until he walks out
// of the clip's picture at its right edge, where the box waits on an empty
// spot while others pass near it. The run is let go within two seconds of
// the last frame he was held on, whoever passes, and the part he was
// followed is kept as an area, from the start to that frame (in the saved
// project too). (On the trained network beside the program.)
TEST_F(PreviewSeekline, AManWhoWalksOutOfThePictureIsLetGoAndThePartFollowedIsKept) {
  ASSERT_TRUE(QFileInfo::exists(QString::fromStdString(util::PathResolver::getDetectorModelPath())))
      << "the set-up did not install the detector network (scripts/fetch-detector.sh BUILD_DIR)";
  const LetGo run = RunOnStreet(12, {314, 133, 27, 74}, 8);
  EXPECT_EQ(run.label, "person");
  EXPECT_EQ(run.code, 4);
  std::printf("the man who walks out: last held at %.1f s, let go at %.1f s\n", run.lastHeld / 1000, run.at / 1000.0);
  // Followed for more than a second, let go within two of the last frame held.
  EXPECT_GE(run.lastHeld, 13000);
  EXPECT_GT(run.at, run.lastHeld);
  EXPECT_LE(run.at, run.lastHeld + 2000);
  const auto areas = project->seeklineAreaTrack()->areas();
  ASSERT_EQ(areas.size(), 1u) << "the part followed was not kept";
  EXPECT_EQ(areas[0]->start_time, 12000);
  EXPECT_EQ(areas[0]->end_time, int64_t(run.lastHeld));
  const std::string saved = SavedAreas();
  EXPECT_EQ(saved.substr(0, saved.find(' ', saved.find(' ') + 1)), "seeklineArea12000 12000") << saved;
}

// A box on the lamp pole below the sign at 15 s (still, under a still
// camera, nobody under it): its picture keeps matching what was drawn, but
// the detector finds no one under it, and the run is let go after three
// such frames, at 15.4 s, with the give-up time and code 4 (the window's
// give-up toast), never tracked on to the clip's end. (On the trained network beside the program:
// the vision tests' generated networks find nothing in the street, and a
// detector that finds nothing in the picture leaves the drawn area to be
// followed alone.)
TEST_F(PreviewSeekline, ABoxOnAStillThingUnderWhichNobodyIsDetectedIsLetGoWithinASecond) {
  const LetGo run = RunOnStreet(15, {235, 200, 12, 80});
  EXPECT_EQ(run.label, "unknown") << "the detector confirmed the box";
  EXPECT_EQ(run.code, 4);
  std::printf("the box on the pole: let go at %lld ms\n", static_cast<long long>(run.at));
  // Nobody under it from the first frame on: let go on the frame after the
  // rule's third frame in a row with nobody under it, frame 4.
  EXPECT_EQ(run.at, 15400);
}

// Three men stand at the sign; a box drawn on the middle one (a neighbour
// on each side, as tall as he is, 2 and 3 degrees away) at 3.5, 4 and 6 s
// is held for five seconds: the run never stops, the box is reported on
// nearly every frame and the view stays on him. (On the trained network
// beside the program; the vision tests' generated networks see no real
// people.)
TEST_F(PreviewSeekline, AStandingManBetweenTwoOthersIsHeldForFiveSeconds) {
  ASSERT_TRUE(QFileInfo::exists(QString::fromStdString(util::PathResolver::getDetectorModelPath())))
      << "the set-up did not install the detector network (scripts/fetch-detector.sh BUILD_DIR)";
  const cv::Rect2d drawn{190, 103, 25, 70};
  for (const double from : {3.5, 4.0, 6.0}) {
    SCOPED_TRACE("from " + std::to_string(from) + " s");
    ASSERT_TRUE(OnRenderThread([&] { delegate->StopSeekline(0); }));
    FreshProject();
    const StreetPanorama street = Street(from, 5.1);
    ASSERT_GE(street.frames.size(), 51u) << "the package opencv-doc (vtest.avi) or ffmpeg is missing";
    const auto frame = [&](size_t f) { return GroupOf(street.frames[f], street.TimeOf(f)); };
    ShowStreet(frame(0));
    // The pan toward the drawn box's centre, as the delegate records pans.
    double drawnPan = 0;
    ASSERT_TRUE(OnRenderThread([&] {
      glm::vec3 d(0.0f);
      liveModel->GetCameraController()->RunLocked([&] {
        liveModel->PointToDirection(
            glm::vec2(float((drawn.x + drawn.width / 2) / 400), float((drawn.y + drawn.height / 2) / 400)), d);
      });
      drawnPan = std::atan2(-d.x, -d.z);
    }));
    ASSERT_EQ(StartOn(drawn), 0);
    QSignalSpy finished(delegate.get(), &ProjectRenderDelegate::seeklineFinshed);
    int reported = 0;  // frames the tracker reported the box on (on the others it waits)
    for (size_t f = 0; f <= 50 && finished.count() == 0; f++) {
      Show(frame(f));
      const auto tracker = delegate->seeklineTracker();
      reported += tracker && tracker->GetLastResult() == 0 && tracker->GetResult().time == street.TimeOf(f);
    }
    ASSERT_EQ(finished.count(), 0) << "stopped with " << finished.at(0).at(0).toInt();
    ASSERT_NE(delegate->seeklineTracker(), nullptr);
    EXPECT_EQ(delegate->seeklineTracker()->GetLabel(), "person");
    const std::vector<KeyFrame> keys = delegate->seeklineKeyFrames();
    ASSERT_EQ(keys.size(), 51u);
    double worst = 0;
    for (const KeyFrame& k : keys)
      worst = std::max(worst, std::abs(std::remainder(k.transform.pan.value - drawnPan, 2 * kPi)) / kDeg);
    std::printf("from %.1f s: the box reported on %d of 51 frames, the view within %.2f degrees of him\n", from,
                reported, worst);
    EXPECT_GE(reported, 46);
    EXPECT_LT(worst, 1.5);
    EXPECT_EQ(UserStop(), 0);
  }
}

#endif

// A run belongs to the clip it began on: when another clip's project is
// the current one by the time the run stops (stopped by the user, or by the
// next frame shown), the area is saved in the tracked clip's project and the
// other one gets none of it.
TEST_F(PreviewSeekline, ARunsAreaStaysInItsOwnClipsProject) {
  const Clip& clip = TheClip();
  for (const bool userStop : {true, false}) {
    SCOPED_TRACE(userStop ? "stopped by the user" : "stopped by the next frame");
    ASSERT_TRUE(OnRenderThread([&] { delegate->StopSeekline(0); }));
    FreshProject();
    Show(clip.groups[0]);
    ASSERT_EQ(Start(), 0);
    for (int f = 0; f < kFrames; f++) Show(clip.groups[size_t(f)]);
    ASSERT_TRUE(delegate->seeklineActive());
    const std::shared_ptr<ProjectSettings> tracked = project;
    FreshProject();  // another clip previewed
    ASSERT_NE(AtelierApplication::instance()->currentProjectSettings(), tracked);
    if (userStop) {
      EXPECT_EQ(UserStop(), 0);
    } else {
      QSignalSpy finished(delegate.get(), &ProjectRenderDelegate::seeklineFinshed);
      Show(clip.groups[0]);
      ASSERT_EQ(finished.count(), 1);
      EXPECT_EQ(finished.at(0).at(0).toInt(), 0);
      EXPECT_EQ(delegate->seeklineKeyFrames().size(), size_t(kFrames));
    }
    EXPECT_FALSE(delegate->seeklineActive());
    EXPECT_EQ(tracked->seeklineAreaTrack()->areas().size(), 1u);
    EXPECT_TRUE(project->seeklineAreaTrack()->areas().empty());
  }
}

// A delegate that goes while tracking hands its tracker to the render
// thread, which releases the offscreen side with its GL context.
TEST_F(PreviewSeekline, ADelegateGoneWhileTrackingReleasesTheTrackerOnTheRenderThread) {
  Show(TheClip().groups[0]);
  ASSERT_EQ(Start(), 0);
  std::weak_ptr<SeeklineTracker> weak = delegate->seeklineTracker();
  ASSERT_FALSE(weak.expired());
  delegate.reset();
  render->RequestRedraw();
  EXPECT_TRUE(QTest::qWaitFor([&] { return weak.expired(); }, llog_testing::WaitLimitMs(kWaitMs)));
}

#ifndef SEEKLINE_MODELS
// A 30 frames a second camera video's frame lasts 1000 / 30 ms, whole; a
// photo's asset info has no frame rate, its frame keeps 40 ms.
TEST(SeeklineFrames, TheFrameDurationComesFromTheAssetsFrameRate) {
  const FootageAssets& assets = Assets();
  ASSERT_NE(assets.video, nullptr);
  EXPECT_EQ(ProjectRenderDelegate::SeeklineFrameDuration(assets.video), 33);
  ASSERT_NE(assets.photo, nullptr);
  orxrender::AssetInfo info;
  ASSERT_TRUE(assets.photo->GetAssetInfo(info));
  EXPECT_FALSE(info.frameRate.has_value());
  EXPECT_EQ(ProjectRenderDelegate::SeeklineFrameDuration(assets.photo), 40);
}

TEST(SeeklineAngles, TheUnwrapKeepsTheStartingTurn) {
  const float kTwoPi = 6.2831855f;
  const struct {
    float angle, start, want;
  } kCases[] = {{-0.2f, -0.3f, -0.2f - kTwoPi}, {0.5f, 7.0f, 0.5f + kTwoPi}, {1.0f, 0.0f, 1.0f},
                {-3.0f, 6.2f, -3.0f}, {2.0f, -7.0f, 2.0f - 2 * kTwoPi}};
  for (const auto& c : kCases)
    EXPECT_FLOAT_EQ(ProjectRenderDelegate::UnwrapSeeklineAngle(c.angle, c.start), c.want) << c.start;
  // Without an asset the frame lasts 40 ms.
  EXPECT_EQ(ProjectRenderDelegate::SeeklineFrameDuration(nullptr), 40);
}
#endif

}  // namespace
}  // namespace atelier
