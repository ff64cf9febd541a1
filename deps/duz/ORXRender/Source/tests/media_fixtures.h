// Media files the asset tests make themselves: ffmpeg's test patterns, remuxes
// that add a first subtitle packet or spherical boxes through our muxer, and
// the independent readers (ffprobe, exiftool, exiv2) the tests compare with.
#pragma once

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "knifebase/Process.h"

namespace orxrender_test {

// A valid two-lens offset of the oldest cameras, numbers with three decimals.
inline constexpr const char* kOffset =
    "2_160.000_160.000_160.000_0.000_0.000_0.000_160.000_480.000_160.000_0.000_0.000_180.000_640_320_528";

inline knife::ProcessResult RunTool(const std::vector<std::string>& argv) {
  knife::ProcessResult r = knife::RunProcess(argv);
  std::string line;
  for (const auto& a : argv) line += a + " ";
  EXPECT_TRUE(r.Succeeded()) << line;
  return r;
}

// Whether a collected log line equals `text` (or starts with it, with prefix).
inline bool Contains(const std::vector<std::string>& lines, const std::string& text, bool prefix = false) {
  for (const std::string& l : lines)
    if (prefix ? l.rfind(text, 0) == 0 : l == text) return true;
  return false;
}

// ffmpeg with quiet logging and overwrite, then the arguments.
inline bool Ffmpeg(std::vector<std::string> args) {
  args.insert(args.begin(), {"ffmpeg", "-v", "error", "-y", "-nostdin"});
  return RunTool(args).Succeeded();
}

inline nlohmann::json Ffprobe(const std::string& path, bool countFrames = false) {
  std::vector<std::string> argv = {"ffprobe", "-v", "error", "-show_streams", "-show_format", "-of", "json"};
  if (countFrames) argv.push_back("-count_frames");
  argv.push_back(path);
  const knife::ProcessResult r = RunTool(argv);
  return r.Succeeded() ? nlohmann::json::parse(r.output, nullptr, false) : nlohmann::json();
}

// The first stream of a codec type ("video", "audio"), or null.
inline nlohmann::json FirstStream(const nlohmann::json& probe, const std::string& type) {
  if (!probe.contains("streams")) return nullptr;
  for (const auto& s : probe["streams"])
    if (s.value("codec_type", "") == type) return s;
  return nullptr;
}

// Copies the first video stream of `input` into an MP4 through our muxer;
// with a subtitle packet of `subtitleBytes` bytes (> 0) written first, on a
// subtitle stream of its own; with `spherical` / `stereo` as the panorama
// boxes (empty: none). True on success.
bool Remux(const std::string& input, const std::string& output, int subtitleBytes, const std::string& spherical,
           const std::string& stereo);

}  // namespace orxrender_test
