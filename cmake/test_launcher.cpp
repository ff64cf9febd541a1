// cor_test_launcher QUIET_SECONDS COMMAND [ARG...]
//
// Every test program's test runs through this (cmake/CorModule.cmake). It
// runs COMMAND and gives it QUIET_SECONDS of a quiet machine: each second
// that passes counts as 1/F of a quiet second, F being the factor by which
// the machine is slower than a quiet one at that moment, read again every
// second while the test runs (the rule of the tests' own waits,
// llog_testing::WaitScale).
// A test that uses up its limit is ended with a line saying so, and the
// launcher answers kTimedOut. CTest's own TIMEOUT stays as a far larger
// backstop.
//
// The test gets a temporary folder of its own (TMPDIR, and XDG_RUNTIME_DIR
// when none is set: the folder of its session's sockets), made in the one
// the launcher was given and removed when the test has ended, however it
// ended. What the test leaves in it is named in a line, and a test that
// passed but left something fails (a test removes what it made); what it
// leaves in its session folder is not counted, nor what a listing of a
// program's tests leaves. A launcher that was killed
// leaves its folder to the next launcher, which removes it.
//
// Otherwise the launcher is not there: the command keeps the launcher's
// standard streams, its exit status is the launcher's, and a command ended
// by a signal ends the launcher by the same signal. The command runs in a
// process group of its own, so that ending it ends what it started; a
// SIGTERM, SIGINT, SIGHUP or SIGQUIT the launcher is sent goes on to that
// group.
#include <sys/wait.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>

#include "llog_testing/held_folder.h"
#include "llog_testing/wait_limit.h"

namespace {

constexpr int kTimedOut = 124;     // as timeout(1) answers
constexpr int kCannotStart = 125;  // no command, or it could not be started
constexpr double kGraceSeconds = 10.0;

double Now() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec + ts.tv_nsec / 1e9;
}

// Ends the launcher as the command ended.
[[noreturn]] void EndAs(int status) {
  if (WIFEXITED(status)) std::exit(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) {
    const int sig = WTERMSIG(status);
    // The command has dumped its core if it was going to; the launcher's
    // would only take its place.
    const rlimit none{0, 0};
    setrlimit(RLIMIT_CORE, &none);
    std::signal(sig, SIG_DFL);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, sig);
    sigprocmask(SIG_UNBLOCK, &only, nullptr);
    raise(sig);
  }
  std::exit(kCannotStart);
}

// Waits up to `seconds` for the child, returning true with its status when
// it ended; a forwarded signal is passed on to its group meanwhile.
bool WaitFor(pid_t child, double seconds, const sigset_t& watched, int* status) {
  const double until = Now() + seconds;
  for (;;) {
    const pid_t got = waitpid(child, status, WNOHANG);
    if (got == child) return true;
    if (got < 0 && errno != EINTR) {
      *status = kCannotStart << 8;
      return true;
    }
    const double left = until - Now();
    if (left <= 0) return false;
    const double step = std::min(left, 1.0);
    timespec ts{static_cast<time_t>(step), static_cast<long>((step - static_cast<time_t>(step)) * 1e9)};
    const int sig = sigtimedwait(&watched, nullptr, &ts);
    if (sig > 0 && sig != SIGCHLD) kill(-child, sig);
  }
}

// The test's own temporary folder.
class TestFolder {
 public:
  static constexpr char kPrefix[] = "cor-test-run-";
  static constexpr char kSession[] = "session";

