// The tools' standard output holds what their help says and nothing else:
// cor_footage one JSON line per file (meta, export) or one line per picture
// (thumb), cor_stitch its one line about the panorama; the libraries' timing
// lines and the engine's messages stay in the log. Run on a synthcam camera
// video and frame, with the dynamic stitching of a new project on.
#include <cstdio>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "knifebase/Process.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kOffset =
    "2_480.000_480.000_480.000_0.000_0.000_0.000_480.000_1440.000_480.000_0.000_0.000_180.000_1920_960_528";

struct Outcome {
  int code = -1;
  std::string out;  // standard output alone
};

Outcome run(const std::vector<std::string>& argv) {
  const knife::ProcessResult r = knife::RunProcess(argv);
  return {r.started && r.signal == 0 ? r.exitCode : -1, r.output};
}

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> all;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) all.push_back(line);
  return all;
}

class ToolOutput : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = fs::temp_directory_path() / ("tool_output_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    const Outcome made = run({SYNTHCAM_PROGRAM, "--offset", kOffset, "--out", (dir_ / "frames").string(), "--frames",
                          "15", "--fps", "30", "--rotate", "0,0,1,30", "--corv", video().string(), "--corp",
                          photo().string()});
    ASSERT_EQ(made.code, 0) << made.out;
  }
  static void TearDownTestSuite() { fs::remove_all(dir_); }
  static fs::path video() { return dir_ / "VID_20260101_120000_00_001.corv"; }
  static fs::path photo() { return dir_ / "IMG_20260101_120000_00_002.corp"; }
  static fs::path dir_;
};

fs::path ToolOutput::dir_;

// Every line of cor_footage's standard output is one JSON object, for its
// metadata and its export; its thumb command writes one line per picture.
TEST_F(ToolOutput, CorFootagePrintsOnlyItsJsonLinesAndItsPictureLines) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    bool json;
  } cases[] = {
      {"meta", {"meta", video().string()}, true},
      {"export", {"export", video().string(), (dir_ / "out.mp4").string(), "--size", "960x480"}, true},
      {"thumb", {"thumb", video().string(), (dir_ / "thumb.png").string(), "--size", "320x160"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> argv{COR_FOOTAGE};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const Outcome r = run(argv);
    ASSERT_EQ(r.code, 0) << r.out;
    const std::vector<std::string> printed = lines(r.out);
    ASSERT_FALSE(printed.empty());
    for (const std::string& line : printed) {
      if (c.json) {
        const nlohmann::json parsed = nlohmann::json::parse(line, nullptr, false);
        EXPECT_TRUE(parsed.is_object()) << "not a JSON line: " << line;
      } else {
        EXPECT_EQ(line, (dir_ / "thumb.png").string() + ": 320 x 160");
      }
    }
  }
}

// The export's line gives the rate the file was written at, as ffprobe
// reads it: 29.97 for a 30000/1001 camera file, not the rate rounded to 30.
TEST_F(ToolOutput, CorFootageExportSaysTheRateItWrote) {
  const fs::path clip = dir_ / "VID_20260101_120000_00_003.corv";
  const Outcome made = run({SYNTHCAM_PROGRAM, "--offset", kOffset, "--out", (dir_ / "frames_2997").string(),
                            "--frames", "10", "--fps", "30000/1001", "--corv", clip.string()});
  ASSERT_EQ(made.code, 0) << made.out;
  const fs::path out = dir_ / "out_2997.mp4";
  const Outcome r = run({COR_FOOTAGE, "export", clip.string(), out.string(), "--size", "960x480"});
  ASSERT_EQ(r.code, 0) << r.out;
  const nlohmann::json line = nlohmann::json::parse(lines(r.out).back(), nullptr, false);
  ASSERT_TRUE(line.is_object()) << r.out;
  const Outcome probed = run({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                              "stream=r_frame_rate", "-of", "default=noprint_wrappers=1:nokey=1", out.string()});
  ASSERT_EQ(probed.code, 0);
  int num = 0, den = 0;
  ASSERT_EQ(std::sscanf(probed.out.c_str(), "%d/%d", &num, &den), 2) << probed.out;
  ASSERT_GT(den, 0);
  EXPECT_NEAR(line.value("fps", 0.0), double(num) / den, 0.0005) << line.dump() << " against " << probed.out;
}

// cor_stitch, with its seam search on, says what it wrote in one line.
TEST_F(ToolOutput, CorStitchPrintsOnlyItsLineAboutThePanorama) {
  const Outcome r = run({COR_STITCH, "--offset", kOffset, photo().string(), (dir_ / "pano.png").string()});
  ASSERT_EQ(r.code, 0) << r.out;
  const std::vector<std::string> printed = lines(r.out);
  ASSERT_EQ(printed.size(), 1u) << r.out;
  EXPECT_EQ(printed[0].rfind("cor_stitch: ", 0), 0u) << printed[0];
}

}  // namespace
