/*
 * Opens the Vulkan loader and finds its symbols through the dynamic linker.
 */
#include <dlfcn.h>

#include "vulkan_library.h"

namespace rir::platform {

const char* VulkanLibraryName() { return "libvulkan.so.1"; }

void* OpenVulkanLibrary(const char* name) { return dlopen(name, RTLD_NOW | RTLD_LOCAL); }

void* VulkanLibrarySymbol(void* library, const char* name) {
  // glibc treats a null handle as RTLD_DEFAULT, so dlsym would search the whole process instead of
  // failing.
  if (library == nullptr) return nullptr;
  return dlsym(library, name);
}

}  // namespace rir::platform