  TestFolder() {
    std::error_code ec;
    const std::filesystem::path parent = std::filesystem::temp_directory_path(ec);
    if (ec) return;
    llog_testing::RemoveUnheldFolders(parent, kPrefix);
    std::string pattern = (parent / (std::string(kPrefix) + "XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr) return;
    path_ = pattern;
    llog_testing::HoldFolder(pattern);
    setenv("TMPDIR", pattern.c_str(), 1);
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime == nullptr || *runtime == '\0') {
      const std::string session = pattern + "/" + kSession;
      if (::mkdir(session.c_str(), 0700) == 0) setenv("XDG_RUNTIME_DIR", session.c_str(), 1);
    }
  }

  // Names what the test left there and removes the folder: false when it
  // left something.
  bool Clear() {
    if (path_.empty()) return true;
    std::string left;
    int count = 0;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(path_, ec), end; !ec && it != end; it.increment(ec)) {
      const std::string name = it->path().filename().string();
      if (name == llog_testing::kOwnerFile || name == kSession) continue;
      if (++count <= 20) left += (count > 1 ? ", " : "") + name;
    }
    if (count > 20) left += ", ... (" + std::to_string(count) + " in all)";
    std::filesystem::remove_all(path_, ec);
    if (count == 0) return true;
    std::fprintf(stderr, "\ncor_test_launcher: the test left in the temporary folder: %s\n", left.c_str());
    return false;
  }

 private:
  std::filesystem::path path_;
};

// Whether the command only lists a program's tests: a listing that fails
// would end the whole run, so what it leaves is named, not counted.
bool g_listing = false;

// Ends the launcher once the test has ended: its own end, unless it left
// files behind after passing.
[[noreturn]] void Finish(TestFolder& folder, int status) {
  const bool clear = folder.Clear();
  if (!clear && !g_listing && WIFEXITED(status) && WEXITSTATUS(status) == 0) std::exit(1);
  EndAs(status);
}

}  // namespace

int main(int argc, char** argv) {
  char* end = nullptr;
  const double quiet = argc > 2 ? std::strtod(argv[1], &end) : 0.0;
  if (argc < 3 || end == argv[1] || *end != '\0' || !(quiet > 0)) {
    std::fprintf(stderr, "usage: %s QUIET_SECONDS COMMAND [ARG...]\n", argv[0]);
    return kCannotStart;
  }
  // The signals the launcher waits for are blocked, and taken by
  // sigtimedwait; the command gets the mask the launcher was given.
  sigset_t watched, before;
  sigemptyset(&watched);
  for (int sig : {SIGCHLD, SIGTERM, SIGINT, SIGHUP, SIGQUIT}) sigaddset(&watched, sig);
  sigprocmask(SIG_BLOCK, &watched, &before);

  for (int i = 2; i < argc; ++i) g_listing = g_listing || std::strcmp(argv[i], "--gtest_list_tests") == 0;
  TestFolder folder;
  const pid_t child = fork();
  if (child < 0) {
    std::fprintf(stderr, "%s: cannot start %s: %s\n", argv[0], argv[2], std::strerror(errno));
    Finish(folder, kCannotStart << 8);
  }
  if (child == 0) {
    setpgid(0, 0);
    sigprocmask(SIG_SETMASK, &before, nullptr);
    execvp(argv[2], argv + 2);
    std::fprintf(stderr, "%s: cannot start %s: %s\n", argv[0], argv[2], std::strerror(errno));
    _exit(kCannotStart);
  }
  setpgid(child, child);  // either side may run first

  // Quiet seconds used so far, each second weighed by the load factor of
  // its moment.
  double used = 0.0;
  double last = Now();
  const double start = last;
  double highest = 1.0;
  int status = 0;
  for (;;) {
    const double scale = llog_testing::WaitScale();
    highest = std::max(highest, scale);
    // The step is short enough that the limit is not passed by much.
    const double step = std::clamp((quiet - used) * scale, 0.05, 1.0);
    if (WaitFor(child, step, watched, &status)) Finish(folder, status);
    const double now = Now();
    used += (now - last) / scale;
    last = now;
    if (used >= quiet) break;
  }
  std::string command;
  for (int i = 2; i < argc; ++i) command += std::string(i > 2 ? " " : "") + argv[i];
  std::fprintf(stderr,
               "\ncor_test_launcher: the test used up its time limit of %g s on a quiet machine "
               "after %.1f s (the load made the machine up to %.1f times slower) and was ended: %s\n",
               quiet, Now() - start, highest, command.c_str());
  std::fflush(stderr);
  kill(-child, SIGTERM);
  if (!WaitFor(child, kGraceSeconds, watched, &status)) {
    kill(-child, SIGKILL);
    waitpid(child, &status, 0);
  }
  folder.Clear();
  return kTimedOut;
}
