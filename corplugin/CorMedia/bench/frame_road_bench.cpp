// The hub's frame road on llvmpipe beside ffmpeg's v360, in one run on the
// same clip at N threads.
//
// Ours: consecutive getVideoFrameYUV calls (decode on this thread, the
// hand-over, upload, colour conversion, the stitching model with
// stabilisation on, read-back into the caller's planes) of a 3840 x 1920
// synthetic-camera clip turning slowly, with its gyro rates, in steady state
// after a warm-up; llvmpipe with LP_NUM_THREADS = N.
//
// ffmpeg: `ffmpeg -filter_threads N -i CLIP -vf v360=input=dfisheye:output=e:
// ih_fov=F:iv_fov=F:w=3840:h=1920 -f null -` (decode and v360); steady state
// from a run over K frames and one over one frame: (K - 1) / (t_K - t_1).
//
// N: LP_NUM_THREADS when set, else 15. The goal is ours >= 0.25 x v360.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "CorMedia/MediaSourceHub.h"
#include "bench_clips.h"
#include "Source/LensTables.h"
#include "hub/MediaSourceHubImpl.h"
#include "knifebase/Process.h"
#include "synthcam/synth_camera.h"

namespace {

namespace fs = std::filesystem;

constexpr int kW = 3840, kH = 1920, kFrames = 30, kFps = 30;

int Threads() {
  static const int n = [] {
    const char* given = std::getenv("LP_NUM_THREADS");
    if (given && std::atoi(given) > 0) return std::atoi(given);
    setenv("LP_NUM_THREADS", "15", 1);
    return 15;
  }();
  return n;
}

using cormedia_bench::Seconds;

// The clip: the default synthetic camera (two lenses of type 16, 3840 x 1920)
// turning at 10 degrees a second about the vertical, one second at 30 fps.
struct Clip {
  cormedia_bench::ClipFolder folder{"cormedia_frame_road"};
  std::string path = folder.Write("clip.corv", [] {
    synthcam::Options o;
    o.frames = kFrames;
    o.fps = kFps;
    o.rotateDegPerSecond = 10.0;
    return o;
  }());
};

double RunV360(const std::string& clip, int frames, int n) {
  const std::string fov = std::to_string(orxrender::ResolveLensFovDegrees(16));
  return Seconds([&] {
    const auto r = knife::RunProcess({"ffmpeg", "-v", "error", "-nostdin", "-filter_threads", std::to_string(n), "-i",
                                      clip, "-frames:v", std::to_string(frames), "-vf",
                                      "v360=input=dfisheye:output=e:ih_fov=" + fov + ":iv_fov=" + fov +
                                          ":w=3840:h=1920",
                                      "-f", "null", "-"});
    if (!r.Succeeded()) throw std::runtime_error("ffmpeg v360: " + r.output);
  });
}

void BM_FrameRoad(benchmark::State& state) {
  const int n = Threads();
  static Clip clip;
  MediaSourceHubImpl hub;
  hub.initialize();
  if (!hub.prepare(clip.path)) {
    state.SkipWithError("prepare failed");
    return;
  }
  std::vector<uint8_t> y(size_t(kW) * kH), u(size_t(kW / 2) * (kH / 2)), v(u.size());
  uint8_t* planes[3] = {y.data(), u.data(), v.data()};
  int32_t strides[3] = {kW, kW / 2, kW / 2};
  const auto frame = [&](int i) {
    if (hub.getVideoFrameYUV(int64_t(i) * 1000 / kFps, planes, strides, clip.path) != 0)
      throw std::runtime_error("a frame answered -1 (no X display?)");
  };
  // Warm-up: the context built, programs linked, the decoder running.
  for (int i = 0; i < 5; ++i) frame(i);
  RunV360(clip.path, 1, n);
  double ours = 0.0, v3601 = 0.0, v360K = 0.0;
  int oursFrames = 0, rounds = 0;
  for (auto _ : state) {
    const double t = Seconds([&] {
      for (int i = 5; i < kFrames; ++i) frame(i);
    });
    ours += t;
    oursFrames += kFrames - 5;
    v3601 += RunV360(clip.path, 1, n);
    v360K += RunV360(clip.path, kFrames, n);
    ++rounds;
    state.SetIterationTime(t / (kFrames - 5));
  }
  hub.finalize();
  const double oursFps = oursFrames / ours;
  const double v360Fps = rounds * (kFrames - 1) / std::max(v360K - v3601, 1e-9);
  state.counters["ours_fps"] = oursFps;
  state.counters["v360_fps"] = v360Fps;
  state.counters["N"] = n;
  std::printf(
      "\n3840x1920 synthetic dual fisheye clip -> 3840x1920 YUV 4:2:0 panorama, N = %d threads (LP_NUM_THREADS, "
      "-filter_threads), %d rounds of %d frames\n"
      "  ours (getVideoFrameYUV: decode, hand-over, stitching model, stabilisation on, llvmpipe) %8.2f fps\n"
      "  ffmpeg v360 (decode, dfisheye -> e)                                                    %8.2f fps\n"
      "  ours / v360 = %.3f (goal >= 0.25)\n",
      n, rounds, kFrames - 5, oursFps, v360Fps, oursFps / v360Fps);
  std::fflush(stdout);
}

BENCHMARK(BM_FrameRoad)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
