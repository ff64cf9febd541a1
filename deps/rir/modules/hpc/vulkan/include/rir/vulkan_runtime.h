// The Vulkan commands of the process, resolved at run time from the system's
// Vulkan loader library. The program does not link Vulkan: every call goes
// through the pointers declared here, which stay null until the loader ran.
#pragma once

#if defined(VULKAN_CORE_H_) && !defined(VK_NO_PROTOTYPES)
#error "include rir/vulkan_runtime.h before any Vulkan header, or define VK_NO_PROTOTYPES"
#endif
#ifndef VK_NO_PROTOTYPES
#define VK_NO_PROTOTYPES
#endif
#include <vulkan/vulkan_core.h>

#include <cstdint>

#include "rir/vulkan_win32_types.h"

// The Vulkan 1.0 core commands, in loading order.
#define RIR_VULKAN_CORE_COMMANDS(X)                                                                       \
  X(vkCreateInstance) X(vkDestroyInstance) X(vkEnumeratePhysicalDevices) X(vkGetPhysicalDeviceFeatures)   \
  X(vkGetPhysicalDeviceFormatProperties) X(vkGetPhysicalDeviceImageFormatProperties)                      \
  X(vkGetPhysicalDeviceProperties) X(vkGetPhysicalDeviceQueueFamilyProperties)                            \
  X(vkGetPhysicalDeviceMemoryProperties) X(vkGetInstanceProcAddr) X(vkGetDeviceProcAddr) X(vkCreateDevice)  \
  X(vkDestroyDevice) X(vkEnumerateInstanceExtensionProperties) X(vkEnumerateDeviceExtensionProperties)     \
  X(vkEnumerateInstanceLayerProperties) X(vkEnumerateDeviceLayerProperties) X(vkGetDeviceQueue)           \
  X(vkQueueSubmit) X(vkQueueWaitIdle) X(vkDeviceWaitIdle) X(vkAllocateMemory) X(vkFreeMemory)             \
  X(vkMapMemory) X(vkUnmapMemory) X(vkFlushMappedMemoryRanges) X(vkInvalidateMappedMemoryRanges)          \
  X(vkGetDeviceMemoryCommitment) X(vkBindBufferMemory) X(vkBindImageMemory)                               \
  X(vkGetBufferMemoryRequirements) X(vkGetImageMemoryRequirements) X(vkGetImageSparseMemoryRequirements)  \
  X(vkGetPhysicalDeviceSparseImageFormatProperties) X(vkQueueBindSparse) X(vkCreateFence)                 \
  X(vkDestroyFence) X(vkResetFences) X(vkGetFenceStatus) X(vkWaitForFences) X(vkCreateSemaphore)          \
  X(vkDestroySemaphore) X(vkCreateEvent) X(vkDestroyEvent) X(vkGetEventStatus) X(vkSetEvent)              \
  X(vkResetEvent) X(vkCreateQueryPool) X(vkDestroyQueryPool) X(vkGetQueryPoolResults) X(vkCreateBuffer)   \
  X(vkDestroyBuffer) X(vkCreateBufferView) X(vkDestroyBufferView) X(vkCreateImage) X(vkDestroyImage)      \
  X(vkGetImageSubresourceLayout) X(vkCreateImageView) X(vkDestroyImageView) X(vkCreateShaderModule)       \
  X(vkDestroyShaderModule) X(vkCreatePipelineCache) X(vkDestroyPipelineCache) X(vkGetPipelineCacheData)   \
  X(vkMergePipelineCaches) X(vkCreateGraphicsPipelines) X(vkCreateComputePipelines) X(vkDestroyPipeline)  \
  X(vkCreatePipelineLayout) X(vkDestroyPipelineLayout) X(vkCreateSampler) X(vkDestroySampler)             \
  X(vkCreateDescriptorSetLayout) X(vkDestroyDescriptorSetLayout) X(vkCreateDescriptorPool)                \
  X(vkDestroyDescriptorPool) X(vkResetDescriptorPool) X(vkAllocateDescriptorSets) X(vkFreeDescriptorSets) \
  X(vkUpdateDescriptorSets) X(vkCreateFramebuffer) X(vkDestroyFramebuffer) X(vkCreateRenderPass)          \
  X(vkDestroyRenderPass) X(vkGetRenderAreaGranularity) X(vkCreateCommandPool) X(vkDestroyCommandPool)     \
  X(vkResetCommandPool) X(vkAllocateCommandBuffers) X(vkFreeCommandBuffers) X(vkBeginCommandBuffer)       \
  X(vkEndCommandBuffer) X(vkResetCommandBuffer) X(vkCmdBindPipeline) X(vkCmdSetViewport)                  \
  X(vkCmdSetScissor) X(vkCmdSetLineWidth) X(vkCmdSetDepthBias) X(vkCmdSetBlendConstants)                  \
  X(vkCmdSetDepthBounds) X(vkCmdSetStencilCompareMask) X(vkCmdSetStencilWriteMask)                        \
  X(vkCmdSetStencilReference) X(vkCmdBindDescriptorSets) X(vkCmdBindIndexBuffer)                          \
  X(vkCmdBindVertexBuffers) X(vkCmdDraw) X(vkCmdDrawIndexed) X(vkCmdDrawIndirect)                         \
  X(vkCmdDrawIndexedIndirect) X(vkCmdDispatch) X(vkCmdDispatchIndirect) X(vkCmdCopyBuffer)                \
  X(vkCmdCopyImage) X(vkCmdBlitImage) X(vkCmdCopyBufferToImage) X(vkCmdCopyImageToBuffer)                 \
  X(vkCmdUpdateBuffer) X(vkCmdFillBuffer) X(vkCmdClearColorImage) X(vkCmdClearDepthStencilImage)          \
  X(vkCmdClearAttachments) X(vkCmdResolveImage) X(vkCmdSetEvent) X(vkCmdResetEvent) X(vkCmdWaitEvents)    \
  X(vkCmdPipelineBarrier) X(vkCmdBeginQuery) X(vkCmdEndQuery) X(vkCmdResetQueryPool)                      \
  X(vkCmdWriteTimestamp) X(vkCmdCopyQueryPoolResults) X(vkCmdPushConstants) X(vkCmdBeginRenderPass)       \
  X(vkCmdNextSubpass) X(vkCmdEndRenderPass) X(vkCmdExecuteCommands)

