// Operating-system services the OpenCL layer needs: loading the runtime
// library by name and aligned host memory. One implementation file per OS.
#pragma once

#include <cstddef>
#include <cstdint>

namespace rir::ocl_platform {

// Library names tried, in order, when RIR_OPENCL_RUNTIME is unset or its
// library does not load. Null-terminated.
const char* const* RuntimeSearchList();

// Loads a library by file name or path; null on failure, with the system's
// error code in *error_code.
void* OpenLibrary(const char* name, int32_t* error_code);
void* LibrarySymbol(void* library, const char* name);
void CloseLibrary(void* library);

// Host memory aligned to `alignment` bytes. Returns 0 and the block, or the C
// library's error number.
int AlignedAlloc(size_t size, size_t alignment, void** block);
void AlignedFree(void* block);

}  // namespace rir::ocl_platform
