/*
 * Implements the loader on LoadLibraryA and aligned host memory on the _aligned_malloc family.
 */
#include <windows.h>

#include <cerrno>
#include <malloc.h>

#include "opencl_platform.h"

namespace rir::ocl_platform {

const char* const* RuntimeSearchList() {
  // Full paths come before the bare name, which leaves the choice to the system's library search
  // order.
  static const char* const kList[] = {
      "C:\\Windows\\System32\\OpenCL.dll",
      "C:\\Windows\\SysWOW64\\OpenCL.dll",
      "C:\\Program Files\\NVIDIA GPU Computing Toolkit\\CUDA\\v10.1\\lib\\Win32\\OpenCL.dll",
      "C:\\Program Files\\NVIDIA GPU Computing Toolkit\\CUDA\\v10.1\\lib\\x64\\OpenCL.dll",
      "OpenCL.dll",
      nullptr};
  return kList;
}

void* OpenLibrary(const char* name, int32_t* error_code) {
  HMODULE library = LoadLibraryA(name);
  // Read straight after the failed load, before another system call can replace the thread's last
  // error.
  if (!library && error_code) *error_code = static_cast<int32_t>(GetLastError());
  return reinterpret_cast<void*>(library);
}

void* LibrarySymbol(void* library, const char* name) {
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
}

void CloseLibrary(void* library) { FreeLibrary(static_cast<HMODULE>(library)); }

int AlignedAlloc(size_t size, size_t alignment, void** block) {
  *block = _aligned_malloc(size, alignment);
  // _aligned_malloc signals failure only by null, so ENOMEM stands for every cause.
  return *block ? 0 : ENOMEM;
}

// Blocks from _aligned_malloc must not go to plain free.
void AlignedFree(void* block) { _aligned_free(block); }

}  // namespace rir::ocl_platform
