// Auto-framed clips on real GL (an X display, Xvfb here): a still synthcam
// camera file whose tracked subject sequence (written as its side file)
// turns from 60 to 150 degrees of longitude on the equator. The export
// render's sphere follows the footage (one file, a two-file group, no
// offset); the export job of kind 9 ends "Finished" and its frames are
// ffmpeg's flat view of the camera's panorama along the sequence; the clip
// previewer starts its renderer, prepares at the clip's trim start (0
// without a configuration), shows the export's frame there, gives up after
// its limit when the renderer never starts, and its delegate's screenshots
// have the auto-framing aspect's size and the live snapshot's pixels; the
// clip's tile from cor_footage looks along the sequence; the player canvas
// makes the clip previewer; and the export of a clip from cor_footage's own
// analysis (the generated models, a moving disc) follows the sequence that
// analysis wrote. Without a display the tests skip.
#include <gtest/gtest.h>
#include "llog_testing/wait_limit.h"

extern "C" {
#include <libavutil/frame.h>
}

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QEventLoop>
#include <QFileInfo>
#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <sstream>
#include <nlohmann/json.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "Core/private/qt/OryolWidget.h"
#include "RenderModel/RenderModel.h"
#include "RenderModel/RenderModelType.h"
#include "Renderer/OffscreenRender.h"
#include "Renderer/HybridRender.h"
#include "Renderer/HybridRenderCapturer.h"
#include "Source/Asset.h"
#include "app/atelier_application.h"
#include "atelier_testing/test_support.h"
#include "farsight/model/frame_analyzer_manager.h"
#include "farsight/model/quat_tracker_controller.h"
#include "farsight/model/tracks_model_serializer.h"
#include "farsight/rendering/farsight_render_delegate.h"
#include "farsight/tracker/abstract_analyzer.h"
#include "farsight_fixtures.h"
#include "project_export_run.h"
#include "knifebase/Process.h"
#include "meta_data/corva_metadata.h"
#include "meta_data/metadata_cache.h"
#include "models/farsight_settings.h"
#include "models/persistent_export_param.h"
#include "models/preview_file_path.h"
#include "models/project_settings.h"
#include "models/runnable_exporter.h"
#include "models/source_group.h"
#include "models/source_group_manager.h"
#include "models/stitching_prefs.h"
#include "models/workspace_settings.h"
#include "project/rendering/farsight_clip_previewer.h"
#include "project/rendering/farsight_export_render.h"
#include "project/rendering/farsight_sphere.h"
#include "project/rendering/project_export_render.h"
#include "project/rendering/project_exporter.h"
#include "project/rendering/project_source.h"
#include "task_fixtures.h"
#include "widgets/player_canvas.h"

