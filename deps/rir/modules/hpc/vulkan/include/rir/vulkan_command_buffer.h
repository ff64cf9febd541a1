// One primary command buffer, in a command pool of its own, with its fence:
// recorded once, submitted to the compute queue as often as needed. Objects
// may be recorded on different threads at once.
#pragma once

#include <cstdint>
#include <memory>

#include "rir/status.h"
#include "rir/vulkan_device.h"
#include "rir/vulkan_runtime.h"

namespace rir {

class VulkanCommandBuffer {
 public:
  // Creates the fence, signalled.
  explicit VulkanCommandBuffer(std::shared_ptr<VulkanDevice> device);
  ~VulkanCommandBuffer();
  VulkanCommandBuffer(const VulkanCommandBuffer&) = delete;
  VulkanCommandBuffer& operator=(const VulkanCommandBuffer&) = delete;

  // Allocates the command buffer and begins recording. One recording per object.
  rir::Status Begin();
  void Dispatch(uint32_t groups_x, uint32_t groups_y);
  VkResult End();
  // Submits to the compute queue under the device's queue lock (the lock is
  // not held while waiting); waits for completion when `wait` is set.
  rir::Status Submit(bool wait, uint32_t wait_semaphore_count = 0, const VkSemaphore* wait_semaphores = nullptr,
                     uint32_t signal_semaphore_count = 0, const VkSemaphore* signal_semaphores = nullptr);
  // Waits on the fence with no time-out.
  VkResult Wait();

  VkCommandBuffer command_buffer = VK_NULL_HANDLE;

  VkFence fence() const { return fence_; }

 private:
  std::shared_ptr<VulkanDevice> device_;
  VkFence fence_ = VK_NULL_HANDLE;
  VkCommandPool pool_ = VK_NULL_HANDLE;
};

}  // namespace rir
