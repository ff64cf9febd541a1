// Exports that do not end by themselves, on the real window under the X
// display with real export threads: a termination signal while one runs
// (raised in this process, as a desktop's logout sends it) cancels it without
// a question, removes its partial file and closes the window within seconds;
// a start after a program killed during an export removes what that export
// left and says which export it was, once.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "app/close_signals.h"
#include "app/corvana_atelier.h"
#include "atelier_testing/test_support.h"
#include "export_queue_fixture.h"
#include "knifebase/AsideFile.h"
#include "llog_testing/log_capture.h"
#include "llog_testing/wait_limit.h"
#include "models/runnable_exporter.h"
#include "models/workspace_settings.h"

namespace atelier {
namespace {

// The files of the folder whose names begin with the prefix (aside files
// among them).
QStringList filesStartingWith(const QString& folder, const QString& prefix) {
  return QDir(folder).entryList({prefix + "*"}, QDir::Files | QDir::Hidden);
}

// Records every modal window that comes up while it lives and rejects it, so
// that a question nobody should have been asked cannot hold the test.
class ModalWatch {
 public:
  ModalWatch() {
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      QWidget* modal = QApplication::activeModalWidget();
      if (modal == nullptr || !modal->isVisible()) return;
      auto* box = qobject_cast<QMessageBox*>(modal);
      seen << QString(modal->metaObject()->className()) + (box != nullptr ? ": " + box->text() : QString());
      if (box != nullptr && box->escapeButton() != nullptr)
        box->escapeButton()->click();
      else
        modal->close();
    });
    timer_.start(10);
  }
  QStringList seen;

 private:
  QTimer timer_;
};

// A clip of 8 s, whose export at 1920 x 960 still runs when the signal
// comes.
class ExportInterruptionTest : public testing::ExportQueueFixture {
 protected:
  static void SetUpTestSuite() { makeClip(240); }
  void SetUp() override {
    ExportQueueFixture::SetUp();
    WorkspaceSettings::instance().setUnfinishedExports({});
    WorkspaceSettings::instance().sync();
  }
  QString folder() const { return QFileInfo(QString::fromStdString(path("clip.corv"))).absolutePath(); }
  // The record's entries of this process.
  static QStringList ownEntries() {
    QStringList own;
    const QString prefix = QString::number(QCoreApplication::applicationPid()) + ' ';
    for (const QString& entry : WorkspaceSettings::instance().unfinishedExports())
      if (entry.startsWith(prefix)) own << entry;
    return own;
  }
};

// SIGTERM while an export runs and another waits: no question, the running
// export is cancelled as a Yes to the close question cancels it, nothing of
// it is left in its folder, the waiting one is not started, the window is
// closed within a bound that follows the machine's load but stays well under
// the 90 s a desktop gives a program at logout, and the log says what was
// cancelled.
TEST_F(ExportInterruptionTest, SigtermCancelsTheRunningExportAndClosesWithoutAQuestion) {
  const auto running = submit("sigterm_running.mp4", 8);
  const auto waiting = submit("sigterm_waiting.mp4", 8);
  running->setResolution(1920, 960);
  window_->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get(), llog_testing::WaitLimitMs(10000)));
  window_->runExportQueue();
  ASSERT_EQ(window_->runningExportCount(), 1u);
  QPointer<RunnableExporter> exporter = window_->runningExport(running->destFile);
  ASSERT_TRUE(exporter);
  EXPECT_EQ(ownEntries(), QStringList{QString::number(QCoreApplication::applicationPid()) + ' ' + running->destFile})
      << "the running export is on record while it runs";
  // Under way: frames are written into its partial file.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return testing::exportTaskStatus(*window_->exportTasksList(), running->destFile).contains('%'); },
      llog_testing::WaitLimitMs(testing::kExportWaitMs)));
  ASSERT_FALSE(exporter->isFinished()) << "the export ended before the signal: the clip is too short";
  EXPECT_EQ(knife::AsidesOf(running->destFile.toStdString()).size(), 1u);

  ASSERT_TRUE(closeWindowOnTerminationSignals(window_.get()));
  ModalWatch modals;
  llog_testing::LogCapture log;
  QElapsedTimer clock;
  clock.start();
  ::raise(SIGTERM);
  const int boundMs = std::min(llog_testing::WaitLimitMs(10000), 60000);
  const bool closed = QTest::qWaitFor([&] { return !window_->isVisible(); }, boundMs);
  const qint64 tookMs = clock.elapsed();
  const std::string lines = log.text();
  std::printf("closed %lld ms after the signal (bound %d ms, load factor %.2f)\n", static_cast<long long>(tookMs),
              boundMs, llog_testing::WaitScale());
  EXPECT_TRUE(closed) << "still open " << boundMs << " ms after the signal";
  EXPECT_TRUE(modals.seen.isEmpty()) << modals.seen.join(" | ").toStdString();
  ASSERT_TRUE(exporter);
  EXPECT_TRUE(exporter->isCancelled());
  EXPECT_TRUE(exporter->isFinished());
  EXPECT_EQ(filesStartingWith(folder(), "sigterm_"), QStringList()) << "a partial file or an output is left";
  EXPECT_NE(lines.find("termination signal: the running export of " + running->destFile.toStdString() +
                       " is cancelled and its partial file removed"),
            std::string::npos)
      << lines;
  EXPECT_NE(lines.find("termination signal: the waiting export of " + waiting->destFile.toStdString() +
                       " is not started"),
            std::string::npos)
      << lines;
  // Its thread gone with the window, the export is off the record.
  window_.reset();
  WorkspaceSettings::instance().sync();
  EXPECT_EQ(ownEntries(), QStringList());
}

