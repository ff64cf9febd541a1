// Opening the system's Vulkan loader library and looking up its commands. One
// implementation file per OS: vulkan_library_linux.cpp, vulkan_library_win.cpp.
#pragma once

namespace rir::platform {

// Name of the loader library on this OS ("libvulkan.so.1", "vulkan-1.dll").
const char* VulkanLibraryName();
// Opens the library by name; null when it cannot be opened. The library is
// never closed.
void* OpenVulkanLibrary(const char* name);
// The address of an exported symbol; null when the library lacks it.
void* VulkanLibrarySymbol(void* library, const char* name);

}  // namespace rir::platform