// The window-system commands (surface, swapchain, display, display swapchain,
// Win32 surface). The Win32 ones exist only in a Windows loader.
#define RIR_VULKAN_WSI_COMMANDS(X)                                                                        \
  X(vkDestroySurfaceKHR) X(vkGetPhysicalDeviceSurfaceSupportKHR)                                          \
  X(vkGetPhysicalDeviceSurfaceCapabilitiesKHR) X(vkGetPhysicalDeviceSurfaceFormatsKHR)                    \
  X(vkGetPhysicalDeviceSurfacePresentModesKHR) X(vkCreateSwapchainKHR) X(vkDestroySwapchainKHR)           \
  X(vkGetSwapchainImagesKHR) X(vkAcquireNextImageKHR) X(vkQueuePresentKHR)                                \
  X(vkGetPhysicalDeviceDisplayPropertiesKHR) X(vkGetPhysicalDeviceDisplayPlanePropertiesKHR)              \
  X(vkGetDisplayPlaneSupportedDisplaysKHR) X(vkGetDisplayModePropertiesKHR) X(vkCreateDisplayModeKHR)     \
  X(vkGetDisplayPlaneCapabilitiesKHR) X(vkCreateDisplayPlaneSurfaceKHR) X(vkCreateSharedSwapchainsKHR)    \
  X(vkCreateWin32SurfaceKHR) X(vkGetPhysicalDeviceWin32PresentationSupportKHR)

// Every command the loader resolves, in order.
#define RIR_VULKAN_COMMANDS(X) RIR_VULKAN_CORE_COMMANDS(X) RIR_VULKAN_WSI_COMMANDS(X)

// The external-memory export commands, fetched per logical device: the Win32
// handles on Windows, a file descriptor (VK_KHR_external_memory_fd) here.
#define RIR_VULKAN_DEVICE_EXTENSION_COMMANDS(X) \
  X(vkGetMemoryWin32HandleKHR) X(vkGetMemoryWin32HandleNV) X(vkGetMemoryFdKHR)

#define RIR_VULKAN_DECLARE_POINTER(name) extern PFN_##name name;
RIR_VULKAN_COMMANDS(RIR_VULKAN_DECLARE_POINTER)
RIR_VULKAN_DEVICE_EXTENSION_COMMANDS(RIR_VULKAN_DECLARE_POINTER)
#undef RIR_VULKAN_DECLARE_POINTER

// Loads the library and fills every command pointer; 0, or -1 when the library
// could not be loaded (the pointers then keep their earlier values). Writes
// "vulkan runtime init success" or "vulkan runtime init error" to stdout.
int InitVulkanRuntime();
// The same under the process-wide loader mutex.
int InitVulkanRuntimeLocked();
// Fetches the Win32 external-memory commands of a logical device; 0 when at
// least one was found, -1 when neither was.
int InitVulkanDeviceExtensions(VkDevice device);

namespace rir::vulkan_utils {
// Number of commands RIR_VULKAN_COMMANDS lists.
int32_t VulkanCommandCount();
// Names of the commands, in loading order.
const char* const* VulkanCommandNames();
// Whether command i of the list has a pointer (after loading).
bool VulkanCommandLoaded(int32_t index);
}  // namespace rir::vulkan_utils
