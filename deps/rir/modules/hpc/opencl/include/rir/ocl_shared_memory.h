// Host-visible memory shared between host and device, used by the OpenCL
// memory objects and the shared-memory helpers alike, and the padded row
// width that back ends laying images over their own blocks size rows by.
#pragma once

#include <cstddef>
#include <cstdint>

#include "rir/ocl_session.h"

namespace rir::ocl_shared {

// Width rounded up to the next multiple of the pitch alignment (pixels); a
// width that is already a multiple stays, and alignment 0 means no padding.
uint32_t PaddedWidth(uint32_t width, uint32_t alignment);

// n bytes of shared memory and a buffer over it: aligned host memory handed
// over with clImportMemoryARM on host-import devices, otherwise clSVMAlloc
// (fine-grained where the device can) under a CL_MEM_USE_HOST_PTR buffer.
// Returns 0, -1101 (no SVM), -1000 - errno (no host memory) or the buffer
// call's code; whatever was made before a failure is left in *memory and
// *buffer for the caller to release.
int32_t Allocate(const oclSession& session, cl_mem_flags flags, size_t n, void** memory,
                 cl_mem* buffer);

// Gives back memory from Allocate: the aligned free on host-import devices,
// otherwise clEnqueueSVMFree on the session's queue.
void Free(const oclSession& session, void* memory);

}  // namespace rir::ocl_shared
