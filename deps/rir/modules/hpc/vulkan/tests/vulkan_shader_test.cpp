/*
 * GLSL text is compiled to SPIR-V words here, and the words are checked by their header, by the
 * external validator and by compiling twice. The module test goes one step further and hands the
 * source to the device, which needs vktest::Device(), while plain compilation needs no device. Bad
 * sources are run through both routes to see that they fail with the same log text and leave no
 * module behind.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rir/vulkan_shader.h"
#include "vulkan_test_util.h"

namespace {

using rir::VulkanShader;

constexpr const char* kShader = R"(#version 450
layout(local_size_x = 16, local_size_y = 16) in;
layout(set = 0, binding = 0, rgba8) uniform writeonly image2D result;
layout(push_constant) uniform Params { int width; int height; } params;
void main() {
  ivec2 p = ivec2(gl_GlobalInvocationID.xy);
  if (p.x >= params.width || p.y >= params.height) return;
  imageStore(result, p, vec4(float(p.x) / 255.0, float(p.y) / 255.0, 0.0, 1.0));
}
)";

TEST(VulkanShader, ValidComputeShaderGivesValidSpirv) {
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  std::vector<uint32_t> words;
  const bool ok = VulkanShader::CompileShader(kShader, VulkanShader::kComputeShaderKind, words);
  // Both captures are ended before the first assertion, so a failure is printed normally. A
  // successful compilation must log nothing on either stream.
  const std::string log = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
  ASSERT_TRUE(ok);
  EXPECT_EQ(log, "");
  // A SPIR-V header is five words long, so more than five means that at least one instruction
  // follows.
  ASSERT_GT(words.size(), 5u);
  EXPECT_EQ(words[0], 0x07230203u);  // SPIR-V magic number
  std::string output;
  EXPECT_TRUE(vktest::SpirvValAccepts(words, &output)) << output;
  // Each compilation is its own: the same text gives the same words again.
  std::vector<uint32_t> again;
  ASSERT_TRUE(VulkanShader::CompileShader(kShader, VulkanShader::kComputeShaderKind, again));
  EXPECT_EQ(words, again);
}

TEST(VulkanShader, CreatesAModule) {
  auto device = vktest::Device();
  ASSERT_NE(device, nullptr);
  VkShaderModule module = VK_NULL_HANDLE;
  rir::Status status =
      VulkanShader::CreateShaderModule(device->device, kShader, VulkanShader::kComputeShaderKind, &module);
  ASSERT_TRUE(status.ok()) << status;
  EXPECT_NE(module, VK_NULL_HANDLE);
  // The module belongs to the caller and has to be destroyed before its device. The device itself
  // is shared with the other tests and is left alone.
  vkDestroyShaderModule(device->device, module, nullptr);
}

TEST(VulkanShader, BadSourcesFail) {
  auto device = vktest::Device();
  ASSERT_NE(device, nullptr);
  // Each source is paired with a piece of text its error must contain. In the second the fault
  // stands on the third line of the source, after the version and layout lines, hence
  // "shader_spv:3".
  const struct {
    const char* source;
    const char* message_part;
  } cases[] = {
      {"", "compile shader error:"},
      {"#version 450\nlayout(local_size_x = 1) in;\nvoid main() { int x = ; }\n", "shader_spv:3"},
      {"#version 450\nlayout(local_size_x = 1) in;\nvoid main() { undefined_name = 1; }\n", "undefined_name"},
  };
  for (const auto& c : cases) {
    // One capture spans both calls, so the text checks below are met if either of them logs the
    // message.
    testing::internal::CaptureStderr();
    std::vector<uint32_t> words;
    EXPECT_FALSE(VulkanShader::CompileShader(c.source, VulkanShader::kComputeShaderKind, words));
    VkShaderModule module = VK_NULL_HANDLE;
    rir::Status status =
        VulkanShader::CreateShaderModule(device->device, c.source, VulkanShader::kComputeShaderKind, &module);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(status.code, -60);
    EXPECT_EQ(status.message, "compile shader fail");
    // A failed compilation must leave the output handle as it was, so a caller that started from
    // null has nothing to destroy.
    EXPECT_EQ(module, VK_NULL_HANDLE);
    EXPECT_NE(err.find("compile shader error:"), std::string::npos) << err;
    EXPECT_NE(err.find(c.message_part), std::string::npos) << err;
    EXPECT_NE(err.find("vulkan_shader.cpp:"), std::string::npos) << err;
  }
}

}  // namespace
