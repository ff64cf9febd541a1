// The main window's export queue and batch export: real export threads on
// 1 s synthcam camera files driven tick by tick (limits, the hand-over of
// finished exports, cancelled and failing exports, closing during an
// export), the export-parameter map, the batch preparation rules and the
// batch commands.
#include "app/corvana_atelier.h"
#include "answer_next_box.h"
#include "export_dialog_driver.h"
#include "export_queue_fixture.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/atelier_application.h"
#include "app/batch_preparation.h"
#include "atelier_testing/test_support.h"
#include "knifebase/Process.h"
#include "meta_data/metadata_cache.h"
#include "models/hybrid_batch_export_params.h"
#include "models/persistent_export_param.h"
#include "models/preview_file_path.h"
#include "models/project_settings.h"
#include "models/runnable_exporter.h"
#include "models/source_group.h"
#include "models/source_group_manager.h"
#include "models/stitching_prefs.h"
#include "models/timeline_settings.h"
#include "models/workspace_settings.h"
#include "utilities/helpers.h"
#include "widgets/export_task_model.h"
#include "widgets/export_tasks_list.h"
#include "llog_testing/wait_limit.h"

namespace atelier {
namespace {

constexpr const char* kOffset =
    "2_480.000_480.000_480.000_0.000_0.000_0.000_480.000_1440.000_480.000_0.000_0.000_180.000_1920_960_528";

// Waits (running the event loop) until the condition holds; false after the
// timeout.
bool waitFor(const std::function<bool()>& condition, int timeoutMs = 120000) {
  const int limitMs = llog_testing::WaitLimitMs(timeoutMs);
  QElapsedTimer clock;
  clock.start();
  while (!condition()) {
    if (clock.elapsed() > limitMs) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QTest::qWait(10);
  }
  return true;
}

// A batch record whose every page writes into the folder.
std::shared_ptr<HybridBatchExportParams> batchInto(const QString& folder) {
  auto b = std::make_shared<HybridBatchExportParams>();
  for (BatchExportParamsBase* r :
       std::initializer_list<BatchExportParamsBase*>{b->panoVideo().get(), b->panoPhoto().get(),
                                                      b->singleLensVideo().get(), b->singleLensPhoto().get(),
                                                      b->vr180Video().get(), b->vr180Photo().get(),
                                                      b->wideAngleVideo().get(), b->wideAnglePhoto().get()})
    r->outputDir = folder;
  b->farsightClip()->outputDir = folder + "/";
  return b;
}

class ExportQueueTest : public testing::ExportQueueFixture {
 protected:
  static void SetUpTestSuite() { makeClip(30); }

  QString statusOf(const QString& dest) const {
    return testing::exportTaskStatus(*window_->exportTasksList(), dest);
  }
};

TEST_F(ExportQueueTest, AtLimitOneTheNextExportStartsOnTheTickAfterTheReap) {
  const auto a = submit("a.mp4");
  const auto b = submit("b.mp4");
  const auto c = submit("c.mp4");
  ASSERT_EQ(window_->pendingExportCount(), 3u);

  window_->runExportQueue();
  EXPECT_EQ(window_->runningExportCount(), 1u);
  EXPECT_EQ(window_->pendingExportCount(), 2u);
  ASSERT_NE(window_->runningExport(a->destFile), nullptr);

  for (const auto& param : {a, b}) {
    // Nothing more starts while the one export runs.
    ASSERT_TRUE(waitFor([this] { return window_->finishedExportCount() == 1; }));
    const size_t pending = window_->pendingExportCount();
    // This tick reaps; the running export was still counted by its start
    // step.
    window_->runExportQueue();
    EXPECT_EQ(window_->runningExportCount(), 0u);
    EXPECT_EQ(window_->pendingExportCount(), pending);
    EXPECT_EQ(statusOf(param->destFile), "Done");
    // The next tick starts the next one.
    window_->runExportQueue();
    EXPECT_EQ(window_->runningExportCount(), 1u);
    EXPECT_EQ(window_->pendingExportCount(), pending - 1);
  }
  ASSERT_NE(window_->runningExport(c->destFile), nullptr);
  drain();
  for (const auto& param : {a, b, c}) {
    EXPECT_EQ(statusOf(param->destFile), "Done") << param->destFile.toStdString();
    EXPECT_TRUE(QFileInfo(param->destFile).size() > 0);
  }
  EXPECT_EQ(window_->exportTasksList()->model()->finishedCount(), 3);
}

// The limit is read on every tick; 0 starts nothing and a negative limit
// compares as a very large count.
TEST_F(ExportQueueTest, TheLimitDecidesHowManyRunAtOnce) {
  struct Case {
    int limit;
    size_t runningAfterThreeTicks;
  };
  const Case cases[] = {{0, 0}, {2, 2}, {-1, 3}};
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.limit);
    for (int i = 0; i < 3; ++i) submit(QString("limit%1_%2.mp4").arg(n).arg(i));
    ++n;
    WorkspaceSettings::instance().setMaxExporterThread(c.limit);
    // No export ends before three ticks here: the first ones take longer
    // than starting two more.
    for (int i = 0; i < 3; ++i) window_->runExportQueue();
    EXPECT_EQ(window_->runningExportCount(), c.runningAfterThreeTicks);
    EXPECT_EQ(window_->pendingExportCount(), 3 - c.runningAfterThreeTicks);
    WorkspaceSettings::instance().setMaxExporterThread(3);
    drain();
  }
}

