// The window's own 5760 x 2880 export beside `cor_footage export` of the same
// file, by peak resident memory: a 60-frame 5760 x 2880 synthcam camera file
// (a turning rig, with sound); the window side is window_export_peak (the
// real window under the X display: the file previewed, played to 700 ms and
// paused, exported at the export dialog's defaults; its peak from just before
// Export to the export's end), the tool side `cor_footage export FILE OUT
// --bitrate 200000000` (the dialog's rate at that size; its whole run's
// peak). Both run as children on the same P processors with the same
// llvmpipe threads, in interleaved rounds (the order turned each round).
// Prints each round's two peaks, the difference in MiB and the load (goal:
// the window at most 100 MiB over the tool in every round).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "synthcam/synth_camera.h"
#include "whole_runs.h"

namespace {

using namespace cor_bench;

constexpr int kRounds = 3;
constexpr double kGoalMiB = 100.0;

const synthcam::ScratchCameraFile& PeakFile() {
  static const synthcam::ScratchCameraFile file("window_memory_bench", [] {
    synthcam::Options o;
    o.offset = synthcam::kDefaultOffset5760;
    o.frames = 60;
    o.rotateDegPerSecond = 30.0;
    o.audio = true;
    return o;
  }());
  return file;
}

// The window's peak and its resident size before the export, from the line
// window_export_peak prints.
struct WindowFigures {
  double peak = 0.0, before = 0.0;
};
WindowFigures WindowPeak(const std::string& said) {
  const std::string key = "window export peak: ";
  const auto at = said.find(key);
  if (at == std::string::npos) throw std::runtime_error("window_export_peak printed no peak; it said:\n" + said);
  char* rest = nullptr;
  WindowFigures f;
  f.peak = std::strtod(said.c_str() + at + key.size(), &rest);
  f.before = std::strtod(rest + std::strlen(" MiB ("), nullptr);
  return f;
}

// state.range(0): the processors P both sides run on.
void WindowPeakAgainstTool(benchmark::State& state) {
  gProcessors = static_cast<int>(state.range(0));
  const synthcam::ScratchCameraFile& file = PeakFile();
  const std::string out = (std::filesystem::path(file.Folder()) / "tool.mp4").string();
  setenv("WINDOW_EXPORT_PEAK_FILE", file.Path().c_str(), 1);
  const std::vector<std::string> window{WINDOW_EXPORT_PEAK, "--gtest_filter=WindowExportPeak.*"};
  const std::vector<std::string> tool{COR_FOOTAGE, "export", file.Path(), out, "--bitrate", "200000000"};
  double loads[2] = {0, 0};
  double most = 0.0, least = 1e9;
  for (auto _ : state) {
    getloadavg(loads, 1);
    for (int round = 0; round < kRounds; ++round) {
      WindowFigures windowPeak;
      double toolPeak = 0.0;
      const auto runWindow = [&] {
        std::string said;
        RunWhole(window, &said);
        windowPeak = WindowPeak(said);
      };
      const auto runTool = [&] { toolPeak = RunWhole(tool).peakMiB; };
      if (round % 2 == 0) {
        runWindow();
        runTool();
      } else {
        runTool();
        runWindow();
      }
      double load = 0;
      getloadavg(&load, 1);
      const double over = windowPeak.peak - toolPeak;
      most = std::max(most, over);
      least = std::min(least, over);
      std::printf("round %d (%s first, load %.1f): window %.1f MiB (%.1f before Export), cor_footage export %.1f MiB, "
                  "window - tool %+.1f MiB\n",
                  round + 1, round % 2 == 0 ? "window" : "tool", load, windowPeak.peak, windowPeak.before, toolPeak,
                  over);
      std::fflush(stdout);
    }
    getloadavg(loads + 1, 1);
    state.SetIterationTime(1.0);
  }
  gProcessors = 0;
  std::printf("5760x2880 export of a 60-frame 5760x2880 camera file, 200 Mbit/s, %d processors each, %d rounds, load "
              "average %.1f at the start, %.1f at the end: the window %+.1f to %+.1f MiB over cor_footage export "
              "(goal: at most %+.0f in every round: %s)\n",
              static_cast<int>(state.range(0)), kRounds, loads[0], loads[1], least, most, kGoalMiB,
              most <= kGoalMiB ? "met" : "missed");
  state.counters["window_over_tool_most_mib"] = most;
  state.counters["window_over_tool_least_mib"] = least;
}

void BM_WindowPeakAgainstTool(benchmark::State& state) { Guarded(state, WindowPeakAgainstTool); }

BENCHMARK(BM_WindowPeakAgainstTool)->Arg(15)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
