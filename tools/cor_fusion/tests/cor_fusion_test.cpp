// cor_fusion on a pair of panoramas made here (one with a colour gain), and
// on inputs it must refuse.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "knifebase/Process.h"
#include "rir/gpu_availability.h"
#include "llog_testing/scratch_folder.h"

namespace {

// Runs the built program as a separate process and judges it by exit status, printed text and the
// pictures it leaves. SetUp draws a smooth panorama and a copy with a known gain per channel into
// a scratch folder, which TearDown removes. The one test first runs the good pair through each
// algorithm, then checks the compute type chosen, and last goes through a table of inputs that
// must be refused without output.
class CorFusionTool : public testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes running at the same time out of each other's folder.
    dir = llog_testing::ScratchTempDir() + "cor_fusion_" + std::to_string(::getpid());
    std::filesystem::create_directories(dir);
    cv::Mat left(128, 256, CV_8UC3);
    for (int y = 0; y < 128; ++y) {
      for (int x = 0; x < 256; ++x) {
        const double th = (y + 0.5) * CV_PI / 128, ph = x * 2 * CV_PI / 256;
        // The channels stay within 60 to 160, 80 to 160 and 85 to 175, so even the gain of 1.1
        // below clips nothing. The sine and cosine of ph close smoothly where the left and right
        // edges meet.
        left.at<cv::Vec3b>(y, x) = {uint8_t(110 + 50 * std::sin(th) * std::cos(ph)),
                                    uint8_t(120 + 40 * std::sin(th) * std::sin(ph)), uint8_t(130 + 45 * std::cos(th))};
      }
    }
    cv::Mat right;
    // The gains are in blue, green, red order. On the seam columns 64 and 192 blue is about 110
    // and becomes about 94, a step of some 16 levels, while green does not differ.
    cv::multiply(left, cv::Scalar(0.85, 1.0, 1.1), right);
    cv::imwrite(dir + "/left.png", left);
    cv::imwrite(dir + "/right.png", right);
  }
  void TearDown() override { std::filesystem::remove_all(dir); }
  std::string dir;
};

TEST_F(CorFusionTool, CorrectsAPairAndRefusesBadInput) {
  for (const char* algo : {"mlp", "mgp", "mvc"}) {
    const auto r = knife::RunProcess({COR_FUSION, "--algo", algo, "--type", "cpu", dir + "/left.png",
                                      dir + "/right.png", dir + "/l.png", dir + "/r.png"});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    double before = 0, after = 0;
    ASSERT_EQ(std::sscanf(r.output.substr(r.output.find("seam step before")).c_str(),
                          "seam step before: %lf levels\nseam step after: %lf", &before, &after),
              2)
        << r.output;
    // The correction has to remove more than 65% of the step: from 10 levels it must come below
    // 3.5.
    EXPECT_LT(after, 0.35 * before) << algo << "\n" << r.output;
    EXPECT_NE(r.output.find("compute type: cpu"), std::string::npos);
    EXPECT_EQ(cv::imread(dir + "/l.png").size(), cv::Size(256, 128));
  }
  // MGP on auto stays on the CPU; MLP on OpenCL where a device answers.
  auto r = knife::RunProcess({COR_FUSION, "--algo", "mgp", dir + "/left.png", dir + "/right.png", dir + "/l.png",
                              dir + "/r.png"});
  EXPECT_EQ(r.exitCode, 0) << r.output;
  EXPECT_NE(r.output.find("compute type: cpu"), std::string::npos) << r.output;
  if (rir::isOpencl2Avaliable()) {
    r = knife::RunProcess({COR_FUSION, "--type", "4", dir + "/left.png", dir + "/right.png", dir + "/l.png",
                           dir + "/r.png"});
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_NE(r.output.find("compute type: opencl"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("seam step after"), std::string::npos) << r.output;
  }
  // Twice as wide as high like the others, so only its size, unequal to left.png, can get it
  // refused.
  cv::imwrite(dir + "/small.png", cv::Mat(64, 128, CV_8UC3, cv::Scalar::all(9)));
  struct Bad {
    std::vector<std::string> args;
    int code;
  };
  // Status 2 stands for arguments refused while parsing, 1 for a failure after that. The "vulkan"
  // row expects 1, so the name has to parse as a compute type and fail later.
  const Bad bad[] = {
      {{dir + "/missing.png", dir + "/right.png", dir + "/o1.png", dir + "/o2.png"}, 1},
      {{dir + "/left.png", dir + "/small.png", dir + "/o1.png", dir + "/o2.png"}, 1},
      {{"--type", "vulkan", dir + "/left.png", dir + "/right.png", dir + "/o1.png", dir + "/o2.png"}, 1},
      {{"--algo", "what", dir + "/left.png", dir + "/right.png", dir + "/o1.png", dir + "/o2.png"}, 2},
      {{dir + "/left.png"}, 2},
  };
  for (const Bad& b : bad) {
    std::vector<std::string> argv = {COR_FUSION};
    argv.insert(argv.end(), b.args.begin(), b.args.end());
    EXPECT_EQ(knife::RunProcess(argv).exitCode, b.code) << b.args[0];
    // Checking the first output is enough, as the program writes the second only after the first
    // has succeeded.
    EXPECT_FALSE(std::filesystem::exists(dir + "/o1.png"));
  }
  EXPECT_EQ(knife::RunProcess({COR_FUSION, "--help"}).exitCode, 0);
}

}  // namespace
