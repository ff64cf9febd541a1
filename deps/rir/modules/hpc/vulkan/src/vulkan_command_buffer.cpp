/*
 * Records compute work once and submits it to the device's compute queue. The order is Begin, the
 * recording calls such as Dispatch, End, Submit, and Wait if Submit was told not to wait. Each
 * object has its own pool and fence, so recording shares nothing with other objects; only the
 * queue is shared, and its mutex guards submission.
 */
#include "rir/vulkan_command_buffer.h"

#include <mutex>
#include <vector>

#include "llog/llog.h"
#include "vulkan_error.h"

namespace rir {

VulkanCommandBuffer::VulkanCommandBuffer(std::shared_ptr<VulkanDevice> device) : device_(std::move(device)) {
  VkFenceCreateInfo info{};
  info.sType = VK_STRUCTURE_TYPE_FENCE_CREATE_INFO;
  // Created signalled, so Wait returns at once when nothing has been submitted yet.
  info.flags = VK_FENCE_CREATE_SIGNALED_BIT;
  VkResult result = vkCreateFence(device_->device, &info, nullptr, &fence_);
  if (result != VK_SUCCESS) {
    fence_ = VK_NULL_HANDLE;
    // A constructor cannot return the status, so the null fence_ carries the failure; Submit and
    // Wait test for it.
    RIR_VULKAN_FAILURE(result, "vkCreateFence failed!");
  }
}

VulkanCommandBuffer::~VulkanCommandBuffer() {
  // Nothing here waits for the device. After Submit with wait false, the work must have finished
  // before the object dies, because Vulkan forbids freeing a command buffer that is still pending.
  if (command_buffer != VK_NULL_HANDLE) vkFreeCommandBuffers(device_->device, pool_, 1, &command_buffer);
  if (pool_ != VK_NULL_HANDLE) vkDestroyCommandPool(device_->device, pool_, nullptr);
  if (fence_ != VK_NULL_HANDLE) vkDestroyFence(device_->device, fence_, nullptr);
  device_.reset();
}

rir::Status VulkanCommandBuffer::Begin() {
  if (command_buffer != VK_NULL_HANDLE) {
    // The pool's buffers cannot be reset one by one: a second recording needs
    // a new object.
    LLOG(ERROR) << "command buffer is already recorded";
    return rir::Status(rir::kVulkanError, "command buffer is already recorded");
  }
  // A pool of its own: allocation, recording and freeing need no lock, and
  // back ends may record on several threads at once.
  if (pool_ == VK_NULL_HANDLE) {
    VkCommandPoolCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO;
    // Vulkan accepts a command buffer only on queues of its pool's family, so this index has to
    // match compute_queue.
    info.queueFamilyIndex = static_cast<uint32_t>(device_->queue_family_index);
    const VkResult created = vkCreateCommandPool(device_->device, &info, nullptr, &pool_);
    if (created != VK_SUCCESS) {
      pool_ = VK_NULL_HANDLE;
      return RIR_VULKAN_FAILURE(created, "vkCreateCommandPool failed!");
    }
  }
  VkCommandBufferAllocateInfo allocate{};
  allocate.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO;
  allocate.commandPool = pool_;
  allocate.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
  allocate.commandBufferCount = 1;
  VkResult result = vkAllocateCommandBuffers(device_->device, &allocate, &command_buffer);
  if (result != VK_SUCCESS) {
    // Back to null so that Begin can be tried again; the retry reuses pool_.
    command_buffer = VK_NULL_HANDLE;
    return RIR_VULKAN_FAILURE(result, "vkAllocateCommandBuffers failed!");
  }
  VkCommandBufferBeginInfo begin{};
  begin.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO;
  result = vkBeginCommandBuffer(command_buffer, &begin);
  if (result != VK_SUCCESS) return RIR_VULKAN_FAILURE(result, "vkBeginCommandBuffer failed!");
  return rir::Status();
}

void VulkanCommandBuffer::Dispatch(uint32_t groups_x, uint32_t groups_y) {
  // The counts are workgroups, not pixels: a shader with a 16 x 16 local size would need 120 x 68
  // groups to cover 1920 x 1080.
  vkCmdDispatch(command_buffer, groups_x, groups_y, 1);
}

VkResult VulkanCommandBuffer::End() { return vkEndCommandBuffer(command_buffer); }

rir::Status VulkanCommandBuffer::Submit(bool wait, uint32_t wait_semaphore_count, const VkSemaphore* wait_semaphores,
                                        uint32_t signal_semaphore_count, const VkSemaphore* signal_semaphores) {
  if (fence_ == VK_NULL_HANDLE) {
    LLOG(ERROR) << "command buffer has no fence";
    return rir::Status(rir::kVulkanError, "command buffer has no fence");
  }
  // One compute-shader wait stage per wait semaphore.
  const std::vector<VkPipelineStageFlags> wait_stages(wait_semaphore_count, VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT);
  VkSubmitInfo info{};
  info.sType = VK_STRUCTURE_TYPE_SUBMIT_INFO;
  info.waitSemaphoreCount = wait_semaphore_count;
  info.pWaitSemaphores = wait_semaphores;
  // Vulkan reads one stage per semaphore from this array, so its length has to follow
  // wait_semaphore_count.
  info.pWaitDstStageMask = wait_semaphore_count != 0 ? wait_stages.data() : nullptr;
  info.commandBufferCount = 1;
  info.pCommandBuffers = &command_buffer;
  info.signalSemaphoreCount = signal_semaphore_count;
  info.pSignalSemaphores = signal_semaphores;
  VkResult result;
  {
    // Vulkan requires callers to serialise access to a queue. The lock ends before the wait below,
    // so other threads can submit while this one blocks.
    std::lock_guard<std::mutex> lock(device_->QueueMutex());
    // vkQueueSubmit needs an unsignalled fence, and this one is signalled from its creation or
    // from an earlier submission.
    vkResetFences(device_->device, 1, &fence_);
    result = vkQueueSubmit(device_->compute_queue, 1, &info, fence_);
  }
  if (result != VK_SUCCESS) return RIR_VULKAN_FAILURE(result, "vkQueueSubmit failed!");
  // The largest timeout makes this block until the device is done, after which results can be read
  // back.
  if (wait) vkWaitForFences(device_->device, 1, &fence_, VK_TRUE, UINT64_MAX);
  return rir::Status();
}

VkResult VulkanCommandBuffer::Wait() {
  // Reports an error of its own, since a null fence must not be passed to vkWaitForFences.
  if (fence_ == VK_NULL_HANDLE) return VK_ERROR_INITIALIZATION_FAILED;
  return vkWaitForFences(device_->device, 1, &fence_, VK_TRUE, UINT64_MAX);
}

}  // namespace rir
