// cor_transcode end to end on a 5760 × 2880 camera file of the synthetic
// camera (60 frames, 2 s, of a turning rig): the stitched export beside the same
// transcode with --no-stitch and beside ffmpeg's own road on the same file
// (decode, v360 from dual fisheye to equirectangular at the lenses' field of
// view, libx264 veryfast, ffmpeg's default threads), in interleaved rounds.
// Each cor_transcode run prints its frames per second over the frames (the
// set-up apart); ffmpeg's steady rate is taken from a run over the whole file
// less a run over its first frame. The benchmark prints the rates, their
// ratios and the load, the whole processes' seconds and their ratio, and
// the share of the frames' time each stage of the last stitched and
// unstitched runs took.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "Source/LensTables.h"
#include "knifebase/Process.h"
#include "synthcam/synth_camera.h"

namespace {

namespace fs = std::filesystem;

constexpr int kFrames = 60;

synthcam::Options BenchCamera() {
  synthcam::Options o;
  o.offset = synthcam::kDefaultOffset5760;
  o.frames = kFrames;
  o.rotateDegPerSecond = 30.0;
  return o;
}

// One run: its frames per second over the frames (and its stage line, and
// the whole process's seconds in `whole`).
double Run(const std::string& corv, const std::string& out, bool stitch, double& setup, double& whole,
           std::string& stages) {
  std::vector<std::string> argv{COR_TRANSCODE};
  if (!stitch) argv.push_back("--no-stitch");
  argv.push_back(corv);
  argv.push_back(out);
  const auto start = std::chrono::steady_clock::now();
  const knife::ProcessResult r = knife::RunProcess(argv);
  whole = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (!r.Succeeded()) throw std::runtime_error("cor_transcode failed: " + r.output);
  const size_t at = r.output.find("speed: ");
  double fps = 0;
  if (at == std::string::npos ||
      std::sscanf(r.output.c_str() + at, "speed: %lf frames/s over the frames (set-up %lf s)", &fps,
                  &setup) != 2)
    throw std::runtime_error("no speed line in: " + r.output);
  const size_t line = r.output.find("stages: ");
  stages = line == std::string::npos ? std::string("(no stage line)")
                                      : r.output.substr(line, r.output.find('\n', line) - line);
  const size_t shares = r.output.find("frame shares: ");
  if (shares != std::string::npos)
    stages += "; " + r.output.substr(shares, r.output.find('\n', shares) - shares);
  return fps;
}

// One run of ffmpeg's road over the first `frames` frames: its seconds.
double RunFfmpeg(const std::string& corv, const std::string& out, int frames) {
  char fov[32];
  std::snprintf(fov, sizeof(fov), "%.3f", orxrender::ResolveLensFovDegrees(16));
  const std::vector<std::string> argv{
      "ffmpeg", "-nostdin", "-v", "error", "-y", "-i", corv, "-map", "0:v:0", "-frames:v", std::to_string(frames),
      "-vf", std::string("v360=input=dfisheye:output=e:interp=linear:w=5760:h=2880:ih_fov=") + fov + ":iv_fov=" + fov,
      "-c:v", "libx264", "-preset", "veryfast", "-pix_fmt", "yuv420p", "-an", out};
  const auto start = std::chrono::steady_clock::now();
  const knife::ProcessResult r = knife::RunProcess(argv);
  const double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (!r.Succeeded()) throw std::runtime_error("ffmpeg failed: " + r.output);
  return t;
}

void BM_TranscodeStitchedAgainstPlain(benchmark::State& state) {
  static const synthcam::ScratchCameraFile file("cor_transcode_bench", BenchCamera());
  const std::string out = (fs::path(file.Folder()) / "out.mp4").string();
  const std::string outFfmpeg = (fs::path(file.Folder()) / "ffmpeg.mp4").string();
  double sumStitch = 0, sumPlain = 0, setupStitch = 0, setupPlain = 0, tAll = 0, tFirst = 0;
  double wholeStitch = 0, wholePlain = 0;
  int rounds = 0;
  std::string stagesStitch, stagesPlain;
  RunFfmpeg(file.Path(), outFfmpeg, 1);  // the file in the page cache, ffmpeg's libraries loaded
  for (auto _ : state) {
    double s1 = 0, s2 = 0, w1 = 0, w2 = 0;
    sumStitch += Run(file.Path(), out, true, s1, w1, stagesStitch);
    sumPlain += Run(file.Path(), out, false, s2, w2, stagesPlain);
    wholeStitch += w1;
    wholePlain += w2;
    tAll += RunFfmpeg(file.Path(), outFfmpeg, kFrames);
    tFirst += RunFfmpeg(file.Path(), outFfmpeg, 1);
    setupStitch += s1;
    setupPlain += s2;
    ++rounds;
    state.SetIterationTime(1.0);
  }
  double load[1] = {0};
  getloadavg(load, 1);
  const double stitch = sumStitch / rounds, plain = sumPlain / rounds;
  const double ffmpeg = rounds * (kFrames - 1) / std::max(tAll - tFirst, 1e-9);
  state.counters["stitch_fps"] = stitch;
  state.counters["no_stitch_fps"] = plain;
  state.counters["ffmpeg_v360_x264_fps"] = ffmpeg;
  std::printf(
      "cor_transcode of a 5760x2880 synthcam camera file, %d frames, %d interleaved rounds, load "
      "average %.1f: stitched %.2f frames/s (set-up %.1f s), --no-stitch %.2f frames/s (set-up "
      "%.1f s); stitched/no-stitch %.2f; ffmpeg decode + v360 + libx264 veryfast %.2f frames/s "
      "steady (first frame %.1f s); stitched/ffmpeg %.2f; processors %ld\n"
      "whole process: stitched %.2f s, --no-stitch %.2f s; stitched/no-stitch %.2f\nstitched %s\n"
      "--no-stitch %s\n",
      kFrames, rounds, load[0], stitch, setupStitch / rounds, plain, setupPlain / rounds,
      stitch / plain, ffmpeg, tFirst / rounds, stitch / ffmpeg, sysconf(_SC_NPROCESSORS_ONLN),
      wholeStitch / rounds, wholePlain / rounds, wholePlain / wholeStitch, stagesStitch.c_str(),
      stagesPlain.c_str());
}

BENCHMARK(BM_TranscodeStitchedAgainstPlain)->UseManualTime()->Iterations(2)->Unit(benchmark::kSecond);

}  // namespace
