/*
 * Checks the logger that carries the engine's messages into the program's log. One test installs
 * it from competing threads and sends an engine line through it; the others call a logger of their
 * own directly. Severities are read from captured log lines, while the full prefix is read from
 * stdout or, for asserts, from stderr.
 */
#include "Util/OryolLogger.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <string>
#include <thread>
#include <vector>

#include "Core/Log.h"
#include "Source/tests/log_lines.h"

namespace {

using orxrender_test::LogLines;

void Print(orxrender::OryolLogger& logger, Oryol::Log::Level level, const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  logger.VPrint(level, fmt, args);
  va_end(args);
}

// Counts by dynamic type, so loggers of other kinds in the engine's list do not matter.
int InstalledLoggers() {
  int count = 0;
  for (int i = 0; i < Oryol::Log::NumLoggers(); ++i) {
    if (dynamic_cast<orxrender::OryolLogger*>(Oryol::Log::GetLogger(i).get())) ++count;
  }
  return count;
}

TEST(OryolLogger, InstalledOnceFromTwoThreads) {
  std::thread a(orxrender::InstallOryolLogger);
  std::thread b(orxrender::InstallOryolLogger);
  a.join();
  b.join();
  orxrender::InstallOryolLogger();
  EXPECT_EQ(InstalledLoggers(), 1);

  // Engine lines now reach the program's log.
  LogLines capture;
  Oryol::Log::Error("engine says %d\n", 42);
  const std::vector<std::string> lines = capture.Take();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "E engine says 42");
}

TEST(OryolLogger, LevelsMapToSeverities) {
  orxrender::OryolLogger logger;
  const struct {
    int level;
    const char* letter;
  } cases[] = {{1, "E"}, {2, "W"}, {3, "I"}, {4, "V"}, {0, "I"}, {5, "I"}};
  // Values outside 1 to 4 fall back to I, as 0 and 5 show.
  for (const auto& c : cases) {
    LogLines capture;
    Print(logger, static_cast<Oryol::Log::Level>(c.level), "level %d", c.level);
    EXPECT_EQ(capture.Take(), std::vector<std::string>{std::string(c.letter) + " level " + std::to_string(c.level)});
  }
}

TEST(OryolLogger, LongMessageArrivesWholeWithTheLoggersPrefix) {
  orxrender::OryolLogger logger;
  const std::string body(3000, 'x');
  testing::internal::CaptureStdout();
  Print(logger, Oryol::Log::Level::Info, "<%s>", body.c_str());
  const std::string out = testing::internal::GetCapturedStdout();
  // The prefix names the source line of the log call, so moving that call within OryolLogger.cpp
  // changes the expected text here and in the assert test.
  EXPECT_NE(out.find(" I OryolLogger.cpp:0031:  <" + body + ">"), std::string::npos);
}

TEST(OryolLogger, AssertMsg) {
  orxrender::OryolLogger logger;
  testing::internal::CaptureStderr();
  // A null message prints as empty text, leaving "fail: ." in the line.
  logger.AssertMsg("p != nullptr", nullptr, "gfx.cc", 12, "Draw");
  logger.AssertMsg("a", "msg", "f.cc", 7, "G");
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find(" E OryolLogger.cpp:0035:  ASSERT p != nullptr fail: . [gfx.cc#12 Draw]\n"),
            std::string::npos);
  EXPECT_NE(err.find("ASSERT a fail: msg. [f.cc#7 G]\n"), std::string::npos);
}

}  // namespace
