#include "knifebase/Process.h"

#include <errno.h>

#include <algorithm>
#include <cstdint>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <time.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace knife {

namespace {

void CloseFd(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

int64_t NowMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// The program's status, peak resident size and processor time into the
// result.
void Record(int status, const rusage& usage, ProcessResult& result) {
  result.peakKib = usage.ru_maxrss;
  const auto ms = [](const timeval& t) { return int64_t(t.tv_sec) * 1000 + t.tv_usec / 1000; };
  result.cpuMs = ms(usage.ru_utime) + ms(usage.ru_stime);
  if (WIFEXITED(status)) {
    result.exitCode = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    result.signal = WTERMSIG(status);
  }
}

}  // namespace

ProcessResult RunProcess(const std::vector<std::string>& argv) { return RunProcess(argv, -1); }

ProcessResult RunProcess(const std::vector<std::string>& argv, int timeoutMs) {
  const bool timed = timeoutMs >= 0;
  const int64_t start = NowMs();
  ProcessResult result;
  if (argv.empty()) return result;

  int fds[2] = {-1, -1};
  if (pipe2(fds, O_CLOEXEC) != 0) return result;
  int readFd = fds[0];
  int writeFd = fds[1];

  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  if (posix_spawn_file_actions_init(&actions) != 0) {
    CloseFd(readFd);
    CloseFd(writeFd);
    return result;
  }
  // The duplicate on 1 loses close-on-exec; both pipe ends close on exec.
  posix_spawn_file_actions_adddup2(&actions, writeFd, STDOUT_FILENO);

  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  if (timed) {
    // A group of its own, so that the signals reach its children as well.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
  }

  pid_t pid = -1;
  // glibc's posix_spawn reports a failed exec as its result.
  const int rc = posix_spawnp(&pid, args[0], &actions, &attributes, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  CloseFd(writeFd);
  if (rc != 0) {
    CloseFd(readFd);
    return result;
  }
  result.started = true;

  char buffer[4096];
  rusage usage{};
  if (!timed) {
    for (;;) {
      const ssize_t n = read(readFd, buffer, sizeof(buffer));
      if (n > 0) {
        result.output.append(buffer, static_cast<size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        break;
      }
    }
    CloseFd(readFd);
    int status = 0;
    pid_t waited;
    do {
      waited = wait4(pid, &status, 0, &usage);
    } while (waited < 0 && errno == EINTR);
    if (waited == pid) Record(status, usage, result);
    return result;
  }

  // Timed: read while the output is open, then wait for the program, each
  // up to the deadline; then SIGTERM, and SIGKILL after the grace time.
  int64_t deadline = start + timeoutMs;
  int stage = 0;  // 0 running, 1 asked to end, 2 killed
  bool ended = false;
  int status = 0;
  for (;;) {
    if (!ended) {
      const pid_t waited = wait4(pid, &status, WNOHANG, &usage);
      if (waited == pid) ended = true;
    }
    if (ended && readFd < 0) break;
    const int64_t now = NowMs();
    if (now >= deadline) {
      if (ended) {
        // Ended, but something it started keeps the output open.
        CloseFd(readFd);
        break;
      }
      if (stage == 0) {
        result.timedOut = true;
        kill(-pid, SIGTERM);
        stage = 1;
        deadline = now + kTerminateGraceMs;
      } else if (stage == 1) {
        kill(-pid, SIGKILL);
        stage = 2;
        deadline = now + kTerminateGraceMs;
      } else {
        // Killed: stop reading and wait for it.
        CloseFd(readFd);
        pid_t waited;
        do {
          waited = wait4(pid, &status, 0, &usage);
        } while (waited < 0 && errno == EINTR);
        ended = waited == pid;
        break;
      }
      continue;
    }
    // Short steps while the output is closed but the program runs.
    const int wait = int(std::min<int64_t>(deadline - now, readFd >= 0 ? 50 : 5));
    if (readFd < 0) {
      poll(nullptr, 0, wait);
      continue;
    }
    pollfd p{readFd, POLLIN, 0};
    const int ready = poll(&p, 1, wait);
    if (ready > 0) {
      const ssize_t n = read(readFd, buffer, sizeof(buffer));
      if (n > 0) {
        result.output.append(buffer, static_cast<size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        CloseFd(readFd);
      }
    }
  }
  CloseFd(readFd);
  if (ended) Record(status, usage, result);
  return result;
}

}  // namespace knife
