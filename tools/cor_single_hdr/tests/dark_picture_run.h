// The fixture of the tool's back-end tests: a smooth picture darkened to a
// third, written losslessly into a temporary folder, and runs of the tool
// on it.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include "knifebase/Process.h"
#include "llog_testing/scratch_folder.h"

class DarkPictureRun : public testing::Test {
 protected:
  explicit DarkPictureRun(const char* folder) : folder_(folder) {}
  void SetUp() override {
    dir = llog_testing::ScratchTempDir() + folder_ + std::to_string(::getpid());
    std::filesystem::create_directories(dir);
    cv::Mat m(270, 480, CV_8UC3);
    for (int y = 0; y < m.rows; y++)
      for (int x = 0; x < m.cols; x++)
        m.at<cv::Vec3b>(y, x) = cv::Vec3b(static_cast<uint8_t>(10 + x / 8), static_cast<uint8_t>(5 + y / 6),
                                          static_cast<uint8_t>(15 + (x + y) / 12));
    ASSERT_TRUE(cv::imwrite(dir + "/dark.png", m));
  }
  void TearDown() override { std::filesystem::remove_all(dir); }

  // The tool on the picture with args; OUT read back (empty when not written).
  cv::Mat run(const std::vector<std::string>& args, const std::string& name, std::string* output = nullptr) {
    std::vector<std::string> argv{COR_SINGLE_HDR, dir + "/dark.png", dir + "/" + name};
    argv.insert(argv.end(), args.begin(), args.end());
    const knife::ProcessResult r = knife::RunProcess(argv);
    EXPECT_TRUE(r.Succeeded()) << r.output;
    if (output) *output = r.output;
    return cv::imread(dir + "/" + name, cv::IMREAD_COLOR);
  }
  std::string dir;

 private:
  const char* folder_;
};
