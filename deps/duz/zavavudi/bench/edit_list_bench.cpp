// Reading a clip whose MP4 edit list holds N entries: N - 1 edits of 1 ms
// that each show the clip's first picture, then the clip (two seconds of
// 128 x 64 H.264 with B-frames in one group of pictures, and AAC). FFmpeg's
// index then holds each edit's samples up to the next key frame, hidden but
// the first: about 60 samples an edit. Both sides read every video frame the
// file shows, in one run, at 301, 3001 and 100 000 entries: ours through
// the pull reader (frame output, software decoder), the peer as
// `ffmpeg -threads 1 -i <clip> -map 0:v:0 -fps_mode passthrough -f framemd5 -`
// (the whole program from start to exit), each on one decoding thread; and
// ours on the clip alone (the same file without its edit list). Counters:
// the frames each side gave, each side's seconds and ffmpeg's over ours,
// and our time over our time for the clip alone (the cost of the entries:
// near 1 where it does not grow with them).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>

#include "av_toolbox/media_asset.h"
#include "editor2/reader/MediaAssetReader.h"
#include "editor2/reader/MediaAssetReaderOutput.h"
#include "llog/llog.h"

namespace {

using Clock = std::chrono::steady_clock;

const bool kQuietLog = SetLogOption(0, "WARNING");

std::string Folder() {
  static const std::string dir = [] {
    const std::string d =
        (std::filesystem::temp_directory_path() / ("zavavudi-edit-bench-" + std::to_string(getpid()))).string();
    std::filesystem::create_directories(d);
    static std::string cleanup = d;
    std::atexit([] { std::filesystem::remove_all(cleanup); });
    return d;
  }();
  return dir;
}

void Run(const std::string& cmd) {
  if (std::system(cmd.c_str()) != 0) throw std::runtime_error("fixture: " + cmd);
}

std::string Source() {
  const std::string source = Folder() + "/clip.mp4";
  if (!std::filesystem::exists(source))
    Run("ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=128x64:rate=30 -f lavfi -i "
        "sine=frequency=440:sample_rate=48000 -t 2 -c:v libx264 -preset veryfast -crf 8 -pix_fmt yuv420p "
        "-c:a aac " + source);
  return source;
}

std::string Clip(int entries) {
  const std::string source = Source();
  const std::string out = Folder() + "/many_" + std::to_string(entries) + ".mp4";
  if (!std::filesystem::exists(out))
    Run("/usr/bin/python3 " EDIT_LIST_WRITER " " + source + " " + out + " many:" + std::to_string(entries) +
        ":media");
  return out;
}

int OurFrames(const std::string& file) {
  auto asset = std::make_shared<cor::MediaAsset>(file);
  if (asset->Load(cor::kNoNetworkId)) throw std::runtime_error("load: " + file);
  auto track = asset->GetTracksWithMediaType(AVMEDIA_TYPE_VIDEO).at(0);
  auto reader = std::make_shared<cor::MediaAssetReader>(asset);
  std::map<cor::OutputSettingKey, cor::any> settings;
  cor::SetSetting<cor::OutputSettingKey::kEnableVideoHwaccel>(settings, false);
  auto output = std::make_shared<cor::MediaAssetReaderFrameOutput>(track, settings, nullptr);
  reader->AddOutput(output);
  reader->StartReading();
  int frames = 0;
  while (true) {
    std::shared_ptr<cor::MediaSample> s;
    if (output->NextSample(s) || !s) break;
    ++frames;
  }
  return frames;
}

int FfmpegFrames(const std::string& file) {
  const std::string cmd = "ffmpeg -nostdin -v error -threads 1 -i " + file +
                          " -map 0:v:0 -fps_mode passthrough -f framemd5 - | grep -vc '^#'";
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) throw std::runtime_error("ffmpeg: " + cmd);
  int frames = -1;
  if (std::fscanf(p, "%d", &frames) != 1) frames = -1;
  pclose(p);
  return frames;
}

double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

void BM_EditListOfManyEntries(benchmark::State& state) {
  const std::string file = Clip(static_cast<int>(state.range(0)));
  const std::string alone = Source();
  double ours = 0, peer = 0, clip = 0;
  int ourFrames = 0, peerFrames = 0;
  for (auto _ : state) {
    const auto a = Clock::now();
    ourFrames = OurFrames(file);
    const auto b = Clock::now();
    peerFrames = FfmpegFrames(file);
    const auto c = Clock::now();
    OurFrames(alone);
    const auto d = Clock::now();
    ours += Seconds(a, b);
    peer += Seconds(b, c);
    clip += Seconds(c, d);
    state.SetIterationTime(Seconds(a, b));
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["frames_ours"] = ourFrames;
  state.counters["frames_ffmpeg"] = peerFrames;
  // Our reader gives a picture that edits repeat once, held over them: the
  // two sides are compared by the time each takes to read the file.
  state.counters["seconds_ours"] = ours / n;
  state.counters["seconds_ffmpeg"] = peer / n;
  state.counters["seconds_clip_alone"] = clip / n;
  state.counters["ffmpeg_over_ours"] = peer / ours;
  state.counters["ours_over_clip_alone"] = ours / clip;
}

BENCHMARK(BM_EditListOfManyEntries)->Arg(301)->Arg(3001)->Iterations(2)->UseManualTime()->Unit(benchmark::kMillisecond);
// FFmpeg's own read of 100 000 entries takes minutes: one round.
BENCHMARK(BM_EditListOfManyEntries)->Arg(100000)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
