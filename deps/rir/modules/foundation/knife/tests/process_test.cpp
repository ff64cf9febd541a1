#include "knifebase/Process.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <string>
#include <vector>

namespace {

TEST(RunProcess, ArgumentsArriveLiterally) {
  const std::vector<std::string> args = {"a b", "\"q\" 'r'", "x; echo hacked", "$(id)", "`id`", ""};
  std::vector<std::string> argv = {"printf", "[%s]"};
  argv.insert(argv.end(), args.begin(), args.end());
  const knife::ProcessResult r = knife::RunProcess(argv);
  ASSERT_TRUE(r.Succeeded());
  std::string expected;
  for (const std::string& a : args) expected += "[" + a + "]";
  EXPECT_EQ(r.output, expected);
}

TEST(RunProcess, ReadsOutputLargerThanAPipe) {
  const knife::ProcessResult r = knife::RunProcess({"head", "-c", "300000", "/dev/zero"});
  ASSERT_TRUE(r.Succeeded());
  EXPECT_EQ(r.output, std::string(300000, '\0'));
}

TEST(RunProcess, ReportsExitStatusAndSignal) {
  knife::ProcessResult r = knife::RunProcess({"/bin/sh", "-c", "printf partial; exit 7"});
  EXPECT_TRUE(r.started);
  EXPECT_EQ(r.exitCode, 7);
  EXPECT_EQ(r.signal, 0);
  EXPECT_EQ(r.output, "partial");
  EXPECT_FALSE(r.Succeeded());

  r = knife::RunProcess({"/bin/sh", "-c", "kill -TERM $$"});
  EXPECT_TRUE(r.started);
  EXPECT_EQ(r.signal, SIGTERM);
  EXPECT_FALSE(r.Succeeded());
}

// The peak resident size of the program itself, with and without a time-out:
// one that fills 96 MiB against one that holds next to nothing.
TEST(RunProcess, ReportsThePeakResidentSize) {
  const std::vector<std::string> large = {"/usr/bin/python3", "-c", "b = b'x' * (96 << 20)"};
  const std::vector<std::string> small = {"/bin/true"};
  for (const int timeoutMs : {-1, 60000}) {
    SCOPED_TRACE(timeoutMs);
    const knife::ProcessResult big = knife::RunProcess(large, timeoutMs), little = knife::RunProcess(small, timeoutMs);
    ASSERT_TRUE(big.Succeeded() && little.Succeeded());
    EXPECT_GE(big.peakKib, 96L * 1024);
    EXPECT_GT(little.peakKib, 0);
    EXPECT_LT(little.peakKib, 32L * 1024);
  }
}

TEST(RunProcess, MissingProgramIsNotStarted) {
  for (const char* program : {"/nonexistent/program", "no-such-program-in-path-xyz"}) {
    const knife::ProcessResult r = knife::RunProcess({program, "x"});
    EXPECT_FALSE(r.started) << program;
    EXPECT_FALSE(r.Succeeded());
    EXPECT_TRUE(r.output.empty());
  }
  EXPECT_FALSE(knife::RunProcess({}).started);
}

TEST(RunProcess, TimeOutEndsTheProgram) {
  struct Case {
    std::vector<std::string> argv;
    int timeoutMs;
    bool timedOut;
    int signal;
    int exitCode;
    std::string output;
  };
  const std::vector<Case> cases = {
      {{"/bin/sh", "-c", "printf done; exit 3"}, 5000, false, 0, 3, "done"},
      {{"/bin/sh", "-c", "printf started; exec sleep 30"}, 200, true, SIGTERM, -1, "started"},
      // Ignores SIGTERM, and a child of it holds the output open.
      {{"/bin/sh", "-c", "trap '' TERM; printf stubborn; sleep 30; sleep 30"}, 200, true, SIGKILL, -1, "stubborn"},
      {{"/bin/sh", "-c", "exec >&-; sleep 0.1; exit 4"}, 5000, false, 0, 4, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.argv.back());
    const auto before = std::chrono::steady_clock::now();
    const knife::ProcessResult r = knife::RunProcess(c.argv, c.timeoutMs);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - before).count();
    EXPECT_TRUE(r.started);
    EXPECT_EQ(r.timedOut, c.timedOut);
    EXPECT_EQ(r.signal, c.signal);
    EXPECT_EQ(r.exitCode, c.exitCode);
    EXPECT_EQ(r.output, c.output);
    EXPECT_LT(ms, 10000) << "the time-out and the grace time bound the call";
  }
  EXPECT_FALSE(knife::RunProcess({"/nonexistent/program"}, 100).started);
}

}  // namespace
