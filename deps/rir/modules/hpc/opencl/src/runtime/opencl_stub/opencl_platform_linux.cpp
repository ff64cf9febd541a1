/*
 * Implements the loader on dlopen and aligned host memory on posix_memalign.
 */
#include <dlfcn.h>

#include <cerrno>
#include <cstdlib>

#include "opencl_platform.h"

namespace rir::ocl_platform {

const char* const* RuntimeSearchList() {
  static const char* const kList[] = {"libOpenCL.so.1", "libOpenCL.so", nullptr};
  return kList;
}

void* OpenLibrary(const char* name, int32_t* error_code) {
  // Cleared so that an older errno is not reported as this failure; dlopen need not set it, so the
  // code can be 0.
  errno = 0;
  void* library = dlopen(name, RTLD_NOW | RTLD_LOCAL);
  if (!library && error_code) *error_code = errno;
  return library;
}

void* LibrarySymbol(void* library, const char* name) { return dlsym(library, name); }

void CloseLibrary(void* library) { dlclose(library); }

int AlignedAlloc(size_t size, size_t alignment, void** block) {
  *block = nullptr;
  // The alignment must be a power of two and a multiple of sizeof(void*), otherwise this returns
  // EINVAL.
  return posix_memalign(block, alignment, size);
}

void AlignedFree(void* block) { free(block); }

}  // namespace rir::ocl_platform
