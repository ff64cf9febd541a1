// Opening a folder of many camera files in the window: a 60-frame 1920 x 960
// synthcam camera file and N hard links of it in one folder (the bytes in the
// page cache, so that what is measured is the program's own work). Each round
// runs window_folder_open twice as a child: the footage loader alone (the
// units' own preparation) and the real window opening the folder through
// Open Folder's road up to a usable window (every file listed, the event
// loop answering). Prints both times and peaks, their ratios and the load
// (goals: the window within 2 x the units' time and 1.5 x their peak), and
// beside them the window's peak once its first clip plays in the player.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "synthcam/synth_camera.h"
#include "whole_runs.h"

namespace {

using namespace cor_bench;

constexpr int kRounds = 2;
constexpr double kTimeGoal = 2.0;
constexpr double kPeakGoal = 1.5;

const synthcam::ScratchCameraFile& OneClip() {
  static const synthcam::ScratchCameraFile file("window_folder_bench", [] {
    synthcam::Options o;
    o.frames = 60;
    o.rotateDegPerSecond = 30.0;
    return o;
  }());
  return file;
}

// The folder of `count` hard links of the clip, made once a count.
std::string FolderOf(int count) {
  const std::filesystem::path folder = std::filesystem::path(OneClip().Folder()) / ("clips_" + std::to_string(count));
  if (std::filesystem::exists(folder)) return folder.string();
  std::filesystem::create_directories(folder);
  for (int i = 0; i < count; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "clip_%05d.corv", i);
    std::filesystem::create_hard_link(OneClip().Path(), folder / name);
  }
  return folder.string();
}

struct Figures {
  double seconds = 0.0, peak = 0.0;
};
Figures Said(const std::string& said, const std::string& what) {
  const std::string key = what + ": ";
  const auto at = said.find(key);
  if (at == std::string::npos) throw std::runtime_error("window_folder_open printed no " + what + " line; it said:\n" + said);
  Figures f;
  const char* rest = said.c_str() + at + key.size();
  char* end = nullptr;
  std::strtol(rest, &end, 10);                        // the units
  f.seconds = std::strtod(end + std::string(" units in ").size(), &end);
  f.peak = std::strtod(end + std::string(" s, peak ").size(), nullptr);
  return f;
}

// state.range(0): the number of files in the folder.
void FolderOpen(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  const std::string folder = FolderOf(count);
  setenv("WINDOW_FOLDER_OPEN_DIR", folder.c_str(), 1);
  const std::vector<std::string> units{WINDOW_FOLDER_OPEN, "--gtest_filter=WindowFolderOpen.Units"};
  const std::vector<std::string> window{WINDOW_FOLDER_OPEN, "--gtest_filter=WindowFolderOpen.Window"};
  double loads[2] = {0, 0};
  double worstTime = 0.0, worstPeak = 0.0, worstPlaying = 0.0;
  for (auto _ : state) {
    getloadavg(loads, 1);
    for (int round = 0; round < kRounds; ++round) {
      Figures u, w, p;
      const auto runUnits = [&] {
        std::string said;
        RunWhole(units, &said);
        u = Said(said, "units");
      };
      const auto runWindow = [&] {
        std::string said;
        RunWhole(window, &said);
        w = Said(said, "window");
        p = Said(said, "playing");
      };
      if (round % 2 == 0) {
        runUnits();
        runWindow();
      } else {
        runWindow();
        runUnits();
      }
      double load = 0;
      getloadavg(&load, 1);
      worstTime = std::max(worstTime, w.seconds / u.seconds);
      worstPeak = std::max(worstPeak, w.peak / u.peak);
      worstPlaying = std::max(worstPlaying, p.peak / u.peak);
      std::printf("round %d (load %.1f): %d files: units %.2f s, %.0f MiB; window usable after %.2f s, %.0f MiB "
                  "(%.2f x the time, %.2f x the peak); first clip playing after %.2f s, %.0f MiB (%.2f x the peak)\n",
                  round + 1, load, count, u.seconds, u.peak, w.seconds, w.peak, w.seconds / u.seconds, w.peak / u.peak,
                  p.seconds, p.peak, p.peak / u.peak);
      std::fflush(stdout);
    }
    getloadavg(loads + 1, 1);
    state.SetIterationTime(1.0);
  }
  std::printf("%d files, %d rounds, load %.1f at the start, %.1f at the end: the window at most %.2f x the units' time "
              "(goal %.1f: %s) and %.2f x their peak (goal %.1f: %s); playing its first clip %.2f x their peak\n",
              count, kRounds, loads[0], loads[1], worstTime, kTimeGoal, worstTime <= kTimeGoal ? "met" : "missed",
              worstPeak, kPeakGoal, worstPeak <= kPeakGoal ? "met" : "missed", worstPlaying);
  state.counters["window_over_units_time"] = worstTime;
  state.counters["window_over_units_peak"] = worstPeak;
  state.counters["playing_over_units_peak"] = worstPlaying;
}

void BM_FolderOpen(benchmark::State& state) { Guarded(state, FolderOpen); }

BENCHMARK(BM_FolderOpen)->Arg(500)->Arg(5000)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
