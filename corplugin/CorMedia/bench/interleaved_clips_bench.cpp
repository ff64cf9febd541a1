// Two clips asked in turn (a transition on the editor's timeline) beside one
// clip alone, through the hub, in one run.
//
// Both: consecutive getVideoFrameYUV calls of 1920 x 960 synthetic-camera
// clips (two lenses, the stitching model with stabilisation on), frame after
// frame; "interleaved" asks frame k of clip A, then frame k of clip B, then
// k + 1 of A, and so on; "alone" asks the frames of clip A one after
// another. Rates are frames delivered per second; the ratio is the cost of
// an interleaved frame over a frame alone.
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
#include "hub/MediaSourceHubImpl.h"

namespace {

namespace fs = std::filesystem;

constexpr int kW = 1920, kH = 960, kFrames = 60, kFps = 30;
constexpr const char* kOffset =
    "2_480.000_480.000_480.000_0.000_0.000_0.000_480.000_1440.000_480.000_0.000_0.000_180.000_1920_960_528";

using cormedia_bench::Seconds;

// Two clips of a rig turning at 10 degrees a second (one each way), two
// seconds at 30 fps.
struct Clips {
  cormedia_bench::ClipFolder folder{"cormedia_interleaved"};
  std::string a = Write("a.corv", 10.0), b = Write("b.corv", -10.0);
  std::string Write(const std::string& file, double degPerSecond) const {
    synthcam::Options o;
    o.offset = kOffset;
    o.frames = kFrames;
    o.fps = kFps;
    o.rotateDegPerSecond = degPerSecond;
    return folder.Write(file, o);
  }
};

void BM_InterleavedClips(benchmark::State& state) {
  static Clips clips;
  MediaSourceHubImpl hub;
  hub.initialize();
  if (!hub.prepare(clips.a) || !hub.prepare(clips.b)) {
    state.SkipWithError("prepare failed");
    return;
  }
  std::vector<uint8_t> y(size_t(kW) * kH), u(size_t(kW / 2) * (kH / 2)), v(u.size());
  uint8_t* planes[3] = {y.data(), u.data(), v.data()};
  int32_t strides[3] = {kW, kW / 2, kW / 2};
  const auto frame = [&](const std::string& path, int i) {
    if (hub.getVideoFrameYUV(int64_t(i) * 1000 / kFps, planes, strides, path) != 0)
      throw std::runtime_error("a frame answered -1 (no X display?)");
  };
  // Warm-up: both contexts built once, programs linked.
  for (int i = 0; i < 3; ++i) {
    frame(clips.a, i);
    frame(clips.b, i);
  }
  double alone = 0.0, interleaved = 0.0;
  int aloneFrames = 0, interleavedFrames = 0;
  for (auto _ : state) {
    const double t = Seconds([&] {
      for (int i = 3; i < kFrames; ++i) {
        frame(clips.a, i);
        frame(clips.b, i);
      }
    });
    interleaved += t;
    interleavedFrames += 2 * (kFrames - 3);
    alone += Seconds([&] {
      for (int i = 3; i < kFrames; ++i) frame(clips.a, i);
    });
    aloneFrames += kFrames - 3;
    state.SetIterationTime(t / (2 * (kFrames - 3)));
  }
  hub.finalize();
  const double interleavedFps = interleavedFrames / interleaved, aloneFps = aloneFrames / alone;
  state.counters["interleaved_fps"] = interleavedFps;
  state.counters["alone_fps"] = aloneFps;
  std::printf(
      "\n1920x960 synthetic dual fisheye clips -> 1920x960 YUV 4:2:0 panoramas (stitching model, stabilisation on)\n"
      "  ours, two clips in turn (A k, B k, A k+1, ...)  %8.2f frames/s\n"
      "  ours, one clip alone                           %8.2f frames/s\n"
      "  cost of an interleaved frame / a frame alone = %.2f\n",
      interleavedFps, aloneFps, aloneFps / interleavedFps);
  std::fflush(stdout);
}

BENCHMARK(BM_InterleavedClips)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