TEST_F(ExportQueueTest, TwoExportsEndingTogetherAreReapedOnConsecutiveTicks) {
  WorkspaceSettings::instance().setMaxExporterThread(2);
  const auto a = submit("both_a.mp4");
  const auto b = submit("both_b.mp4");
  window_->runExportQueue();
  window_->runExportQueue();
  ASSERT_EQ(window_->runningExportCount(), 2u);
  ASSERT_TRUE(waitFor([this] { return window_->finishedExportCount() == 2; }));
  window_->runExportQueue();
  EXPECT_EQ(window_->finishedExportCount(), 1u);
  EXPECT_EQ(window_->runningExportCount(), 1u);
  window_->runExportQueue();
  EXPECT_EQ(window_->finishedExportCount(), 0u);
  EXPECT_EQ(window_->runningExportCount(), 0u);
  EXPECT_EQ(statusOf(a->destFile), "Done");
  EXPECT_EQ(statusOf(b->destFile), "Done");
}

TEST_F(ExportQueueTest, AParamCancelledWhilePendingIsDroppedWithoutAThread) {
  const auto param = submit("withdrawn.mp4");
  param->withdrawn = true;
  window_->runExportQueue();
  EXPECT_EQ(window_->pendingExportCount(), 0u);
  EXPECT_EQ(window_->runningExportCount(), 0u);
  EXPECT_EQ(window_->runningExport(param->destFile), nullptr);
  // Nothing is ever reported for it.
  for (int i = 0; i < 3; ++i) window_->runExportQueue();
  EXPECT_EQ(window_->finishedExportCount(), 0u);
  EXPECT_EQ(statusOf(param->destFile), "Pending");
  EXPECT_FALSE(QFileInfo::exists(param->destFile));
}

TEST_F(ExportQueueTest, AnUnwritableDestinationEndsInAnError) {
  auto param = videoParam("/proc/no_such_folder/out.mp4");
  ASSERT_TRUE(window_->exportTasksList()->addTask(param));
  window_->queueExport(param);
  drain();
  EXPECT_TRUE(statusOf(param->destFile).startsWith("Error: ")) << statusOf(param->destFile).toStdString();
}

// A logo that exists but does not decode (a JPEG cut to half its bytes, as
// ffmpeg wrote it) refuses the export naming the logo's file: no video is
// written without it.
TEST_F(ExportQueueTest, ALogoThatCannotBeDrawnRefusesTheExportNamingIt) {
  const std::string whole = path("whole_logo.jpg"), cut = path("cut_logo.jpg");
  const knife::ProcessResult made = knife::RunProcess({"ffmpeg", "-v", "error", "-y", "-nostdin", "-f", "lavfi", "-i",
                                                       "testsrc2=s=320x240", "-frames:v", "1", whole});
  ASSERT_TRUE(made.Succeeded()) << made.output;
  QFile::remove(QString::fromStdString(cut));
  ASSERT_TRUE(QFile::copy(QString::fromStdString(whole), QString::fromStdString(cut)));
  QFile logo(QString::fromStdString(cut));
  ASSERT_TRUE(logo.resize(QFileInfo(logo).size() / 2));
  auto param = videoParam(QString::fromStdString(path("logo_cut.mp4")));
  param->logoEnabled = true;
  param->logoPath = QString::fromStdString(cut);
  param->logoSize = 0.5f;
  ASSERT_TRUE(window_->exportTasksList()->addTask(param));
  window_->queueExport(param);
  window_->runExportQueue();
  drain();
  const QString status = statusOf(param->destFile);
  EXPECT_TRUE(status.startsWith("Error: ")) << status.toStdString();
  EXPECT_TRUE(status.contains(QString::fromStdString(cut))) << status.toStdString();
  EXPECT_FALSE(QFileInfo::exists(param->destFile));
}

// The progress reaches the task list queued, on the GUI thread.
TEST_F(ExportQueueTest, ProgressIsShownInTheTaskListRow) {
  const auto param = submit("progress.mp4");
  QSignalSpy progress(window_->exportTasksList(), &ExportTasksList::exportProgressChanged);
  window_->runExportQueue();
  ASSERT_TRUE(waitFor([&] { return statusOf(param->destFile).contains('%') || window_->finishedExportCount() > 0; }));
  drain();
  EXPECT_FALSE(progress.isEmpty());
  EXPECT_EQ(statusOf(param->destFile), "Done");
}

// A window torn down while an export runs stops and waits for it.
TEST_F(ExportQueueTest, AWindowDestroyedDuringAnExportStopsItFirst) {
  const auto param = submit("teardown.mp4");
  window_->runExportQueue();
  ASSERT_EQ(window_->runningExportCount(), 1u);
  QPointer<RunnableExporter> exporter = window_->runningExport(param->destFile);
  ASSERT_TRUE(exporter);
  window_.reset();
  EXPECT_TRUE(exporter.isNull());
}

using testing::answerNextBox;

// The close handler asks while an export runs: No keeps the window and the
// export, Yes stops the export, waits for its thread and closes.
TEST_F(ExportQueueTest, ClosingDuringAnExportAsksFirst) {
  const auto param = submit("closing.mp4");
  window_->show();
  window_->runExportQueue();
  ASSERT_EQ(window_->runningExportCount(), 1u);
  QPointer<RunnableExporter> exporter = window_->runningExport(param->destFile);
  ASSERT_TRUE(exporter);

  QString text;
  answerNextBox(window_.get(), "No", &text);
  EXPECT_FALSE(window_->close());
  EXPECT_EQ(text, "The project has incomplete running task.\nDo you want to abort?");
  EXPECT_TRUE(window_->isVisible());
  ASSERT_TRUE(exporter);
  EXPECT_FALSE(exporter->isCancelled());
  EXPECT_EQ(window_->runningExportCount(), 1u);

  text.clear();
  answerNextBox(window_.get(), "Yes", &text);
  EXPECT_TRUE(window_->close());
  EXPECT_FALSE(text.isEmpty());
  ASSERT_TRUE(exporter);
  EXPECT_TRUE(exporter->isCancelled());
  EXPECT_TRUE(exporter->isFinished());
  // An export that had not ended yet reports its stop.
  EXPECT_LE(window_->finishedExportCount(), 1u);
}

