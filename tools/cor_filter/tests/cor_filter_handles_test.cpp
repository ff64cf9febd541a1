// cor_filter runs the filters of the image-algorithm handles as the player
// does: the picture (an ffmpeg testsrc2 frame) goes in as a frame in a render
// pass, and each filter's module changes it; a size the handles refuse is a
// failure.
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

namespace fs = std::filesystem;

class CorFilterHandles : public testing::Test {
 protected:
  void SetUp() override {
    dir = llog_testing::ScratchTempDir() + "cor_filter_handles_" + std::to_string(::getpid());
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }
  // Status (-1 for a signal) and everything the program wrote.
  int run(const std::vector<std::string>& args, std::string& output) {
    std::vector<std::string> argv{"/bin/sh", "-c", "exec \"$0\" \"$@\" 2>&1"};
    argv.insert(argv.end(), args.begin(), args.end());
    const knife::ProcessResult r = knife::RunProcess(argv);
    output = r.output;
    return r.started && r.signal == 0 ? r.exitCode : -1;
  }
  std::string picture(int width, int height) {
    const std::string path = dir + "/in_" + std::to_string(width) + "x" + std::to_string(height) + ".png";
    std::string output;
    EXPECT_EQ(run({"ffmpeg", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                   "testsrc2=size=" + std::to_string(width) + "x" + std::to_string(height), "-frames:v", "1", path},
                  output),
              0)
        << output;
    return path;
  }
  std::string dir;
};

const char* const kFilters[] = {"HueliftFilter", "ColorRestorationUnderWaterFilter", "CartoonFilter"};

TEST_F(CorFilterHandles, EachHandleFilterChangesTheTestPicture) {
  const std::string in = picture(640, 360);
  const cv::Mat input = cv::imread(in, cv::IMREAD_COLOR);
  ASSERT_FALSE(input.empty());
  for (const char* filter : kFilters) {
    SCOPED_TRACE(filter);
    const std::string out = dir + "/" + filter + ".png";
    std::string output;
    ASSERT_EQ(run({COR_FILTER, in, out, "--filter", filter, "--assets", FILTER_ASSETS}, output), 0) << output;
    const cv::Mat result = cv::imread(out, cv::IMREAD_COLOR);
    ASSERT_EQ(result.size(), input.size());
    EXPECT_GT(cv::norm(result, cv::NORM_INF), 0.0) << "all black";
    cv::Mat diff;
    cv::absdiff(result, input, diff);
    // Not the input: a clear change somewhere (testsrc2 is already well
    // balanced, so the underwater correction moves it only a little).
    EXPECT_GT(cv::norm(diff, cv::NORM_INF), 5.0) << "the input unchanged";
  }
}

TEST_F(CorFilterHandles, ARefusedSizeIsAFailureAndWritesNothing) {
  const std::string in = picture(100, 100);
  for (const char* filter : kFilters) {
    SCOPED_TRACE(filter);
    const std::string out = dir + "/" + filter + "_small.png";
    std::string output;
    EXPECT_EQ(run({COR_FILTER, in, out, "--filter", filter, "--assets", FILTER_ASSETS}, output), 1) << output;
    EXPECT_NE(output.find(std::string("cor_filter: ") + filter + " did not process the picture"), std::string::npos)
        << output;
    EXPECT_NE(output.find("128 x 128"), std::string::npos) << output;
    EXPECT_FALSE(fs::exists(out));
  }
}

}  // namespace
