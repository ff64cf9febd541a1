// Decoding a 5760x2880 HEVC file through the pull reader, measured in the
// same run as `ffmpeg -threads N -i <file> -f null -`; prints the ratio.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include "av_toolbox/media_asset.h"
#include "editor2/reader/MediaAssetReader.h"
#include "editor2/reader/MediaAssetReaderOutput.h"
#include "llog/llog.h"

namespace {

// Only warnings and errors while measuring.
const bool kQuietLog = SetLogOption(0, "WARNING");

const std::string& Fixture() {
  static const std::string path = [] {
    std::string p = std::filesystem::temp_directory_path() /
                    ("zavavudi-bench-" + std::to_string(getpid()) + ".mp4");
    std::string cmd = "ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=5760x2880:rate=30 -t 2 "
                      "-c:v libx265 -preset ultrafast -pix_fmt yuv420p "
                      "-x265-params log-level=none:keyint=30 " + p;
    if (std::system(cmd.c_str()) != 0) throw std::runtime_error("fixture: " + cmd);
    static std::string cleanup = p;
    std::atexit([] { std::filesystem::remove(cleanup); });
    return p;
  }();
  return path;
}

// Frames decoded through the pull reader, and the seconds it took.
int DecodeWithReader(int threads, double* seconds) {
  auto start = std::chrono::steady_clock::now();
  auto asset = std::make_shared<cor::MediaAsset>(Fixture());
  if (asset->Load(cor::kNoNetworkId)) throw std::runtime_error("load");
  auto track = asset->GetTracksWithMediaType(AVMEDIA_TYPE_VIDEO)[0];
  auto reader = std::make_shared<cor::MediaAssetReader>(asset);
  std::map<cor::OutputSettingKey, cor::any> settings;
  settings[cor::OutputSettingKey::kDecodeThreads] = threads;
  auto output = std::make_shared<cor::MediaAssetReaderFrameOutput>(track, settings, nullptr);
  reader->AddOutput(output);
  if (reader->StartReading()) throw std::runtime_error("open decoder");
  int frames = 0;
  while (true) {
    std::shared_ptr<cor::MediaSample> s;
    if (output->NextSample(s)) throw std::runtime_error("decode");
    if (!s) break;
    ++frames;
  }
  *seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return frames;
}

// Seconds of one ffmpeg run; `frames` > 0 stops after that many frames.
double RunFfmpeg(int threads, int frames = 0) {
  std::string cmd = "ffmpeg -nostdin -v error -threads " + std::to_string(threads) + " -i " +
                    Fixture() + (frames > 0 ? " -frames:v " + std::to_string(frames) : "") +
                    " -f null -";
  auto start = std::chrono::steady_clock::now();
  if (std::system(cmd.c_str()) != 0) throw std::runtime_error(cmd);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_PullReaderVsFfmpeg(benchmark::State& state) {
  const int threads = static_cast<int>(state.range(0));
  Fixture();
  double ours_total = 0, theirs_total = 0, startup_total = 0;
  int frames = 0;
  for (auto _ : state) {
    double ours = 0;
    frames = DecodeWithReader(threads, &ours);
    double theirs = RunFfmpeg(threads);
    // The program's start-up, probing and first frame, to see the steady rate.
    startup_total += RunFfmpeg(threads, 1);
    ours_total += ours;
    theirs_total += theirs;
    state.SetIterationTime(ours);
  }
  const double n = static_cast<double>(state.iterations());
  const double ours_fps = frames / (ours_total / n);
  const double ffmpeg_fps = frames / (theirs_total / n);
  state.counters["frames"] = frames;
  state.counters["reader_fps"] = ours_fps;
  state.counters["ffmpeg_fps"] = ffmpeg_fps;
  const double ffmpeg_steady_fps = (frames - 1) / ((theirs_total - startup_total) / n);
  state.counters["ratio"] = ours_fps / ffmpeg_fps;
  state.counters["ffmpeg_steady_fps"] = ffmpeg_steady_fps;
  std::printf(
      "threads %d: pull reader %.2f fps, ffmpeg %.2f fps, ratio %.3f "
      "(ffmpeg without its start-up %.2f fps, ratio %.3f)\n",
      threads, ours_fps, ffmpeg_fps, ours_fps / ffmpeg_fps, ffmpeg_steady_fps,
      ours_fps / ffmpeg_steady_fps);
}

BENCHMARK(BM_PullReaderVsFfmpeg)
    ->Arg(4)
    ->Arg(static_cast<int>(sysconf(_SC_NPROCESSORS_ONLN)))
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

}  // namespace
