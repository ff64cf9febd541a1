// cor_effects --underwater --compute: the Vulkan back end and auto (Vulkan
// here) raise the red of a tinted picture as the CPU does; an unknown back
// end is a bad argument.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>

#include <opencv2/imgcodecs.hpp>

#include "knifebase/Process.h"
#include "llog_testing/scratch_folder.h"

TEST(CorEffectsUnderwaterVulkan, ComputeChoices) {
  const std::string dir = llog_testing::ScratchTempDir() + "cor_effects_underwater_vk_" + std::to_string(::getpid());
  std::filesystem::create_directories(dir);
  ASSERT_TRUE(knife::RunProcess({"ffmpeg", "-loglevel", "error", "-y", "-f", "lavfi", "-i", "testsrc2=size=320x240",
                                 "-frames:v", "1", "-vf",
                                 "colorchannelmixer=rr=0.25:gg=0.8:gb=0.1:bb=0.85:bg=0.15", dir + "/in.png"})
                  .Succeeded());
  const cv::Mat in = cv::imread(dir + "/in.png");
  for (const char* compute : {"vulkan", "auto", "cpu"}) {
    SCOPED_TRACE(compute);
    const std::string out = dir + "/out_" + compute + ".png";
    auto r = knife::RunProcess({COR_EFFECTS, dir + "/in.png", out, "--underwater", "--compute", compute});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    const cv::Mat got = cv::imread(out);
    ASSERT_EQ(got.size(), in.size());
    EXPECT_GT(cv::mean(got)[2], cv::mean(in)[2] + 10);
  }
  auto r = knife::RunProcess({COR_EFFECTS, dir + "/in.png", dir + "/x.png", "--underwater", "--compute", "metal"});
  EXPECT_EQ(r.exitCode, 2);
  std::filesystem::remove_all(dir);
}