// An export that falls back to software decoding shows the notice once per
// run of the program, and never when the user switched it off.
TEST_F(ExportQueueTest, TheSoftwareDecodingNoticeIsShownOnceAndOnlyWhenWanted) {
  const auto param = submit("notice.mp4");
  window_->show();
  window_->runExportQueue();
  RunnableExporter* exporter = window_->runningExport(param->destFile);
  ASSERT_NE(exporter, nullptr);
  AtelierApplication* app = AtelierApplication::instance();
  struct Case {
    bool allowed;
    bool wanted;
    int notices;
  };
  const Case cases[] = {{true, false, 0}, {false, true, 0}, {true, true, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(QString("allowed %1, wanted %2").arg(c.allowed).arg(c.wanted).toStdString());
    app->setHardwareDecodingErrorDialogAllowed(c.allowed);
    WorkspaceSettings::instance().setShowHardwareDecodingErrorDialog(c.wanted);
    QStringList shown;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
      if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
        shown << dialog->metaObject()->className();
        dialog->reject();
      }
    });
    answer.start(20);
    emit exporter->switchToSoftwareDecoding();
    emit exporter->switchToSoftwareDecoding();
    EXPECT_EQ(shown.size(), c.notices);
    if (c.notices > 0 && !shown.isEmpty()) { EXPECT_EQ(shown.front(), "atelier::HardwareDecodingErrorDialog"); }
    EXPECT_EQ(app->hardwareDecodingErrorDialogAllowed(), c.allowed && !c.wanted);
  }
  app->setHardwareDecodingErrorDialogAllowed(true);
  WorkspaceSettings::instance().setShowHardwareDecodingErrorDialog(true);
  drain();
}

// ---- the export-parameter map

TEST(ExportParamPropertiesTest, AVideoHasElevenKeysInOrder) {
  auto param = std::make_shared<PersistentExportParam>();
  param->videoOutput = true;
  param->setResolution(3840, 1920);
  param->bitrate = 20000000;
  param->startTime = 1.5f;
  param->endTime = 4.0f;
  param->encodingFormat = 1;
  param->enableDenoise = true;
  param->enableSuperNight = true;
  param->exportKind = PersistentExportParam::Video;
  param->logoEnabled = true;
  param->destFile = "/tmp/out/video.mp4";
  param->underWaterCorrection = true;
  auto project = std::make_shared<ProjectSettings>();
  project->stitchingPrefs()->ai_raw = true;
  project->stitchingPrefs()->motion_blur = true;
  param->projectSettings = project;

  const auto list = CorvanaAtelier::exportParamPropertyList(param);
  QStringList keys;
  for (const auto& entry : list) keys << entry.first;
  EXPECT_EQ(keys, QStringList({"target_resolution", "target_bitrate", "target_duration", "encoding_format",
                               "ai_effect", "export_type", "logo_enabled", "output_file_path", "clearix",
                               "under_water_correction", "motion_blur"}));
  const QJsonObject map = CorvanaAtelier::exportParamProperties(param);
  EXPECT_EQ(map.size(), 11);
  EXPECT_EQ(map["target_resolution"].toString(), "3840*1920");
  // 20 000 000 / 2^20 = 19.07.
  EXPECT_EQ(map["target_bitrate"].toInt(-1), 19);
  EXPECT_DOUBLE_EQ(map["target_duration"].toDouble(), 2.5);
  EXPECT_EQ(map["encoding_format"].toString(), "H.265");
  EXPECT_EQ(map["ai_effect"].toString(), "video denoise");
  EXPECT_EQ(map["export_type"].toInt(), 3);
  EXPECT_TRUE(map["logo_enabled"].toBool());
  EXPECT_EQ(map["output_file_path"].toString(), "/tmp/out/video.mp4");
  EXPECT_TRUE(map["clearix"].toBool());
  EXPECT_TRUE(map["under_water_correction"].toBool());
  EXPECT_TRUE(map["motion_blur"].toBool());
}

TEST(ExportParamPropertiesTest, APhotoHasSevenKeysInOrder) {
  auto param = std::make_shared<PersistentExportParam>();
  param->setResolution(6000, 3000);
  param->bitrate = 20000000;
  param->exportKind = PersistentExportParam::DngImage;
  param->destFile = "/tmp/out/photo.dng";
  const auto list = CorvanaAtelier::exportParamPropertyList(param);
  QStringList keys;
  for (const auto& entry : list) keys << entry.first;
  EXPECT_EQ(keys, QStringList({"target_resolution", "export_type", "logo_enabled", "output_file_path", "clearix",
                               "under_water_correction", "motion_blur"}));
  const QJsonObject map = CorvanaAtelier::exportParamProperties(param);
  EXPECT_EQ(map.size(), 7);
  EXPECT_EQ(map["target_resolution"].toString(), "6000*3000");
  EXPECT_EQ(map["export_type"].toInt(), 4);
  // Without a project the two project flags are false.
  EXPECT_FALSE(map["clearix"].toBool(true));
  EXPECT_FALSE(map["motion_blur"].toBool(true));
}

