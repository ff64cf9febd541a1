// The window side of the window's export-peak benchmark (window_memory_bench
// runs it as a child, so that the peak is this process's own): the camera
// file named by WINDOW_EXPORT_PEAK_FILE imported into the real window,
// previewed, played to 700 ms and paused, then exported at the export
// dialog's defaults through the Export command. Prints the resident size
// before the export and its peak from just before Export to the export's end
// (VmHWM reset there). Runs under an X display (Xvfb).
#include <QApplication>
#include <QDir>
#include <QFileInfo>

#include <cstdio>
#include <cstdlib>

#include <gtest/gtest.h>

#include "atelier_testing/test_support.h"
#include "export_dialog_driver.h"
#include "window_memory_support.h"

namespace atelier {
namespace {

using player_testing::kWaitMs;

TEST(WindowExportPeak, OfTheNamedFile) {
  const char* file = std::getenv("WINDOW_EXPORT_PEAK_FILE");
  ASSERT_NE(file, nullptr) << "WINDOW_EXPORT_PEAK_FILE names no camera file";
  ASSERT_TRUE(player_testing::haveDisplay()) << "no X display for the window";
  testing::PlayingWindow s;
  s.out = QDir(testing::testHome()).filePath("peak-exports");
  ASSERT_TRUE(QDir().mkpath(s.out));
  testing::setUpSession(s.out);
  s.path = QString::fromLocal8Bit(file);
  testing::showPlayingFile(700, s);
  if (HasFatalFailure()) return;
  CorvanaAtelier& window = *s.window;
  window.playerCanvas()->PauseIfPlaying();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !window.playerCanvas()->isPlaying(); }, llog_testing::WaitLimitMs(kWaitMs)));
  QApplication::processEvents();
  const double before = testing::residentMiB();
  testing::resetPeak();
  const QString name = QFileInfo(s.path).baseName();
  testing::ExportDialogDriver driver(s.out, name);
  window.OnExportClicked();
  const QString dest = QDir(s.out).filePath(name + ".mp4");
  ASSERT_EQ(testing::waitForExportEnd(*window.exportTasksList(), dest), "Done") << driver.seen.join(" | ").toStdString();
  const double peak = testing::peakMiB();
  std::printf("window export peak: %.1f MiB (%.1f MiB before the export)\n", peak, before);
  std::fflush(stdout);
  s.window.reset();
}

}  // namespace
}  // namespace atelier
