// A project of 300 000 auto-framing clips (21 MB, within the size bound)
// loads in linear time, and the program asked to end by SIGTERM while it
// loads ends within seconds, with its orderly shutdown and without writing
// the project back.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <csignal>
#include <thread>

#include "app/close_signals.h"
#include "llog/load_factor.h"

#include "atelier_testing/test_support.h"
#include "llog_testing/wait_limit.h"

namespace atelier {
namespace {

TEST(LongLoadSigterm, TheProgramEndsAtSigtermWhileItLoadsAProjectOfManyClips) {
  if (qEnvironmentVariableIsEmpty("DISPLAY")) GTEST_SKIP() << "the program needs an X display";
  const QDir home(testing::testHome() + "/long-load-home");
  ASSERT_TRUE(QDir().mkpath(home.path()));
  const QString clip = home.filePath("many-clips.corv");
  bool ok = false;
  const std::string made = testing::runTool({CORV_SAMPLE, "video", clip.toStdString(), "--seconds", "1"}, ok);
  ASSERT_TRUE(ok) << made;
  // The project root of a fresh home, in its older layout.
  const QDir projects(home.filePath("Documents/Corvana/Atelier/Project"));
  ASSERT_TRUE(QDir().mkpath(projects.path()));
  QByteArray xml = "<project version='1'><farsight><config><aspect_ratio width='16' height='9'/></config><clips>";
  constexpr int kClips = 300000;
  xml.reserve(kClips * 72 + 256);
  for (int i = 0; i < kClips; ++i)
    xml += "<clip id='" + QByteArray::number(i + 1) + "' trim_start='0' trim_end='900' clip_duration='900'/>";
  xml += "</clips></farsight></project>";
  ASSERT_TRUE(testing::writeFile(projects.filePath("many-clips.corv.corprj"), xml));

  QByteArray output;
  QProcess program;
  ASSERT_TRUE(testing::startProgram(program, output, CORVANA_ATELIER_PROGRAM, {clip}, home.path()));
  ASSERT_TRUE(QTest::qWaitFor([&] { return output.contains("loading the project "); }, llog_testing::WaitLimitMs(60000)))
      << output.right(4000).toStdString();
  // The program's own grace after the signal is 10 s of a quiet machine,
  // stretched by the load. What is left of the load when the signal comes is
  // reading the project (about a second on a quiet machine); a load being
  // stopped writes nothing back, so its own shutdown ends it within that
  // grace. The one-minute load average lags a load that comes suddenly, so
  // beyond four times a quiet machine only the bounded end is checked.
  const bool withinGrace = llog_testing::WaitScale() <= 4.0;
  const bool ended = testing::endsAtSigterm(program, 15000);
  output += program.readAll();
  ASSERT_TRUE(ended) << output.right(4000).toStdString();
  EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(program.exitCode(), 0);
  // The project (moved to the current layout's folder) is the file written
  // above, and nothing was begun beside it.
  QStringList files;
  for (QDirIterator it(projects.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories); it.hasNext();)
    files << it.next();
  ASSERT_EQ(files.size(), 1) << files.join(' ').toStdString();
  QFile project(files.first());
  ASSERT_TRUE(project.open(QIODevice::ReadOnly));
  EXPECT_TRUE(project.readAll() == xml) << "the project was rewritten after the termination signal";
  if (!withinGrace) return;
  EXPECT_TRUE(output.contains("Corvana Atelier is shutting down...")) << output.right(4000).toStdString();
  // Ended by its own shutdown, not cut short at the end of its grace.
  EXPECT_FALSE(output.contains("after the termination signal: ending now")) << output.right(4000).toStdString();
}

// A window that cannot end by itself (its clip a named pipe that nothing
// writes): the grace after SIGTERM ends it at the grace's ceiling, well
// within the 90 s a system stopping its services gives before it kills,
// whatever its load source gives: a load of 40 times the processors, or a
// source that would block its reader (a named pipe nobody writes, read as
// no load).
TEST(LongLoadSigterm, TheGraceEndsAStuckWindowWithinItsCeilingWhateverItsLoadSource) {
  if (qEnvironmentVariableIsEmpty("DISPLAY")) GTEST_SKIP() << "the program needs an X display";
  const QDir home(testing::testHome() + "/stuck-window-home");
  ASSERT_TRUE(QDir().mkpath(home.path()));
  const QString pipe = home.filePath("stuck.mp4");
  QFile::remove(pipe);
  ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
  const QString heavy = home.filePath("given-load");
  ASSERT_TRUE(testing::writeFile(
      heavy, QByteArray::number(40.0 * std::max(1u, std::thread::hardware_concurrency())) + " 0.00 0.00 1/1 1\n"));
  const QString blocking = home.filePath("blocking-load");
  QFile::remove(blocking);
  ASSERT_EQ(::mkfifo(QFile::encodeName(blocking).constData(), 0600), 0);
  for (const QString& load : {heavy, blocking}) {
    SCOPED_TRACE(load.toStdString());
    QByteArray output;
    QProcess program;
    QProcessEnvironment env = testing::programEnvironment(home.path());
    env.insert("COR_LOAD_SOURCE", load);
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::MergedChannels);
    QObject::connect(&program, &QProcess::readyRead, [&] { output += program.readAll(); });
    program.start(CORVANA_ATELIER_PROGRAM, {pipe});
    ASSERT_TRUE(program.waitForStarted(llog_testing::WaitLimitMs(10000)));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return output.contains("start-up footage: "); }, llog_testing::WaitLimitMs(60000)))
        << output.right(4000).toStdString();
    const int ceilingMs = static_cast<int>(kTerminationGraceSeconds * 1000 * llog::kMaxLoadStretch);
    ASSERT_LT(ceilingMs, 90000);
    ::kill(static_cast<pid_t>(program.processId()), SIGTERM);
    // The ceiling in real time, and the time this machine's real load takes
    // for the program's end past it.
    const bool ended = program.waitForFinished(ceilingMs + llog_testing::WaitLimitMs(15000));
    if (!ended) {
      program.kill();
      program.waitForFinished(llog_testing::WaitLimitMs(5000));
    }
    output += program.readAll();
    ASSERT_TRUE(ended) << output.right(4000).toStdString();
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
    EXPECT_TRUE(output.contains("after the termination signal: ending now")) << output.right(4000).toStdString();
  }
  QFile::remove(blocking);
  QFile::remove(pipe);
}

}  // namespace
}  // namespace atelier
