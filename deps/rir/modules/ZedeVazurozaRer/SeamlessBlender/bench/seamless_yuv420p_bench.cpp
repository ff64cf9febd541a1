// The YUV420P seamless blender (type 9) on the synthetic camera's 5760 × 2880
// dual-fisheye frames, beside FFmpeg's v360 filter on the same frames in the
// same run.
//
// Ours: a panorama of 5760 × 2880, seam mode 4 (dynamic stitcher), belt level
// 0, blend width 16 degrees, blendFrame per frame over a turning rig; the
// split re-runs the frames as setFrame (seam update) and
// blendImageWithNotSetImage (the template blend on the updated maps). Our
// pools are fixed: 20 seamless workers, 16 template workers, 10 remap workers.
//
// FFmpeg: `ffmpeg -filter_threads N -f rawvideo -pix_fmt yuv420p -s 5760x2880
// -i FRAMES -vf v360=input=dfisheye:output=e:interp=linear:w=5760:h=2880:
// ih_fov=F:iv_fov=F -f null -`, N the cores this process may use, F the lens
// field of view; steady state from runs over K frames (the frames played five
// times) and over one frame: (K − 1) / (t_K − t_1), each the best of three.
#include <benchmark/benchmark.h>
#include <sched.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "Source/LensTables.h"
#include "stitch_setup.h"
#include "synthcam/synth_camera.h"

namespace {

constexpr int kW = 5760, kH = 2880, kFrames = 6;

double Seconds(const std::function<void()>& fn) {
  const auto start = std::chrono::steady_clock::now();
  fn();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

int CoresInUse() {
  cpu_set_t set;
  CPU_ZERO(&set);
  return sched_getaffinity(0, sizeof(set), &set) == 0 ? CPU_COUNT(&set) : 1;
}

struct Frames {
  std::vector<std::vector<cv::Mat>> planes;  // per frame: Y, U, V
  std::string rawPath;                       // the same frames for ffmpeg
  Frames() {
    synthcam::Options o;
    o.offset = synthcam::kDefaultOffset5760;
    o.frames = kFrames;
    o.rotateDegPerSecond = 30.0;
    std::string error;
    auto cam = synthcam::SynthCamera::Create(o, error);
    if (!cam) throw std::runtime_error(error);
    rawPath = (std::filesystem::temp_directory_path() /
               ("seamless_bench_" + std::to_string(::getpid()) + ".yuv"))
                  .string();
    std::ofstream raw(rawPath, std::ios::binary);
    for (int f = 0; f < kFrames; ++f) {
      planes.push_back(cor_stitch::ToPlanes(cam->RenderFrame(f), 9));
      for (const cv::Mat& p : planes.back())
        raw.write(reinterpret_cast<const char*>(p.data), static_cast<std::streamsize>(p.total()));
    }
    if (!raw) throw std::runtime_error("cannot write " + rawPath);
  }
  ~Frames() { std::filesystem::remove(rawPath); }
};

// ffmpeg over the first `frames` frames of the file played `loops` times.
double RunFfmpeg(const std::string& raw, int frames, int threads, double fov, int loops = 1) {
  char fovText[32];
  std::snprintf(fovText, sizeof(fovText), "%.3f", fov);
  const std::string cmd = "ffmpeg -nostdin -v error -filter_threads " + std::to_string(threads) +
                          " -stream_loop " + std::to_string(loops - 1) + " -f rawvideo -pix_fmt yuv420p -s 5760x2880 -i '" + raw +
                          "' -frames:v " + std::to_string(frames) +
                          " -vf v360=input=dfisheye:output=e:interp=linear:w=5760:h=2880:ih_fov=" +
                          fovText + ":iv_fov=" + fovText + " -f null - >/dev/null 2>&1";
  int rc = 0;
  const double t = Seconds([&] { rc = std::system(cmd.c_str()); });
  if (rc != 0) throw std::runtime_error("ffmpeg failed: " + cmd);
  return t;
}

void BM_SeamlessYuv420p(benchmark::State& state) {
  static Frames frames;
  std::string error;
  auto blender = cor_stitch::MakeBlender(9, synthcam::kDefaultOffset5760, kW, kH, kW, kH, error);
  if (!blender) {
    state.SkipWithError(error.c_str());
    return;
  }
  std::vector<cv::Mat> pano = cor_stitch::PanoramaPlanes(9, kW, kH);
  for (int i = 0; i < 2; ++i) blender->blendFrame(frames.planes[i], pano);  // warm-up
  double tOurs = 0;
  int k = 0;
  for (auto _ : state) {
    const auto& in = frames.planes[k++ % kFrames];
    const double t = Seconds([&] {
      if (blender->blendFrame(in, pano) != 0) throw std::runtime_error("blendFrame failed");
    });
    tOurs += t;
    state.SetIterationTime(t);
  }
  double tSet = 0, tBlend = 0;
  for (int i = 0; i < kFrames; ++i) {
    tSet += Seconds([&] { blender->setFrame(frames.planes[i]); });
    tBlend += Seconds([&] { blender->blendImageWithNotSetImage(frames.planes[i], pano); });
  }

  const int n = CoresInUse();
  const double fov = orxrender::ResolveLensFovDegrees(16);
  RunFfmpeg(frames.rawPath, 1, n, fov);  // warm-up (page cache)
  // K = the frames played five times over; the best of three runs each.
  constexpr int kLoops = 5, kK = kFrames * kLoops;
  double t1 = 1e30, tK = 1e30;
  for (int r = 0; r < 3; ++r) {
    t1 = std::min(t1, RunFfmpeg(frames.rawPath, 1, n, fov));
    tK = std::min(tK, RunFfmpeg(frames.rawPath, kK, n, fov, kLoops));
  }
  const double oursFps = static_cast<double>(state.iterations()) / tOurs;
  const double v360Fps = (kK - 1) / std::max(tK - t1, 1e-9);
  state.counters["ours_fps"] = oursFps;
  state.counters["v360_fps"] = v360Fps;
  state.counters["ratio"] = oursFps / v360Fps;
  std::printf(
      "5760x2880 yuv420p dual fisheye -> 5760x2880 panorama: ours (type 9, seam mode 4) %.2f "
      "frames/s (setFrame %.1f ms + blendImageWithNotSetImage %.1f ms per frame); ffmpeg v360 "
      "-filter_threads %d (ih_fov %.1f) %.2f frames/s steady over %d frames; ours/v360 %.2f\n",
      oursFps, 1e3 * tSet / kFrames, 1e3 * tBlend / kFrames, n, fov, v360Fps, kK - 1,
      oursFps / v360Fps);
}

BENCHMARK(BM_SeamlessYuv420p)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(12);

}  // namespace
