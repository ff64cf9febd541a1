// Media files made at test time by the ffmpeg program, and what ffprobe reads
// from them: the fixtures and the independent reference of the export tests.
#pragma once

#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "knifebase/Process.h"

namespace cor::testing_support {

// A folder of its own under the system's temporary folder, removed with the
// object.
class ScratchDir {
 public:
  explicit ScratchDir(const std::string& name)
      : path_(std::filesystem::temp_directory_path() /
              (name + "_" + std::to_string(getpid()))) {
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
  ~ScratchDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  std::string File(const std::string& name) const { return (path_ / name).string(); }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Runs ffmpeg quietly with these arguments (after "-nostdin -v error -y").
inline bool Ffmpeg(const std::vector<std::string>& args) {
  std::vector<std::string> argv{"ffmpeg", "-nostdin", "-v", "error", "-y"};
  argv.insert(argv.end(), args.begin(), args.end());
  return knife::RunProcess(argv).Succeeded();
}

// ffprobe's JSON for these arguments and the file; null when it fails.
inline nlohmann::json Ffprobe(const std::vector<std::string>& args, const std::string& file) {
  std::vector<std::string> argv{"ffprobe", "-v", "error", "-of", "json"};
  argv.insert(argv.end(), args.begin(), args.end());
  argv.push_back(file);
  const auto r = knife::RunProcess(argv);
  if (!r.Succeeded()) return nullptr;
  return nlohmann::json::parse(r.output, nullptr, false);
}

// "1/15360" as a pair.
inline std::pair<int64_t, int64_t> ParseRational(const std::string& text) {
  const auto slash = text.find('/');
  return {std::stoll(text.substr(0, slash)), std::stoll(text.substr(slash + 1))};
}

// The nearest millisecond of a time stamp in a time base, halves away from 0.
inline int64_t StampMs(int64_t stamp, const std::pair<int64_t, int64_t>& timeBase) {
  return std::llround(static_cast<double>(stamp) * timeBase.first * 1000.0 / timeBase.second);
}

// The presentation times (ms) of the decoded frames of the first stream of a
// kind ("v" or "a"), as ffprobe's decoder gives them.
inline std::vector<int64_t> ProbeFrameTimesMs(const std::string& file, const std::string& kind) {
  const auto j = Ffprobe({"-select_streams", kind + ":0", "-show_entries",
                          "stream=time_base:frame=pts"},
                         file);
  std::vector<int64_t> out;
  if (j.is_null()) return out;
  const auto tb = ParseRational(j["streams"][0]["time_base"].get<std::string>());
  for (const auto& f : j["frames"])
    if (f.contains("pts")) out.push_back(StampMs(f["pts"].get<int64_t>(), tb));
  return out;
}

}  // namespace cor::testing_support
