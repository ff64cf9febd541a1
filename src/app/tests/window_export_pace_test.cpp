// The window's export queue on a 3 s synthcam camera file, real export
// threads driven tick by tick: the speed and the time left in the task row
// and the summary while the export runs, and the one encoder line of each
// export (the hardware encoder asked about once, never tried per export on
// a machine without one).
#include <QLabel>
#include <QRegularExpression>
#include <string>

#include <gtest/gtest.h>

#include "export_dialog_driver.h"
#include "export_queue_fixture.h"
#include "llog_testing/log_capture.h"
#include "widgets/export_tasks_list.h"

namespace atelier {
namespace {

class WindowExportPaceTest : public testing::ExportQueueFixture {
 protected:
  static void SetUpTestSuite() { makeClip(90); }
};

// Every text the row's status cell and the summary's percentage showed
// while the export ran: once the first frames are out both carry the speed
// and the time left, as cor_export prints them.
TEST_F(WindowExportPaceTest, TheTaskRowAndTheSummaryShowTheSpeedAndTheTimeLeft) {
  WorkspaceSettings::instance().setHardwareEncodingExport(false);
  const auto param = submit("pace.mp4", 3);
  ExportTasksList* tasks = window_->exportTasksList();
  auto* summary = tasks->findChild<QLabel*>("progressPercentage");
  ASSERT_NE(summary, nullptr);
  QStringList rowTexts, summaryTexts;
  QObject::connect(tasks->model(), &QAbstractItemModel::dataChanged, tasks, [&] {
    rowTexts << testing::exportTaskStatus(*tasks, param->destFile);
    summaryTexts << summary->text();
  });
  window_->runExportQueue();
  drain();
  ASSERT_EQ(testing::exportTaskStatus(*tasks, param->destFile), "Done");

  const QRegularExpression paced(R"(^(\d+\.\d\d)%  (\d+\.\d) fps  (\d+):(\d\d) left$)");
  const auto midway = [&](const QStringList& texts) {
    for (const QString& text : texts) {
      const QRegularExpressionMatch m = paced.match(text);
      if (m.hasMatch() && m.captured(1).toDouble() < 100.0 && m.captured(2).toDouble() > 0) return text;
    }
    return QString();
  };
  EXPECT_FALSE(midway(rowTexts).isEmpty()) << rowTexts.join(" | ").toStdString();
  EXPECT_FALSE(midway(summaryTexts).isEmpty()) << summaryTexts.join(" | ").toStdString();
  // The first report has nothing to measure a pace against yet.
  ASSERT_FALSE(rowTexts.isEmpty());
  EXPECT_TRUE(QRegularExpression(R"(^\d+\.\d\d%$)").match(rowTexts.front()).hasMatch()) << rowTexts.front().toStdString();
}

// With "Use Hardware Encoder" on and no hardware encoder in the machine,
// each export logs one encoder line naming the software encoder, and none
// starts on the hardware encoder to fall back after it failed.
TEST_F(WindowExportPaceTest, EachExportLogsItsEncoderAndNoneTriesTheHardwareEncoder) {
  WorkspaceSettings::instance().setHardwareEncodingExport(true);
  std::string log;
  {
    llog_testing::LogCapture capture;
    const auto first = submit("first.mp4", 3);
    const auto second = submit("second.mp4", 3);
    drain();
    EXPECT_EQ(testing::exportTaskStatus(*window_->exportTasksList(), first->destFile), "Done");
    EXPECT_EQ(testing::exportTaskStatus(*window_->exportTasksList(), second->destFile), "Done");
    log = capture.text();
  }
  EXPECT_EQ(llog_testing::occurrences(log, "export encoder: libx264"), 2u) << log;
  EXPECT_EQ(llog_testing::occurrences(log, "Try to switch to software encoder"), 0u) << log;
  EXPECT_EQ(llog_testing::occurrences(log, "open encoder failed"), 0u) << log;
}

}  // namespace
}  // namespace atelier
