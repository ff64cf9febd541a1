// cor_effects --underwater on an ffmpeg-made testsrc2 picture tinted
// blue-green (red scaled down, a blue-green veil added): the red mean rises;
// a 16-bit picture is refused and leaves no output.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

#include <opencv2/imgcodecs.hpp>

#include "knifebase/Process.h"
#include "llog_testing/scratch_folder.h"

TEST(CorEffectsUnderwater, RaisesTheRedOfATintedPicture) {
  const std::string dir = llog_testing::ScratchTempDir() + "cor_effects_underwater_" + std::to_string(::getpid());
  std::filesystem::create_directories(dir);
  ASSERT_TRUE(knife::RunProcess({"ffmpeg", "-loglevel", "error", "-y", "-f", "lavfi", "-i", "testsrc2=size=320x240",
                                 "-frames:v", "1", "-vf",
                                 "colorchannelmixer=rr=0.25:gg=0.8:gb=0.1:bb=0.85:bg=0.15", dir + "/in.png"})
                  .Succeeded());
  auto r = knife::RunProcess({COR_EFFECTS, dir + "/in.png", dir + "/out.png", "--underwater"});
  ASSERT_EQ(r.exitCode, 0) << r.output;
  const cv::Mat in = cv::imread(dir + "/in.png"), out = cv::imread(dir + "/out.png");
  ASSERT_EQ(out.size(), in.size());
  const cv::Scalar before = cv::mean(in), after = cv::mean(out);
  EXPECT_GT(after[2], before[2] + 10) << before << after;

  cv::imwrite(dir + "/deep.png", cv::Mat(20, 20, CV_16UC3, cv::Scalar::all(30000)));
  r = knife::RunProcess({COR_EFFECTS, dir + "/deep.png", dir + "/deep_out.png", "--underwater"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_FALSE(std::filesystem::exists(dir + "/deep_out.png"));
  std::filesystem::remove_all(dir);
}