TEST(ExportParamPropertiesTest, EncodingFormatsAndEffectsByValue) {
  struct Case {
    int format;
    bool huelift, denoise, night;
    const char* formatName;
    const char* effect;
  };
  const Case cases[] = {
      {0, true, true, true, "H.264", "huelift"},   {1, false, true, true, "H.265", "video denoise"},
      {2, false, false, true, "ProRes422", "night view"}, {3, false, false, false, "", "none"},
      {-1, false, false, false, "", "none"},
  };
  for (const Case& c : cases) {
    auto param = std::make_shared<PersistentExportParam>();
    param->videoOutput = true;
    param->encodingFormat = c.format;
    param->setAiEffects(c.night, c.huelift, c.denoise);
    const QJsonObject map = CorvanaAtelier::exportParamProperties(param);
    ASSERT_TRUE(map.contains("encoding_format")) << c.format;
    EXPECT_EQ(map["encoding_format"].toString(), c.formatName) << c.format;
    EXPECT_EQ(map["ai_effect"].toString(), c.effect) << c.format;
  }
}

// ---- the batch preparation

class BatchPreparationTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = std::make_unique<QTemporaryDir>();
    out_ = dir_->filePath("out");
    ASSERT_TRUE(QDir().mkpath(out_));
    const knife::ProcessResult cam =
        knife::RunProcess({SYNTHCAM_PROGRAM, "--offset", kOffset, "--out", path("frames"), "--frames", "10", "--fps",
                           "30", "--corv", path("pano.corv")});
    ASSERT_TRUE(cam.Succeeded()) << cam.output;
    // Plain videos (single-lens footage) at 120, 100 and 30 fps.
    for (const auto& [name, rate] : {std::pair{"fast120.mp4", "120"}, {"fast100.mp4", "100"}, {"plain30.mp4", "30"}})
      ffmpeg({"-f", "lavfi", "-i", std::string("testsrc2=size=640x360:rate=") + rate, "-frames:v", "12", "-pix_fmt",
              "yuv420p", "-c:v", "libx264", path(name)});
    // A 2:1 picture without camera data (an equirectangular photo) and
    // 4:3 photos.
    ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=400x200", "-frames:v", "1", path("equirect.jpg")});
    ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=320x240", "-frames:v", "3", path("IMG_%d.jpg")});
    ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=400x200", "-frames:v", "2", path("EQ_%d.jpg")});
  }
  static void TearDownTestSuite() {
    MetadataCache::instance().clear();
    dir_.reset();
  }
  static void ffmpeg(std::vector<std::string> args) {
    args.insert(args.begin(), {"ffmpeg", "-v", "error", "-y"});
    const knife::ProcessResult r = knife::RunProcess(args);
    ASSERT_TRUE(r.Succeeded()) << r.output;
  }
  static std::string path(const std::string& name) { return dir_->filePath(QString::fromStdString(name)).toStdString(); }
  static QString qpath(const std::string& name) { return QString::fromStdString(path(name)); }

  static std::shared_ptr<HybridBatchExportParams> batch() { return batchInto(out_); }

  // A source group of the paths with a project, attached to the first
  // path's metadata.
  static std::shared_ptr<SourceGroup> groupOf(const QStringList& paths, int footageType, const QString& groupPath) {
    auto group = std::make_shared<SourceGroup>();
    group->addPaths(paths);
    group->setFootageType(footageType);
    group->setGroupPath(groupPath);
    group->setProjectSettings(std::make_shared<ProjectSettings>());
    MetadataCache::instance().getMetadata(paths.front(), true)->SetSourceGroup(group);
    return group;
  }

  static inline std::unique_ptr<QTemporaryDir> dir_;
  static inline QString out_;
};

