// Decoding a 3840x1920 HEVC clip of 240 frames through the pull reader and
// through `ffmpeg -threads N -i <clip> -f null -`, in one run, at 4 threads and
// at all cores. Two rates for each side:
// - total: frames over the whole run (opening and probing the file included;
//   for ffmpeg, the whole program from start to exit);
// - steady: frames after the first kSkipFrames over the time they took, both
//   taken from the moments frames come out: ours from each frame the reader
//   hands back, ffmpeg's from its progress reports (every 20 ms, written after
//   a frame leaves its loop, and once more at the end).
// One untimed run of each side comes first, so the file is in the page cache.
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

using Clock = std::chrono::steady_clock;

constexpr int kFrames = 240;
constexpr int kSkipFrames = 30;

// Only warnings and errors while measuring.
const bool kQuietLog = SetLogOption(0, "WARNING");

const std::string& Fixture() {
  static const std::string path = [] {
    std::string p = std::filesystem::temp_directory_path() /
                    ("zavavudi-bench-" + std::to_string(getpid()) + ".mp4");
    // Moving grain keeps the bit rate near a camera's (about 65 Mbit/s).
    std::string cmd = "ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=3840x1920:rate=30 "
                      "-vf noise=alls=20:allf=t -frames:v " + std::to_string(kFrames) +
                      " -c:v libx265 -preset ultrafast -pix_fmt yuv420p "
                      "-x265-params log-level=none:keyint=30 " + p;
    if (std::system(cmd.c_str()) != 0) throw std::runtime_error("fixture: " + cmd);
    static std::string cleanup = p;
    std::atexit([] { std::filesystem::remove(cleanup); });
    return p;
  }();
  return path;
}

double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

struct Rates {
  int frames = 0;
  double total = 0;   // seconds of the whole run
  double steady = 0;  // seconds from the reference frame to the last one
  int steady_frames = 0;
};

Rates DecodeWithReader(int threads) {
  const auto start = Clock::now();
  auto asset = std::make_shared<cor::MediaAsset>(Fixture());
  if (asset->Load(cor::kNoNetworkId)) throw std::runtime_error("load");
  auto track = asset->GetTracksWithMediaType(AVMEDIA_TYPE_VIDEO)[0];
  auto reader = std::make_shared<cor::MediaAssetReader>(asset);
  std::map<cor::OutputSettingKey, cor::any> settings;
  cor::SetSetting<cor::OutputSettingKey::kEnableVideoHwaccel>(settings, false);
  cor::SetSetting<cor::OutputSettingKey::kDecodeThreads>(settings, threads);
  auto output = std::make_shared<cor::MediaAssetReaderFrameOutput>(track, settings, nullptr);
  reader->AddOutput(output);
  if (reader->StartReading()) throw std::runtime_error("open decoder");
  Rates r;
  Clock::time_point reference, last;
  while (true) {
    std::shared_ptr<cor::MediaSample> s;
    if (output->NextSample(s)) throw std::runtime_error("decode");
    if (!s) break;
    if (!s->GetFrame()) continue;
    last = Clock::now();
    if (++r.frames == kSkipFrames) reference = last;
  }
  r.total = Seconds(start, last);
  r.steady = Seconds(reference, last);
  r.steady_frames = r.frames - kSkipFrames;
  return r;
}

Rates DecodeWithFfmpeg(int threads) {
  const std::string cmd = "ffmpeg -nostdin -v error -nostats -progress pipe:1 -stats_period 0.02 -threads " +
                          std::to_string(threads) + " -i " + Fixture() + " -map 0:v:0 -f null -";
  const auto start = Clock::now();
  FILE* pipe = popen(cmd.c_str(), "r");
  if (!pipe) throw std::runtime_error(cmd);
  Rates r;
  Clock::time_point reference;
  int reference_frames = -1;
  int frames = 0;
  char line[256];
  while (std::fgets(line, sizeof(line), pipe)) {
    if (std::sscanf(line, "frame=%d", &frames) == 1) {
      const auto now = Clock::now();
      if (reference_frames < 0 && frames >= kSkipFrames) {
        reference = now;
        reference_frames = frames;
      }
    } else if (std::string(line).rfind("progress=end", 0) == 0) {
      r.steady = Seconds(reference, Clock::now());
      r.frames = frames;
    }
  }
  if (pclose(pipe) != 0) throw std::runtime_error(cmd);
  r.total = Seconds(start, Clock::now());
  r.steady_frames = r.frames - reference_frames;
  return r;
}

void BM_PullReaderVsFfmpeg(benchmark::State& state) {
  const int threads = static_cast<int>(state.range(0));
  DecodeWithReader(threads);
  DecodeWithFfmpeg(threads);
  double ours_total = 0, ours_steady = 0, theirs_total = 0, theirs_steady = 0;
  for (auto _ : state) {
    const Rates ours = DecodeWithReader(threads);
    const Rates theirs = DecodeWithFfmpeg(threads);
    if (ours.frames != kFrames || theirs.frames != kFrames) throw std::runtime_error("frames missing");
    ours_total += ours.frames / ours.total;
    ours_steady += ours.steady_frames / ours.steady;
    theirs_total += theirs.frames / theirs.total;
    theirs_steady += theirs.steady_frames / theirs.steady;
    state.SetIterationTime(ours.total);
  }
  const double n = static_cast<double>(state.iterations());
  ours_total /= n;
  ours_steady /= n;
  theirs_total /= n;
  theirs_steady /= n;
  state.counters["reader_fps"] = ours_total;
  state.counters["reader_steady_fps"] = ours_steady;
  state.counters["ffmpeg_fps"] = theirs_total;
  state.counters["ffmpeg_steady_fps"] = theirs_steady;
  state.counters["ratio"] = ours_total / theirs_total;
  state.counters["steady_ratio"] = ours_steady / theirs_steady;
  std::printf(
      "threads %d, %d frames (steady: after the first %d): pull reader %.2f fps total, %.2f fps steady; "
      "ffmpeg %.2f fps total, %.2f fps steady; ratio total %.3f, steady %.3f\n",
      threads, kFrames, kSkipFrames, ours_total, ours_steady, theirs_total, theirs_steady,
      ours_total / theirs_total, ours_steady / theirs_steady);
}

BENCHMARK(BM_PullReaderVsFfmpeg)
    ->Arg(4)
    ->Arg(static_cast<int>(sysconf(_SC_NPROCESSORS_ONLN)))
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

}  // namespace
