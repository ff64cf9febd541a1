// The Vulkan back ends against the CPU back end, over sizes, pixel formats,
// both versions and two kinds of content. The shaders stretch the work-size
// grey and E as cv::resize does (its positions, weights and 8-bit rounding)
// and truncate where the CPU truncates, so what is left is float rounding at
// whole-level boundaries, magnified by the gain in the shadows: within 3
// levels, mean |difference| below 0.5.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "hdr_vulkan_fixtures.h"
#include "hdr_vulkan_test_access.h"
#include "singleImageHdrCpu.h"

namespace {

using hdrvktest::compare;
using hdrvktest::Difference;

struct Case {
  int cols, rows, format, version;
  bool textured;
};

std::string describe(const Case& c) {
  return std::to_string(c.cols) + "x" + std::to_string(c.rows) + " format " + std::to_string(c.format) + " V" +
         std::to_string(c.version) + (c.textured ? " textured" : " smooth");
}

std::unique_ptr<rir::singleImageHdrBase> vulkanBackend(int version) {
  if (version == 1) return std::make_unique<rir::singleImageHdrVulkan>();
  return std::make_unique<rir::SingleImageHdrVulkanV2>();
}

TEST(HdrVulkanAgainstCpu, TableOfSizesFormatsVersionsAndContent) {
  std::vector<Case> cases;
  const cv::Size sizes[] = {{1920, 1080}, {1000, 562}, {320, 240}};
  for (const cv::Size& s : sizes)
    for (int version = 1; version <= 2; version++)
      for (int format : {rir::kPixelBGR24, rir::kPixelBGRA32, rir::kPixelYUV420})
        for (bool textured : {false, true}) {
          if (version == 1 && format == rir::kPixelYUV420) continue;
          cases.push_back({s.width, s.height, format, version, textured});
        }
  cases.push_back({5760, 2880, rir::kPixelBGR24, 1, true});
  cases.push_back({5760, 2880, rir::kPixelBGRA32, 2, true});
  for (const Case& c : cases) {
    SCOPED_TRACE(describe(c));
    const cv::Mat bgr = c.textured ? hdrvktest::texturedPicture(c.cols, c.rows)
                                   : hdrvktest::smoothPicture(c.cols, c.rows);
    const cv::Mat src = hdrvktest::inFormat(bgr, c.format);
    rir::singleImageHdrCpu cpu(c.version);
    ASSERT_TRUE(cpu.setPixelFormat(c.format).ok());
    ASSERT_TRUE(cpu.init(c.cols, c.rows).ok());
    cv::Mat want;
    ASSERT_TRUE(cpu.hdrImage(src, want).ok());
    auto gpu = vulkanBackend(c.version);
    ASSERT_TRUE(gpu->setPixelFormat(c.format).ok());
    const rir::Status s = gpu->init(c.cols, c.rows);
    ASSERT_TRUE(s.ok()) << s;
    cv::Mat got;
    ASSERT_TRUE(gpu->hdrImage(src, got).ok());
    // The first version's image answer is BGRA whatever the format.
    if (c.version == 1) {
      ASSERT_EQ(got.type(), CV_8UC4);
    } else {
      ASSERT_EQ(got.type(), want.type());
    }
    ASSERT_EQ(got.size(), want.size());
    const int channels = c.format == rir::kPixelYUV420 ? 1 : 3;
    const Difference d = compare(got, want, channels);
    std::printf("%s: max %.0f, mean |d| %.3f, mean %.3f\n", describe(c).c_str(), d.maxAbs, d.meanAbs, d.mean);
    EXPECT_LE(d.maxAbs, 3.0);
    EXPECT_LT(d.meanAbs, 0.5);
    // Alpha passes through.
    if (c.format == rir::kPixelBGRA32) {
      cv::Mat a, b;
      cv::extractChannel(got, a, 3);
      cv::extractChannel(src, b, 3);
      EXPECT_EQ(cv::norm(a, b, cv::NORM_INF), 0.0);
    }
  }
}

}  // namespace
