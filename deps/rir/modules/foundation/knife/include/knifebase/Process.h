// Running another program and reading what it writes.
//
// The program is started directly with the given argument vector, never
// through a command interpreter: spaces, quotes, ";" or "$(...)" in an
// argument reach the program literally. Standard input and standard error are
// the caller's; standard output is collected until the program closes it, and
// the call then waits for the program to end.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace knife {

struct ProcessResult {
  bool started = false;  // false: the program could not be started
  int exitCode = -1;     // the exit status when the program exited
  int signal = 0;        // the signal that ended the program, 0 when it exited
  std::string output;    // everything the program wrote to standard output
  bool timedOut = false; // the time-out ended the program (RunProcess with a time-out)
  long peakKib = 0;      // the peak resident size in KiB the wait reports (ru_maxrss)
  int64_t cpuMs = 0;     // the processor time (user and system) the wait reports, in ms

  // Started, exited by itself and with status 0.
  bool Succeeded() const { return started && signal == 0 && exitCode == 0; }
};

// argv[0] names the program; without a "/" it is looked up in PATH. An empty
// vector starts nothing. Blocks until the program ends.
ProcessResult RunProcess(const std::vector<std::string>& argv);

// How long a program asked to end (SIGTERM) has before it is killed.
constexpr int kTerminateGraceMs = 1000;

// The same with a time-out: a program still running `timeoutMs` after its
// start gets SIGTERM, and SIGKILL when it has not ended kTerminateGraceMs
// later; `timedOut` is then set and `signal` tells which signal ended it.
// The program runs in a process group of its own, which receives the
// signals (so its children end with it). A negative time-out waits as long
// as the program runs.
ProcessResult RunProcess(const std::vector<std::string>& argv, int timeoutMs);

}  // namespace knife
