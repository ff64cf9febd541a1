// cor_transcode on inputs it cannot stitch: a library's exception ends it
// with the message and nothing left beside the output, and offsets that give
// no usable lens are refused before anything is written.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "sample_writer.h"
#include "tool_run.h"

namespace {

namespace fs = std::filesystem;

using tool_test::ToolRun;

ToolRun RunTranscode(const std::vector<std::string>& args, long long limit = 0) {
  return tool_test::RunTool(COR_TRANSCODE, args, limit);
}

class TranscodeRepairs : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("cor_transcode_repairs_" + std::string(testing::UnitTest::GetInstance()
                                                       ->current_test_info()
                                                       ->name()) +
            "_" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // A one-second camera file of two 64-pixel lenses whose trailer carries
  // `offset` (empty: the sample's own).
  std::string Camera(const std::string& name, const std::string& offset) {
    corv_sample::SampleOptions o;
    o.lens_size = 64;
    o.offset = offset;
    std::string error;
    const std::string path = (dir_ / name).string();
    EXPECT_EQ(corv_sample::MakeVideo(path, o, error), 0) << error;
    return path;
  }
  // The names in the work folder.
  std::vector<std::string> Files() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  fs::path dir_;
};

// A panorama that does not fit the memory the program may use: OpenCV's
// allocation error ends the program with its message and status 1.
TEST_F(TranscodeRepairs, ALibraryExceptionEndsTheProgramWithItsMessage) {
  if (!tool_test::kCanLimitAddressSpace)
    GTEST_SKIP() << "the sanitizers reserve more address space than the limit";
  const std::string corv = Camera("in.corv", "");
  const ToolRun run =
      RunTranscode({"--size", "8192x4096", corv, (dir_ / "out.mp4").string()}, 1500000000LL);
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_NE(run.err.find("cor_transcode: error: OpenCV"), std::string::npos) << run.err;
  EXPECT_EQ(Files(), std::vector<std::string>{"in.corv"});
}

}  // namespace
