// A project file with a reversed or out-of-range trim: the loader takes it the
// right way round or into the clip with a warning, and the program opens such
// a project in its window and still ends at SIGTERM with 0 at once.
#include <QDir>
#include <QDomDocument>
#include <QElapsedTimer>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

#include "atelier_testing/test_support.h"
#include "models/timeline_settings.h"
#include "llog_testing/wait_limit.h"

namespace atelier {
namespace {

TEST(ReversedTrimTest, TheLoaderRepairsATrimWithAWarning) {
  struct Case {
    const char* what;
    const char* xml;
    int64_t start, end;
    const char* warned;  // or ""
  } const cases[] = {
      {"a sound trim", "<timeline duration_ms='2000'><trim start='100' end='1900'/></timeline>", 100, 1900, ""},
      {"reversed", "<timeline duration_ms='2000'><trim start='1900' end='100'/></timeline>", 100, 1900,
       "trim start 1900 lies after trim end 100, swapped"},
      {"past the clip", "<timeline duration_ms='2000'><trim start='500' end='90000'/></timeline>", 500, 2000,
       "lies outside the clip"},
      {"before the clip", "<timeline duration_ms='2000'><trim start='-40' end='300'/></timeline>", 0, 300,
       "lies outside the clip"},
      {"reversed and past the clip", "<timeline duration_ms='2000'><trim start='9000' end='8000'/></timeline>", 2000,
       2000, "swapped"},
      {"no duration known", "<timeline><trim start='500' end='90000'/></timeline>", 500, 90000, ""},
  };
  for (const Case& c : cases) {
    QDomDocument document;
    ASSERT_TRUE(document.setContent(QByteArray(c.xml))) << c.what;
    TimelineSettings timeline;
    testing::LogCapture log;
    ASSERT_TRUE(timeline.deserialize(document.documentElement())) << c.what;
    EXPECT_EQ(timeline.trimRange(), std::make_pair(c.start, c.end)) << c.what;
    if (*c.warned) {
      EXPECT_NE(log.text().find(c.warned), std::string::npos) << c.what << "\n" << log.text();
      EXPECT_GE(testing::occurrences(log.text(), " W "), 1u) << c.what << "\n" << log.text();
    } else {
      EXPECT_EQ(log.text().find("project file: trim"), std::string::npos) << c.what << "\n" << log.text();
    }
  }
}

TEST(ReversedTrimTest, TheProgramOpensAReversedTrimAndEndsAtSigterm) {
  if (qEnvironmentVariableIsEmpty("DISPLAY")) GTEST_SKIP() << "the program needs an X display";
  const QDir home(testing::testHome() + "/reversed-trim-home");
  ASSERT_TRUE(QDir().mkpath(home.path()));
  const QString clip = home.filePath("reversed.corv");
  bool ok = false;
  const std::string made =
      testing::runTool({CORV_SAMPLE, "video", clip.toStdString(), "--seconds", "2", "--fps", "30"}, ok);
  ASSERT_TRUE(ok) << made;
  // The project root of a fresh home, in its older layout: the program takes
  // the file over into its own folder.
  const QDir projects(home.filePath("Documents/Corvana/Atelier/Project"));
  ASSERT_TRUE(QDir().mkpath(projects.path()));
  ASSERT_TRUE(testing::writeFile(
      projects.filePath("reversed.corv.corprj"),
      "<project version='1'><timeline duration_ms='2000'><trim start='1900' end='100'/></timeline></project>"));

  QByteArray output;
  QProcess program;
  ASSERT_TRUE(testing::startProgram(program, output, CORVANA_ATELIER_PROGRAM, {clip}, home.path()));
  // The clip is previewed over its project: the preview has sought to the trim.
  ASSERT_TRUE(QTest::qWaitFor([&] { return output.contains("seek to: "); }, llog_testing::WaitLimitMs(60000))) << output.right(4000).toStdString();
  // A preview looping on its seek logs a seek every few milliseconds; a sound
  // one never comes near 50 in these 3 s.
  const bool looped = QTest::qWaitFor([&] { return output.count("seek to: 1900") >= 50; }, llog_testing::WaitLimitMs(3000));
  EXPECT_FALSE(looped) << output.right(4000).toStdString();
  QElapsedTimer clock;
  clock.start();
  const bool ended = testing::endsAtSigterm(program, 5000);
  output += program.readAll();
  ASSERT_TRUE(ended) << output.right(4000).toStdString();
  EXPECT_LT(clock.elapsed(), llog_testing::WaitLimitMs(5000));
  EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(program.exitCode(), 0);
  EXPECT_TRUE(output.contains("Corvana Atelier is shutting down...")) << output.right(4000).toStdString();
  EXPECT_TRUE(output.contains("trim start 1900 lies after trim end 100, swapped")) << output.right(4000).toStdString();
}

}  // namespace
}  // namespace atelier
