// The Vulkan renderer on the machine's driver (lavapipe here, under the
// validation layer) against the CPU renderer on the same cube map.
#include <memory>

#include <gtest/gtest.h>

#include "rir/vulkan_device.h"
#include "steadix/steadixPro.h"
#include "steadix/steadix_vulkan.h"
#include "steadix_gpu_test_util.h"

namespace steadix {
namespace {

using Pair = test::CpuGpuPair<vulkan::SteadixRender>;

class SteadixVulkanTest : public testing::Test {
 protected:
  void SetUp() override {
    if (!rir::VulkanDevice::DefaultDevice()) GTEST_SKIP() << "no Vulkan device";
  }
};

TEST_F(SteadixVulkanTest, HorizontalMapsEqualTheCpuMaps) {
  Pair p;
  p.ExpectSizesAndNewLensAgree();
}

TEST_F(SteadixVulkanTest, VerticalMapsEqualTheCpuExactly) {
  Pair p;
  p.ExpectVerticalEqualsCpu();
}

TEST_F(SteadixVulkanTest, EmptyMapIsTheDefaultSize) {
  Pair p;
  p.InitLens(test::GpuTestLens(), 32, 0.95f);
  const float identity[4] = {0, 0, 0, 1};
  cv::Mat map;
  p.gpu.ComputeMap(map, identity, identity, 0.5, 0.05, true);
  ASSERT_TRUE(p.gpu.LastMapOnDevice());
  EXPECT_EQ(map.size(), cv::Size(kDefaultMapCols, kDefaultMapRows));
}

}  // namespace
}  // namespace steadix