// What a program killed during an export leaves: the record's entry of the
// export, naming a process that is gone, and its partial file, an aside file
// of the destination that nobody holds any more (a kill ends the writer's
// lock with it). The next start removes the file and names the export in one
// box, once; an export another running program has on record, and the file
// that program is writing, are left alone.
TEST(UnfinishedExportTest, AStartAfterAKilledExportRemovesItsPartialFileAndSaysSoOnce) {
  const QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  auto window = std::make_unique<CorvanaAtelier>();
  const QString killedDest = dir.filePath("killed_export.mp4");
  const QString partial = dir.filePath(QString::fromStdString(knife::AsideFile::AsideName("killed_export.mp4", "5f3c0a9e21b7")));
  ASSERT_TRUE(testing::writeFile(partial, QByteArray(40000, 'f')));
  // A process that has ended: the killed program.
  QProcess gone;
  qint64 killed = 0;
  QObject::connect(&gone, &QProcess::started, [&] { killed = gone.processId(); });
  gone.start("true", QStringList());
  ASSERT_TRUE(gone.waitForFinished(llog_testing::WaitLimitMs(10000)));
  ASSERT_GT(killed, 0);
  ASSERT_EQ(knife::AsidesOf(killedDest.toStdString()), std::vector<std::string>{partial.toStdString()});

  // Another program of ours still exporting: its entry (a living process)
  // and the partial file it holds.
  const QString livingDest = dir.filePath("living_export.mp4");
  knife::AsideFile living;
  ASSERT_TRUE(living.Create(livingDest.toStdString()));
  const QString livingEntry = QString::number(::getppid()) + ' ' + livingDest;
  WorkspaceSettings::instance().setUnfinishedExports({QString::number(killed) + ' ' + killedDest, livingEntry});
  ASSERT_TRUE(WorkspaceSettings::instance().sync());

  window->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get(), llog_testing::WaitLimitMs(10000)));
  llog_testing::LogCapture log;
  window->ReportUnfinishedExports();
  QMessageBox* box = nullptr;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        box = window->findChild<QMessageBox*>("unfinishedExportsBox");
        return box != nullptr && box->isVisible();
      },
      llog_testing::WaitLimitMs(10000)));
  const std::string lines = log.text();
  const QString text = box->text();
  EXPECT_TRUE(text.startsWith("This export did not finish when the program last ended:\n")) << text.toStdString();
  EXPECT_TRUE(text.contains(killedDest + " (its partial file was removed)")) << text.toStdString();
  EXPECT_FALSE(text.contains(livingDest)) << text.toStdString();
  EXPECT_NE(lines.find("the export of " + killedDest.toStdString() +
                       " did not finish when the program last ended; its partial file was removed"),
            std::string::npos)
      << lines;
  EXPECT_TRUE(knife::AsidesOf(killedDest.toStdString()).empty());
  EXPECT_FALSE(QFileInfo::exists(killedDest));
  EXPECT_EQ(knife::AsidesOf(livingDest.toStdString()), std::vector<std::string>{living.path()});
  EXPECT_EQ(WorkspaceSettings::instance().unfinishedExports(), QStringList{livingEntry});
  box->button(QMessageBox::Ok)->click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return window->findChild<QMessageBox*>("unfinishedExportsBox") == nullptr; },
                              llog_testing::WaitLimitMs(10000)));

  // Told once: the next start finds nothing more to say.
  window->ReportUnfinishedExports();
  QTest::qWait(0);
  EXPECT_EQ(window->findChild<QMessageBox*>("unfinishedExportsBox"), nullptr);
  living.Discard();
  WorkspaceSettings::instance().setUnfinishedExports({});
  WorkspaceSettings::instance().sync();
}

}  // namespace
}  // namespace atelier
