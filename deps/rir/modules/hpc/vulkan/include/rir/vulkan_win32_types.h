// The few Win32 types that the Vulkan Win32 commands use. On Windows they come
// from the platform and Vulkan's own Win32 header; elsewhere the commands are
// never resolved, and these stand-ins only let the code that calls them compile.
#pragma once

#ifndef VK_NO_PROTOTYPES
#define VK_NO_PROTOTYPES
#endif
#include <vulkan/vulkan_core.h>

#if defined(_WIN32)
#include <windows.h>
#include <vulkan/vulkan_win32.h>
namespace rir::win32 {
using Handle = HANDLE;
}  // namespace rir::win32
#else
namespace rir::win32 {
using Handle = void*;
struct InstanceTag;
struct WindowTag;
using Instance = InstanceTag*;
using Window = WindowTag*;
}  // namespace rir::win32

// Records and command types of VK_KHR_win32_surface, VK_KHR_external_memory_win32
// and VK_NV_external_memory_win32, declared over the stand-in handles.
struct VkWin32SurfaceCreateInfoKHR {
  VkStructureType sType;
  const void* pNext;
  VkFlags flags;
  rir::win32::Instance hinstance;
  rir::win32::Window hwnd;
};
struct VkMemoryGetWin32HandleInfoKHR {
  VkStructureType sType;
  const void* pNext;
  VkDeviceMemory memory;
  VkExternalMemoryHandleTypeFlagBits handleType;
};
typedef VkResult(VKAPI_PTR* PFN_vkCreateWin32SurfaceKHR)(VkInstance, const VkWin32SurfaceCreateInfoKHR*,
                                                          const VkAllocationCallbacks*, VkSurfaceKHR*);
typedef VkBool32(VKAPI_PTR* PFN_vkGetPhysicalDeviceWin32PresentationSupportKHR)(VkPhysicalDevice, uint32_t);
typedef VkResult(VKAPI_PTR* PFN_vkGetMemoryWin32HandleKHR)(VkDevice, const VkMemoryGetWin32HandleInfoKHR*,
                                                            rir::win32::Handle*);
typedef VkResult(VKAPI_PTR* PFN_vkGetMemoryWin32HandleNV)(VkDevice, VkDeviceMemory, VkExternalMemoryHandleTypeFlagsNV,
                                                           rir::win32::Handle*);
#endif
