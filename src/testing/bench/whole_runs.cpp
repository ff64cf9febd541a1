#include "whole_runs.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace cor_bench {

int gProcessors = 0;

namespace {

// Keeps the calling process to the first gProcessors processors it may use.
void KeepToProcessors() {
  if (gProcessors <= 0) return;
  cpu_set_t allowed, kept;
  CPU_ZERO(&kept);
  if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) return;
  for (int c = 0, n = 0; c < CPU_SETSIZE && n < gProcessors; ++c)
    if (CPU_ISSET(c, &allowed)) {
      CPU_SET(c, &kept);
      ++n;
    }
  sched_setaffinity(0, sizeof kept, &kept);
}

// The whole of a scratch file's text.
std::string TextOf(FILE* file) {
  std::rewind(file);
  std::string said;
  char line[1024];
  while (std::fgets(line, sizeof line, file)) said += line;
  return said;
}

}  // namespace

std::string Ending(const std::vector<std::string>& argv, int status) {
  if (WIFSIGNALED(status))
    return argv[0] + " was ended by signal " + std::to_string(WTERMSIG(status)) +
           (std::getenv("DISPLAY") ? "" : " (no DISPLAY is set: the window's job needs an X display)");
  return argv[0] + " failed with exit status " + std::to_string(WEXITSTATUS(status));
}

pid_t Start(const std::vector<std::string>& argv, int out, bool errorsToo, int alsoClose, bool onlyErrors) {
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork");
  if (pid == 0) {
    KeepToProcessors();
    const int null = onlyErrors ? open("/dev/null", O_WRONLY) : -1;
    dup2(onlyErrors ? null : out, STDOUT_FILENO);
    if (errorsToo) dup2(out, STDERR_FILENO);
    if (alsoClose >= 0) close(alsoClose);
    if (null >= 0) close(null);
    close(out);
    setenv("LP_NUM_THREADS", std::to_string(kThreads).c_str(), 1);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  return pid;
}

WholeRun RunWhole(const std::vector<std::string>& argv, std::string* said) {
  FILE* errors = std::tmpfile();
  if (errors == nullptr) throw std::runtime_error("no scratch file for the standard error of " + argv[0]);
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = Start(argv, fileno(errors), true, -1, said == nullptr);
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid) throw std::runtime_error("wait4");
  const auto end = std::chrono::steady_clock::now();
  std::string text = TextOf(errors);
  std::fclose(errors);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    if (text.size() > 2000) text = "..." + text.substr(text.size() - 2000);
    throw std::runtime_error(Ending(argv, status) + (text.empty() ? "" : "; it said:\n" + text));
  }
  if (said != nullptr) *said = std::move(text);
  const auto secondsOf = [](const timeval& t) { return double(t.tv_sec) + 1e-6 * double(t.tv_usec); };
  return {std::chrono::duration<double>(end - start).count(), usage.ru_maxrss / 1024.0,
          secondsOf(usage.ru_utime) + secondsOf(usage.ru_stime), secondsOf(usage.ru_stime),
          double(usage.ru_minflt) + double(usage.ru_majflt)};
}

void RunInterleaved(std::vector<WholeRoad>& roads, int rounds, double loads[2],
                    const std::function<void(int, const WholeRoad&, const WholeRun&)>& each) {
  getloadavg(loads, 1);
  for (int round = 0; round < rounds; ++round) {
    for (WholeRoad& road : roads) {
      const WholeRun r = RunWhole(road.argv);
      road.run.seconds += r.seconds / rounds;
      road.run.cpuSeconds += r.cpuSeconds / rounds;
      road.run.sysSeconds += r.sysSeconds / rounds;
      road.run.pageFaults += r.pageFaults / rounds;
      road.run.peakMiB = std::max(road.run.peakMiB, r.peakMiB);
      if (each) each(round, road, r);
    }
  }
  getloadavg(loads + 1, 1);
}

void Guarded(benchmark::State& state, void (*body)(benchmark::State&)) {
  try {
    body(state);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    state.SkipWithError(e.what());
  }
}

}  // namespace cor_bench