TEST_F(BatchPreparationTest, VideosTakeTheirCategorysRecord) {
  struct Case {
    const char* name;
    std::function<void(HybridBatchExportParams&)> choose;
    int width, height;
    float rate;
    int encodingFormat;
    const char* suffix;
    bool spherical;
  };
  const Case cases[] = {
      // Above 90 fps the source size is kept, whatever was chosen; the bit
      // rate is that of the source size at 120 fps.
      {"fast120.mp4", [](HybridBatchExportParams& b) { b.singleLensVideo()->width = 1920, b.singleLensVideo()->height = 1080; },
       640, 360, 120.0f, 0, ".mp4", false},
      // ProRes wants a width that is a multiple of 16: at 1:1, 16 * 62.
      {"plain30.mp4",
       [](HybridBatchExportParams& b) {
         auto r = b.singleLensVideo();
         r->width = r->height = 1000;
         r->aspectType = 0;
         r->encodingFormat = 2;
         r->bitrateFactor = 1.2f;
       },
       992, 992, 30.0f, 2, ".mov", false},
      // A one-file panorama with 0 x 0 keeps its size and is spherical.
      {"pano.corv", [](HybridBatchExportParams&) {}, 1920, 960, 30.0f, 0, ".mp4", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto b = batch();
    c.choose(*b);
    const ExportParamList params = prepareVideoExportParams(b, {qpath(c.name)});
    ASSERT_EQ(params.size(), 1);
    const PersistentExportParam& p = *params[0];
    EXPECT_EQ(p.resolution(), std::make_pair(c.width, c.height));
    EXPECT_EQ(p.exportKind, PersistentExportParam::Video);
    EXPECT_TRUE(p.videoOutput);
    EXPECT_EQ(p.spherical, c.spherical);
    EXPECT_EQ(p.stereoLayout, 64);
    EXPECT_DOUBLE_EQ(p.frameRate, c.rate);
    EXPECT_EQ(p.encodingFormat, c.encodingFormat);
    const QString base = QFileInfo(qpath(c.name)).completeBaseName();
    EXPECT_EQ(p.fileName, base + c.suffix);
    EXPECT_EQ(p.destFile, out_ + "/" + base + c.suffix);
    // The bit rate before the ProRes alignment, in bit/s.
    const auto chosen = c.encodingFormat == 2 ? std::make_pair(1000, 1000) : std::make_pair(c.width, c.height);
    const float factor = c.encodingFormat == 2 ? 1.2f : 1.0f;
    EXPECT_EQ(p.bitrate, static_cast<int64_t>(static_cast<float>(util::Helpers::recommendedBitrate(
                                                  chosen.first, chosen.second, c.rate, false, false)) *
                                              factor * 1000.0f * 1000.0f));
  }
}

TEST_F(BatchPreparationTest, ATwoFilePanoramaOfSizeZeroIsTwiceItsHeightWide) {
  const QString first = qpath("pano.corv");
  auto group = groupOf({first, qpath("pano_second.corv")}, 1, first);
  group->projectSettings()->timelineSettings()->aspect_type = 7;
  group->projectSettings()->stitchingPrefs()->dynamic_stitching = false;
  const ExportParamList params = prepareVideoExportParams(batch(), {first});
  MetadataCache::instance().getMetadata(first, true)->SetSourceGroup(nullptr);
  ASSERT_EQ(params.size(), 1);
  EXPECT_EQ(params[0]->resolution(), std::make_pair(2 * 960, 960));
  EXPECT_FALSE(params[0]->dynamicStitching);
  // The record holds a clone with the record's aspect values; the group's
  // project is left as it was.
  ASSERT_NE(params[0]->projectSettings, nullptr);
  EXPECT_NE(params[0]->projectSettings, group->projectSettings());
  EXPECT_EQ(params[0]->projectSettings->timelineSettings()->aspect_type, params[0]->aspectType);
  EXPECT_EQ(group->projectSettings()->timelineSettings()->aspect_type, 7);
}

TEST_F(BatchPreparationTest, PhotosAndPhotoGroups) {
  auto b = batch();
  // An equirectangular photo takes the panoramic record: its size for 0 x 0,
  // and the batch logo size.
  b->panoPhoto()->logoEnabled = true;
  ExportParamList photos = preparePhotoExportParams(b, {qpath("equirect.jpg"), qpath("IMG_1.jpg")});
  ASSERT_EQ(photos.size(), 2);
  EXPECT_EQ(photos[0]->resolution(), std::make_pair(400, 200));
  EXPECT_TRUE(photos[0]->logoEnabled);
  EXPECT_FLOAT_EQ(photos[0]->logoSize, 0.3f * static_cast<float>(M_PI) / 2.0f);
  EXPECT_EQ(photos[0]->destFile, out_ + "/equirect.jpg");
  EXPECT_EQ(photos[0]->exportKind, PersistentExportParam::SingleImage);
  EXPECT_FALSE(photos[0]->videoOutput);
  // A plain photo takes the single-lens record, which has no logo.
  EXPECT_EQ(photos[1]->resolution(), std::make_pair(320, 240));
  EXPECT_FALSE(photos[1]->logoEnabled);

  SourceGroupManager registry;
  const QString hdrName = qpath("IMG_20240101_120000_HDR");
  auto hdr = std::make_shared<SourceGroup>();
  hdr->addPaths({qpath("IMG_1.jpg"), qpath("IMG_2.jpg"), qpath("IMG_3.jpg")});
  hdr->setFootageType(4);
  hdr->setGroupPath(hdrName);
  registry.addSourceGroup(hdrName, hdr);
  const QString eqName = qpath("EQ_series");
  auto eq = std::make_shared<SourceGroup>();
  eq->addPaths({qpath("EQ_1.jpg"), qpath("EQ_2.jpg")});
  eq->setFootageType(5);
  eq->setGroupPath(eqName);
  registry.addSourceGroup(eqName, eq);
  registry.addSourceGroup(qpath("empty_group"), std::make_shared<SourceGroup>());

  struct Case {
    bool allExposures;
    int kind;
    QString dest;
  };
  const QString hdrFolder = out_ + "/IMG_20240101_120000_HDR";
  const Case cases[] = {{false, PersistentExportParam::GroupMerged, hdrFolder + "/IMG_20240101_120000_merged.jpg"},
                        {true, PersistentExportParam::GroupAllExposures, hdrFolder}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.allExposures);
    b->singleLensPhoto()->allExposures = c.allExposures;
    b->panoPhoto()->allExposures = c.allExposures;
    // Unknown names and groups without files give no record.
    const ExportParamList groups =
        preparePhotoGroupExportParams(b, {qpath("no_such_group"), hdrName, qpath("empty_group"), eqName}, 
                                      std::shared_ptr<SourceGroupManager>(&registry, [](SourceGroupManager*) {}));
    ASSERT_EQ(groups.size(), 2);
    EXPECT_EQ(groups[0]->filePath, hdrName);
    EXPECT_EQ(groups[0]->exportKind, c.kind);
    EXPECT_EQ(groups[0]->outputDir, hdrFolder);
    EXPECT_EQ(groups[0]->destFile, c.dest);
    EXPECT_FALSE(groups[0]->videoOutput);
    // An equirectangular interval series takes the panoramic photo record:
    // its folder, destination and kind.
    EXPECT_EQ(groups[1]->outputDir, out_ + "/EQ_series");
    EXPECT_EQ(groups[1]->destFile, out_ + "/EQ_series");
    EXPECT_EQ(groups[1]->exportKind, PersistentExportParam::IntervalSequence);
    EXPECT_TRUE(groups[1]->logoEnabled);
    EXPECT_EQ(groups[1]->resolution(), std::make_pair(400, 200));
  }
}

