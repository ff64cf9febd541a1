// The main window's export queue and batch export: real export threads on
// 1 s synthcam camera files driven tick by tick (limits, the hand-over of
// finished exports, cancelled and failing exports, closing during an
// export), the export-parameter map, the batch preparation rules and the
// batch commands.
#include "app/corvana_atelier.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "atelier_testing/test_support.h"
#include "knifebase/Process.h"
#include "meta_data/metadata_cache.h"
#include "models/persistent_export_param.h"
#include "models/preview_file_path.h"
#include "models/project_settings.h"
#include "models/runnable_exporter.h"
#include "models/stitching_prefs.h"
#include "models/timeline_settings.h"
#include "models/workspace_settings.h"
#include "widgets/export_task_model.h"
#include "widgets/export_tasks_list.h"

namespace atelier {
namespace {

constexpr const char* kOffset =
    "2_480.000_480.000_480.000_0.000_0.000_0.000_480.000_1440.000_480.000_0.000_0.000_180.000_1920_960_528";

// Waits (running the event loop) until the condition holds; false after the
// timeout.
bool waitFor(const std::function<bool()>& condition, int timeoutMs = 120000) {
  QElapsedTimer clock;
  clock.start();
  while (!condition()) {
    if (clock.elapsed() > timeoutMs) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QTest::qWait(10);
  }
  return true;
}

class ExportQueueTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = std::make_unique<QTemporaryDir>();
    const knife::ProcessResult cam =
        knife::RunProcess({SYNTHCAM_PROGRAM, "--offset", kOffset, "--out", path("frames"), "--frames", "30", "--fps",
                           "30", "--rotate", "0,0,1,20", "--corv", path("clip.corv")});
    ASSERT_TRUE(cam.Succeeded()) << cam.output;
  }
  static void TearDownTestSuite() {
    MetadataCache::instance().clear();
    dir_.reset();
  }
  void SetUp() override {
    WorkspaceSettings::instance().setHardwareEncodingExport(false);
    WorkspaceSettings::instance().setHardwareDecodingExport(false);
    WorkspaceSettings::instance().setMaxExporterThread(1);
    window_ = std::make_unique<CorvanaAtelier>();
    // The ticks are the test's.
    if (QTimer* timer = window_->exportQueueTimer()) timer->stop();
  }
  void TearDown() override { window_.reset(); }

  static std::string path(const std::string& name) { return dir_->filePath(QString::fromStdString(name)).toStdString(); }

  // A small H.264 export of the whole 1 s clip into dest.
  static std::shared_ptr<PersistentExportParam> videoParam(const QString& dest) {
    PreviewFilePath request;
    request.paths = QStringList{QString::fromStdString(path("clip.corv"))};
    request.name = request.paths.front();
    auto param = std::make_shared<PersistentExportParam>(request, false, QString(), 0.3f);
    param->exportKind = PersistentExportParam::Video;
    param->videoOutput = true;
    param->destFile = dest;
    param->outputDir = QFileInfo(dest).absolutePath();
    param->fileName = QFileInfo(dest).fileName();
    param->setResolution(480, 240);
    param->bitrate = 1000000;
    auto project = std::make_shared<ProjectSettings>();
    project->timelineSettings()->trim_start = 0;
    project->timelineSettings()->trim_end = 1000;
    param->setProjectSettings(project);
    return param;
  }

  // Lists the param in the task list and queues it, as the export commands
  // do.
  std::shared_ptr<PersistentExportParam> submit(const QString& name) {
    auto param = videoParam(QString::fromStdString(path(name.toStdString())));
    EXPECT_TRUE(window_->exportTasksList()->addTask(param));
    window_->queueExport(param);
    return param;
  }

  QString statusOf(const QString& dest) const {
    int row = 0;
    if (!window_->exportTasksList()->findTask(dest, &row)) return "(no row)";
    return window_->exportTasksList()->model()->item(row, ExportTaskModel::kStatusColumn)->text();
  }

  // Ticks until nothing is pending, running or finished.
  void drain() {
    ASSERT_TRUE(waitFor([this] {
      window_->runExportQueue();
      return window_->pendingExportCount() == 0 && window_->runningExportCount() == 0 &&
             window_->finishedExportCount() == 0;
    }));
  }

  static inline std::unique_ptr<QTemporaryDir> dir_;
  std::unique_ptr<CorvanaAtelier> window_;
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

// The progress reaches the task list queued, on the GUI thread.
TEST_F(ExportQueueTest, ProgressIsShownInTheTaskListRow) {
  const auto param = submit("progress.mp4");
  QSignalSpy progress(window_->exportTasksList(), &ExportTasksList::exportProgressChanged);
  window_->runExportQueue();
  ASSERT_TRUE(waitFor([&] { return statusOf(param->destFile).endsWith("%") || window_->finishedExportCount() > 0; }));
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

}  // namespace
}  // namespace atelier
