// The fixture of cor_vision's tests on clips: a temporary folder, frames
// encoded into one lossless clip with ffmpeg, cor_vision run on it and its
// JSON lines read back.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>
#include <opencv2/imgcodecs.hpp>

#include "knifebase/Process.h"
#include "llog_testing/scratch_folder.h"

namespace cor_vision_test {

// Gives each test a folder of its own, turns frames made in memory into a clip there, runs the
// program on it and parses what it prints.
class ClipTest : public testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes running side by side out of each other's folder.
    dir = llog_testing::ScratchTempDir() + "cor_vision_clips_" + std::to_string(::getpid());
    std::filesystem::create_directories(dir);
  }
  void TearDown() override { std::filesystem::remove_all(dir); }

  // Frames as PNG files, then one lossless clip.
  std::string Encode(const std::vector<cv::Mat>& frames, const std::string& name) {
    for (size_t i = 0; i < frames.size(); i++) {
      char file[64];
      std::snprintf(file, sizeof file, "/f%04zu.png", i);
      EXPECT_TRUE(cv::imwrite(dir + file, frames[i]));
    }
    const std::string clip = dir + "/" + name + ".mkv";
    // ffmpeg's %04d pattern must match the names written above.
    const knife::ProcessResult r = knife::RunProcess({"ffmpeg", "-loglevel", "error", "-y", "-framerate", "30", "-i",
                                                      dir + "/f%04d.png", "-c:v", "ffv1", clip});
    EXPECT_EQ(r.exitCode, 0) << r.output;
    // Leftover pictures would join the next clip: after five frames, a clip of three would also
    // pick up f0003 and f0004.
    for (size_t i = 0; i < frames.size(); i++) {
      char file[64];
      std::snprintf(file, sizeof file, "/f%04zu.png", i);
      std::filesystem::remove(dir + file);
    }
    return clip;
  }

  knife::ProcessResult Run(const std::vector<std::string>& args) {
    std::vector<std::string> argv{COR_VISION};
    argv.insert(argv.end(), args.begin(), args.end());
    return knife::RunProcess(argv);
  }

  static std::vector<nlohmann::json> Lines(const std::string& output) {
    std::vector<nlohmann::json> lines;
    std::istringstream in(output);
    for (std::string line; std::getline(in, line);) {
      // Lines not starting with a brace are skipped, while a broken JSON line throws and fails the
      // test.
      if (!line.empty() && line[0] == '{') lines.push_back(nlohmann::json::parse(line));
    }
    return lines;
  }

  // Has no trailing slash, so names appended to it begin with one.
  std::string dir;
};

}  // namespace cor_vision_test
