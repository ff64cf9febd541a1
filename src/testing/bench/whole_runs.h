// The benchmarks' hand on the programs they run: each one started as a child
// (no shell) on the same processors and llvmpipe threads, run whole for its
// wall and processor time and its peak resident size, in interleaved rounds;
// a failing program named with how it ended and what it said.
#pragma once

#include <benchmark/benchmark.h>
#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

namespace cor_bench {

constexpr int kThreads = 15;  // N: the threads of software OpenGL (LP_NUM_THREADS) in every child

// Processors the programs started run on (0: every one this process may
// use). Set to P, each program sees P processors, so that x264, the decoders
// and the stitcher's workers take their own thread counts from the same P.
extern int gProcessors;

// How a program that did not succeed ended, for the benchmark's error.
std::string Ending(const std::vector<std::string>& argv, int status);

// Starts argv (no shell) with LP_NUM_THREADS=N on the first gProcessors
// processors, its standard output (and its standard error where errorsToo)
// on out (standard output dropped where onlyErrors); the child closes
// alsoClose.
pid_t Start(const std::vector<std::string>& argv, int out, bool errorsToo, int alsoClose, bool onlyErrors = false);

// A whole run of a program: its wall seconds, its peak resident size, its
// processor seconds (user + sys), the kernel's share of them (sys) and the
// page faults it took (minor and major: pages the kernel had to map).
struct WholeRun {
  double seconds = 0.0;
  double peakMiB = 0.0;
  double cpuSeconds = 0.0;
  double sysSeconds = 0.0;
  double pageFaults = 0.0;
};

// Runs argv to its end, its standard error kept aside for the failure
// message; its standard output is dropped, or, where `said` is given, kept
// with the standard error and returned there.
WholeRun RunWhole(const std::vector<std::string>& argv, std::string* said = nullptr);

// A program run whole in interleaved rounds: its mean wall, processor and
// kernel seconds and page faults, and its highest peak.
struct WholeRoad {
  const char* name;
  std::vector<std::string> argv;
  WholeRun run;
};

// Every road once a round, `rounds` rounds, in order; each run told to
// `each` as it ends (where given); the load at the start and the end.
void RunInterleaved(std::vector<WholeRoad>& roads, int rounds, double loads[2],
                    const std::function<void(int, const WholeRoad&, const WholeRun&)>& each = nullptr);

// Runs a benchmark; a program that fails ends it with its error (the
// program, how it ended, what it said), so that the run goes on to its end
// and the scratch camera files are removed.
void Guarded(benchmark::State& state, void (*body)(benchmark::State&));

}  // namespace cor_bench
