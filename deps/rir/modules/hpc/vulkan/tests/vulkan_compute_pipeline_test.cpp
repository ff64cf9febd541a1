/*
 * Builds compute pipelines from GLSL source and a list of bound resources, then checks the list,
 * the Vulkan objects derived from it and the result of a real dispatch. Resources are bound to
 * slots first, and Create then compiles the shader and builds the layout, pool and descriptor set
 * from that list. The last test runs the whole path: bind, create, record, upload, submit,
 * download and compare with OpenCV. The helpers at the top make resources on the shared test
 * device.
 */
#include <gtest/gtest.h>

#include <opencv2/core.hpp>
#include <string>
#include <vector>

#include "rir/vulkan_command_buffer.h"
#include "rir/vulkan_compute_pipeline.h"
#include "vulkan_test_util.h"

namespace {

using rir::VulkanComputePipeline;

// Makes a device-local, optimally tiled image. The descriptor type and the usage flags must agree:
// type 2, a sampled image, needs SAMPLED usage, and type 3, a storage image, needs STORAGE.
std::shared_ptr<rir::VulkanTexture> Texture(uint32_t descriptor_type, uint32_t usage, uint32_t width = 8,
                                            uint32_t height = 8) {
  auto texture = std::make_shared<rir::VulkanTexture>(vktest::Device());
  EXPECT_TRUE(texture
                  ->CreateTexture2D(VK_FORMAT_R8G8B8A8_UNORM, width, height, usage, VK_IMAGE_TILING_OPTIMAL,
                                    VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT, VK_IMAGE_LAYOUT_UNDEFINED, descriptor_type)
                  .ok());
  return texture;
}

std::shared_ptr<rir::VulkanBuffer> Uniform(uint32_t size) {
  auto buffer = std::make_shared<rir::VulkanBuffer>(vktest::Device());
  EXPECT_TRUE(buffer->Create(size, VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT, VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT,
                             VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER)
                  .ok());
  return buffer;
}

// Uses unnormalised coordinates, which is why the shaders below sample at pixel position + 0.5,
// the centre of a texel, instead of dividing by the image size.
std::shared_ptr<rir::VulkanSampler> Sampler() {
  auto sampler = std::make_shared<rir::VulkanSampler>(vktest::Device());
  EXPECT_TRUE(
      sampler->Create(VK_FILTER_NEAREST, VK_FILTER_NEAREST, VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE, true, 0).ok());
  return sampler;
}

// Returns the slots in list order, not sorted, so the tests can check where a rebound entry ends
// up.
std::vector<int32_t> Slots(const VulkanComputePipeline& pipeline) {
  std::vector<int32_t> slots;
  for (const auto& binding : pipeline.bindings()) slots.push_back(binding.slot);
  return slots;
}

TEST(VulkanComputePipeline, BindingListOrder) {
  auto device = vktest::Device();
  ASSERT_NE(device, nullptr);
  VulkanComputePipeline pipeline(device);
  auto first = Texture(2, VK_IMAGE_USAGE_SAMPLED_BIT);
  auto second = Texture(2, VK_IMAGE_USAGE_SAMPLED_BIT);
  auto buffer = Uniform(16);
  pipeline.Bind(2, first);
  pipeline.Bind(0, buffer);
  // The temporary is dropped by the caller at once; the binding's shared pointer is what keeps the
  // texture alive.
  pipeline.Bind(1, Texture(2, VK_IMAGE_USAGE_SAMPLED_BIT));
  EXPECT_EQ(Slots(pipeline), (std::vector<int32_t>{2, 0, 1}));
  // A rebound slot moves to the end and holds only the new object.
  pipeline.Bind(2, second);
  EXPECT_EQ(Slots(pipeline), (std::vector<int32_t>{0, 1, 2}));
  EXPECT_EQ(pipeline.bindings().back().texture, second);
  // Back to the local reference alone, so rebinding released the old texture.
  EXPECT_EQ(first.use_count(), 1);
  // A sampler on a texture's slot replaces the entry.
  pipeline.Bind(1, Sampler());
  EXPECT_EQ(Slots(pipeline), (std::vector<int32_t>{0, 2, 1}));
  EXPECT_EQ(pipeline.bindings().back().kind, 2);
  // The entry must not keep the former texture beside the sampler, or that texture would stay
  // alive unused.
  EXPECT_EQ(pipeline.bindings().back().texture, nullptr);
  // ReplaceTexture keeps the place; an unbound slot changes nothing.
  EXPECT_EQ(pipeline.ReplaceTexture(2, first), 0);
  EXPECT_EQ(Slots(pipeline), (std::vector<int32_t>{0, 2, 1}));
  EXPECT_EQ(pipeline.bindings()[1].texture, first);
  // An unbound slot also returns 0, so the return value does not tell whether a replacement took
  // place.
  EXPECT_EQ(pipeline.ReplaceTexture(9, second), 0);
  EXPECT_EQ(Slots(pipeline), (std::vector<int32_t>{0, 2, 1}));
}

// The binding numbers are deliberately out of declaration order. They must match the slots and
// descriptor types the next test binds: sampler at 0, textures at 1 and 3, uniform block at 2,
// storage image at 4.
constexpr const char* kFiveBindings = R"(#version 450
layout(local_size_x = 16, local_size_y = 16) in;
layout(set = 0, binding = 3) uniform texture2D a;
layout(set = 0, binding = 1) uniform texture2D b;
layout(set = 0, binding = 4, rgba8) uniform writeonly image2D result;
layout(set = 0, binding = 0) uniform sampler smp;
layout(set = 0, binding = 2) uniform Params { vec4 gain; } params;
void main() {
  ivec2 p = ivec2(gl_GlobalInvocationID.xy);
  vec4 v = textureLod(sampler2D(a, smp), vec2(p) + 0.5, 0.0) + textureLod(sampler2D(b, smp), vec2(p) + 0.5, 0.0);
  imageStore(result, p, v * params.gain);
}
)";

