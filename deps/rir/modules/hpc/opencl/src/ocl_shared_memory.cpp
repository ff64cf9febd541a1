#include "rir/ocl_shared_memory.h"

#include "llog/llog.h"
#include "runtime/opencl_stub/opencl_platform.h"

namespace rir::ocl_shared {

uint32_t PaddedWidth(uint32_t width, uint32_t alignment) {
  if (alignment == 0 || width == 0) return width;
  return width - 1 - ((width - 1) % alignment) + alignment;
}

int32_t Allocate(const oclSession& session, cl_mem_flags flags, size_t n, void** memory,
                 cl_mem* buffer) {
  const oclDevice& device = *session.device;
  cl_int err = CL_SUCCESS;
  if (device.hostImport) {
    const int c_error = ocl_platform::AlignedAlloc(n, device.addrAlignment, memory);
    if (c_error != 0 || !*memory) {
      *memory = nullptr;
      LLOG(ERROR) << "clSVMAlloC error!";
      return -1000 - c_error;
    }
    *buffer = clImportMemoryARM(session.context, flags, nullptr, *memory, n, &err);
  } else {
    const cl_svm_mem_flags svm_flags =
        flags | (device.fineGrainSvm ? CL_MEM_SVM_FINE_GRAIN_BUFFER : 0);
    *memory = clSVMAlloc(session.context, svm_flags, n, device.addrAlignment);
    if (!*memory) {
      LLOG(ERROR) << "clSVMAlloC error!";
      return -1101;
    }
    *buffer = clCreateBuffer(session.context, flags | CL_MEM_USE_HOST_PTR, n, *memory, &err);
  }
  if (err != CL_SUCCESS) {
    LLOG(ERROR) << "clCreateBuffer error!" << "error:" << err;
    return err;
  }
  return 0;
}

void Free(const oclSession& session, void* memory) {
  if (!memory) return;
  if (session.device && session.device->hostImport) {
    ocl_platform::AlignedFree(memory);
  } else {
    void* pointers[] = {memory};
    clEnqueueSVMFree(session.queue, 1, pointers, nullptr, nullptr, 0, nullptr, nullptr);
  }
}

}  // namespace rir::ocl_shared