namespace atelier {
namespace {

using farsight_testing::cameraClip;
using farsight_testing::cameraScene;

constexpr int kFrames = 12;
constexpr int32_t kClipId = 3;
constexpr int kWaitMs = 60000;  // hang guard only

// The subject's longitude (degrees) at a time (ms) of the clip.
double longitudeAt(int64_t ms) { return 60.0 + 90.0 * double(ms) / (kFrames * 1000.0 / 30.0); }

std::shared_ptr<DetectedObject> turningSubject() {
  auto sequence = std::make_shared<DetectedObject>();
  sequence->ti = kClipId;
  sequence->tn = "person";
  sequence->st = 0;
  sequence->et = kFrames * 1000 / 30;
  for (int64_t t = 0; t <= sequence->et; t += 33) {
    auto state = std::make_shared<ObjectState>();
    state->t = t;
    state->o = orientationFromAngles(float(longitudeAt(t) * M_PI / 180.0), float(M_PI / 2));
    sequence->ss.push_back(state);
  }
  sequence->tsc = int32_t(sequence->ss.size());
  return sequence;
}

// Serves the GUI loop until `done` answers true; false after `ms`. (QTest's
// QTRY macros return silently outside a QTest run.)
bool waitFor(const std::function<bool()>& done, int ms = kWaitMs) {
  const int limitMs = llog_testing::WaitLimitMs(ms);
  QElapsedTimer timer;
  timer.start();
  while (!done()) {
    if (timer.elapsed() > limitMs) return false;
    QTest::qWait(5);
  }
  return true;
}

// A snapshot of the live renderer as BGR pixels of w x h; empty when none
// arrives within `ms`.
cv::Mat snapshotOnce(const std::shared_ptr<orxrender::HybridRender>& render, int w, int h, int ms) {
  struct Taken {
    std::mutex mutex;
    cv::Mat image;
    bool done = false;
  };
  auto taken = std::make_shared<Taken>();
  if (!render) return {};
  render->SnapShot(orxrender::SnapShotRequest(w, h, [taken](const std::shared_ptr<AVFrame>& frame) {
    std::lock_guard<std::mutex> lock(taken->mutex);
    if (frame && frame->data[0]) {
      const cv::Mat rgba(frame->height, frame->width, CV_8UC4, frame->data[0], size_t(frame->linesize[0]));
      cv::cvtColor(rgba, taken->image, cv::COLOR_RGBA2BGR);
    }
    taken->done = true;
  }));
  if (!waitFor(
          [&] {
            std::lock_guard<std::mutex> lock(taken->mutex);
            return taken->done;
          },
          ms))
    return {};
  std::lock_guard<std::mutex> lock(taken->mutex);
  return taken->image;
}

// The renderer takes one snapshot at a time and refuses a request while
// another is pending: asked again until one arrives (so every snapshot asked
// before has been delivered), at most kWaitMs.
cv::Mat liveSnapshot(const std::shared_ptr<orxrender::HybridRender>& render, int w, int h) {
  QElapsedTimer timer;
  timer.start();
  while (timer.elapsed() < kWaitMs) {
    cv::Mat image = snapshotOnce(render, w, h, 1000);
    if (!image.empty()) return image;
  }
  return {};
}

double Psnr(const cv::Mat& a, const cv::Mat& b) { return cv::PSNR(a, b); }

// The sequence's viewing direction at `ms` as ffmpeg's yaw and pitch in
// degrees: the camera looks along the inverse of the smoothed subject
// rotation, whose forward axis is (0, 0, -1); ffmpeg's yaw turns the other
// way round the vertical from the engine's.
std::pair<double, double> sequenceView(const std::shared_ptr<DetectedObject>& sequence, int64_t ms) {
  QuatTrackerController controller({sequence});
  const glm::vec4 d = glm::inverse(controller.rotationMatrixAt(ms)) * glm::vec4(0.0f, 0.0f, -1.0f, 0.0f);
  const double engineYaw = std::atan2(-d.x, -d.z) * 180.0 / M_PI;
  return {-engineYaw, std::asin(std::clamp(double(d.y), -1.0, 1.0)) * 180.0 / M_PI};
}

// The stabilised panorama of the clip's frame at `atMs` as the program's own
// project export draws it (1920 x 960, stitched from the lenses): the source
// frame the auto-framed view is cut from, levelled by the same stabiliser.
// Empty when the export failed.
cv::Mat sourcePanorama(const QString& video, const std::string& out, int64_t atMs = 0) {
  auto source = std::make_shared<ProjectSource>();
  if (!source->addVideoClip(std::vector<std::string>{video.toStdString()}, nullptr, atMs, atMs + 100, -1)) return {};
  auto param = std::make_shared<PersistentExportParam>();
  param->filePath = video;
  param->exportKind = PersistentExportParam::Video;
  param->setResolution(1920, 960);
  param->projectSettings = std::make_shared<ProjectSettings>();
  param->endTime = 0.1f;
  param->stabilization = true;
  auto info = std::make_shared<cor::ExporterInfo>();
  info->width = 1920;
  info->height = 960;
  info->fps = 30;
  info->bitrate = 20000000;
  info->softwareEncoder = true;
  info->softwareDecoder = true;
  info->destFile = out;
  param->exporterInfo = info;
  if (!testing::RunProjectExport(source, param)) return {};
  const std::string png = out + ".png";
  if (!knife::RunProcess({"ffmpeg", "-v", "error", "-y", "-i", out, "-frames:v", "1", png}).Succeeded()) return {};
  return cv::imread(png);
}

// ffmpeg's flat view of the camera's scene at (yaw, pitch) in degrees.
cv::Mat flatView(const std::string& scenePng, const std::string& out, double yaw, double pitch, double vfovDeg, int w,
                 int h) {
  const double hfov = 2.0 * std::atan(std::tan(vfovDeg * M_PI / 360.0) * w / h) * 180.0 / M_PI;
  while (yaw < -180.0) yaw += 360.0;
  while (yaw > 180.0) yaw -= 360.0;
  char filter[256];
  std::snprintf(filter, sizeof(filter), "v360=input=e:output=flat:yaw=%.4f:pitch=%.4f:h_fov=%.4f:v_fov=%.4f:w=%d:h=%d",
                yaw, pitch, hfov, vfovDeg, w, h);
  if (!knife::RunProcess({"ffmpeg", "-v", "error", "-y", "-i", scenePng, "-vf", filter, out}).Succeeded()) return {};
  return cv::imread(out);
}

class FarsightClip : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = std::make_unique<QTemporaryDir>();
    // A copy of its own: the side file and the source group belong to it.
    const std::string fixture = cameraClip(kFrames);
    ASSERT_FALSE(fixture.empty());
    video_ = dir_->filePath("clip.corv");
    ASSERT_TRUE(QFile::copy(QString::fromStdString(fixture), video_));
    auto multi = std::make_shared<DetectedObjects>();
    multi->video_duration = kFrames * 1000 / 30;
    multi->sequences.push_back(turningSubject());
    auto empty = std::make_shared<DetectedObjects>();
    ASSERT_TRUE(DetectedObjectsSerializer::saveTracksModel(video_, multi, empty, empty, empty));
    scenePng_ = dir_->filePath("scene.png").toStdString();
    ASSERT_TRUE(cv::imwrite(scenePng_, cameraScene()));
    project_ = std::make_shared<ProjectSettings>();
    project_->farsightSettings()->setClips({{kClipId, 0, kFrames * 1000 / 30}});
    auto config = project_->farsightSettings()->getClipConfig(kClipId);
    config->trim_start = 200;
    project_->farsightSettings()->updateClipConfig(config);
    auto group = std::make_shared<SourceGroup>();
    group->addPath(video_);
    group->setProjectSettings(project_);
    AtelierApplication::instance()->sourceGroupManager()->addSourceGroup(video_, group);
  }
  static void TearDownTestSuite() {
    AtelierApplication::instance()->setCurrentPreview(PreviewFilePath());
    MetadataCache::instance().clear();
    project_.reset();
    dir_.reset();
  }
  void SetUp() override {
    if (qEnvironmentVariableIsEmpty("DISPLAY")) GTEST_SKIP() << "no X display for GL";
    WorkspaceSettings::instance().setHardwareEncodingExport(false);
    WorkspaceSettings::instance().setHardwareDecodingExport(false);
    WorkspaceSettings::instance().setHardwareDecodingPreview(false);
    AtelierApplication::instance()->setCurrentPreview(Preview(kClipId));
  }

