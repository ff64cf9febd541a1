// Windows: the loader is vulkan-1.dll, opened with LoadLibraryA; the system
// counts the loads and the library is never freed.
#include <windows.h>

#include "vulkan_library.h"

namespace rir::platform {

const char* VulkanLibraryName() { return "vulkan-1.dll"; }

void* OpenVulkanLibrary(const char* name) { return reinterpret_cast<void*>(LoadLibraryA(name)); }

void* VulkanLibrarySymbol(void* library, const char* name) {
  if (library == nullptr) return nullptr;
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
}

}  // namespace rir::platform
