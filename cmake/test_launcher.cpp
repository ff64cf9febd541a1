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
// Otherwise the launcher is not there: the command keeps the launcher's
// standard streams, its exit status is the launcher's, and a command ended
// by a signal ends the launcher by the same signal. The command runs in a
// process group of its own, so that ending it ends what it started; a
// SIGTERM, SIGINT, SIGHUP or SIGQUIT the launcher is sent goes on to that
// group.
#include <sys/wait.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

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

  const pid_t child = fork();
  if (child < 0) {
    std::fprintf(stderr, "%s: cannot start %s: %s\n", argv[0], argv[2], std::strerror(errno));
    return kCannotStart;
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
    if (WaitFor(child, step, watched, &status)) EndAs(status);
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
  return kTimedOut;
}
