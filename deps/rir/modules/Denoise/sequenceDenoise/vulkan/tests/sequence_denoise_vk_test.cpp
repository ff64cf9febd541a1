// The multi-frame denoiser on Vulkan (lavapipe here, with the Khronos
// validation layer: a test during which it reports an error fails) beside
// the CPU back end.
#include <gtest/gtest.h>

#include <memory>

#include <tbb/task_arena.h>

#include "denoise_gpu_compare.h"
#include "llog_testing/log_capture.h"
#include "rir/gpu_availability.h"
#include "sequenceDenoiseVk.h"

namespace {

#define REQUIRE_VULKAN() \
  if (!rir::IsVulkanAvailable()) GTEST_SKIP() << "no Vulkan device here"

std::shared_ptr<rir::sequenceDenoiseVk> vkOf(rir::sequenceDenoise& dn) {
  return std::dynamic_pointer_cast<rir::sequenceDenoiseVk>(dn.backend());
}

void vulkanInUse(rir::sequenceDenoise& dn) {
  const auto vk = vkOf(dn);
  ASSERT_TRUE(vk) << "not the Vulkan back end";
  ASSERT_TRUE(vk->ready()) << "no command buffer";
}

TEST(DenoiseVulkan, AutoChoosesVulkan) {
  REQUIRE_VULKAN();
  rir::sequenceDenoise dn;
  ASSERT_EQ(dn.open(rir::kComputeAuto).code, 0);
  EXPECT_EQ(dn.computeType(), rir::kComputeVulkan);
  EXPECT_TRUE(vkOf(dn));
}

TEST(DenoiseVulkan, NearTheCpuOnNoisyScenes) {
  REQUIRE_VULKAN();
  dn_gpu::compareWithCpu(rir::kComputeVulkan, vulkanInUse);
}

TEST(DenoiseVulkan, GreyFramesComeBackEqual) {
  REQUIRE_VULKAN();
  dn_gpu::greyComesBackEqual(rir::kComputeVulkan);
}

TEST(DenoiseVulkan, SameProtocolAsTheCpu) {
  REQUIRE_VULKAN();
  dn_gpu::sameProtocolAsCpu(rir::kComputeVulkan);
}

TEST(DenoiseVulkan, WindowsAndOddSizesRefusedAtInit) {
  REQUIRE_VULKAN();
  dn_gpu::refusedAtInit(rir::kComputeVulkan);
}

TEST(DenoiseVulkan, ShaderBindingsPerWindow) {
  // Frames, flows, the uniform block, the two samplers, the output.
  struct Case {
    uint32_t n;
    int uniform, output;
  };
  for (Case c : {Case{5, 5, 8}, Case{7, 6, 9}, Case{8, 6, 9}, Case{9, 8, 11}}) {
    const std::string text = rir::sequenceDenoiseVk::shaderFor(c.n);
    EXPECT_NE(text.find("binding = " + std::to_string(c.uniform) + ") uniform UniformData"), std::string::npos)
        << c.n;
    EXPECT_NE(text.find("binding = " + std::to_string(c.output) + ", r8) uniform writeonly"), std::string::npos)
        << c.n;
  }
  EXPECT_TRUE(rir::sequenceDenoiseVk::shaderFor(6).empty());
}

// A pool of one thread: the device step runs on the calling thread beside
// the flows' task, so nothing waits on a task that cannot start.
TEST(DenoiseVulkan, RunsOnAPoolOfOneThread) {
  REQUIRE_VULKAN();
  const auto frames = dn_gpu::asFormat(dn_gpu::sceneLumas(10, true), rir::kPixelYUV420);
  auto cpu = dn_gpu::openFacade(rir::kComputeCpu, 7, rir::kPixelYUV420);
  const auto c = dn_gpu::runStream(*cpu, frames);
  tbb::task_arena one(1);
  one.execute([&] {
    auto gpu = dn_gpu::openFacade(rir::kComputeVulkan, 7, rir::kPixelYUV420);
    const auto g = dn_gpu::runStream(*gpu, frames);
    vulkanInUse(*gpu);
    ASSERT_EQ(g.outputs.size(), frames.size());
    for (size_t i = 0; i < frames.size(); ++i)
      dn_gpu::expectNearCpu(c.outputs[i], g.outputs[i], rir::kPixelYUV420, "frame " + std::to_string(i));
  });
}

class BrokenShader : public rir::sequenceDenoiseVk {
 public:
  std::string shaderSource() const override { return "#version 450\nvoid main() { this is not glsl }\n"; }
};

// A pipeline the device refuses: init answers -60 after its lines, and the
// back end hands out nothing.
TEST(DenoiseVulkan, RefusedPipelineGivesMinus60) {
  REQUIRE_VULKAN();
  BrokenShader vk;
  vk.setRefCount(5);
  vk.setPixelFormat(rir::kPixelYUV420);
  llog_testing::LogCapture log;
  const rir::Status s = vk.init(128, 96, 1);
  EXPECT_EQ(s.code, rir::kVulkanError);
  EXPECT_NE(log.text().find("pipeline.Create failed!"), std::string::npos) << log.text();
  EXPECT_NE(log.text().find("createCommandBuffer failed!"), std::string::npos);
  EXPECT_NE(log.text().find("initVulkanResources failed!"), std::string::npos);
  EXPECT_FALSE(vk.ready());
  std::vector<cv::Mat> out;
  EXPECT_NE(vk.denoiseVideoFrame(dn_gpu::codeFrame(0), out).code, 0);
  EXPECT_TRUE(out.empty());
}

// The ring: after three slides with a window of 5 the oldest frame is in
// slot 3 (start_idx 3).
TEST(DenoiseVulkan, RingSlidesWithTheWindow) {
  REQUIRE_VULKAN();
  auto gpu = dn_gpu::openFacade(rir::kComputeVulkan, 5, rir::kPixelYUV420, 6.0f);
  std::vector<cv::Mat> out;
  for (int i = 0; i < 8; ++i) gpu->denoiseVideoFrame(dn_gpu::codeFrame(i), out);
  EXPECT_EQ(vkOf(*gpu)->startIndex(), 3);
  EXPECT_EQ(vkOf(*gpu)->uploadedFrames(), 5);
}

}  // namespace
