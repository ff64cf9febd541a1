// Fixtures of the clip cache tests, made by the ffmpeg program once per test
// program: testsrc2 at 640x320, 30 fps, H.264 with a key frame every 15
// frames, in the time base 1/15360; the same picture whose frames start two
// frames later; and a file without video.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace cliptest {

struct ClipFiles {
  std::string dir;
  std::string video;    // 2 s, frames from pts 0
  std::string later;    // 2 s, frames from pts 1024 (two frames later)
  std::string noVideo;  // a sine tone only
};

const ClipFiles& Files();

inline constexpr int64_t kFrameTicks = 512;  // one frame at 30 fps in 1/15360

struct ProbedFrame {
  int64_t pts = 0;
  bool key = false;
};
// The video frames of the file as `ffprobe -show_frames` lists them.
std::vector<ProbedFrame> ProbeFrames(const std::string& file);

}  // namespace cliptest
