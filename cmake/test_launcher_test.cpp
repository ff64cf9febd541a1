// The test launcher (cmake/test_launcher.cpp): a test past its limit of a
// quiet machine is ended with a line saying so; under a load factor the
// same run is not; a test that leaves files in its temporary folder fails
// and its folder goes; otherwise the command's own end is the launcher's.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

namespace {

struct LaunchedRun {
  int status = 0;
  std::string errors;
  double seconds = 0;
};

// Runs the launcher with a limit and a shell command, with the load factor
// given (the test does not depend on the machine's own load).
LaunchedRun Launch(const char* limit, const char* scale, const std::string& script, const char* extra = nullptr) {
  int pipefd[2];
  EXPECT_EQ(pipe(pipefd), 0);
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(pipefd[1], STDERR_FILENO);
    close(pipefd[0]);
    close(pipefd[1]);
    setenv("COR_TEST_WAIT_SCALE", scale, 1);
    unsetenv("XDG_RUNTIME_DIR");
    execl(COR_TEST_LAUNCHER, COR_TEST_LAUNCHER, limit, "/bin/sh", "-c", script.c_str(), extra, nullptr);
    _exit(127);
  }
  close(pipefd[1]);
  LaunchedRun run;
  char buf[4096];
  for (ssize_t n; (n = read(pipefd[0], buf, sizeof buf)) > 0;) run.errors.append(buf, n);
  close(pipefd[0]);
  waitpid(pid, &run.status, 0);
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return run;
}

constexpr char kEnded[] = "used up its time limit of 1 s on a quiet machine";

TEST(TestLauncher, AProgramPastItsLimitIsEndedWithItsMessageAndStatus) {
  // The shell's own child goes too: the test's whole process group is ended.
  const LaunchedRun run = Launch("1", "1", "sleep 60; echo awake >&2");
  ASSERT_TRUE(WIFEXITED(run.status));
  EXPECT_EQ(WEXITSTATUS(run.status), 124);
  EXPECT_NE(run.errors.find(kEnded), std::string::npos) << run.errors;
  EXPECT_EQ(run.errors.find("awake\n"), std::string::npos) << run.errors;
  EXPECT_GE(run.seconds, 1.0);
  EXPECT_LT(run.seconds, 30.0);
}

TEST(TestLauncher, UnderALoadFactorTheSameLimitLastsLonger) {
  // 2 s on a machine six times slower than a quiet one is a third of a
  // quiet second.
  const LaunchedRun run = Launch("1", "6", "sleep 2");
  ASSERT_TRUE(WIFEXITED(run.status));
  EXPECT_EQ(WEXITSTATUS(run.status), 0) << run.errors;
  EXPECT_EQ(run.errors.find(kEnded), std::string::npos) << run.errors;
}

TEST(TestLauncher, TheProgramsOwnEndIsTheLaunchers) {
  struct Case {
    const char* script;
    bool exited;
    int code;  // exit status, or the signal that ended it
  };
  const std::vector<Case> cases = {
      {"exit 0", true, 0},
      {"echo out; exit 7", true, 7},
      {"ulimit -c 0; kill -SEGV $$", false, SIGSEGV},
      {"kill -TERM $$", false, SIGTERM},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    const LaunchedRun run = Launch("60", "1", c.script);
    ASSERT_EQ(WIFEXITED(run.status), c.exited);
    EXPECT_EQ(c.exited ? WEXITSTATUS(run.status) : WTERMSIG(run.status), c.code);
    EXPECT_EQ(run.errors, "");
  }
}

TEST(TestLauncher, ASigtermToTheLauncherReachesTheProgram) {
  // The shell answers SIGTERM with its own status, which the launcher passes
  // on (its short sleeps are sent it too).
  const LaunchedRun run = Launch("60", "1", "trap 'exit 3' TERM; kill -TERM $PPID; while :; do sleep 0.1; done");
  ASSERT_TRUE(WIFEXITED(run.status));
  EXPECT_EQ(WEXITSTATUS(run.status), 3) << run.errors;
  EXPECT_LT(run.seconds, 20.0);
}

// The folder the script named in a line "dir=...".
std::filesystem::path NamedFolder(const std::string& errors) {
  const size_t at = errors.find("dir=");
  if (at == std::string::npos) return {};
  return errors.substr(at + 4, errors.find('\n', at) - at - 4);
}

TEST(TestLauncher, WhatATestLeavesInItsTemporaryFolderIsNamedAndFailsIt) {
  struct Case {
    const char* script;
    int code;           // the launcher's exit status
    const char* named;  // in the launcher's line, or nullptr: no line
    const char* extra = nullptr;  // the script's $0
  };
  const std::vector<Case> cases = {
      {"echo dir=$TMPDIR >&2; mkdir $TMPDIR/made; touch $TMPDIR/made/file $TMPDIR/left-behind", 1,
       "left in the temporary folder: "},
      // A failing test keeps its own status.
      {"echo dir=$TMPDIR >&2; touch $TMPDIR/left-behind; exit 3", 3, "left-behind"},
      {"echo dir=$TMPDIR >&2; touch $TMPDIR/gone; rm $TMPDIR/gone", 0, nullptr},
      // A listing of a program's tests is named but not failed.
      {"echo dir=$TMPDIR >&2; touch $TMPDIR/left-behind", 0, "left-behind", "--gtest_list_tests"},
      // The session folder's sockets and the like are not counted.
      {"echo dir=$TMPDIR >&2; case $XDG_RUNTIME_DIR in $TMPDIR/*) touch $XDG_RUNTIME_DIR/bus;; *) exit 9;; esac", 0,
       nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    const LaunchedRun run = Launch("60", "1", c.script, c.extra);
    ASSERT_TRUE(WIFEXITED(run.status)) << run.errors;
    EXPECT_EQ(WEXITSTATUS(run.status), c.code) << run.errors;
    if (c.named != nullptr) {
      EXPECT_NE(run.errors.find(c.named), std::string::npos) << run.errors;
      EXPECT_NE(run.errors.find("left-behind"), std::string::npos) << run.errors;
    } else {
      EXPECT_EQ(run.errors.find("left in the temporary folder"), std::string::npos) << run.errors;
    }
    const std::filesystem::path folder = NamedFolder(run.errors);
    ASSERT_FALSE(folder.empty()) << run.errors;
    EXPECT_FALSE(std::filesystem::exists(folder)) << folder;
  }
}

TEST(TestLauncher, ATestEndedAtItsLimitLeavesNoFolder) {
  const LaunchedRun run = Launch("1", "1", "echo dir=$TMPDIR >&2; touch $TMPDIR/half-written; sleep 60");
  EXPECT_NE(run.errors.find(kEnded), std::string::npos) << run.errors;
  const std::filesystem::path folder = NamedFolder(run.errors);
  ASSERT_FALSE(folder.empty()) << run.errors;
  EXPECT_FALSE(std::filesystem::exists(folder)) << folder;
}

}  // namespace
