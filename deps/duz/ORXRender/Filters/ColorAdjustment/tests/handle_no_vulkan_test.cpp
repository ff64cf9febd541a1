// The Huelift handle with Vulkan hidden (VK_ICD_FILENAMES points nowhere):
// version 1's compute types start with OpenCL (PoCL), which cannot share
// the GL textures here, so the handle takes the host path with its I line.
#include <gtest/gtest.h>

#include <algorithm>

#include "Filters/ColorAdjustment/HueliftFilter.h"
#include "Source/tests/log_lines.h"
#include "handle_frame_test.h"
#include "hdr_single_image/singleImageHdr.h"

namespace orxrender_test {
namespace {

using namespace orxrender;

using HueliftWithoutVulkanTest = HandleFrameTest;

TEST_F(HueliftWithoutVulkanTest, VersionOneStartsWithOpenClAndTakesTheHostPath) {
  const std::vector<rir::ComputeType> types = rir::singleImageHdr::GetComputeTypes(rir::singleImageHdr::V1);
  ASSERT_FALSE(types.empty());
  ASSERT_EQ(int(types.front()), int(rir::kComputeOpenCL)) << "PoCL's OpenCL device (OPENCV_OPENCL_DEVICE)";
  HueliftFilter filter;
  filter.version = 1;
  filter.SetMode(2);
  LogLines log;
  const cv::Mat picture = SmoothImage(1920, 1080, 21);
  const cv::Mat out = Frame(filter, picture);
  const auto lines = log.Take();
  EXPECT_EQ(filter.Handle().AccType(), 5);
  EXPECT_TRUE(std::find(lines.begin(), lines.end(), "I accType:5 copyMode:1 computeType:4 version:1 HueliftMode:2") !=
              lines.end())
      << ::testing::PrintToString(lines);
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& l) {
    return l.rfind("I OpenCL cannot share the GL textures here", 0) == 0;
  })) << ::testing::PrintToString(lines);
  EXPECT_TRUE(filter.Handle().HasResult());
  EXPECT_GT(MaxLevelDifference(out, picture), 0.0);
}

}  // namespace
}  // namespace orxrender_test
