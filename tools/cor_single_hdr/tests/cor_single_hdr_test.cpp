// cor_single_hdr on a dark JPEG made by ffmpeg: the picture keeps its size
// (ffprobe) and its shadows come out brighter; failures write nothing.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include "knifebase/Process.h"
#include "llog_testing/scratch_folder.h"

namespace {

// Both tests run against a folder that SetUp fills and TearDown deletes, so neither sees the
// other's files. The process id in its name keeps test processes running side by side apart.
class CorSingleHdrTool : public testing::Test {
 protected:
  void SetUp() override {
    dir = llog_testing::ScratchTempDir() + "cor_single_hdr_" + std::to_string(::getpid());
    std::filesystem::create_directories(dir);
    // A test pattern darkened to a third of its level.
    ASSERT_TRUE(knife::RunProcess({"ffmpeg", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                                   "testsrc2=size=320x180", "-vf", "lutrgb=r=val/3:g=val/3:b=val/3",
                                   "-frames:v", "1", dir + "/dark.jpg"})
                    .Succeeded());
  }
  void TearDown() override { std::filesystem::remove_all(dir); }

  knife::ProcessResult run(const std::vector<std::string>& args) {
    std::vector<std::string> argv{COR_SINGLE_HDR};
    argv.insert(argv.end(), args.begin(), args.end());
    return knife::RunProcess(argv);
  }
  // A tool that did not start or was ended by a signal gives -1, so a crash can't pass for an
  // expected status of 1 or 2.
  int exitCode(const std::vector<std::string>& args) {
    const knife::ProcessResult r = run(args);
    return r.started && r.signal == 0 ? r.exitCode : -1;
  }
  // The text keeps ffprobe's line end, so callers compare with "320x180\n".
  std::string probeSize(const std::string& file) {
    return knife::RunProcess({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                              "stream=width,height", "-of", "csv=p=0:s=x", file})
        .output;
  }
  std::string dir;
};

TEST_F(CorSingleHdrTool, BrightensTheShadowsOfAJpeg) {
  const cv::Mat in = cv::imread(dir + "/dark.jpg", cv::IMREAD_GRAYSCALE);
  ASSERT_FALSE(in.empty());
  // The mask is taken from the input once and used for both means below, so the same pixels are
  // compared before and after.
  const cv::Mat shadows = in < 60;
  // With an empty mask cv::mean gives 0 for both pictures and the comparison would say nothing
  // about shadows.
  ASSERT_GT(cv::countNonZero(shadows), 1000);
  // The empty entry runs the defaults: version 1, automatic compute type, BGR, one image. The last
  // goes through the video path with its closing flush; i420 works here because 320 and 180 are
  // both even.
  const std::vector<std::vector<std::string>> ways = {
      {},
      {"--version", "2"},
      {"--version", "1", "--compute", "cpu", "--format", "bgra", "--soft", "--detail", "0.5"},
      {"--version", "2", "--compute", "auto", "--format", "i420", "--frames", "3"},
  };
  int n = 0;
  for (const auto& way : ways) {
    // A file of its own for each way keeps an earlier result from standing in for a later one.
    const std::string out = dir + "/out" + std::to_string(n++) + ".png";
    std::vector<std::string> args{dir + "/dark.jpg", out};
    args.insert(args.end(), way.begin(), way.end());
    const knife::ProcessResult r = run(args);
    ASSERT_TRUE(r.Succeeded()) << r.output;
    EXPECT_NE(r.output.find("compute type: "), std::string::npos) << r.output;
    // The tool prints this line before it writes OUT, so it vouches for the enhancement alone; the
    // exit status covers the writing.
    EXPECT_NE(r.output.find("status: rir 0:ok"), std::string::npos) << r.output;
    EXPECT_EQ(probeSize(out), "320x180\n");
    const cv::Mat result = cv::imread(out, cv::IMREAD_GRAYSCALE);
    ASSERT_EQ(result.size(), in.size());
    EXPECT_GT(cv::mean(result, shadows)[0], cv::mean(in, shadows)[0] + 4.0) << out;
  }
}

TEST_F(CorSingleHdrTool, FailuresExitNonZeroAndWriteNothing) {
  const std::string in = dir + "/dark.jpg", out = dir + "/bad.png";
  { std::FILE* f = std::fopen((dir + "/garbage.jpg").c_str(), "wb"); std::fputs("not a picture", f); std::fclose(f); }
  // Status 2 comes from the argument parser, before the picture is read. OpenCL with version 2
  // parses well and is refused when the enhancer opens, hence 1; the missing folder fails only at
  // the final write.
  const std::pair<std::vector<std::string>, int> cases[] = {
      {{in}, 2},
      {{in, out, "--version", "3"}, 2},
      {{in, out, "--compute", "metal"}, 2},
      {{in, out, "--format", "rgb"}, 2},
      {{in, out, "--frames", "0"}, 2},
      {{in, out, "--detail"}, 2},
      {{in, out, "--compute", "opencl", "--version", "2"}, 1},
      {{dir + "/missing.jpg", out}, 1},
      {{dir + "/garbage.jpg", out}, 1},
      {{in, dir + "/no-such-folder/out.png"}, 1},
  };
  for (const auto& [args, code] : cases) {
    EXPECT_EQ(exitCode(args), code) << args.back();
  }
  EXPECT_FALSE(std::filesystem::exists(out));
  // Run again for its text: when opening fails, the tool still names the compute type asked for.
  const knife::ProcessResult refused = run({in, out, "--compute", "opencl", "--version", "2"});
  EXPECT_NE(refused.output.find("compute type: opencl"), std::string::npos) << refused.output;
  EXPECT_NE(refused.output.find("status: rir -3:unspport"), std::string::npos) << refused.output;
  // Nothing but the fixtures is left in the folder.
  int files = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir)) files++;
  // The two are dark.jpg and garbage.jpg; a partial file under another name would make three,
  // which the check on out would miss.
  EXPECT_EQ(files, 2);
}

}  // namespace
