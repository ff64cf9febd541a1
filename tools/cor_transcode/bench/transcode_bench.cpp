// cor_transcode end to end on a 5760 × 2880 camera file of the synthetic
// camera (120 frames of a turning rig): the stitched export beside the same
// transcode with --no-stitch, in interleaved rounds (stitch, no-stitch,
// stitch, ...). Each run prints its frames per second over the frames (the
// set-up apart); the benchmark prints both rates, their ratio and the load.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "knifebase/Process.h"
#include "synthcam/synth_camera.h"

namespace {

namespace fs = std::filesystem;

constexpr int kFrames = 120;

synthcam::Options BenchCamera() {
  synthcam::Options o;
  o.offset = synthcam::kDefaultOffset5760;
  o.frames = kFrames;
  o.rotateDegPerSecond = 30.0;
  return o;
}

// One run: its frames per second over the frames.
double Run(const std::string& corv, const std::string& out, bool stitch, double& setup) {
  std::vector<std::string> argv{COR_TRANSCODE};
  if (!stitch) argv.push_back("--no-stitch");
  argv.push_back(corv);
  argv.push_back(out);
  const knife::ProcessResult r = knife::RunProcess(argv);
  if (!r.Succeeded()) throw std::runtime_error("cor_transcode failed: " + r.output);
  const size_t at = r.output.find("speed: ");
  double fps = 0;
  if (at == std::string::npos ||
      std::sscanf(r.output.c_str() + at, "speed: %lf frames/s over the frames (set-up %lf s)", &fps,
                  &setup) != 2)
    throw std::runtime_error("no speed line in: " + r.output);
  return fps;
}

void BM_TranscodeStitchedAgainstPlain(benchmark::State& state) {
  static const synthcam::ScratchCameraFile file("cor_transcode_bench", BenchCamera());
  const std::string out = (fs::path(file.Folder()) / "out.mp4").string();
  double sumStitch = 0, sumPlain = 0, setupStitch = 0, setupPlain = 0;
  int rounds = 0;
  for (auto _ : state) {
    double s1 = 0, s2 = 0;
    sumStitch += Run(file.Path(), out, true, s1);
    sumPlain += Run(file.Path(), out, false, s2);
    setupStitch += s1;
    setupPlain += s2;
    ++rounds;
    state.SetIterationTime(1.0);
  }
  double load[1] = {0};
  getloadavg(load, 1);
  const double stitch = sumStitch / rounds, plain = sumPlain / rounds;
  state.counters["stitch_fps"] = stitch;
  state.counters["no_stitch_fps"] = plain;
  std::printf(
      "cor_transcode of a 5760x2880 synthcam camera file, %d frames, %d interleaved rounds, load "
      "average %.1f: stitched %.2f frames/s (set-up %.1f s), --no-stitch %.2f frames/s (set-up "
      "%.1f s); stitched/no-stitch %.2f\n",
      kFrames, rounds, load[0], stitch, setupStitch / rounds, plain, setupPlain / rounds,
      stitch / plain);
}

BENCHMARK(BM_TranscodeStitchedAgainstPlain)->UseManualTime()->Iterations(2)->Unit(benchmark::kSecond);

}  // namespace