TEST(VulkanComputePipeline, LayoutPoolAndWritesFollowTheList) {
  auto device = vktest::Device();
  ASSERT_NE(device, nullptr);
  VulkanComputePipeline pipeline(device);
  pipeline.Bind(3, Texture(2, VK_IMAGE_USAGE_SAMPLED_BIT));
  pipeline.Bind(0, Sampler());
  pipeline.Bind(1, Texture(2, VK_IMAGE_USAGE_SAMPLED_BIT));
  pipeline.Bind(4, Texture(3, VK_IMAGE_USAGE_STORAGE_BIT));
  pipeline.Bind(2, Uniform(16));
  // Both lists come from the bindings alone and can be read before Create has made any Vulkan
  // object.
  const std::vector<VkDescriptorSetLayoutBinding> layout = pipeline.LayoutBindings();
  const std::vector<VkDescriptorPoolSize> pool = pipeline.PoolSizes();
  // The expected order is that of the Bind calls. Vulkan matches resources by binding number, so
  // the order of the entries does not affect the shader.
  const uint32_t slots[] = {3, 0, 1, 4, 2};
  const VkDescriptorType types[] = {VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE, VK_DESCRIPTOR_TYPE_SAMPLER,
                                    VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE, VK_DESCRIPTOR_TYPE_STORAGE_IMAGE,
                                    VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER};
  ASSERT_EQ(layout.size(), 5u);
  ASSERT_EQ(pool.size(), 5u);  // equal types are not merged
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(layout[i].binding, slots[i]);
    EXPECT_EQ(layout[i].descriptorType, types[i]);
    EXPECT_EQ(layout[i].descriptorCount, 1u);
    EXPECT_EQ(layout[i].stageFlags, VK_SHADER_STAGE_COMPUTE_BIT);
    EXPECT_EQ(pool[i].type, types[i]);
    EXPECT_EQ(pool[i].descriptorCount, 1u);
  }
  rir::Status status = pipeline.Create(kFiveBindings, "main");
  ASSERT_TRUE(status.ok()) << status;
  EXPECT_NE(pipeline.pipeline, VK_NULL_HANDLE);
  EXPECT_NE(pipeline.descriptor_set, VK_NULL_HANDLE);
  // The descriptor set can be written again after Create, without rebuilding the pipeline.
  EXPECT_TRUE(pipeline.UpdateDescriptorSets().ok());
}

