// One compute shader ready to run on the default device: the shader compiled
// from GLSL, a descriptor-set layout from the bound resources, a pool with one
// set, a pipeline layout with an optional push-constant range, the pipeline.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "rir/status.h"
#include "rir/vulkan_buffer.h"
#include "rir/vulkan_device.h"
#include "rir/vulkan_runtime.h"
#include "rir/vulkan_sampler.h"
#include "rir/vulkan_texture.h"

namespace rir {

class VulkanComputePipeline {
 public:
  struct Binding {
    int32_t slot = 0;
    std::shared_ptr<VulkanTexture> texture;                                 // kind 0
    std::shared_ptr<VulkanBuffer> buffer;                                   // kind 1
    std::shared_ptr<VulkanSampler> sampler;                                 // kind 2
    std::shared_ptr<std::vector<std::shared_ptr<VulkanTexture>>> textures;  // kind 3
    std::shared_ptr<std::vector<std::shared_ptr<VulkanBuffer>>> buffers;    // kind 4
    std::shared_ptr<std::vector<std::shared_ptr<VulkanSampler>>> samplers;  // kind 5
    int32_t kind = 0;

    uint32_t GetDescriptorType() const;
    uint32_t DescriptorCount() const;
  };

  explicit VulkanComputePipeline(std::shared_ptr<VulkanDevice> device);
  ~VulkanComputePipeline();
  VulkanComputePipeline(const VulkanComputePipeline&) = delete;
  VulkanComputePipeline& operator=(const VulkanComputePipeline&) = delete;

  // Binds an object to a slot; a slot already bound moves to the end of the list.
  void Bind(int32_t slot, std::shared_ptr<VulkanTexture> texture);
  void Bind(int32_t slot, std::shared_ptr<VulkanBuffer> buffer);
  void Bind(int32_t slot, std::shared_ptr<VulkanSampler> sampler);
  // Puts a texture into a bound slot in place; always 0.
  int32_t ReplaceTexture(int32_t slot, std::shared_ptr<VulkanTexture> texture);

  rir::Status Create(const char* source, const std::string& entry_point = "main");
  rir::Status CreatePipeline(const char* source, const std::string& entry_point);
  rir::Status CreateDescriptorSet();
  // Rewrites the set from the binding list.
  rir::Status UpdateDescriptorSets();

  // Records binding the pipeline and its set.
  void Bind(VkCommandBuffer command_buffer);
  // Records pushing push_constant_range.size bytes of `block`.
  void PushConstants(VkCommandBuffer command_buffer, const void* block);

  const std::vector<Binding>& bindings() const { return bindings_; }
  // What the layout, the pool and the writes are built from, in list order.
  std::vector<VkDescriptorSetLayoutBinding> LayoutBindings() const;
  std::vector<VkDescriptorPoolSize> PoolSizes() const;

  VkDescriptorSetLayout descriptor_set_layout = VK_NULL_HANDLE;
  VkDescriptorPool descriptor_pool = VK_NULL_HANDLE;
  VkDescriptorSet descriptor_set = VK_NULL_HANDLE;
  VkPipelineLayout pipeline_layout = VK_NULL_HANDLE;
  VkPipeline pipeline = VK_NULL_HANDLE;
  VkPushConstantRange push_constant_range{0, 0, 0};

 private:
  void BindEntry(Binding entry);
  // Writes every binding into the set in one call.
  void WriteDescriptors(bool log_arrays);

  std::shared_ptr<VulkanDevice> device_;
  std::vector<Binding> bindings_;
};

}  // namespace rir
