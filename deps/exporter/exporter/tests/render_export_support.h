// What the timeline export tests share: clips made by the ffmpeg program
// (testsrc2 with a 440 Hz tone that clicks at every whole second), a run of
// the export job to its one final state, and the read-back of an exported
// file: ffprobe's stream facts, the frame codes of the test frame render and
// the clicks of the decoded audio.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

extern "C" {
#include <libavutil/pixfmt.h>
}

#include "exporter/renderExporter.h"
#include "exporter_testing/MediaFiles.h"
#include "test_frame_render.h"

namespace cor::testing_support {

inline void PrintTo(const FrameCode& c, std::ostream* os) { *os << "{clip " << c.clipIndex << ", " << c.mediaTimeMs << " ms}"; }

// testsrc2 at size and rate for seconds, libx264; with the clicking tone
// (48 kHz stereo, AAC unless another codec is named) unless silent; the video starts videoDelay seconds
// after the audio.
inline bool MakeClip(const std::string& file, int fps, double seconds, bool withAudio, double videoDelay = 0.0,
                     const std::string& codec = "libx264", const std::string& audioCodec = "aac") {
  std::vector<std::string> args;
  if (videoDelay > 0) args.insert(args.end(), {"-itsoffset", std::to_string(videoDelay)});
  args.insert(args.end(), {"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=" + std::to_string(fps) + ":duration=" +
                                                    std::to_string(seconds)});
  if (withAudio) {
    args.insert(args.end(), {"-f", "lavfi", "-i",
                             "aevalsrc=exprs=0.1*sin(2*PI*440*t)+0.8*lt(mod(t\\,1)\\,0.003):s=48000:c=stereo:d=" +
                                 std::to_string(seconds + videoDelay)});
  }
  args.insert(args.end(), {"-c:v", codec, "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-g",
                           std::to_string(fps)});
  if (codec == "libx265") args.insert(args.end(), {"-x265-params", "log-level=none"});
  if (withAudio) args.insert(args.end(), {"-c:a", audioCodec, "-b:a", "128k"});
  args.push_back(file);
  return Ffmpeg(args);
}

struct ExportOutcome {
  std::mutex mutex;
  std::condition_variable cv;
  int finals = 0;
  Exporter::State state = Exporter::kStateMessage;
  int32_t code = -1;
  std::shared_ptr<Error> error;
  std::vector<int32_t> messages;
  std::vector<double> progress;
};

struct ExportOptions {
  std::shared_ptr<FrameRender> render = std::make_shared<TestFrameRender>();
  // Replaces the default configure-render callback (the render above).
  RenderExporter::ConfigureRenderCallback configure;
  std::function<void(RenderExporter&)> setup;
  bool cancelAtOnce = false;
};

// The configuration of the tests: the code frame's size, software coding,
// one queue slot more than the default.
inline std::shared_ptr<ExporterInfo> CodeFrameInfo(const std::string& dest, const std::string& cacheDir, int fps) {
  auto info = std::make_shared<ExporterInfo>();
  info->destFile = dest;
  info->cacheDir = cacheDir;
  info->width = kCodeFrameSize;
  info->height = kCodeFrameSize;
  info->bitrate = 1000000;
  info->fps = fps;
  info->softwareEncoder = true;
  info->softwareDecoder = true;
  info->jobQueueSize = 3;
  info->writerQueueSize = 3;
  return info;
}

// Runs the job to its final state, releases and drops it; the outcome holds
// every report.
inline void RunExport(const std::vector<std::shared_ptr<ExporterClip>>& clips, std::shared_ptr<ExporterInfo> info,
                      ExportOptions options, ExportOutcome& o) {
  auto job = std::make_shared<RenderExporter>(clips, nullptr, info);
  job->stateCallback = [&o](Exporter::State s, int32_t code, const std::shared_ptr<Error>& e) {
    std::lock_guard<std::mutex> lock(o.mutex);
    if (s == Exporter::kStateMessage) {
      o.messages.push_back(code);
      return;
    }
    ++o.finals;
    o.state = s;
    o.code = code;
    o.error = e;
    o.cv.notify_all();
  };
  job->progressCallback = [&o](double p) {
    std::lock_guard<std::mutex> lock(o.mutex);
    o.progress.push_back(p);
  };
  auto render = options.render;
  job->SetConfigureRenderCallback(options.configure
                                      ? options.configure
                                      : [render](const ClipInfo&, std::shared_ptr<FrameRenderInfo>& r,
                                                 const TransformRenderInfo&) {
                                          r->render = render;
                                          return true;
                                        });
  // The code frames are planar YUV 4:2:0.
  job->SetPixelFormatCallback([](AVPixelFormat& f) { f = AV_PIX_FMT_YUV420P; });
  if (options.setup) options.setup(*job);
  job->Start();
  if (options.cancelAtOnce) job->Cancel();
  {
    std::unique_lock<std::mutex> lock(o.mutex);
    o.cv.wait(lock, [&o] { return o.finals > 0; });
  }
  job->Release();
  job.reset();
}

struct StreamFacts {
  int64_t frames = 0;
  double duration = 0;
  double startTime = 0;
  std::string avgFrameRate;
  int64_t sampleRate = 0;
  int64_t channels = 0;
};

// ffprobe's view of the first stream of a kind ("v" or "a"), frames counted
// by decoding.
inline StreamFacts ProbeStream(const std::string& file, const std::string& kind) {
  StreamFacts f;
  const auto j = Ffprobe({"-count_frames", "-select_streams", kind + ":0", "-show_entries",
                          "stream=nb_read_frames,duration,start_time,avg_frame_rate,sample_rate,channels"},
                         file);
  if (j.is_null() || !j.contains("streams") || j["streams"].empty()) return f;
  const auto& s = j["streams"][0];
  auto number = [&s](const char* key) { return s.contains(key) ? std::stod(s[key].get<std::string>()) : 0.0; };
  f.frames = static_cast<int64_t>(number("nb_read_frames"));
  f.duration = number("duration");
  f.startTime = number("start_time");
  if (s.contains("avg_frame_rate")) f.avgFrameRate = s["avg_frame_rate"].get<std::string>();
  f.sampleRate = static_cast<int64_t>(number("sample_rate"));
  if (s.contains("channels")) f.channels = s["channels"].get<int64_t>();
  return f;
}

inline std::vector<char> ReadFileBytes(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The codes of every decoded frame, in presentation order.
inline std::vector<CodePair> DecodeCodes(const std::string& file) {
  const std::string raw = file + ".gray";
  std::vector<CodePair> codes;
  if (!Ffmpeg({"-i", file, "-map", "0:v", "-f", "rawvideo", "-pix_fmt", "gray", raw})) return codes;
  const auto bytes = ReadFileBytes(raw);
  std::filesystem::remove(raw);
  constexpr size_t kFrame = kCodeFrameSize * kCodeFrameSize;
  for (size_t at = 0; at + kFrame <= bytes.size(); at += kFrame)
    codes.push_back(ReadCodes(reinterpret_cast<const uint8_t*>(bytes.data() + at), kCodeFrameSize));
  return codes;
}

// Output times (ms) of the clicks in the decoded audio: where the mono mix
// first rises above 0.4 after at least 100 ms below it.
inline std::vector<double> DecodeClicksMs(const std::string& file) {
  const std::string raw = file + ".f32";
  std::vector<double> clicks;
  if (!Ffmpeg({"-i", file, "-map", "0:a", "-ac", "1", "-ar", "48000", "-f", "f32le", raw})) return clicks;
  const auto bytes = ReadFileBytes(raw);
  std::filesystem::remove(raw);
  const auto* x = reinterpret_cast<const float*>(bytes.data());
  const size_t n = bytes.size() / sizeof(float);
  const double start = ProbeStream(file, "a").startTime * 1000.0;
  int64_t last = -100000;
  for (size_t i = 0; i < n; ++i) {
    if (std::abs(x[i]) < 0.4f) continue;
    if (static_cast<int64_t>(i) - last > 4800) clicks.push_back(start + i * 1000.0 / 48000.0);
    last = static_cast<int64_t>(i);
  }
  return clicks;
}

}  // namespace cor::testing_support
