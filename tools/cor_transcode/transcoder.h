// Re-encodes the video track of a camera file as an H.264 equirectangular
// 360-degree MP4, through the media framework's pull reader and writer.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>

namespace cor_transcode {

struct TranscodeOptions {
  // Container-level tags of the output (e.g. make, model).
  std::map<std::string, std::string> tags;
  std::string preset = "veryfast";
  // Called after each frame: frames done, frames expected (0 when unknown).
  std::function<void(int64_t, int64_t)> progress;
};

struct TranscodeResult {
  int64_t frames = 0;
  double duration_seconds = 0.0;
  int width = 0;
  int height = 0;
  std::string encoder;
};

// False with a message in error on any failure; the output path then keeps
// whatever it held before.
bool Transcode(const std::string& input, const std::string& output, const TranscodeOptions& options,
               TranscodeResult& result, std::string& error);

}  // namespace cor_transcode
