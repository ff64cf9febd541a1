/*
 * Collects resources per binding slot and turns them into a Vulkan compute pipeline with one
 * descriptor set. The Bind overloads for resources fill bindings_, and Create then derives the set
 * layout, pool sizes and descriptor writes from that same list, so slots and the push constant
 * range must be set before Create. Afterwards ReplaceTexture followed by UpdateDescriptorSets
 * swaps a resource without rebuilding the pipeline. When recording, Bind on a command buffer
 * attaches pipeline and set, and PushConstants supplies the constant block.
 */
#include "rir/vulkan_compute_pipeline.h"

#include <algorithm>

#include "llog/llog.h"
#include "rir/vulkan_shader.h"
#include "vulkan_error.h"

namespace rir {

// Kinds 0 to 2 hold a single texture, buffer or sampler, and kinds 3 to 5 hold arrays of them. An
// array answers with the type of its first element, because one Vulkan binding has one descriptor
// type for all its elements. A null pointer or empty array gives 0, which is also the numeric
// value of VK_DESCRIPTOR_TYPE_SAMPLER.
uint32_t VulkanComputePipeline::Binding::GetDescriptorType() const {
  switch (kind) {
    case 0: return texture ? texture->GetDescriptorType() : 0;
    case 1: return buffer ? buffer->GetDescriptorType() : 0;
    case 2: return sampler ? sampler->GetDescriptorType() : 0;
    case 3: return textures && !textures->empty() ? textures->front()->GetDescriptorType() : 0;
    case 4: return buffers && !buffers->empty() ? buffers->front()->GetDescriptorType() : 0;
    case 5: return samplers && !samplers->empty() ? samplers->front()->GetDescriptorType() : 0;
    default: return 0;
  }
}

// Single resources count as 1 even when their pointer is null, while an array counts its elements:
// kind 3 with four textures gives 4. The layout, the pool sizes and the writes use this number, so
// the three agree as long as bindings_ is unchanged.
uint32_t VulkanComputePipeline::Binding::DescriptorCount() const {
  switch (kind) {
    case 3: return textures ? static_cast<uint32_t>(textures->size()) : 0;
    case 4: return buffers ? static_cast<uint32_t>(buffers->size()) : 0;
    case 5: return samplers ? static_cast<uint32_t>(samplers->size()) : 0;
    default: return 1;
  }
}

VulkanComputePipeline::VulkanComputePipeline(std::shared_ptr<VulkanDevice> device) : device_(std::move(device)) {}

// Also serves a half-built object, since handles that are still null are skipped. The descriptor
// set needs no call of its own because destroying its pool frees it. device_ is released last: the
// VkDevice must outlive the objects created from it, and this may be the last reference to it.
VulkanComputePipeline::~VulkanComputePipeline() {
  VkDevice dev = device_->device;
  if (pipeline != VK_NULL_HANDLE) vkDestroyPipeline(dev, pipeline, nullptr);
  if (pipeline_layout != VK_NULL_HANDLE) vkDestroyPipelineLayout(dev, pipeline_layout, nullptr);
  if (descriptor_set_layout != VK_NULL_HANDLE) vkDestroyDescriptorSetLayout(dev, descriptor_set_layout, nullptr);
  if (descriptor_pool != VK_NULL_HANDLE) vkDestroyDescriptorPool(dev, descriptor_pool, nullptr);
  bindings_.clear();
  device_.reset();
}

// Keeps at most one entry per slot, which the set layout needs because binding numbers in it must
// be unique. A rebound slot moves to the end: binding 0, 1 and then 0 again leaves the order 1, 0.
// That is harmless, as each layout entry and write carries its slot number.
void VulkanComputePipeline::BindEntry(Binding entry) {
  auto found = std::find_if(bindings_.begin(), bindings_.end(),
                            [&](const Binding& binding) { return binding.slot == entry.slot; });
  if (found != bindings_.end()) bindings_.erase(found);
  bindings_.push_back(std::move(entry));
}

// Only changes bindings_. The descriptor set sees the texture when WriteDescriptors next runs,
// either through Create or UpdateDescriptorSets.
void VulkanComputePipeline::Bind(int32_t slot, std::shared_ptr<VulkanTexture> texture) {
  Binding entry;
  entry.slot = slot;
  entry.texture = std::move(texture);
  entry.kind = 0;
  BindEntry(std::move(entry));
}

void VulkanComputePipeline::Bind(int32_t slot, std::shared_ptr<VulkanBuffer> buffer) {
  Binding entry;
  entry.slot = slot;
  entry.buffer = std::move(buffer);
  entry.kind = 1;
  BindEntry(std::move(entry));
}

void VulkanComputePipeline::Bind(int32_t slot, std::shared_ptr<VulkanSampler> sampler) {
  Binding entry;
  entry.slot = slot;
  entry.sampler = std::move(sampler);
  entry.kind = 2;
  BindEntry(std::move(entry));
}

// Changes the entry in place, so its position in bindings_ stays the same, and the search can stop
// at the first hit because slots are unique. A slot that was never bound gets no new entry. Call
// UpdateDescriptorSets afterwards to bring the new texture into the descriptor set.
int32_t VulkanComputePipeline::ReplaceTexture(int32_t slot, std::shared_ptr<VulkanTexture> texture) {
  for (Binding& binding : bindings_) {
    if (binding.slot == slot) {
      binding.texture = std::move(texture);
      binding.kind = 0;
      break;
    }
  }
  return 0;
}

// The order matters: CreateDescriptorSet allocates with the descriptor_set_layout that
// CreatePipeline makes. On failure the handles made so far stay in the object until the destructor
// frees them. Call it once per object, since each step overwrites its handle.
rir::Status VulkanComputePipeline::Create(const char* source, const std::string& entry_point) {
  rir::Status status = CreatePipeline(source, entry_point);
  if (!status.ok()) {
    LLOG(ERROR) << status;
    return status;
  }
  status = CreateDescriptorSet();
  if (!status.ok()) {
    LLOG(ERROR) << status;
    return status;
  }
  return rir::Status();
}

// Makes one layout entry per slot, visible to the compute stage only. Slot 2 holding three
// textures becomes binding 2 with descriptorCount 3, matching an array of three in the shader.
std::vector<VkDescriptorSetLayoutBinding> VulkanComputePipeline::LayoutBindings() const {
  std::vector<VkDescriptorSetLayoutBinding> layout;
  for (const Binding& binding : bindings_) {
    VkDescriptorSetLayoutBinding entry{};
    entry.binding = static_cast<uint32_t>(binding.slot);
    entry.descriptorType = static_cast<VkDescriptorType>(binding.GetDescriptorType());
    entry.descriptorCount = binding.DescriptorCount();
    entry.stageFlags = VK_SHADER_STAGE_COMPUTE_BIT;
    // With no immutable samplers in the layout, samplers reach the shader through the descriptor
    // writes.
    entry.pImmutableSamplers = nullptr;
    layout.push_back(entry);
  }
  return layout;
}

// Gives one pool entry per binding without merging equal types. Vulkan adds up repeated types, so
// two single storage buffers yield two entries of 1 and room for 2.
std::vector<VkDescriptorPoolSize> VulkanComputePipeline::PoolSizes() const {
  std::vector<VkDescriptorPoolSize> sizes;
  for (const Binding& binding : bindings_) {
    sizes.push_back({static_cast<VkDescriptorType>(binding.GetDescriptorType()), binding.DescriptorCount()});
  }
  return sizes;
}

// Builds shader module, set layout, pipeline layout and pipeline in that order, each needing the
// ones before it. The module is temporary, so every exit after its creation destroys it, while the
// layouts stay in members for later use and for the destructor.
rir::Status VulkanComputePipeline::CreatePipeline(const char* source, const std::string& entry_point) {
  VkShaderModule module = VK_NULL_HANDLE;
  rir::Status status =
      VulkanShader::CreateShaderModule(device_->device, source, VulkanShader::kComputeShaderKind, &module);
  if (!status.ok()) {
    LLOG(ERROR) << status;
    return status;
  }
  const std::vector<VkDescriptorSetLayoutBinding> layout_bindings = LayoutBindings();
  VkDescriptorSetLayoutCreateInfo layout_info{};
  layout_info.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO;
  layout_info.bindingCount = static_cast<uint32_t>(layout_bindings.size());
  layout_info.pBindings = layout_bindings.empty() ? nullptr : layout_bindings.data();
  VkResult result = vkCreateDescriptorSetLayout(device_->device, &layout_info, nullptr, &descriptor_set_layout);
  if (result != VK_SUCCESS) {
    // A failed create call leaves its output undefined, so the handle is set back to null to keep
    // the destructor from destroying garbage. The other create calls here follow the same rule.
    descriptor_set_layout = VK_NULL_HANDLE;
    vkDestroyShaderModule(device_->device, module, nullptr);
    return RIR_VULKAN_FAILURE(result, "vkCreateDescriptorSetLayout failed!");
  }
  VkPipelineLayoutCreateInfo pipeline_layout_info{};
  pipeline_layout_info.sType = VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO;
  pipeline_layout_info.setLayoutCount = 1;
  pipeline_layout_info.pSetLayouts = &descriptor_set_layout;
  // Vulkan forbids a push constant range of size 0, so a shader without constants gets no range at
  // all.
  pipeline_layout_info.pushConstantRangeCount = push_constant_range.size != 0 ? 1 : 0;
  pipeline_layout_info.pPushConstantRanges = push_constant_range.size != 0 ? &push_constant_range : nullptr;
  result = vkCreatePipelineLayout(device_->device, &pipeline_layout_info, nullptr, &pipeline_layout);
  if (result != VK_SUCCESS) {
    pipeline_layout = VK_NULL_HANDLE;
    vkDestroyShaderModule(device_->device, module, nullptr);
    return RIR_VULKAN_FAILURE(result, "vkCreatePipelineLayout failed!");
  }
  VkComputePipelineCreateInfo pipeline_info{};
  pipeline_info.sType = VK_STRUCTURE_TYPE_COMPUTE_PIPELINE_CREATE_INFO;
  pipeline_info.stage.sType = VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO;
  pipeline_info.stage.stage = VK_SHADER_STAGE_COMPUTE_BIT;
  pipeline_info.stage.module = module;
  pipeline_info.stage.pName = entry_point.c_str();
  pipeline_info.layout = pipeline_layout;
  pipeline_info.basePipelineHandle = VK_NULL_HANDLE;
  pipeline_info.basePipelineIndex = -1;
  result = vkCreateComputePipelines(device_->device, VK_NULL_HANDLE, 1, &pipeline_info, nullptr, &pipeline);
  // The pipeline keeps what it needs of the module.
  vkDestroyShaderModule(device_->device, module, nullptr);
  if (result != VK_SUCCESS) {
    pipeline = VK_NULL_HANDLE;
    return RIR_VULKAN_FAILURE(result, "vkCreateComputePipelines failed!");
  }
  return rir::Status();
}

// Makes a pool sized for exactly one set of this layout. With flags 0 the set cannot be freed on
// its own and lives as long as the pool.
rir::Status VulkanComputePipeline::CreateDescriptorSet() {
  const std::vector<VkDescriptorPoolSize> sizes = PoolSizes();
  VkDescriptorPoolCreateInfo pool_info{};
  pool_info.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO;
  pool_info.flags = 0;
  pool_info.maxSets = 1;
  pool_info.poolSizeCount = static_cast<uint32_t>(sizes.size());
  pool_info.pPoolSizes = sizes.empty() ? nullptr : sizes.data();
  VkResult result = vkCreateDescriptorPool(device_->device, &pool_info, nullptr, &descriptor_pool);
  if (result != VK_SUCCESS) {
    descriptor_pool = VK_NULL_HANDLE;
    return RIR_VULKAN_FAILURE(result, "vkCreateDescriptorPool failed!");
  }
  VkDescriptorSetAllocateInfo allocate{};
  allocate.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO;
  allocate.descriptorPool = descriptor_pool;
  allocate.descriptorSetCount = 1;
  allocate.pSetLayouts = &descriptor_set_layout;
  result = vkAllocateDescriptorSets(device_->device, &allocate, &descriptor_set);
  if (result != VK_SUCCESS) {
    descriptor_set = VK_NULL_HANDLE;
    return RIR_VULKAN_FAILURE(result, "vkAllocateDescriptorSets failed!");
  }
  // Array details are logged on this first write only; later updates pass false.
  WriteDescriptors(true);
  return rir::Status();
}

// Writes every entry of bindings_ into the set, one VkWriteDescriptorSet per slot. Each bound
// pointer, and each array element, must be non-null here because it is dereferenced without a
// check.
void VulkanComputePipeline::WriteDescriptors(bool log_arrays) {
  // Info arrays stay alive until the update call returns.
  std::vector<std::vector<VkDescriptorImageInfo>> image_infos(bindings_.size());
  // Both outer vectors get their full size up front and never grow, so the pointers stored in the
  // writes stay valid. Entry i uses just one of the two, depending on its kind.
  std::vector<std::vector<VkDescriptorBufferInfo>> buffer_infos(bindings_.size());
  std::vector<VkWriteDescriptorSet> writes;
  for (size_t i = 0; i < bindings_.size(); ++i) {
    const Binding& binding = bindings_[i];
    VkWriteDescriptorSet write{};
    write.sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
    write.dstSet = descriptor_set;
    write.dstBinding = static_cast<uint32_t>(binding.slot);
    // Starting at element 0 with descriptorCount n covers elements 0 to n-1 of the binding.
    write.dstArrayElement = 0;
    write.descriptorCount = binding.DescriptorCount();
    write.descriptorType = static_cast<VkDescriptorType>(binding.GetDescriptorType());
    switch (binding.kind) {
      case 0: image_infos[i].push_back(binding.texture->descriptor_image_info); break;
      case 2: image_infos[i].push_back(binding.sampler->descriptor_image_info); break;
      case 1: buffer_infos[i].push_back(binding.buffer->descriptor_buffer_info); break;
      case 3:
        for (const auto& texture : *binding.textures) {
          image_infos[i].push_back(texture->descriptor_image_info);
          if (log_arrays) {
            const VkDescriptorImageInfo& info = texture->descriptor_image_info;
            LLOG(INFO) << "image_view:" << reinterpret_cast<uint64_t>(info.imageView)
                       << " image layout:" << static_cast<int32_t>(info.imageLayout)
                       << " image sampler:" << reinterpret_cast<uint64_t>(info.sampler);
          }
        }
        LLOG_IF(INFO, log_arrays) << "image vec size:" << binding.textures->size()
                                  << " desc type:" << binding.GetDescriptorType();
        break;
      case 4:
        for (const auto& buffer : *binding.buffers) buffer_infos[i].push_back(buffer->descriptor_buffer_info);
        break;
      case 5:
        for (const auto& sampler : *binding.samplers) image_infos[i].push_back(sampler->descriptor_image_info);
        break;
      default: break;
    }
    // The pointer is taken only after all pushes for this entry, since push_back may move the
    // array.
    write.pImageInfo = image_infos[i].empty() ? nullptr : image_infos[i].data();
    write.pBufferInfo = buffer_infos[i].empty() ? nullptr : buffer_infos[i].data();
    write.pTexelBufferView = nullptr;
    writes.push_back(write);
  }
  if (!writes.empty()) {
    vkUpdateDescriptorSets(device_->device, static_cast<uint32_t>(writes.size()), writes.data(), 0, nullptr);
  }
}

// Rewrites all slots, not just changed ones. The pool has no update-after-bind flag, so the set
// must not be in use by pending GPU work, and command buffers recorded with it must be recorded
// again. Slots, types and counts must still fit the layout fixed in Create.
rir::Status VulkanComputePipeline::UpdateDescriptorSets() {
  WriteDescriptors(false);
  return rir::Status();
}

// Records state only; the dispatch is left to the caller. The set goes to set number 0, the only
// one in the pipeline layout.
void VulkanComputePipeline::Bind(VkCommandBuffer command_buffer) {
  vkCmdBindPipeline(command_buffer, VK_PIPELINE_BIND_POINT_COMPUTE, pipeline);
  vkCmdBindDescriptorSets(command_buffer, VK_PIPELINE_BIND_POINT_COMPUTE, pipeline_layout, 0, 1, &descriptor_set, 0,
                          nullptr);
}

// Copies push_constant_range.size bytes from block while recording, so block must hold at least
// that many but may be reused after the call. A size of 0 means the layout has no range, and
// nothing is recorded.
void VulkanComputePipeline::PushConstants(VkCommandBuffer command_buffer, const void* block) {
  if (push_constant_range.size == 0) return;
  vkCmdPushConstants(command_buffer, pipeline_layout, VK_SHADER_STAGE_COMPUTE_BIT, 0, push_constant_range.size,
                     block);
}

}  // namespace rir
