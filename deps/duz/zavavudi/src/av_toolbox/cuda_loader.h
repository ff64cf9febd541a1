// Platform seam: the CUDA driver entry points the frame copy uses, loaded by
// library name at run time (the driver library of the platform).
#pragma once

#include <cstddef>
#include <cstdint>

namespace cor {
namespace cudadrv {

using CUresult = int;
using CUcontext = void*;
using CUdeviceptr = uintptr_t;

enum CUmemorytype : unsigned {
  kMemoryTypeHost = 1,
  kMemoryTypeDevice = 2,
};

// Layout of the driver's 2D copy description.
struct Memcpy2D {
  size_t srcXInBytes = 0;
  size_t srcY = 0;
  CUmemorytype srcMemoryType = kMemoryTypeHost;
  const void* srcHost = nullptr;
  CUdeviceptr srcDevice = 0;
  void* srcArray = nullptr;
  size_t srcPitch = 0;
  size_t dstXInBytes = 0;
  size_t dstY = 0;
  CUmemorytype dstMemoryType = kMemoryTypeHost;
  void* dstHost = nullptr;
  CUdeviceptr dstDevice = 0;
  void* dstArray = nullptr;
  size_t dstPitch = 0;
  size_t WidthInBytes = 0;
  size_t Height = 0;
};

struct Functions {
  CUresult (*cuInit)(unsigned) = nullptr;
  CUresult (*cuCtxPushCurrent_v2)(CUcontext) = nullptr;
  CUresult (*cuCtxPopCurrent_v2)(CUcontext*) = nullptr;
  CUresult (*cuMemcpy2D_v2)(const Memcpy2D*) = nullptr;
  CUresult (*cuGetErrorString)(CUresult, const char**) = nullptr;
};

// 0 on success; otherwise a non-zero result, after writing "Cannot load %s\n"
// with the missing library or entry point to standard error.
int LoadFunctions(Functions* table);

}  // namespace cudadrv
}  // namespace cor
