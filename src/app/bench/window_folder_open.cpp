// The window side of the folder-import benchmark (window_folder_bench runs it
// as a child, so that the times and the peak are this process's own), on the
// folder WINDOW_FOLDER_OPEN_DIR names. Two cases, each its own run:
// - Units: the footage loader alone, off any window, on that folder's files:
//   the units' own preparation (grouping, each unit prepared on the pool).
// - Window: the real window (under an X display) opening the folder as Open
//   Folder does: from the command to a usable window, that is every file in
//   the footage list and the window's event loop answering again; then on
//   to the first clip playing in the player (the window previews it after
//   the import), whose decoder and renderer come on top.
// Each prints "<case>: N units in S s, peak P MiB" (the window also its
// "playing" line, S from the command to a second of the clip played).
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

#include <gtest/gtest.h>

#include "atelier_testing/test_support.h"
#include "models/footage_loader.h"
#include "utilities/footage_check.h"
#include "window_memory_support.h"

namespace atelier {
namespace {

QString FolderNamed() {
  const char* folder = std::getenv("WINDOW_FOLDER_OPEN_DIR");
  return folder ? QString::fromLocal8Bit(folder) : QString();
}

QStringList FilesOf(const QString& folder) {
  QStringList files;
  for (const QString& name : util::importFolderFiles(folder)) files << QDir(folder).filePath(name);
  return files;
}

void Print(const char* what, size_t units, double seconds) {
  std::printf("%s: %zu units in %.3f s, peak %.1f MiB\n", what, units, seconds, testing::peakMiB());
  std::fflush(stdout);
}

TEST(WindowFolderOpen, Units) {
  const QString folder = FolderNamed();
  ASSERT_FALSE(folder.isEmpty()) << "WINDOW_FOLDER_OPEN_DIR names no folder";
  const QStringList files = FilesOf(folder);
  ASSERT_FALSE(files.isEmpty()) << folder.toStdString();
  QElapsedTimer clock;
  clock.start();
  FootageLoader loader(files, nullptr);
  loader.LoadFootagesAsync();
  const double seconds = clock.nsecsElapsed() / 1e9;
  ASSERT_EQ(loader.failure(), "");
  Print("units", loader.loadedGroups().size(), seconds);
}

TEST(WindowFolderOpen, Window) {
  const QString folder = FolderNamed();
  ASSERT_FALSE(folder.isEmpty()) << "WINDOW_FOLDER_OPEN_DIR names no folder";
  ASSERT_TRUE(player_testing::haveDisplay()) << "no X display for the window";
  const QStringList files = FilesOf(folder);
  testing::setUpSession(QDir(testing::testHome()).filePath("exports"));
  CorvanaAtelier window;
  ASSERT_TRUE(testing::shown(window));
  QApplication::processEvents();
  QSignalSpy prepared(window.playerCanvas(), &PlayerCanvas::playerPrepareFinished);
  QElapsedTimer clock;
  clock.start();
  // Open Folder's own road: the progress dialog runs its loop until the load
  // ends, then the footage list takes the units.
  window.importPaths({}, {folder});
  // Usable: the event loop turning again (a posted call answered); the
  // footage list then holds every file (checked after the clock stops).
  bool answered = false;
  QTimer::singleShot(0, &window, [&] { answered = true; });
  const bool turned = QTest::qWaitFor([&] { return answered; }, llog_testing::WaitLimitMs(1800000));
  const double seconds = clock.nsecsElapsed() / 1e9;
  ASSERT_TRUE(turned) << "the window's event loop never answered";
  for (const QString& file : files)
    ASSERT_TRUE(window.footageListPanel()->containsFile(file)) << file.toStdString() << " is not in the footage list";
  Print("window", static_cast<size_t>(files.size()), seconds);
  // The first clip's preview, prepared and a second of it played.
  ASSERT_TRUE(QTest::qWaitFor([&] { return prepared.count() > 0; }, llog_testing::WaitLimitMs(60000)))
      << "the first clip's preview was never prepared";
  PlayerCanvas* canvas = window.playerCanvas();
  if (!canvas->isPlaying()) canvas->OnPlayClicked();
  ASSERT_TRUE(QTest::qWaitFor([&] { return canvas->getCurrentTimeInMs() >= 1000; }, llog_testing::WaitLimitMs(60000)))
      << "the first clip never played a second";
  Print("playing", static_cast<size_t>(files.size()), clock.nsecsElapsed() / 1e9);
}

}  // namespace
}  // namespace atelier
