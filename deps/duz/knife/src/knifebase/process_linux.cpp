/*
 * Runs a program directly, with no shell in between, and collects its standard output through a
 * pipe. The parent spawns the child, drains the pipe to its end and only then waits for the exit
 * code or signal. Every return before the spawn has succeeded leaves started unset.
 */
#include "knifebase/Process.h"

#include <errno.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace knife {

namespace {

void CloseFd(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

}  // namespace

ProcessResult RunProcess(const std::vector<std::string>& argv) {
  ProcessResult result;
  if (argv.empty()) return result;

  int fds[2] = {-1, -1};
  if (pipe2(fds, O_CLOEXEC) != 0) return result;
  int readFd = fds[0];
  int writeFd = fds[1];

  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  // The pointers borrow the strings of argv, which outlive the spawn call; the list must end with
  // a null pointer.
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

  pid_t pid = -1;
  // glibc's posix_spawn reports a failed exec as its result.
  const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent's copy of the write end has to go before the read loop, or read would never report
  // end of stream.
  CloseFd(writeFd);
  if (rc != 0) {
    CloseFd(readFd);
    return result;
  }
  result.started = true;

  char buffer[4096];
  // Draining comes before waitpid because a child that fills the pipe blocks until someone reads.
  // An interrupted read is retried.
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
    waited = waitpid(pid, &status, 0);
  } while (waited < 0 && errno == EINTR);
  // If waitpid fails, exitCode and signal keep their initial values.
  if (waited == pid) {
    if (WIFEXITED(status)) {
      result.exitCode = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
      result.signal = WTERMSIG(status);
    }
  }
  return result;
}

}  // namespace knife
