// Memory of buffers and images: the type search and the allocation, with
// their failures reported under the caller's file and line.
#pragma once

#include "llog/llog.h"
#include "rir/status.h"
#include "rir/vulkan_device.h"
#include "vulkan_error.h"

namespace rir::vulkan_internal {

// The memory type for the requirements and flags; -60 "memory requirement not
// match" when there is none.
inline rir::Status FindMemoryTypeFor(const char* file, const char* function, int line, const VulkanDevice& device,
                                     const VkMemoryRequirements& requirements, uint32_t flags, int32_t* type) {
  *type = device.FindMemoryType(requirements.memoryTypeBits, flags);
  if (*type < 0) {
    LogMessage(file, function, line, LLOG_ERROR).stream() << "memory requirement not match";
    return rir::Status(rir::kVulkanError, "memory requirement not match");
  }
  return rir::Status();
}

// Allocates the required size from the type, with `next` chained.
inline rir::Status AllocateMemoryOfType(const char* file, const char* function, int line, const VulkanDevice& device,
                                        const VkMemoryRequirements& requirements, int32_t type, const void* next,
                                        VkDeviceMemory* memory) {
  VkMemoryAllocateInfo allocate{};
  allocate.sType = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO;
  allocate.pNext = next;
  allocate.allocationSize = requirements.size;
  allocate.memoryTypeIndex = static_cast<uint32_t>(type);
  VkResult result = vkAllocateMemory(device.device, &allocate, nullptr, memory);
  if (result != VK_SUCCESS) {
    *memory = VK_NULL_HANDLE;
    return VulkanFailure(file, function, line, result, "vkAllocateMemory failed!");
  }
  return rir::Status();
}

}  // namespace rir::vulkan_internal

#define RIR_FIND_MEMORY_TYPE(device, requirements, flags, type) \
  ::rir::vulkan_internal::FindMemoryTypeFor(LLOG_FILE, __func__, __LINE__, (device), (requirements), (flags), (type))
#define RIR_ALLOCATE_MEMORY(device, requirements, type, next, memory)                                         \
  ::rir::vulkan_internal::AllocateMemoryOfType(LLOG_FILE, __func__, __LINE__, (device), (requirements), (type), \
                                               (next), (memory))
