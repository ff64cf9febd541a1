// The program's start-up: the engine's own lines (the engine widget's
// set-up among them, before any renderer exists) reach the day's log file
// through the program's log, not only the console.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTest>
#include <csignal>

#include <gtest/gtest.h>

#include "atelier_testing/test_support.h"
#include "llog_testing/wait_limit.h"

namespace atelier {
namespace {

// Every "*.log" file below the folder, joined.
QByteArray logFilesBelow(const QString& folder) {
  QByteArray all;
  QDirIterator it(folder, {"*.log"}, QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext()) all += testing::readFile(it.next());
  return all;
}

TEST(ProgramStartUpLog, TheEnginesStartUpLinesReachTheDaysLog) {
  if (qEnvironmentVariableIsEmpty("DISPLAY")) GTEST_SKIP() << "the program needs an X display";
  const QDir home(testing::testHome() + "/startup-log-home");
  ASSERT_TRUE(QDir().mkpath(home.path()));
  QByteArray output;
  QProcess program;
  ASSERT_TRUE(testing::startProgram(program, output, CORVANA_ATELIER_PROGRAM, {home.filePath("clip.corv")}, home.path()));
  // The window is up and its engine widget sized once the event loop is
  // about to run.
  const bool up = QTest::qWaitFor(
      [&] { return output.contains("start-up footage") && output.contains("resizeGL: "); }, llog_testing::WaitLimitMs(60000));
  ::kill(static_cast<pid_t>(program.processId()), SIGTERM);
  ASSERT_TRUE(program.waitForFinished(llog_testing::WaitLimitMs(30000)));
  output += program.readAll();
  ASSERT_TRUE(up) << output.toStdString();
  EXPECT_EQ(program.exitCode(), 0) << output.toStdString();

  const QByteArray log = logFilesBelow(home.filePath(".local/share"));
  ASSERT_FALSE(log.isEmpty()) << "no day's log below " << home.path().toStdString();
  // The engine's lines carry the program's line prefix in the file, and no
  // engine line reached the console without it.
  // (How the engine widget shows frames, chosen from the renderer, is
  // logged by the first one made.)
  for (const char* line : {" I OryolLogger.cpp:0031:  the engine widgets ", " I OryolLogger.cpp:0031:  resizeGL: "})
    EXPECT_TRUE(log.contains(line)) << line << "\n" << log.toStdString();
  for (const QByteArray& raw : output.split('\n'))
    EXPECT_FALSE(raw.startsWith("the engine widgets") || raw.startsWith("initializeGL") || raw.startsWith("resizeGL"))
        << raw.toStdString();
}

}  // namespace
}  // namespace atelier