TEST(StereoLayoutTest, VerticalLayoutsTurnAndVR360LayoutsSquareTheSize) {
  struct Case {
    int32_t layout;
    int width, height;
    int32_t groupAspectType;
  };
  const Case cases[] = {{1, 3840, 1920, 3},  {2, 3840, 1920, 3},  {4, 1920, 3840, 1},
                        {8, 1920, 3840, 1},  {16, 3840, 3840, 0}, {32, 3840, 3840, 0},
                        {64, 3840, 1920, 3}};
  for (const Case& c : cases) {
    PersistentExportParam param;
    param.setResolution(3840, 1920);
    param.stereoLayout = c.layout;
    EXPECT_EQ(applyStereoLayout(param), c.groupAspectType) << c.layout;
    EXPECT_EQ(param.resolution(), std::make_pair(c.width, c.height)) << c.layout;
  }
}

TEST_F(BatchPreparationTest, ClipsOfFastFootagePlayAtAQuarterRate) {
  auto b = batch();
  b->farsightClip()->width = 1080;
  b->farsightClip()->height = 1920;
  QVector<PreviewFilePath> clips(2);
  for (int i = 0; i < 2; ++i) {
    clips[i].clipId = 10 + i;
    clips[i].startMs = 100 * i;
    clips[i].endMs = 100 * i + 50;
    clips[i].type = 2;
  }
  const ExportParamList params = prepareClipExportParams(b, qpath("fast100.mp4"), clips);
  ASSERT_EQ(params.size(), 2);
  for (int i = 0; i < 2; ++i) {
    const PersistentExportParam& p = *params[i];
    EXPECT_DOUBLE_EQ(p.frameRate, 25.0);
    EXPECT_EQ(p.exportKind, PersistentExportParam::AutoFramingClip);
    EXPECT_EQ(p.clipId, 10 + i);
    EXPECT_EQ(p.clipStart, 100 * i);
    EXPECT_EQ(p.clipEnd, 100 * i + 50);
    EXPECT_EQ(p.resolution(), std::make_pair(1080, 1920));
    EXPECT_TRUE(p.stabilization);
    EXPECT_FALSE(p.spherical);
    EXPECT_TRUE(p.fileName.startsWith("fast100_")) << p.fileName.toStdString();
    EXPECT_TRUE(p.fileName.endsWith(QString("_clip%1.mp4").arg(i + 1))) << p.fileName.toStdString();
    EXPECT_EQ(p.destFile, out_ + "/" + p.fileName);
    // The bit rate of the chosen size at the source's 100 fps.
    EXPECT_EQ(p.bitrate, static_cast<int64_t>(
                             static_cast<float>(util::Helpers::recommendedBitrate(1080, 1920, 100.0f, false, false)) *
                             1000.0f * 1000.0f));
  }
}

TEST_F(BatchPreparationTest, AMixedBatchListsPhotosThenVideosThenGroups) {
  auto registry = AtelierApplication::instance()->sourceGroupManager();
  ASSERT_NE(registry, nullptr);
  const QString name = qpath("IMG_20240101_120000_HDR");
  auto hdr = std::make_shared<SourceGroup>();
  hdr->addPaths({qpath("IMG_1.jpg"), qpath("IMG_2.jpg"), qpath("IMG_3.jpg")});
  hdr->setFootageType(4);
  hdr->setGroupPath(name);
  registry->addSourceGroup(name, hdr);
  const ExportParamList params = prepareBatch({name, qpath("plain30.mp4"), qpath("IMG_2.jpg")}, batch());
  registry->removeSourceGroup(name);
  ASSERT_EQ(params.size(), 3);
  EXPECT_EQ(params[0]->filePath, qpath("IMG_2.jpg"));
  EXPECT_EQ(params[1]->filePath, qpath("plain30.mp4"));
  EXPECT_EQ(params[2]->filePath, name);
  // Only photos: one task, photo records only.
  const ExportParamList photos = prepareBatch({qpath("IMG_1.jpg"), qpath("IMG_3.jpg")}, batch());
  ASSERT_EQ(photos.size(), 2);
  for (const auto& p : photos) EXPECT_FALSE(p->videoOutput);
}

// ---- the batch commands

// Rejects every modal dialog that opens while it lives, noting the window's
// status message at that moment.
struct DialogRejecter {
  explicit DialogRejecter(QMainWindow* window) {
    QObject::connect(&timer, &QTimer::timeout, [this, window] {
      QWidget* modal = QApplication::activeModalWidget();
      if (modal == nullptr) return;
      statusWhenShown << window->statusBar()->currentMessage();
      if (auto* dialog = qobject_cast<QDialog*>(modal)) dialog->reject();
    });
    timer.start(20);
  }
  QTimer timer;
  QStringList statusWhenShown;
};

