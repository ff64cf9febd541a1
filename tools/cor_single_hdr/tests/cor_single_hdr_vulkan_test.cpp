// cor_single_hdr on Vulkan (lavapipe here) against the CPU back end: the
// same picture within the tolerance of the back ends' own comparison, and
// auto resolving to vulkan where a device answers.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "knifebase/Process.h"

namespace {

class CorSingleHdrVulkan : public testing::Test {
 protected:
  void SetUp() override {
    dir = testing::TempDir() + "cor_single_hdr_vk_" + std::to_string(::getpid());
    std::filesystem::create_directories(dir);
    // A smooth picture darkened to a third, written losslessly.
    cv::Mat m(270, 480, CV_8UC3);
    for (int y = 0; y < m.rows; y++)
      for (int x = 0; x < m.cols; x++)
        m.at<cv::Vec3b>(y, x) = cv::Vec3b(static_cast<uint8_t>(10 + x / 8), static_cast<uint8_t>(5 + y / 6),
                                          static_cast<uint8_t>(15 + (x + y) / 12));
    ASSERT_TRUE(cv::imwrite(dir + "/dark.png", m));
  }
  void TearDown() override { std::filesystem::remove_all(dir); }

  cv::Mat run(const std::vector<std::string>& args, const std::string& name, std::string* output = nullptr) {
    std::vector<std::string> argv{COR_SINGLE_HDR, dir + "/dark.png", dir + "/" + name};
    argv.insert(argv.end(), args.begin(), args.end());
    const knife::ProcessResult r = knife::RunProcess(argv);
    EXPECT_TRUE(r.Succeeded()) << r.output;
    if (output) *output = r.output;
    return cv::imread(dir + "/" + name, cv::IMREAD_COLOR);
  }
  std::string dir;
};

TEST_F(CorSingleHdrVulkan, SamePictureAsTheCpu) {
  for (const char* version : {"1", "2"}) {
    SCOPED_TRACE(version);
    std::string text;
    const cv::Mat gpu = run({"--version", version, "--compute", "vulkan", "--frames", "3"}, "gpu.png", &text);
    EXPECT_NE(text.find("compute type: vulkan"), std::string::npos) << text;
    const cv::Mat cpu = run({"--version", version, "--compute", "cpu", "--frames", "3"}, "cpu.png");
    ASSERT_FALSE(gpu.empty());
    ASSERT_EQ(gpu.size(), cpu.size());
    cv::Mat diff;
    cv::absdiff(gpu, cpu, diff);
    double worst = 0;
    cv::minMaxLoc(diff.reshape(1), nullptr, &worst);
    const double mean = cv::mean(diff.reshape(1))[0];
    std::printf("version %s: max %.0f, mean %.3f\n", version, worst, mean);
    // The bounds of the back ends' own comparison on smooth content; the
    // first version's gain magnifies its rounding in this dark picture's
    // shadows a little more.
    EXPECT_LE(worst, std::string(version) == "1" ? 8.0 : 4.0);
    EXPECT_LT(mean, std::string(version) == "1" ? 0.75 : 0.5);
    // An image (not a stream) through auto: vulkan, BGRA from the first
    // version's image answer written as a colour picture.
    const cv::Mat image = run({"--version", version}, "image.jpg", &text);
    EXPECT_NE(text.find("compute type: vulkan"), std::string::npos) << text;
    EXPECT_EQ(image.size(), cpu.size());
  }
}

}  // namespace
