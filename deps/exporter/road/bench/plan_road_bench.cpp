// The export's CPU blend plan (PlanRoad) unstabilised on the frames of a
// turning synthcam camera whose lenses' colours differ, with a new project's
// dynamic stitching and image fusion (the window's defaults) and without
// them (the plan's plain stitch), and with dynamic stitching alone, in
// interleaved rounds of the same frames in one run: the rates (frames a
// second, wall), the processor time a frame, the ratio of the first two and
// the load. Goal: with them at least 0.8 x without.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "exporter/road/PlanRoad.h"
#include "stage_frames.h"
#include "synthcam/synth_camera.h"

namespace {

constexpr int kFrames = 8;  // distinct source frames, each stitched in turn
constexpr int kRounds = 3;  // interleaved rounds of each road
constexpr int kPerRound = 24;  // frames a round
// Two lenses side by side in 1920 x 960 frames (the export tests' camera).
constexpr const char* kOffset1920 =
    "2_480.000_480.000_480.000_0.000_0.000_0.000_480.000_1440.000_480.000_0.000_0.000_180.000_1920_960_528";

double ProcessSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + 1e-6 * double(u.ru_utime.tv_usec + u.ru_stime.tv_usec);
}

struct Rate {
  double seconds = 0.0, cpu = 0.0;
  int frames = 0;
};

void BM_PlanDefaultsAgainstPlain(benchmark::State& state) {
  const bool big = state.range(0) == 5760;
  synthcam::Options o;
  o.offset = big ? synthcam::kDefaultOffset5760 : kOffset1920;
  o.frames = kFrames;
  o.rotateDegPerSecond = 30.0;
  o.gains = {cv::Vec3d(1, 1, 1), cv::Vec3d(0.8, 0.85, 1.0)};
  std::string error;
  auto camera = synthcam::SynthCamera::Create(o, error);
  if (!camera) {
    state.SkipWithError(error.c_str());
    return;
  }
  std::vector<std::shared_ptr<AVFrame>> frames;
  for (int f = 0; f < kFrames; ++f) frames.push_back(stage_frames::Planar(camera->RenderFrame(f)));
  const int width = frames[0]->width, height = frames[0]->height;
  cor::PlanStitching defaults;
  defaults.dynamicStitch = true;
  defaults.accuracyLevel = 1;  // the export's
  defaults.imageFusion = true;
  cor::PlanStitching seamOnly = defaults;
  seamOnly.imageFusion = false;
  const cor::PlanStitching plain;
  const cor::PlanStitching* roads[3] = {&defaults, &plain, &seamOnly};
  Rate rates[3];
  for (auto _ : state) {
    double total = 0.0;
    for (int round = 0; round < kRounds; ++round) {
      for (int which = 0; which < 3; ++which) {
        cor::PlanRoad road(o.offset, width, height, nullptr, *roads[which]);
        std::shared_ptr<AVFrame> out;
        // The set-up and the first frame are left out of the rate.
        if (!road.Stitch(*frames[0], 0.0, out, error)) {
          state.SkipWithError(error.c_str());
          return;
        }
        out.reset();
        const double cpu0 = ProcessSeconds();
        const auto t0 = std::chrono::steady_clock::now();
        for (int i = 1; i <= kPerRound; ++i) {
          if (!road.Stitch(*frames[size_t(i % kFrames)], i * 1000.0 / 30.0, out, error)) {
            state.SkipWithError(error.c_str());
            return;
          }
          out.reset();
        }
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        rates[which].seconds += s;
        rates[which].cpu += ProcessSeconds() - cpu0;
        rates[which].frames += kPerRound;
        total += s;
      }
    }
    state.SetIterationTime(total);
  }
  double load[3] = {0, 0, 0};
  getloadavg(load, 3);
  const double ours = rates[0].frames / rates[0].seconds, peer = rates[1].frames / rates[1].seconds;
  std::printf(
      "%d x %d, load average %.1f %.1f %.1f, %d interleaved rounds of %d frames:\n"
      "  plan with dynamic stitching and image fusion %7.2f fps, %6.1f ms processor time a frame\n"
      "  plan without them                            %7.2f fps, %6.1f ms processor time a frame\n"
      "  plan with dynamic stitching alone            %7.2f fps, %6.1f ms processor time a frame\n"
      "  ratio %.2f (goal >= 0.8)\n",
      width, height, load[0], load[1], load[2], kRounds, kPerRound, ours, 1000.0 * rates[0].cpu / rates[0].frames,
      peer, 1000.0 * rates[1].cpu / rates[1].frames, rates[2].frames / rates[2].seconds,
      1000.0 * rates[2].cpu / rates[2].frames, ours / peer);
  state.counters["ours_fps"] = ours;
  state.counters["plain_fps"] = peer;
  state.counters["ratio"] = ours / peer;
}

}  // namespace

BENCHMARK(BM_PlanDefaultsAgainstPlain)->Arg(1920)->Arg(5760)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);