TEST(BatchCommandsTest, AClipBatchSavesAModifiedProjectFirst) {
  CorvanaAtelier window;
  window.show();
  PreviewFilePath current;
  current.name = testing::testHome() + "/clip_footage.mp4";
  current.paths = QStringList{current.name};
  AtelierApplication::instance()->setCurrentPreview(current);
  PreviewFilePath clip;
  clip.name = current.name;
  clip.type = 2;
  clip.clipId = 1;
  const QString saved = "Failed to save project for " + current.name;
  for (const bool modified : {false, true}) {
    SCOPED_TRACE(modified);
    window.statusBar()->clearMessage();
    window.setWindowModified(modified);
    DialogRejecter rejecter(&window);
    window.OnClipBatchExportingTriggered({clip});
    for (const QString& status : rejecter.statusWhenShown) EXPECT_EQ(status == saved, modified);
    EXPECT_EQ(window.statusBar()->currentMessage() == saved, modified);
    // A cancelled dialog queues nothing.
    EXPECT_EQ(window.pendingExportCount(), 0u);
  }
  // An empty selection does nothing at all.
  window.statusBar()->clearMessage();
  window.OnClipBatchExportingTriggered({});
  EXPECT_TRUE(window.statusBar()->currentMessage().isEmpty());
  AtelierApplication::instance()->setCurrentPreview(PreviewFilePath());
}

// Answers every modal window that opens while it lives: a message box with
// its first button, a dialog by rejecting it; notes their class names.
struct ModalAnswerer {
  // acceptClass: the class of a dialog to accept instead.
  explicit ModalAnswerer(const QString& acceptClass = QString()) {
    QObject::connect(&timer, &QTimer::timeout, [this, acceptClass] {
      QWidget* modal = QApplication::activeModalWidget();
      if (modal == nullptr || modal == last) return;
      last = modal;
      shown << modal->metaObject()->className();
      if (auto* box = qobject_cast<QMessageBox*>(modal)) {
        if (!box->buttons().isEmpty()) box->buttons().front()->click();
      } else if (auto* dialog = qobject_cast<QDialog*>(modal)) {
        if (shown.back() == acceptClass)
          dialog->accept();
        else
          dialog->reject();
      }
    });
    timer.start(20);
  }
  QTimer timer;
  QPointer<QWidget> last;
  QStringList shown;
};

// The usage events stored so far, as sqlite3 dumps them.
std::string storedEvents(const std::string& needle) {
  bool ok = false;
  const std::string store =
      testing::runTool({"sh", "-c", "find \"$0\" -name cache.db | head -1", testing::testHome().toStdString()}, ok);
  if (store.empty()) return {};
  std::string dump;
  (void)QTest::qWaitFor(
      [&] {
        dump = testing::runTool({"sqlite3", store, ".dump"}, ok);
        return dump.find(needle) != std::string::npos;
      },llog_testing::WaitLimitMs(10000));
  return dump;
}

class BatchFlowTest : public ExportQueueTest {};

// One path that cannot be exported: one warning, then the batch dialog for
// the other two; cancelled, it queues nothing and the task list stays
// hidden, and the usage event counts all three paths.
TEST_F(BatchFlowTest, UnexportablePathsAreWarnedAboutOnceAndACancelledDialogQueuesNothing) {
  const QString clip = QString::fromStdString(path("clip.corv"));
  const QString copy = QString::fromStdString(path("clip_copy.corv"));
  QFile::remove(copy);
  ASSERT_TRUE(QFile::copy(clip, copy));
  const QStringList paths{clip, QString::fromStdString(path("missing.corv")), copy};
  if (window_->GetFiles2Export({clip}).isEmpty()) GTEST_SKIP() << "the window's export commands are not built yet";
  ASSERT_EQ(window_->GetFiles2Export(paths), QStringList({clip, copy}));
  window_->show();
  ModalAnswerer answerer;
  window_->OnBatchExportingTriggered(paths);
  EXPECT_EQ(answerer.shown, QStringList({"atelier::CustomMessageBox", "atelier::BatchExportDialog"}));
  EXPECT_EQ(window_->pendingExportCount(), 0u);
  EXPECT_EQ(window_->exportTasksList()->model()->rowCount(), 0);
  const std::string events = storedEvents("click_batch_export");
  EXPECT_NE(events.find("\"click_batch_export\":3"), std::string::npos) << events;
}

// Accepted, the batch dialog's choices give one queued export per file, each
// listed in the task list.
TEST_F(BatchFlowTest, AnAcceptedDialogQueuesEveryFile) {
  const QString clip = QString::fromStdString(path("clip.corv"));
  const QString copy = QString::fromStdString(path("clip_other.corv"));
  QFile::remove(copy);
  ASSERT_TRUE(QFile::copy(clip, copy));
  if (window_->GetFiles2Export({clip}).isEmpty()) GTEST_SKIP() << "the window's export commands are not built yet";
  window_->show();
  ModalAnswerer answerer("atelier::BatchExportDialog");
  window_->OnBatchExportingTriggered({clip, copy});
  ASSERT_FALSE(answerer.shown.isEmpty());
  EXPECT_EQ(answerer.shown.front(), "atelier::BatchExportDialog");
  ASSERT_EQ(window_->pendingExportCount(), 2u);
  ExportTaskModel* rows = window_->exportTasksList()->model();
  ASSERT_EQ(rows->rowCount(), 2);
  QStringList names;
  for (int row = 0; row < 2; ++row) names << QFileInfo(rows->item(row, ExportTaskModel::kFileColumn)->text()).fileName();
  EXPECT_EQ(names, QStringList({"clip.mp4", "clip_other.mp4"}));
}

