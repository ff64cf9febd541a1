// cor_effects --cartoon --compute: the Vulkan back end and auto (Vulkan
// here) give the same picture, of the same kind as the CPU's; a picture of
// odd size is refused on Vulkan and leaves no output.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "knifebase/Process.h"
#include "llog_testing/scratch_folder.h"

TEST(CorEffectsCartoonVulkan, ComputeChoices) {
  const std::string dir = llog_testing::ScratchTempDir() + "cor_effects_cartoon_vk_" + std::to_string(::getpid());
  std::filesystem::create_directories(dir);
  cv::Mat scene(180, 240, CV_8UC3, cv::Scalar(90, 110, 130));
  cv::rectangle(scene, cv::Rect(40, 40, 100, 90), cv::Scalar(30, 160, 220), cv::FILLED);
  cv::circle(scene, cv::Point(180, 100), 40, cv::Scalar(200, 80, 40), cv::FILLED);
  cv::GaussianBlur(scene, scene, cv::Size(0, 0), 1.5);
  cv::imwrite(dir + "/in.png", scene);
  cv::Mat got[3];
  const char* computes[] = {"vulkan", "auto", "cpu"};
  for (int k = 0; k < 3; ++k) {
    SCOPED_TRACE(computes[k]);
    const std::string out = dir + "/out_" + computes[k] + ".png";
    auto r = knife::RunProcess({COR_EFFECTS, dir + "/in.png", out, "--cartoon", "--compute", computes[k]});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    got[k] = cv::imread(out);
    ASSERT_EQ(got[k].size(), scene.size());
  }
  EXPECT_EQ(cv::norm(got[0], got[1], cv::NORM_INF), 0.0);
  cv::Mat d;
  cv::absdiff(got[0], got[2], d);
  const cv::Scalar mean = cv::mean(d);
  for (int c = 0; c < 3; ++c) EXPECT_LT(mean[c], 12.0) << mean;

  cv::imwrite(dir + "/odd.png", cv::Mat(45, 61, CV_8UC3, cv::Scalar::all(90)));
  auto r = knife::RunProcess({COR_EFFECTS, dir + "/odd.png", dir + "/odd_out.png", "--cartoon", "--compute", "vulkan"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_FALSE(std::filesystem::exists(dir + "/odd_out.png"));
  std::filesystem::remove_all(dir);
}