  static PreviewFilePath Preview(int64_t clipId, const QString& video = video_) {
    PreviewFilePath request;
    request.paths = QStringList{video};
    request.name = video;
    request.type = PreviewKind::kFarsightClip;
    request.clipId = clipId;
    return request;
  }
  static std::string Path(const std::string& name) { return dir_->filePath(QString::fromStdString(name)).toStdString(); }

  // The kind 9 job of the clip through the export thread (640 x 360, from
  // the trim start), run once for the tests that need it; true when it
  // ended once, with its state and text kept.
  static bool ExportClip() {
    if (exported_) return finishedCount_ == 1;
    exported_ = true;
    finishedCount_ = RunExport(Preview(kClipId), project_, Path("clip.mp4"), finishedState_, finishedText_);
    return finishedCount_ == 1;
  }
  // The kind 9 job of the request's clip written to `out` through the export
  // thread (640 x 360); how often it ended, with its last state and text.
  static int RunExport(const PreviewFilePath& request, const std::shared_ptr<ProjectSettings>& project,
                       const std::string& out, int& state, QString& text) {
    auto param = std::make_shared<PersistentExportParam>(request, false, QString(), 0.3f);
    param->exportKind = PersistentExportParam::AutoFramingClip;
    param->clipId = request.clipId;
    param->videoOutput = true;
    param->destFile = QString::fromStdString(out);
    param->outputDir = QFileInfo(param->destFile).path();
    param->fileName = QFileInfo(param->destFile).fileName();
    param->setResolution(640, 360);
    param->bitrate = 8000000;
    param->setProjectSettings(project);
    RunnableExporter job(std::make_shared<ProjectSource>(), param);
    std::mutex mutex;
    int count = 0;
    QObject::connect(
        &job, &RunnableExporter::exportFinished, &job,
        [&](QString, cor::Exporter::State s, int, QString desc) {
          std::lock_guard<std::mutex> lock(mutex);
          ++count;
          state = int(s);
          text = desc;
        },
        Qt::DirectConnection);
    QEventLoop loop;
    QObject::connect(&job, &QThread::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    QTimer::singleShot(llog_testing::WaitLimitMs(240000), &loop, &QEventLoop::quit);
    job.start();
    loop.exec();
    if (!job.wait(llog_testing::WaitLimitMs(1000))) return -1;
    QCoreApplication::processEvents();
    // The finish handler runs on the export's own thread: its lock orders
    // what it wrote before what follows here, in a way the thread sanitizer
    // sees (the wait for the job is inside Qt, which it cannot see).
    std::lock_guard<std::mutex> lock(mutex);
    return count;
  }
  // Frame k of the exported clip (BGR); empty when it is not there.
  static cv::Mat ExportedFrame(int k, const std::string& video = Path("clip.mp4")) {
    const std::string png = video + "_" + std::to_string(k) + ".png";
    if (!knife::RunProcess({"ffmpeg", "-v", "error", "-y", "-i", video, "-vf",
                            "select=eq(n\\," + std::to_string(k) + ")", "-frames:v", "1", png})
             .Succeeded())
      return {};
    return cv::imread(png);
  }
  // The number of frames of an exported clip (ffprobe), after checking its
  // size is 640 x 360; -1 when it cannot be read.
  static int ExportedFrameCount(const std::string& video) {
    const knife::ProcessResult probe =
        knife::RunProcess({"ffprobe", "-v", "error", "-count_frames", "-show_streams", "-of", "json", video});
    EXPECT_TRUE(probe.Succeeded()) << probe.output;
    if (!probe.Succeeded()) return -1;
    const auto streams = nlohmann::json::parse(probe.output)["streams"];
    EXPECT_FALSE(streams.empty());
    if (streams.empty()) return -1;
    EXPECT_EQ(streams[0]["width"], 640);
    EXPECT_EQ(streams[0]["height"], 360);
    return std::stoi(streams[0]["nb_read_frames"].get<std::string>());
  }
  // Frames 0 and the last of an export against ffmpeg's flat view (v360) of
  // the source panorama at their times (`panoramaAt`, a PNG) along the
  // sequence there (the smoothed direction the controller answers; frame k
  // shows the source at the trim start plus k frames of `fps`): above 30 dB
  // and at least 10 dB above the view turned half around. The sphere
  // camera's own field of view is 90 degrees high.
  static void ExpectFramesFollow(const std::string& video, int frames,
                                 const std::function<std::string(int64_t)>& panoramaAt,
                                 const std::shared_ptr<DetectedObject>& sequence, int64_t trimStart, double fps) {
    const double vfov = 90.0;
    for (int k : {0, frames - 1}) {
      SCOPED_TRACE("frame " + std::to_string(k));
      const cv::Mat got = ExportedFrame(k, video);
      ASSERT_FALSE(got.empty());
      const int64_t time = trimStart + int64_t(std::lround(k * 1000.0 / fps));
      // The source panorama's range starts at the frame's time rounded down:
      // one that starts after the frame (66.67 ms rounded to 67) lacks it.
      const std::string panorama = panoramaAt(trimStart + int64_t(std::floor(k * 1000.0 / fps)));
      ASSERT_FALSE(panorama.empty());
      const auto [yaw, pitch] = sequenceView(sequence, time);
      const std::string stem = video + "_v360_" + std::to_string(k);
      const cv::Mat same = flatView(panorama, stem + ".png", yaw, pitch, vfov, 640, 360);
      const cv::Mat away = flatView(panorama, stem + "_away.png", yaw + 180.0, pitch, vfov, 640, 360);
      ASSERT_EQ(same.size(), got.size());
      const double psnr = Psnr(got, same);
      std::printf("frame %d at %lld ms against the flat view at yaw %.1f pitch %.1f: PSNR %.2f dB (half around %.2f)\n",
                  k, (long long)time, yaw, pitch, psnr, Psnr(got, away));
      EXPECT_GT(psnr, 30.0);
      EXPECT_GT(psnr, Psnr(got, away) + 10.0);
    }
  }

  static inline bool exported_ = false;
  static inline int finishedCount_ = 0;
  static inline int finishedState_ = -1;
  static inline QString finishedText_;
  static inline std::unique_ptr<QTemporaryDir> dir_;
  static inline QString video_;
  static inline std::string scenePng_;
  static inline std::shared_ptr<ProjectSettings> project_;
};

// An engine widget of 640 x 360 on the display; empty when it never shows.
std::unique_ptr<Oryol::OryolWidget> ShownWidget() {
  auto widget = std::make_unique<Oryol::OryolWidget>();
  widget->resize(640, 360);
  widget->show();
  if (!QTest::qWaitForWindowExposed(widget.get(), llog_testing::WaitLimitMs(5000))) return nullptr;
  return widget;
}

TEST_F(FarsightClip, TheSphereIsStitchedWithAnOffsetAndEquirectangularWithout) {
  struct Case {
    const char* what;
    FarsightSphereChoice choice;
    orxrender::RenderModelType::Type type;
    int layout;
    bool dynamicVertex;
  };
  FarsightSphereChoice one, two, none;
  one.offset = two.offset = farsight_testing::cameraOffset();
  two.twoFiles = true;
  const std::vector<Case> cases = {
      {"one camera file", one, orxrender::RenderModelType::SPHERE_STITCHING, 0, true},
      {"two lens files", two, orxrender::RenderModelType::SPHERE_STITCHING, 2, true},
      {"no offset", none, orxrender::RenderModelType::SPHERE_EQUIRECTANGULAR, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (bool forExport : {false, true}) {
      FarsightSphereChoice choice = c.choice;
      choice.forExport = forExport;
      const orxrender::RenderModelType type = farsightSphereType(choice);
      EXPECT_EQ(type.GetType(), c.type);
      EXPECT_EQ(int(type.GetImageLayout().Value()), c.layout);
      EXPECT_EQ(type.GetDynamicVertex(), c.dynamicVertex);
      EXPECT_EQ(type.GetFisheyeModel() != nullptr, !c.choice.offset.empty());
    }
  }
}

// The export render's sphere from the footage it is given: stitched from
// the camera file (layout 0), in layout 2 when the file's source group holds
// two files, the equirectangular sphere for a file without an offset.
TEST_F(FarsightClip, TheExportSphereFollowsTheFootage) {
  const std::string plain = farsight_testing::plainClip("30", 12);
  ASSERT_FALSE(plain.empty());
  const QString second = dir_->filePath("clip_lens1.corv");
  ASSERT_TRUE(QFile::exists(second) || QFile::copy(video_, second));
  struct Case {
    const char* what;
    QString file;
    bool twoFiles;
    orxrender::RenderModelType::Type type;
    int layout;
  };
  const std::vector<Case> cases = {
      {"camera file", video_, false, orxrender::RenderModelType::SPHERE_STITCHING, 0},
      {"two-file group", video_, true, orxrender::RenderModelType::SPHERE_STITCHING, 2},
      {"no offset", QString::fromStdString(plain), false, orxrender::RenderModelType::SPHERE_EQUIRECTANGULAR, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto metadata = MetadataCache::instance().getMetadata(c.file, true);
    ASSERT_NE(metadata, nullptr);
    const auto own = metadata->GetSourceGroup();
    if (c.twoFiles) {
      auto group = std::make_shared<SourceGroup>();
      group->addPath(c.file);
      group->addPath(second);
      metadata->SetSourceGroup(group);
    }
    PreviewFilePath request = Preview(kClipId);
    request.paths = QStringList{c.file};
    request.name = c.file;
    auto param = std::make_shared<PersistentExportParam>(request, false, QString(), 0.3f);
    param->exportKind = PersistentExportParam::AutoFramingClip;
    param->setResolution(640, 360);
    param->setProjectSettings(project_);
    FarsightExportRender render(turningSubject(), param, nullptr);
    ASSERT_TRUE(render.Init());
    ASSERT_NE(render.renderModel(), nullptr);
    const orxrender::RenderModelType& type = render.renderModel()->GetModelType();
    EXPECT_EQ(type.GetType(), c.type);
    EXPECT_EQ(int(type.GetImageLayout().Value()), c.layout);
    EXPECT_NE(std::dynamic_pointer_cast<FarSightRenderDelegate>(render.renderDelegate()), nullptr);
    EXPECT_EQ(render.offscreenRender()->GetRootRenderModel(), render.renderModel());
    render.ClipFinished();
    EXPECT_EQ(render.renderModel(), nullptr);
    metadata->SetSourceGroup(own);
  }
}

// Kind 9 through the export thread: "Finished", the frames from the trim
// start to the clip's end there (ffprobe), and frames 0 and the last
// ffmpeg's flat view (v360) of the source panorama along the sequence at
// their times (the smoothed direction the controller answers), above 30 dB
// and at least 10 dB above the view turned half around.
TEST_F(FarsightClip, TheExportFollowsTheSubjectAndFinishes) {
  ASSERT_TRUE(ExportClip());
  EXPECT_EQ(finishedState_, 2);
  EXPECT_EQ(finishedText_, "Finished");

  const int frames = ExportedFrameCount(Path("clip.mp4"));
  EXPECT_EQ(frames, kFrames - 6);  // the clip's trim starts at 200 ms
  const std::string panorama = Path("panorama.png");
  ASSERT_TRUE(cv::imwrite(panorama, sourcePanorama(video_, Path("panorama.mp4"))));
  // The rig holds still: every frame shows the first one's panorama.
  ExpectFramesFollow(
      Path("clip.mp4"), frames, [&](int64_t) { return panorama; }, turningSubject(), 200, 30.0);
}

TEST_F(FarsightClip, ThePreviewStartsAtTheClipsTrimStartOrAtZero) {
  struct Case {
    const char* what;
    int64_t clipId;
    int64_t start;
    size_t settingsErrors;
  };
  for (const Case& c : {Case{"configured clip", kClipId, 200, 0}, Case{"clip without configuration", 99, 0, 1}}) {
    SCOPED_TRACE(c.what);
    AtelierApplication::instance()->setCurrentPreview(Preview(c.clipId));
    atelier::testing::LogCapture log;
    EXPECT_EQ(FarsightClipPreviewer::startPosition(), c.start);
    EXPECT_EQ(atelier::testing::occurrences(log.text(), "get clip config failed, clip id 99"), c.settingsErrors);
  }
  AtelierApplication::instance()->setCurrentPreview(Preview(kClipId));
  auto widget = ShownWidget();
  ASSERT_NE(widget, nullptr);
  auto source = std::make_shared<ProjectSource>();
  source->addVideoClip(Preview(kClipId), -1);
  auto previewer = std::make_shared<FarsightClipPreviewer>(AnalysisTaskManager::getSequence(video_, kClipId), source,
                                                           widget.get());
  EXPECT_EQ(previewer->clipDuration(), kFrames * 1000 / 30);
  QSignalSpy prepared(previewer.get(), &PreviewerBase::playPrepareFinished);
  QSignalSpy started(previewer.get(), &PreviewerBase::playPrepareStarted);
  previewer->Start();
  ASSERT_TRUE(previewer->renderStarted());
  ASSERT_NE(previewer->renderModel(), nullptr);
  EXPECT_NE(previewer->farsightDelegate(), nullptr);
  ASSERT_TRUE(waitFor([&] { return prepared.count() == 1; }));
  EXPECT_EQ(started.count(), 1);
  EXPECT_NEAR(previewer->GetCurrentTime(), 200.0, 34.0);

  // The previewed frame at the trim start is the export's first frame.
  const cv::Mat live = liveSnapshot(previewer->render(), 640, 360);
  ASSERT_FALSE(live.empty());
  ASSERT_TRUE(ExportClip());
  const cv::Mat exported = ExportedFrame(0);
  ASSERT_EQ(exported.size(), live.size());
  const double psnr = Psnr(live, exported);
  std::printf("preview at 200 ms against the export's frame 0: PSNR %.2f dB\n", psnr);
  EXPECT_GT(psnr, 30.0);

  // Screenshots of the previewed clip: the auto-framing aspect's size, the
  // pixels of the live snapshot of that size.
  struct Shot {
    int aspect;
    int width, height;
  };
  for (const Shot s : {Shot{7, 1920, 1080}, Shot{0, 1440, 1440}}) {
    SCOPED_TRACE(s.aspect);
    project_->farsightSettings()->setAspectType(s.aspect);
    const QString path = QString::fromStdString(Path("shot_" + std::to_string(s.aspect) + ".png"));
    previewer->TakeScreenShot(path);
    // Once this one arrives, the screenshot before it has been saved.
    const cv::Mat same = liveSnapshot(previewer->render(), s.width, s.height);
    ASSERT_FALSE(same.empty());
    const cv::Mat image = cv::imread(path.toStdString());
    ASSERT_FALSE(image.empty());
    EXPECT_EQ(image.cols, s.width);
    EXPECT_EQ(image.rows, s.height);
    ASSERT_EQ(image.size(), same.size());
    EXPECT_GT(Psnr(image, same), 40.0);
  }
  project_->farsightSettings()->setAspectType(7);
  {
    atelier::testing::LogCapture log;
    previewer->TakeScreenShot(QString::fromStdString(Path("no/such/folder/shot.png")));
    ASSERT_FALSE(liveSnapshot(previewer->render(), 64, 36).empty());
    EXPECT_EQ(atelier::testing::occurrences(log.text(), " E preview_screenshot.cpp"), 1u) << "an error line";
    EXPECT_EQ(atelier::testing::occurrences(log.text(), "Failed to save screen shot: " + Path("no/such/folder/shot.png")), 1u);
  }
  previewer->Stop();
  previewer->Release();
  // The model stays until the renderer cleans up, when it goes with the
  // delegate; a previewer that outlives its widget leaves it alone.
  EXPECT_NE(previewer->renderModel(), nullptr);
  widget.reset();
  previewer.reset();
}

TEST_F(FarsightClip, TheDroneKitsSelfieAnswerIsTheAssetsOwnAgainAfterTheStart) {
  const auto metadata = MetadataCache::instance().getMetadata(video_, true);
  ASSERT_NE(metadata, nullptr);
  ASSERT_NE(metadata->GetAsset(), nullptr);
  const bool own = metadata->GetAsset()->IsSelfie();
  project_->stitchingPrefs()->skykit = true;
  project_->stitchingPrefs()->is_selfie = !own;
  auto widget = ShownWidget();
  ASSERT_NE(widget, nullptr);
  auto source = std::make_shared<ProjectSource>();
  source->addVideoClip(Preview(kClipId), -1);
  auto previewer = std::make_shared<FarsightClipPreviewer>(AnalysisTaskManager::getSequence(video_, kClipId), source,
                                                           widget.get());
  previewer->InitRender();
  EXPECT_TRUE(previewer->renderStarted());
  EXPECT_EQ(metadata->GetAsset()->IsSelfie(), own);
  // Released once a frame ran: the engine's stop between a renderer's start
  // and its first frame skips the graphics cleanup, and the teardown then
  // crashes. (The delegate's own frame callback is not needed here.)
  auto frames = std::make_shared<std::atomic<int>>(0);
  previewer->render()->SetFrameCallback([frames] { ++*frames; });
  EXPECT_TRUE(waitFor([&] { return *frames > 0; }));
  EXPECT_EQ(metadata->GetAsset()->IsSelfie(), own);
  previewer->Release();
  project_->stitchingPrefs()->skykit = false;
  project_->stitchingPrefs()->is_selfie = false;
}

TEST_F(FarsightClip, APreviewWhoseRendererNeverStartsFailsAfterTheLimit) {
  // A widget that is never shown: the renderer's thread waits for its display.
  auto widget = std::make_unique<Oryol::OryolWidget>();
  auto previewer = std::make_shared<FarsightClipPreviewer>(AnalysisTaskManager::getSequence(video_, kClipId),
                                                           std::make_shared<ProjectSource>(), widget.get());
  QSignalSpy failed(previewer.get(), &PreviewerBase::playPreparedError);
  QSignalSpy started(previewer.get(), &PreviewerBase::playPrepareStarted);
  atelier::testing::LogCapture log;
  previewer->Start();
  EXPECT_FALSE(previewer->renderStarted());
  EXPECT_EQ(atelier::testing::occurrences(log.text(), "the render thread did not start within " + std::to_string(PreviewerBase::kRenderStartTimeoutMs) + " ms"), 1u);
  ASSERT_EQ(failed.count(), 1);
  QCoreApplication::processEvents();
  EXPECT_EQ(started.count(), 0);
  EXPECT_EQ(previewer->player(), nullptr);
  previewer->Release();
}

#ifdef COR_FOOTAGE
// The clip's tile through the tool: the sphere view looks along the
// sequence at the tile's time, not straight ahead. The thumbnail camera
// keeps its own standard view (75 degrees high, 0.6 behind the centre): in
// the middle of the picture that is close to a flat view whose height h
// satisfies tan(h / 2) = 1.6 tan(37.5 degrees), compared there with ffmpeg's
// flat view of the panorama along the sequence (above 18 dB) and straight
// ahead (at least 6 dB less).
TEST_F(FarsightClip, TheClipsThumbnailLooksAlongTheSequence) {
  const std::string clipPng = Path("thumb_clip.png");
  bool ok = false;
  atelier::testing::runTool({COR_FOOTAGE, "thumb", video_.toStdString(), clipPng, "--size", "640x360", "--time", "300",
                             "--clip", std::to_string(kClipId)},
                            ok);
  ASSERT_TRUE(ok);
  const cv::Mat clip = cv::imread(clipPng);
  ASSERT_EQ(clip.size(), cv::Size(640, 360));
  const std::string panorama = Path("panorama.png");
  ASSERT_TRUE(cv::imwrite(panorama, sourcePanorama(video_, Path("panorama.mp4"))));
  const double vfov = 2.0 * std::atan(1.6 * std::tan(37.5 * M_PI / 180.0)) * 180.0 / M_PI;
  const auto [yaw, pitch] = sequenceView(turningSubject(), 300);
  const cv::Mat along = flatView(panorama, Path("v360_thumb.png"), yaw, pitch, vfov, 640, 360);
  const cv::Mat ahead = flatView(panorama, Path("v360_ahead.png"), 0.0, 0.0, vfov, 640, 360);
  ASSERT_EQ(along.size(), clip.size());
  ASSERT_EQ(ahead.size(), clip.size());
  const cv::Rect middle(640 / 2 - 80, 360 / 2 - 45, 160, 90);
  const double psnrAlong = Psnr(clip(middle), along(middle)), psnrAhead = Psnr(clip(middle), ahead(middle));
  std::printf("clip tile at yaw %.1f: %.2f dB, straight ahead %.2f dB\n", yaw, psnrAlong, psnrAhead);
  EXPECT_GT(psnrAlong, 18.0);
  EXPECT_GT(psnrAlong, psnrAhead + 6.0);
}

// A clip tile of an auto-framed clip the file's analysis does not hold (an
// id the side files lack, and any id of a file never analysed) is refused
// naming the clip, no picture written; a request for the file itself in the
// same run is still drawn.
TEST_F(FarsightClip, TheThumbnailOfAClipTheAnalysisDoesNotHoldIsRefused) {
  const QString never = dir_->filePath("never_analysed.corv");
  QFile::remove(never);
  ASSERT_TRUE(QFile::copy(video_, never));
  struct Case {
    const char* name;
    std::string file;
    int clip;
  };
  const Case cases[] = {{"an id the side files lack", video_.toStdString(), 77777},
                        {"a file never analysed", never.toStdString(), kClipId}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string refusedPng = Path("refused_clip.png"), wholePng = Path("whole_file.png");
    std::remove(refusedPng.c_str());
    std::remove(wholePng.c_str());
    QProcess tool;
    tool.start(COR_FOOTAGE, {"thumb", QString::fromStdString(c.file), QString::fromStdString(refusedPng), "--time",
                             "2000", "--clip", QString::number(c.clip), QString::fromStdString(c.file),
                             QString::fromStdString(wholePng)});
    ASSERT_TRUE(tool.waitForFinished(llog_testing::WaitLimitMs(120000)));
    const std::string out = tool.readAllStandardError().toStdString();
    EXPECT_EQ(tool.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(tool.exitCode(), 1) << out;
    EXPECT_NE(out.find("no thumbnail of " + c.file + ": it has no auto-framed clip " + std::to_string(c.clip)),
              std::string::npos)
        << out;
    EXPECT_TRUE(cv::imread(refusedPng).empty()) << "a picture was written for the clip";
    EXPECT_FALSE(cv::imread(wholePng).empty()) << out;
  }
}
#endif

#if defined(COR_FOOTAGE) && defined(FARSIGHT_MODELS)
// A clip of a real analysis: cor_footage analyses a synthcam camera file
// (15 fps) whose white disc moves along the equator, with the generated
// models; the generated clip's sequence comes back from the side files the
// tool wrote, its trims from the footage's project file, and the clip's kind
// 9 export follows that sequence as the hand-written one above.
TEST_F(FarsightClip, TheExportFollowsTheSequenceOfARealAnalysis) {
  const std::string tool = farsight_testing::toolWithModels(FARSIGHT_MODELS, COR_FOOTAGE).toStdString();
  ASSERT_FALSE(tool.empty());
  const QString clip = farsight_testing::footageCopy(farsight_testing::discClip(45, 45), "analysed.corv");
  ASSERT_FALSE(clip.isEmpty());
  bool ok = false;
  const std::string out =
      atelier::testing::runTool({tool, "farsight", clip.toStdString(), "--timeout", "300"}, ok);
  ASSERT_TRUE(ok) << out;
  // The tool's answer: one JSON line with the footage's side files and the
  // clips the analysis added.
  nlohmann::json result;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    const auto parsed = nlohmann::json::parse(line, nullptr, false);
    if (parsed.is_object() && parsed.contains("clips")) result = parsed;
  }
  ASSERT_TRUE(result.is_object()) << out;
  ASSERT_FALSE(result["clips"].empty()) << out;
  const int64_t id = result["clips"][0]["id"].get<int64_t>();

  const auto sequence = AnalysisTaskManager::getSequence(clip, int32_t(id));
  ASSERT_NE(sequence, nullptr);
  ASSERT_GE(sequence->ss.size(), 2u);
  const auto group = farsight_testing::videoGroup(clip);
  ASSERT_NE(group->projectSettings(), nullptr);
  AtelierApplication::instance()->sourceGroupManager()->addSourceGroup(clip, group);
  const auto config = group->projectSettings()->farsightSettings()->getClipConfig(id);
  ASSERT_NE(config, nullptr);
  EXPECT_EQ(config->trim_end, result["clips"][0]["trim_end"].get<int64_t>());
  // The disc moves 36 degrees round; the analysed subject turns with it, so
  // a view that stood still would not match the frames below.
  const double turn = sequenceView(sequence, config->trim_end).first - sequenceView(sequence, config->trim_start).first;
  std::printf("clip %lld: trims %lld to %lld ms, %zu states, turning %.1f degrees\n", (long long)id,
              (long long)config->trim_start, (long long)config->trim_end, sequence->ss.size(), turn);
  EXPECT_GT(std::abs(turn), 15.0);

  int state = -1;
  QString text;
  const std::string video = Path("analysed.mp4");
  ASSERT_EQ(RunExport(Preview(id, clip), group->projectSettings(), video, state, text), 1);
  EXPECT_EQ(state, 2);
  EXPECT_EQ(text, "Finished");
  const int frames = ExportedFrameCount(video);
  // The source frames whose time lies in [trim start, trim end).
  EXPECT_EQ(frames, std::lround(config->trim_end * 15.0 / 1000.0) - std::lround(config->trim_start * 15.0 / 1000.0));
  ASSERT_GE(frames, 2);
  // The disc moves: each frame is held against the panorama of its own time.
  const auto panoramaAt = [&](int64_t ms) {
    const std::string stem = Path("analysed_panorama_" + std::to_string(ms));
    const cv::Mat panorama = sourcePanorama(clip, stem + ".mp4", ms);
    return !panorama.empty() && cv::imwrite(stem + ".png", panorama) ? stem + ".png" : std::string();
  };
  ExpectFramesFollow(video, frames, panoramaAt, sequence, config->trim_start, 15.0);
  AtelierApplication::instance()->sourceGroupManager()->removeSourceGroup(clip);
}
#endif

// The canvas previews an auto-framed clip with the clip previewer, and keeps
// the missing-sequence message for a clip the analysis does not hold.
TEST_F(FarsightClip, TheCanvasMakesTheClipPreviewer) {
  PlayerCanvas canvas;
  canvas.resize(640, 360);
  canvas.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&canvas, llog_testing::WaitLimitMs(5000)));
  {
    atelier::testing::LogCapture log;
    canvas.SetPreviewPath(Preview(kClipId), true);
    EXPECT_NE(std::dynamic_pointer_cast<FarsightClipPreviewer>(canvas.previewer()), nullptr);
    EXPECT_NE(canvas.farsightRenderDelegate(), nullptr);
    EXPECT_EQ(atelier::testing::occurrences(log.text(), "No previewer for auto-framed"), 0u);
  }
  {
    atelier::testing::LogCapture log;
    PlayerCanvas other;
    other.SetPreviewPath(Preview(42), true);
    EXPECT_EQ(other.previewer(), nullptr);
    EXPECT_EQ(atelier::testing::occurrences(log.text(), "The tracked subject of this clip is missing"), 1u);
  }
}

}  // namespace
}  // namespace atelier
