// cor_single_hdr on Vulkan (lavapipe here) against the CPU back end: the
// same picture within the tolerance of the back ends' own comparison, and
// auto resolving to vulkan where a device answers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "dark_picture_run.h"

namespace {

class CorSingleHdrVulkan : public DarkPictureRun {
 protected:
  CorSingleHdrVulkan() : DarkPictureRun("cor_single_hdr_vk_") {}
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
