// cor_transcode: re-encodes a camera video as an H.264 MP4, with its audio
// and a camera-motion track from the trailer's gyro samples, printing what the
// metadata trailer says about the camera. By default every frame is stitched
// with the trailer's lens offset into an equirectangular panorama tagged as
// 360-degree video; --no-stitch keeps the two fisheye images side by side, as
// recorded, without such tags.
//
//   cor_transcode [--verbose] [--no-stitch] [--size WxH] IN.corv OUT.mp4
#include <sys/prctl.h>

#include <charconv>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <iostream>
#include <string>
#include <system_error>
#include <vector>

extern "C" {
#include <libavutil/log.h>
}

#include "llog/llog.h"
#include "llog/program_help.h"
#include "stitch_stage.h"
#include "trailer_info/trailer_info.h"
#include "transcoder.h"

namespace {

int Usage() {
  std::cerr << "usage: cor_transcode [--verbose] [--no-stitch] [--size WxH] IN.corv OUT.mp4\n";
  return 2;
}

int Fail(const std::string& message) {
  std::cerr << "cor_transcode: error: " << message << "\n";
  return 1;
}

// The maker's name leads the camera type ("<maker> <model words>").
std::string MakerOf(const std::string& camera_type) {
  const auto space = camera_type.find(' ');
  return space == std::string::npos ? camera_type : camera_type.substr(0, space);
}

// "WxH" with even sizes from 2 to 16384.
bool ParseSize(const std::string& text, int& width, int& height) {
  const char* p = text.data();
  const char* end = p + text.size();
  auto r = std::from_chars(p, end, width);
  if (r.ec != std::errc() || r.ptr == end || *r.ptr != 'x') return false;
  r = std::from_chars(r.ptr + 1, end, height);
  if (r.ec != std::errc() || r.ptr != end) return false;
  auto fine = [](int v) { return v >= 2 && v <= 16384 && v % 2 == 0; };
  return fine(width) && fine(height);
}

}  // namespace

