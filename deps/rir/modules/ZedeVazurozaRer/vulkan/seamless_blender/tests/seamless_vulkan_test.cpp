// The Vulkan seamless blender against the CPU blender on synthetic camera
// frames: fisheye-to-line maps after init and after a turned map, belts, the
// map update on equal belts, and the refusals. The test main fails a test
// during which the validation layer reports an error.
#include <gtest/gtest.h>

#include <functional>

#include <opencv2/imgproc.hpp>

#include "rir/gpu_availability.h"
#include "seamless_blender/seamless_blender_vulkan.h"
#include "seamless_test_util.h"

namespace vktest {
bool ValidationCaptured();
}

namespace cor {
namespace {

using seamtest::LogCapture;
using seamtest::Probe;

class VkProbe : public SeamlessBlenderVulkan {
 public:
  using SeamlessBlenderVulkan::fish2SphereMap_;
  using SeamlessBlenderVulkan::leftBelt_;
  using SeamlessBlenderVulkan::leftFish2LineMap_;
  using SeamlessBlenderVulkan::map_line_cmd_;
  using SeamlessBlenderVulkan::rightBelt_;
  using SeamlessBlenderVulkan::rightFish2LineMap_;
};


const cv::Mat& frame() {
  static const cv::Mat f = [] {
    synthcam::Options o;
    o.scene = seamtest::smoothScene();
    o.parallaxRadius = 6.0;
    o.parallaxAngle = 2.5;
    return seamtest::renderFrame(o);
  }();
  return f;
}

class VulkanBlender : public ::testing::TestWithParam<int> {
 protected:
  // Input layout 0 (one side-by-side frame) or 1 (one image per lens).
  void SetUp() override {
    ASSERT_TRUE(vktest::ValidationCaptured()) << "the validation layer is not enabled";
    ASSERT_NE(rir::VulkanDevice::DefaultDevice(), nullptr) << "no Vulkan device";
    for (SeamlessBlenderImpl* b : {static_cast<SeamlessBlenderImpl*>(&cpu),
                                   static_cast<SeamlessBlenderImpl*>(&vk)}) {
      seamtest::configure(*b, 4);
      b->setBlenderType(18);
      b->setSplitInput(GetParam());
      ASSERT_EQ(b->init(seamtest::smallOffset()), 0);
      b->initDynamicStitcher(0, 20, "", true, true, true, true, 60, 7);
    }
    ASSERT_TRUE(vk.vulkanReady());
    const cv::Mat g = seamtest::grey(frame());
    halves[0] = g(cv::Rect(0, 0, g.cols / 2, g.rows)).clone();
    halves[1] = g(cv::Rect(g.cols / 2, 0, g.cols / 2, g.rows)).clone();
  }
  // One frame into both blenders in the layout of the test.
  void feed() {
    if (GetParam() == 0) {
      ASSERT_EQ(vk.setFrame(cv::InputArray(frame())), 0);
      ASSERT_EQ(cpu.setFrame(cv::InputArray(frame())), 0);
    } else {
      ASSERT_EQ(vk.setFrame(halves[0], halves[1]), 0);
      ASSERT_EQ(cpu.setFrame(halves[0], halves[1]), 0);
    }
  }
  void expectMapsEqual(const char* when) {
    EXPECT_LE(cv::norm(vk.leftFish2LineMap_, cpu.leftFish2LineMap_, cv::NORM_INF), 1e-5) << when;
    EXPECT_LE(cv::norm(vk.rightFish2LineMap_, cpu.rightFish2LineMap_, cv::NORM_INF), 1e-5) << when;
  }
  Probe cpu;
  VkProbe vk;
  cv::Mat halves[2];
};

TEST_P(VulkanBlender, FisheyeToLineMapsEqualTheCpuBlenders) {
  expectMapsEqual("after init");
  feed();
  const cv::Mat turned = seamtest::turnedMap(cpu.fish2SphereMap_, 37);
  cpu.setFisheye2SphereMap(turned.clone());
  vk.setFisheye2SphereMap(turned.clone());
  EXPECT_GT(cv::countNonZero(vk.leftFish2LineMap_.reshape(1)), 1000);
  expectMapsEqual("after a turned map");
  feed();
}

// Same arithmetic as the CPU sampler (normalised positions times the source
// size, clamped, truncated): the belts as mapped are within one grey level of
// the CPU belts everywhere, 0 where the map has no source; the same after a
// turned map set between frames. The belts the dynamic stitcher saw (blurred
// in place) agree likewise.
TEST_P(VulkanBlender, BeltsWithinOneLevelOfTheCpuBelts) {
  for (int pass = 0; pass < 2; ++pass) {
    if (pass == 1) {
      const cv::Mat turned = seamtest::turnedMap(cpu.fish2SphereMap_, 53);
      cpu.setFisheye2SphereMap(turned.clone());
      vk.setFisheye2SphereMap(turned.clone());
    }
    feed();
    EXPECT_LE(cv::norm(vk.leftBelt_, cpu.leftBelt_, cv::NORM_INF), 1.0) << pass;
    EXPECT_LE(cv::norm(vk.rightBelt_, cpu.rightBelt_, cv::NORM_INF), 1.0) << pass;
    cv::Mat belts[2];
    seamtest::mappedBelts(vk, belts[0], belts[1]);
    for (int side = 0; side < 2; ++side) {
      const cv::Mat& m = side == 0 ? vk.leftFish2LineMap_ : vk.rightFish2LineMap_;
      const cv::Mat& lens = GetParam() == 0 ? seamtest::grey(frame()) : halves[side];
      const cv::Mat ref = seamtest::cpuBelt(lens, m);
      EXPECT_LE(cv::norm(belts[side], ref, cv::NORM_INF), 1.0) << pass << " side " << side;
      EXPECT_EQ(cv::countNonZero(belts[side] & ~seamtest::withSource(m)), 0);
      EXPECT_GT(cv::countNonZero(belts[side]), static_cast<int>(ref.total() / 4));
    }
  }
}

// With the blender's own belts in the CPU blender, flows and rewritten lens
// maps are the CPU blender's.
TEST_P(VulkanBlender, MapUpdateOnEqualBeltsIsTheCpuUpdate) {
  if (GetParam() == 0)
    ASSERT_EQ(vk.setFrame(cv::InputArray(frame())), 0);
  else
    ASSERT_EQ(vk.setFrame(halves[0], halves[1]), 0);
  seamtest::expectCpuTailOnGpuBelts(cpu, vk);
}

INSTANTIATE_TEST_SUITE_P(InputLayouts, VulkanBlender, ::testing::Values(0, 1));

struct Refusal {
  const char* what;
  int layout;
  std::function<int(SeamlessBlenderVulkan&)> call;
  const char* line;
};

TEST(VulkanBlenderRefusals, CodesAndLogLines) {
  ASSERT_TRUE(vktest::ValidationCaptured()) << "the validation layer is not enabled";
  const cv::Mat g = seamtest::grey(frame());
  const cv::Mat bgra(480, 960, CV_8UC4, cv::Scalar::all(90));
  const std::vector<uint8_t> bytes(16, 1);
  const std::vector<ClImageSource> three(3), one(1);
  const Refusal cases[] = {
      {"one image, layout 1", 1, [&](SeamlessBlenderVulkan& b) { return b.setFrame(cv::InputArray(g)); },
       "fisheyeArrangeType is incorrect."},
      {"two images, layout 0", 0, [&](SeamlessBlenderVulkan& b) { return b.setFrame(g, g); },
       "fisheyeArrangeType is incorrect."},
      {"four channels", 0, [&](SeamlessBlenderVulkan& b) { return b.setFrame(cv::InputArray(bgra)); },
       "invalid input image channel:4"},
      {"a list of bytes", 0,
       [&](SeamlessBlenderVulkan& b) { return b.setFrame(cv::InputArray(bytes)); },
       "setFrame invalid input"},
      {"OpenGL list of three", 0, [&](SeamlessBlenderVulkan& b) { return b.setFrame(three); },
       "Invalid param frame size:3 < 2"},
      {"OpenGL frame without external memory", 0,
       [&](SeamlessBlenderVulkan& b) { return b.setFrame(one); },
       "VulkanGlShare is not support on this device."},
  };
  ASSERT_FALSE(rir::IsVulkanExternalMemorySupported());
  for (const Refusal& c : cases) {
    VkProbe b;
    seamtest::configure(b, 4);
    b.setSplitInput(c.layout);
    ASSERT_EQ(b.init(seamtest::smallOffset()), 0);
    b.initDynamicStitcher(0, 20, "", true, true, true, true, 60, 7);
    LogCapture log;
    EXPECT_EQ(c.call(b), -1) << c.what;
    EXPECT_NE(log.text().find(c.line), std::string::npos) << c.what << ": " << log.text();
    EXPECT_EQ(b.map_line_cmd_, nullptr) << c.what;
  }
}

}  // namespace
}  // namespace cor
