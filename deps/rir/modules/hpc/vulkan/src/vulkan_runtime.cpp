/*
 * Defines the Vulkan function pointers and fills them at run time from the opened Vulkan library.
 * One list macro drives the pointers, the name table and the loading, which keeps their order
 * equal. InitVulkanRuntime has to run first; the device extension pointers follow once a device
 * exists.
 */
#include "rir/vulkan_runtime.h"

#include <cstdio>
#include <mutex>

#include "vulkan_library.h"

#define RIR_VULKAN_DEFINE_POINTER(name) PFN_##name name = nullptr;
RIR_VULKAN_COMMANDS(RIR_VULKAN_DEFINE_POINTER)
RIR_VULKAN_DEVICE_EXTENSION_COMMANDS(RIR_VULKAN_DEFINE_POINTER)
#undef RIR_VULKAN_DEFINE_POINTER

namespace {

void* g_vulkan_library = nullptr;

// The mutex is allocated and not destroyed, so it still works while static objects are torn down
// at exit.
std::mutex& LoaderMutex() {
  static std::mutex* mutex = new std::mutex;
  return *mutex;
}

#define RIR_VULKAN_NAME(name) #name,
constexpr const char* kCommandNames[] = {RIR_VULKAN_COMMANDS(RIR_VULKAN_NAME)};
#undef RIR_VULKAN_NAME

}  // namespace

// Returns 0 once the library opens, whatever the symbol lookups give; VulkanCommandLoaded tells
// which pointers are set. It takes no lock itself, InitVulkanRuntimeLocked does.
int InitVulkanRuntime() {
  void* library = rir::platform::OpenVulkanLibrary(rir::platform::VulkanLibraryName());
  if (library == nullptr) {
    std::fputs("vulkan runtime init error\n", stdout);
    std::fflush(stdout);
    return -1;
  }
  g_vulkan_library = library;
  std::fputs("vulkan runtime init success\n", stdout);
  std::fflush(stdout);
#define RIR_VULKAN_RESOLVE(name) \
  name = reinterpret_cast<PFN_##name>(rir::platform::VulkanLibrarySymbol(library, #name));
  RIR_VULKAN_COMMANDS(RIR_VULKAN_RESOLVE)
#undef RIR_VULKAN_RESOLVE
  return 0;
}

int InitVulkanRuntimeLocked() {
  std::lock_guard<std::mutex> lock(LoaderMutex());
  return InitVulkanRuntime();
}

// The pointers are global, so a call for a second device replaces those of the first.
int InitVulkanDeviceExtensions(VkDevice device) {
  if (vkGetDeviceProcAddr == nullptr) return -1;
#define RIR_VULKAN_RESOLVE_DEVICE(name) name = reinterpret_cast<PFN_##name>(vkGetDeviceProcAddr(device, #name));
  RIR_VULKAN_DEVICE_EXTENSION_COMMANDS(RIR_VULKAN_RESOLVE_DEVICE)
#undef RIR_VULKAN_RESOLVE_DEVICE
  // One way to hand a device's memory to another API is enough: the Win32
  // handles where the platform has them, a file descriptor on Linux.
  return (vkGetMemoryWin32HandleKHR != nullptr || vkGetMemoryWin32HandleNV != nullptr || vkGetMemoryFdKHR != nullptr)
             ? 0
             : -1;
}

namespace rir::vulkan_utils {

int32_t VulkanCommandCount() { return static_cast<int32_t>(sizeof(kCommandNames) / sizeof(kCommandNames[0])); }

const char* const* VulkanCommandNames() { return kCommandNames; }

// The counter walks the list in the order of VulkanCommandNames, so both share one index; an index
// outside the list gives false.
bool VulkanCommandLoaded(int32_t index) {
  int32_t i = 0;
  bool loaded = false;
#define RIR_VULKAN_CHECK(name) \
  if (i++ == index) loaded = (name != nullptr);
  RIR_VULKAN_COMMANDS(RIR_VULKAN_CHECK)
#undef RIR_VULKAN_CHECK
  return loaded;
}

}  // namespace rir::vulkan_utils