// The program; `staged_output` is the output path once a transcode to it starts.
int Run(int argc, char** argv, std::string& staged_output) {
  if (llog::AsksForHelp(argc, argv))
    return llog::PrintHelp("usage: cor_transcode [--verbose] [--no-stitch] [--size WxH] IN.corv OUT.mp4",
                           {{"--verbose", "the media framework's and FFmpeg's log lines too"},
                            {"--no-stitch", "keep the two fisheye images side by side, without 360-degree tags"},
                            {"--size WxH", "the panorama size, even, 2 to 16384"}},
                           {{0, "OUT.mp4 was written"}, {1, "a failure, with a message; OUT.mp4 left as it was"},
                            {2, "bad arguments"}});
  std::vector<std::string> paths;
  bool verbose = false;
  bool stitch = true;
  int pano_width = 0, pano_height = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--verbose")
      verbose = true;
    else if (a == "--no-stitch")
      stitch = false;
    else if (a == "--size") {
      if (i + 1 >= argc || !ParseSize(argv[++i], pano_width, pano_height)) return Usage();
    } else if (!a.empty() && a[0] == '-')
      return Usage();
    else
      paths.push_back(a);
  }
  if (paths.size() != 2) return Usage();
  const std::string input = paths[0];
  const std::string output = paths[1];
  if (!verbose) {
    // The framework's and FFmpeg's chatter only when asked for.
    SetLogOption(0, "WARNING");
    av_log_set_level(AV_LOG_ERROR);
  }
  std::error_code ec;
  if (input == output || std::filesystem::equivalent(input, output, ec))
    return Fail("input and output are the same file");

  // What a killed run to this output left beside it goes first.
  cor_transcode::RemoveStaged(output);
  cor_tools::TrailerInfo info;
  std::string error;
  if (!cor_tools::ReadTrailerInfo(input, info, error)) return Fail(error);
  std::cout << "trailer version: " << info.version << "\n"
            << "camera type: " << (info.camera_type.empty() ? "(none)" : info.camera_type) << "\n"
            << "serial number: " << (info.serial_number.empty() ? "(none)" : info.serial_number) << "\n"
            << "offset: " << (info.offset.empty() ? "(none)" : info.offset) << "\n"
            << "gyro samples: " << (info.has_gyro ? std::to_string(info.gyro_samples) : "none") << "\n";

  // The offset must be good before anything is written.
  if (stitch && !cor_transcode::CheckStitchOffset(info.offset, error))
    return Fail(error + " (--no-stitch copies the fisheye images as recorded)");

  cor_transcode::TranscodeOptions options;
  options.stitch = stitch;
  options.offset = info.offset;
  options.panorama_width = pano_width;
  options.panorama_height = pano_height;
  options.gyro = info.gyro;
  // The samples' clock: the trailer's time of the first frame, else the first sample's.
  options.gyro_time_of_first_frame_ms = info.has_first_frame_time ? info.first_frame_time_ms
                                        : info.gyro.empty()      ? 0
                                                                 : info.gyro.front().timestamp;
  if (!info.camera_type.empty()) {
    options.tags["make"] = MakerOf(info.camera_type);
    options.tags["model"] = info.camera_type;
  }
  int last_tenth = -1;
  options.progress = [&](int64_t done, int64_t total) {
    const int tenth = total > 0 ? int(done * 10 / total) : 0;
    if (tenth != last_tenth || done == total) {
      last_tenth = tenth;
      std::cout << "progress: " << done << "/" << total << " frames\n" << std::flush;
    }
  };

  cor_transcode::TranscodeResult result;
  staged_output = output;
  if (!cor_transcode::Transcode(input, output, options, result, error)) return Fail(error);
  char duration[32];
  std::snprintf(duration, sizeof(duration), "%.3f", result.duration_seconds);
  std::cout << "audio: " << result.audio << "\n"
            << "camera motion: "
            << (result.motion_samples > 0 ? std::to_string(result.motion_samples) + " gyro samples in a camm track"
                                          : std::string("none (no gyro samples in the trailer)"))
            << "\n";
  char speed[128];
  std::snprintf(speed, sizeof(speed), "speed: %.2f frames/s over the frames (set-up %.2f s)",
                result.frames_seconds > 0 ? double(result.frames) / result.frames_seconds : 0.0,
                result.setup_seconds);
  std::cout << speed << "\n";
  if (result.frames > 0 && result.frames_seconds > 0) {
    // Each stage's busy time over the frames' wall time (the stages overlap,
    // so the shares add up to more than 100 % when they keep each other busy).
    auto share = [&](double seconds) { return 100.0 * seconds / result.frames_seconds; };
    auto perFrame = [&](double seconds) { return 1e3 * seconds / double(result.frames); };
    char stages[256];
    std::snprintf(stages, sizeof(stages),
                  "stages: decode %.0f %% (%.1f ms a frame), stitch %.0f %% (%.1f ms), encode %.0f %% "
                  "(%.1f ms) of the frames' time",
                  share(result.decode_seconds), perFrame(result.decode_seconds),
                  share(result.stitch_seconds), perFrame(result.stitch_seconds),
                  share(result.encode_seconds), perFrame(result.encode_seconds));
    std::cout << stages << "\n";
    // The same busy times as shares of their sum: what part of a frame's
    // work each stage is (these add up to 100 %).
    const double busy = result.decode_seconds + result.stitch_seconds + result.encode_seconds;
    if (busy > 0) {
      auto part = [&](double seconds) { return 100.0 * seconds / busy; };
      char shares[160];
      std::snprintf(shares, sizeof(shares),
                    "frame shares: decode %.1f %%, stitch %.1f %%, encode %.1f %% of the stages' "
                    "work a frame",
                    part(result.decode_seconds), part(result.stitch_seconds),
                    part(result.encode_seconds));
      std::cout << shares << "\n";
    }
  }
  std::cout << "done: " << output << ": " << result.frames << " frames, " << duration << " s, "
            << result.width << "x" << result.height << " H.264"
            << (result.encoder.empty() ? "" : " (" + result.encoder + ")")
            << (result.stitched ? ", an equirectangular panorama (stitched, 360-degree tags)\n"
                                : ", the two fisheye images side by side (not stitched, no 360-degree tags)\n");
  return 0;
}

int main(int argc, char** argv) {
  // The process takes its memory in small pages. Its frames, the encoder's
  // look-ahead and the stitcher's maps are several GB of new memory, most
  // of it in the first seconds; in huge pages each fault clears 2 MB and, on
  // a machine whose memory is taken by other processes and the file cache,
  // first waits for the kernel to compact or reclaim a free 2 MB block: a
  // 5760 x 2880 stitch spent over a third of its processor time there.
  prctl(PR_SET_THP_DISABLE, 1, 0, 0, 0);
  // What fails inside the libraries (an OpenCV error, memory, a failed task,
  // a stopped pool) ends the program with its message; what was staged for
  // the output goes, and the output path keeps what it held.
  std::string staged_output;
  try {
    return Run(argc, argv, staged_output);
  } catch (const std::exception& e) {
    if (!staged_output.empty()) cor_transcode::RemoveStaged(staged_output);
    return Fail(e.what());
  } catch (...) {
    if (!staged_output.empty()) cor_transcode::RemoveStaged(staged_output);
    return Fail("an unknown error");
  }
}