TEST(VulkanComputePipeline, SyntaxErrorCreatesNothing) {
  auto device = vktest::Device();
  ASSERT_NE(device, nullptr);
  VulkanComputePipeline pipeline(device);
  pipeline.Bind(0, Uniform(16));
  testing::internal::CaptureStderr();
  // The undeclared name makes compilation fail. Compilation comes before any object is built, so
  // the four handles checked below must still be null.
  rir::Status status = pipeline.Create("#version 450\nvoid main() { oops }\n", "main");
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(status.code, -60);
  EXPECT_EQ(status.message, "compile shader fail");
  EXPECT_NE(err.find("compile shader error:"), std::string::npos);
  EXPECT_NE(err.find("vulkan_compute_pipeline.cpp:"), std::string::npos);
  EXPECT_EQ(pipeline.descriptor_set_layout, VK_NULL_HANDLE);
  EXPECT_EQ(pipeline.pipeline_layout, VK_NULL_HANDLE);
  EXPECT_EQ(pipeline.pipeline, VK_NULL_HANDLE);
  EXPECT_EQ(pipeline.descriptor_pool, VK_NULL_HANDLE);
}

// |a - b| * gain per channel, saturated, on the device and with OpenCV.
constexpr const char* kAbsDiff = R"(#version 450
layout(local_size_x = 16, local_size_y = 16) in;
layout(set = 0, binding = 0) uniform texture2D a;
layout(set = 0, binding = 1) uniform texture2D b;
layout(set = 0, binding = 2) uniform sampler smp;
layout(set = 0, binding = 3, rgba8) uniform writeonly image2D result;
layout(set = 0, binding = 4) uniform Params { int gain; } params;
layout(push_constant) uniform Size { int width; int height; } size;
void main() {
  ivec2 p = ivec2(gl_GlobalInvocationID.xy);
  if (p.x >= size.width || p.y >= size.height) return;
  vec2 at = vec2(p) + 0.5;
  ivec4 va = ivec4(round(textureLod(sampler2D(a, smp), at, 0.0) * 255.0));
  ivec4 vb = ivec4(round(textureLod(sampler2D(b, smp), at, 0.0) * 255.0));
  ivec4 d = min(abs(va - vb) * params.gain, ivec4(255));
  imageStore(result, p, vec4(d) / 255.0);
}
)";

