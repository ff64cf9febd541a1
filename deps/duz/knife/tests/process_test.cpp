/*
 * Runs real system programs through RunProcess and checks the captured output, the exit code or
 * signal, and the started flag.
 */
#include "knifebase/Process.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

namespace {

TEST(RunProcess, ArgumentsArriveLiterally) {
  const std::vector<std::string> args = {"a b", "\"q\" 'r'", "x; echo hacked", "$(id)", "`id`", ""};
  // printf repeats its format for each argument, so every argument comes back in its own brackets,
  // the empty one as "[]". A shell in between would have expanded or split some of them.
  std::vector<std::string> argv = {"printf", "[%s]"};
  argv.insert(argv.end(), args.begin(), args.end());
  const knife::ProcessResult r = knife::RunProcess(argv);
  ASSERT_TRUE(r.Succeeded());
  std::string expected;
  for (const std::string& a : args) expected += "[" + a + "]";
  EXPECT_EQ(r.output, expected);
}

TEST(RunProcess, ReadsOutputLargerThanAPipe) {
  // 300000 bytes exceed the default 64 KiB pipe buffer on Linux, so waiting for the exit before
  // reading would hang here.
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

  // $$ is the shell's own process id, so the shell itself dies by the signal.
  r = knife::RunProcess({"/bin/sh", "-c", "kill -TERM $$"});
  EXPECT_TRUE(r.started);
  EXPECT_EQ(r.signal, SIGTERM);
  EXPECT_FALSE(r.Succeeded());
}

TEST(RunProcess, MissingProgramIsNotStarted) {
  // The first name holds a slash and is used as a path; the second is searched for in PATH.
  for (const char* program : {"/nonexistent/program", "no-such-program-in-path-xyz"}) {
    const knife::ProcessResult r = knife::RunProcess({program, "x"});
    EXPECT_FALSE(r.started) << program;
    EXPECT_FALSE(r.Succeeded());
    EXPECT_TRUE(r.output.empty());
  }
  EXPECT_FALSE(knife::RunProcess({}).started);
}

}  // namespace
