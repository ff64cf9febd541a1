// The record the video export dialog fills on OK, run by the export thread as
// the main window's queue runs it: the file it writes, read back by ffprobe
// (codec, size, the spherical side data of a 360-degree video). GL under X.
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include "Core/private/qt/qtPlatform.h"
#include "app/atelier_application.h"
#include "atelier_testing/test_support.h"
#include "dialog_test_support.h"
#include "knifebase/Process.h"
#include "models/footage_type.h"
#include "models/persistent_export_param.h"
#include "models/project_settings.h"
#include "models/runnable_exporter.h"
#include "models/timeline_settings.h"
#include "models/workspace_settings.h"
#include "project/rendering/project_source.h"
#include "synthcam/synth_camera.h"
#include "widgets/video_export_settings.h"
#include "llog_testing/wait_limit.h"

// The program's application object over the engine's Qt platform stages.
QApplication* atelier::testing::createTestApplication(int& argc, char** argv) {
  // Stage 0 runs before the application object exists and stage 1 takes the finished object, so
  // these steps can't change places.
  Oryol::PlatformSetupStage0();
  auto* app = new atelier::AtelierApplication(argc, argv);
  Oryol::PlatformSetupStage1(app);
  return app;
}

namespace atelier {
namespace {

using testing::child;

// A failed run gives a null value, which the caller has to rule out before it looks up streams.
// Output that is not JSON makes parse() throw.
nlohmann::json probe(const QString& path) {
  const knife::ProcessResult r = knife::RunProcess(
      {"ffprobe", "-v", "error", "-show_streams", "-show_format", "-of", "json", path.toStdString()});
  if (!r.Succeeded()) return {};
  return nlohmann::json::parse(r.output);
}

TEST(VideoExportFile, TheRecordOkFillsBecomesAFile) {
  QTemporaryDir scratch;
  ASSERT_TRUE(scratch.isValid());
  synthcam::Options options;
  options.offset =
      "2_480.000_480.000_480.000_0.000_0.000_0.000_480.000_1440.000_480.000_0.000_0.000_180.000_1920_960_528";
  options.frames = 15;
  options.fps = 30.0;
  options.sceneWidth = 1024;
  synthcam::ScratchCameraFile camera("video-export-file", options);
  const QString path = QString::fromStdString(camera.Path());
  auto group = testing::registerFootage(path, {path}, FootageType::kVideoNormal, scratch.path());
  ASSERT_NE(group, nullptr);
  group->projectSettings()->timelineSettings()->trim_start = 0;
  // 15 frames at 30 a second last 500 ms, so the trims cover the whole file.
  group->projectSettings()->timelineSettings()->trim_end = 500;
  // Both switches are set here because the settings are shared by the program and could hold
  // another value.
  WorkspaceSettings::instance().setHardwareEncodingExport(false);
  WorkspaceSettings::instance().setHardwareDecodingExport(false);
  const QString out = scratch.filePath("out");
  ASSERT_TRUE(QDir().mkpath(out));
  for (FolderPurpose purpose : {FolderPurpose::Import, FolderPurpose::VideoExport, FolderPurpose::PhotoExport})
    WorkspaceSettings::instance().setLastFolder(purpose, out);

  PreviewFilePath request;
  request.paths = QStringList{path};
  request.name = path;
  AtelierApplication::instance()->setCurrentPreview(request);
  VideoExportSettings dialog(request);
  dialog.show();
  auto* codecs = child<QComboBox>(dialog, "encodingFormatCombo");
  // Chosen by the entry's data, not its row. The entry with data 1 is the one that must come out
  // as "hevc" below.
  codecs->setCurrentIndex(codecs->findData(1));
  // Only the width is typed. The height follows at 2:1, so the file must be 960 x 480.
  child<QLineEdit>(dialog, "line_edit_width")->setText("960");
  child<QLineEdit>(dialog, "fileName")->setText("from_dialog");
  testing::BoxAnswerer boxes;
  child<QPushButton>(dialog, "videoOkButton")->click();
  ASSERT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join("|").toStdString();
  ASSERT_EQ(dialog.result(), QDialog::Accepted);
  const std::shared_ptr<PersistentExportParam> record = dialog.exportParam();
  // The name was typed without an extension, and the record must have added it.
  ASSERT_EQ(record->destFile, out + "/from_dialog.mp4");

  RunnableExporter job(std::make_shared<ProjectSource>(), record);
  std::mutex mutex;
  std::vector<int> states;
  // A direct connection runs the lambda in whichever thread emits the signal, so the vector is
  // guarded by the mutex here and where it is read.
  QObject::connect(&job, &RunnableExporter::exportFinished, &job,
                   [&](QString, cor::Exporter::State state, int, QString) {
                     std::lock_guard<std::mutex> lock(mutex);
                     states.push_back(static_cast<int>(state));
                   }, Qt::DirectConnection);
  QEventLoop loop;
  // Connected before start() and queued: a quit() that ran before exec() would be lost, while a
  // queued one waits until the loop is running.
  QObject::connect(&job, &QThread::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
  // Ends the loop after 240000 ms, four minutes, so an export that hangs can't hold the test here.
  // The check after the loop then fails.
  QTimer::singleShot(240000, &loop, &QEventLoop::quit);
  job.start();
  loop.exec();
  // The finished signal comes shortly before the thread has really ended, hence a short wait on
  // top of the loop.
  ASSERT_TRUE(job.wait(llog_testing::WaitLimitMs(1000)) && job.hasRunEnded());
  {
    std::lock_guard<std::mutex> lock(mutex);
    // Compares the whole list, so a second report fails as much as a wrong state.
    ASSERT_EQ(states, std::vector<int>{2});
  }

  const auto j = probe(record->destFile);
  ASSERT_FALSE(j.is_null());
  const auto& video = j["streams"][0];
  EXPECT_EQ(video["codec_name"], "hevc");
  EXPECT_EQ(video["width"], 960);
  EXPECT_EQ(video["height"], 480);
  bool spherical = false;
  // A stream without side data falls back to an empty array, so it ends as not spherical instead
  // of throwing. Both properties must be on the same entry.
  for (const auto& sd : video.value("side_data_list", nlohmann::json::array()))
    spherical = spherical || (sd.value("side_data_type", "") == "Spherical Mapping" &&
                              sd.value("projection", "") == "equirectangular");
  EXPECT_TRUE(spherical) << video.dump();
}

}  // namespace
}  // namespace atelier
