// cor_effects --cartoon on a synthetic scene: a stylised picture of the
// input's size; a 16-bit picture is refused and leaves no output.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "knifebase/Process.h"
#include "llog_testing/scratch_folder.h"

// Runs the cor_effects program on a drawn scene and checks the exit status, size and amount of
// change of the result, then checks that a 16-bit input fails with status 1.
TEST(CorEffectsCartoon, WritesAStylisedPictureOfTheInputsSize) {
  const std::string dir = llog_testing::ScratchTempDir() + "cor_effects_cartoon_" + std::to_string(::getpid());
  std::filesystem::create_directories(dir);
  cv::Mat scene(180, 240, CV_8UC3, cv::Scalar(90, 110, 130));
  cv::rectangle(scene, cv::Rect(40, 40, 100, 90), cv::Scalar(30, 160, 220), cv::FILLED);
  cv::circle(scene, cv::Point(180, 100), 40, cv::Scalar(200, 80, 40), cv::FILLED);
  cv::GaussianBlur(scene, scene, cv::Size(0, 0), 1.5);
  cv::imwrite(dir + "/in.png", scene);
  auto r = knife::RunProcess({COR_EFFECTS, dir + "/in.png", dir + "/out.png", "--cartoon"});
  ASSERT_EQ(r.exitCode, 0) << r.output;
  const cv::Mat out = cv::imread(dir + "/out.png");
  // imread gives an empty picture for a missing or unreadable file, so this stops the test before
  // norm is handed mismatched sizes.
  ASSERT_EQ(out.size(), scene.size());
  // The L1 norm sums all three channels while total() counts pixels, so 10.0 is about 3.3 levels a
  // channel.
  EXPECT_GT(cv::norm(out, scene, cv::NORM_L1) / out.total(), 10.0);  // it changed

  cv::imwrite(dir + "/deep.png", cv::Mat(20, 20, CV_16UC3, cv::Scalar::all(30000)));
  r = knife::RunProcess({COR_EFFECTS, dir + "/deep.png", dir + "/deep_out.png", "--cartoon"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_FALSE(std::filesystem::exists(dir + "/deep_out.png"));
  std::filesystem::remove_all(dir);
}
