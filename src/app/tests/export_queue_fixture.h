// The window tests' export queue: a turning synthcam camera file made once
// per suite, a window whose export ticks the test drives itself (the
// software encoder and decoder, one export at a time), small H.264 export
// records of the clip, queued as the export commands queue them, and the
// ticks until the queue is empty.
#pragma once

#include <QElapsedTimer>
#include <QFileInfo>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "app/corvana_atelier.h"
#include "export_dialog_driver.h"
#include "knifebase/Process.h"
#include "llog_testing/wait_limit.h"
#include "meta_data/metadata_cache.h"
#include "models/persistent_export_param.h"
#include "models/preview_file_path.h"
#include "models/project_settings.h"
#include "models/timeline_settings.h"
#include "models/workspace_settings.h"

namespace atelier::testing {

class ExportQueueFixture : public ::testing::Test {
 protected:
  static constexpr const char* kClipOffset =
      "2_480.000_480.000_480.000_0.000_0.000_0.000_480.000_1440.000_480.000_0.000_0.000_180.000_1920_960_528";

  // "clip.corv": `frames` frames at 30 a second of the camera turning.
  static void makeClip(int frames) {
    dir_ = std::make_unique<QTemporaryDir>();
    const knife::ProcessResult cam = knife::RunProcess(
        {SYNTHCAM_PROGRAM, "--offset", kClipOffset, "--out", path("frames"), "--frames", std::to_string(frames),
         "--fps", "30", "--rotate", "0,0,1,20", "--corv", path("clip.corv")});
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

  // A small H.264 export of the clip's first `seconds` into dest.
  static std::shared_ptr<PersistentExportParam> videoParam(const QString& dest, int seconds = 1) {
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
    param->frameRate = 30;
    auto project = std::make_shared<ProjectSettings>();
    project->timelineSettings()->trim_start = 0;
    project->timelineSettings()->trim_end = seconds * 1000;
    param->setProjectSettings(project);
    return param;
  }

  // Lists the export of the clip's first `seconds` into the folder's file
  // in the task list and queues it, as the export commands do.
  std::shared_ptr<PersistentExportParam> submit(const QString& name, int seconds = 1) {
    auto param = videoParam(QString::fromStdString(path(name.toStdString())), seconds);
    EXPECT_TRUE(window_->exportTasksList()->addTask(param));
    window_->queueExport(param);
    return param;
  }

  // Ticks until nothing is pending, running or finished.
  void drain() {
    const int limitMs = llog_testing::WaitLimitMs(kExportWaitMs);
    QElapsedTimer clock;
    clock.start();
    while (window_->pendingExportCount() != 0 || window_->runningExportCount() != 0 ||
           window_->finishedExportCount() != 0) {
      ASSERT_LT(clock.elapsed(), limitMs) << "the export queue did not drain";
      window_->runExportQueue();
      QTest::qWait(10);
    }
  }

  static inline std::unique_ptr<QTemporaryDir> dir_;
  std::unique_ptr<CorvanaAtelier> window_;
};

}  // namespace atelier::testing