// Computes the same saturated difference on the device and on the host and requires identical
// bytes. The two inputs reach the device by different routes, so both upload paths are covered by
// one dispatch.
TEST(VulkanComputePipeline, ComputeShaderMatchesOpenCV) {
  auto device = vktest::Device();
  ASSERT_NE(device, nullptr);
  const int rows = 37;
  const int cols = 53;  // not multiples of the 16x16 work group
  cv::Mat host_a(rows, cols, CV_8UC4);
  cv::Mat host_b(rows, cols, CV_8UC4);
  cv::randu(host_a, 0, 256);
  cv::randu(host_b, 0, 256);
  const int gain = 3;

  // a: linear, host visible, written directly. b: optimal, through its stage buffer.
  auto a = std::make_shared<rir::VulkanTexture>(device);
  ASSERT_TRUE(a->CreateTexture2D(VK_FORMAT_R8G8B8A8_UNORM, cols, rows, VK_IMAGE_USAGE_SAMPLED_BIT,
                                 VK_IMAGE_TILING_LINEAR, VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT,
                                 VK_IMAGE_LAYOUT_PREINITIALIZED, VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE)
                  .ok());
  // Optimal tiling has no layout the host can write directly, so the data arrives by a buffer
  // copy, which needs TRANSFER_DST usage.
  auto b = Texture(VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE, VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT,
                   cols, rows);
  b->CreateUploadStageBuffer(VK_IMAGE_LAYOUT_UNDEFINED);
  auto out = Texture(VK_DESCRIPTOR_TYPE_STORAGE_IMAGE, VK_IMAGE_USAGE_STORAGE_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT,
                     cols, rows);
  // The stage buffer is told the layout the image has when the shader finishes, which is the one
  // out_to_general puts it in.
  out->CreateStageBuffer(VK_IMAGE_LAYOUT_GENERAL);
  // The shader's block holds one int, but the buffer is 16 bytes, filled by a four-element array
  // whose first entry is the gain.
  auto params = Uniform(16);

  VulkanComputePipeline pipeline(device);
  pipeline.Bind(0, a);
  pipeline.Bind(1, b);
  pipeline.Bind(2, Sampler());
  pipeline.Bind(3, out);
  pipeline.Bind(4, params);
  // Eight bytes cover the shader's two 32-bit ints, width and height. It is set before Create
  // because the range is part of the pipeline layout.
  pipeline.push_constant_range = {VK_SHADER_STAGE_COMPUTE_BIT, 0, 8};
  rir::Status status = pipeline.Create(kAbsDiff, "main");
  ASSERT_TRUE(status.ok()) << status;

  rir::VulkanCommandBuffer command(device);
  ASSERT_TRUE(command.Begin().ok());
  // Starting from PREINITIALIZED preserves what the host wrote into the linear image; a transition
  // from UNDEFINED would allow the contents to be discarded.
  const rir::VulkanImageLayoutTransition a_to_read{
      VK_IMAGE_LAYOUT_PREINITIALIZED, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, VK_ACCESS_HOST_WRITE_BIT,
      VK_ACCESS_SHADER_READ_BIT, VK_PIPELINE_STAGE_HOST_BIT, VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT};
  // The old contents of the output do not matter, so UNDEFINED and an empty source access mask are
  // enough.
  const rir::VulkanImageLayoutTransition out_to_general{
      VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_GENERAL, 0, VK_ACCESS_SHADER_WRITE_BIT,
      VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT, VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT};
  a_to_read.Record(command.command_buffer, a->image);
  b->CopyFromStageBuffer(command.command_buffer);
  out_to_general.Record(command.command_buffer, out->image);
  pipeline.Bind(command.command_buffer);
  // The order must match the push constant block: width first, then height.
  const int32_t size[2] = {cols, rows};
  pipeline.PushConstants(command.command_buffer, size);
  // Rounds up to whole 16x16 groups: (53 + 15) / 16 = 4 and (37 + 15) / 16 = 3, covering 64x48
  // pixels. The shader returns early for the positions outside 53x37.
  command.Dispatch((cols + 15) / 16, (rows + 15) / 16);
  out->CopyToStageBuffer(command.command_buffer);
  ASSERT_EQ(command.End(), VK_SUCCESS);

  // Uploading after recording works because the commands hold references to memory and read it
  // only when they run. The uploads must still come before Submit.
  ASSERT_TRUE(a->Upload(host_a, false, true).ok());
  ASSERT_TRUE(b->Upload(host_b, false, true).ok());
  const int32_t block[4] = {gain, 0, 0, 0};
  ASSERT_TRUE(params->Upload(block, sizeof(block)).ok());
  // Waits for completion, so the download below reads finished output.
  ASSERT_TRUE(command.Submit(true).ok());

  cv::Mat result(rows, cols, CV_8UC4, cv::Scalar::all(0));
  ASSERT_TRUE(out->Download(result).ok());
  cv::Mat expected;
  cv::absdiff(host_a, host_b, expected);
  // convertTo multiplies by the gain and saturates, like the shader's min: a difference of 100
  // gives 300, stored as 255.
  expected.convertTo(expected, CV_8UC4, gain);
  EXPECT_EQ(cv::norm(result, expected, cv::NORM_INF), 0.0);
  // Guards against a hollow pass in which both results are all zero. reshape(1) is needed because
  // countNonZero accepts only single-channel input.
  EXPECT_GT(cv::countNonZero(expected.reshape(1)), 0);
}

}  // namespace