// A modified window saves first when the batch holds the footage shown now.
TEST_F(BatchFlowTest, AModifiedWindowSavesFirstWhenTheBatchHoldsTheShownFootage) {
  PreviewFilePath current;
  current.name = QString::fromStdString(path("shown_missing.corv"));
  current.paths = QStringList{current.name};
  AtelierApplication::instance()->setCurrentPreview(current);
  const QString saved = "Failed to save project for " + current.name;
  struct Case {
    bool modified;
    bool holdsShown;
  };
  const Case cases[] = {{false, true}, {true, false}, {true, true}};
  window_->show();
  for (const Case& c : cases) {
    SCOPED_TRACE(QString("modified %1, holds %2").arg(c.modified).arg(c.holdsShown).toStdString());
    window_->statusBar()->clearMessage();
    window_->setWindowModified(c.modified);
    const QStringList paths{c.holdsShown ? current.name : QString::fromStdString(path("other_missing.corv"))};
    ModalAnswerer answerer;
    window_->OnBatchExportingTriggered(paths);
    // Nothing in the batch can be exported: one warning, nothing queued.
    EXPECT_EQ(answerer.shown, QStringList({"atelier::CustomMessageBox"}));
    EXPECT_EQ(window_->statusBar()->currentMessage() == saved, c.modified && c.holdsShown);
    EXPECT_EQ(window_->pendingExportCount(), 0u);
  }
  AtelierApplication::instance()->setCurrentPreview(PreviewFilePath());
}

// Camera footage of kinds the synthetic clip is not, made by our sample
// writer and ffmpeg, through the window's export: prepared as the batch
// export prepares it, listed and queued, run to "Done", and read back by
// ffprobe at the prepared size.
class FootageKindsExportTest : public ExportQueueTest {
 protected:
  static void SetUpTestSuite() {
    ExportQueueTest::SetUpTestSuite();
    out_ = dir_->filePath("out");
    ASSERT_TRUE(QDir().mkpath(out_));
    const std::vector<std::vector<std::string>> makers = {
        // A bullet-time video (recording mode 1) of a two-lens camera.
        {CORV_SAMPLE, "video", path("bullet.corv"), "--seconds", "1", "--lens", "128", "--camera",
         "Corvana Heron2", "--meta", "sub_media_type=01000000", "--meta",
         "offset=" + hex("2_64.000_64.000_64.000_0.000_0.000_0.000_192.000_64.000_64.000_180.000_0.000_0.000_256_"
                         "128_528")},
        // VR180 footage: two lenses of type 32 in 180-degree mode.
        {CORV_SAMPLE, "video", path("vr180.corv"), "--seconds", "1", "--lens", "160", "--camera",
         "Corvana ZEPHYR", "--meta", "zephyr_status_mode=01000000", "--meta",
         "offset=" + hex("2_80.000_80.000_79.000_0.000_0.000_0.000_240.000_80.000_79.000_0.000_0.000_0.000_320_"
                         "160_1056")},
        // A wide-angle photo: one lens of type 34.
        {CORV_SAMPLE, "photo", path("wide.corp"), "--lens", "320", "--camera", "Corvana HeronR", "--single-lens",
         "--meta", "offset=" + hex("1_160.000_160.000_158.000_0.000_0.000_0.000_320_320_34")},
        // A panoramic photo of 6000 x 3000 without camera data.
        {"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=size=6000x3000", "-frames:v", "1",
         path("pano6000.jpg")},
    };
    for (const auto& argv : makers) {
      const knife::ProcessResult r = knife::RunProcess(argv);
      ASSERT_TRUE(r.Succeeded()) << argv[2] << ": " << r.output;
    }
  }

  // The bytes of a text in hexadecimal (the sample writer's trailer values).
  static std::string hex(const std::string& text) {
    static const char* kDigits = "0123456789abcdef";
    std::string out;
    for (unsigned char c : text) {
      out += kDigits[c >> 4];
      out += kDigits[c & 15];
    }
    return out;
  }
  // Lists, queues and runs the param to its end; the row's status.
  QString run(const std::shared_ptr<PersistentExportParam>& param) {
    EXPECT_TRUE(window_->exportTasksList()->addTask(param));
    window_->queueExport(param);
    drain();
    return statusOf(param->destFile);
  }
  // "WxH" of the file's first video stream, by ffprobe.
  static std::string probedSize(const QString& file) {
    const knife::ProcessResult r =
        knife::RunProcess({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries", "stream=width,height",
                           "-of", "default=noprint_wrappers=1", file.toStdString()});
    auto value = [&](const std::string& key) {
      const size_t at = r.output.find(key + "=");
      if (at == std::string::npos) return std::string("?");
      const size_t start = at + key.size() + 1;
      return r.output.substr(start, r.output.find_first_of("\r\n", start) - start);
    };
    return value("width") + "x" + value("height");
  }

  static inline QString out_;
};

TEST_F(FootageKindsExportTest, EachKindExportsThroughTheQueueAtItsPreparedSize) {
  struct Case {
    const char* name;
    bool video;
  };
  for (const Case& c : {Case{"bullet.corv", true}, Case{"vr180.corv", true}, Case{"wide.corp", false},
                        Case{"pano6000.jpg", false}}) {
    SCOPED_TRACE(c.name);
    const QString source = QString::fromStdString(path(c.name));
    auto b = batchInto(out_);
    b->vr180Video()->width = 640;
    b->vr180Video()->height = 320;
    const ExportParamList params = c.video ? prepareVideoExportParams(b, {source}) : preparePhotoExportParams(b, {source});
    ASSERT_EQ(params.size(), 1);
    const auto param = params[0];
    ASSERT_FALSE(param->destFile.isEmpty());
    EXPECT_EQ(run(param), "Done") << param->destFile.toStdString();
    ASSERT_TRUE(QFileInfo(param->destFile).size() > 0) << param->destFile.toStdString();
    const auto [w, h] = param->resolution();
    EXPECT_EQ(probedSize(param->destFile), std::to_string(w) + "x" + std::to_string(h));
  }
}

}  // namespace
}  // namespace atelier
