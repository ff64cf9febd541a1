// In-pass mode on a context without GL_EXT_shader_framebuffer_fetch (Mesa
// told to hide it): refused with an E line, the filter runs as an ordinary
// pass.
#include <gtest/gtest.h>

#include <algorithm>

#include "Filters/ColorAdjustment/LutFilter.h"
#include "Source/tests/log_lines.h"
#include "filter_test_kit.h"

namespace orxrender_test {
namespace {

using namespace orxrender;
using LutInPassRefusedTest = FilterTest;

TEST_F(LutInPassRefusedTest, AContextWithoutFramebufferFetchRefusesInPassMode) {
  ASSERT_FALSE(LutFilter::FramebufferFetchAvailable());
  // An identity table of 2 points.
  std::vector<uint8_t> identity;
  for (int b = 0; b < 2; b++)
    for (int g = 0; g < 2; g++)
      for (int r = 0; r < 2; r++) identity.insert(identity.end(), {uint8_t(r * 255), uint8_t(g * 255), uint8_t(b * 255)});
  LutFilter filter({2, 2, 2}, identity, 1);
  EXPECT_TRUE(filter.DrawsWithoutInput());
  LogLines log;
  filter.SetAppContext(ctx);
  const std::vector<std::string> lines = log.Take();
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      "E filter in pass refused: the context has no GL_EXT_shader_framebuffer_fetch"),
            lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "I filter in pass: 0"), lines.end());
  EXPECT_FALSE(filter.DrawsWithoutInput());
  // As an ordinary pass it draws its input through the table.
  const cv::Mat input = RampAndNoise(32, 16, 2);
  EXPECT_LE(MaxLevelDifference(RunFilter(filter, input), input, true), 2.0);
}

}  // namespace
}  // namespace orxrender_test
