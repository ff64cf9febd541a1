// atelier::CudaContext: the CUDA driver and runtime taken by name at run time
// (no link against them), with one context on the first device. The context
// is popped as soon as it is made, so it is current on no thread: each user
// makes it current on its own thread while it works with it. On a machine
// without the driver every step reports its failure and context() is null.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

namespace atelier {

// The few CUDA types the tables need, as the driver and runtime pass them.
namespace cuda {
using CUresult = int;
using CUdevice = int;
using CUcontext = struct CUctx_st*;
using CUdeviceptr = unsigned long long;
using cudaError_t = int;
using cudaGraphicsResource_t = struct cudaGraphicsResource*;
using cudaArray_t = struct cudaArray*;
using cudaStream_t = struct CUstream_st*;
using cudaTextureObject_t = unsigned long long;
}  // namespace cuda

// The driver's functions, in the order they are looked up: X(name,
// function type).
#define ATELIER_CUDA_DRIVER_FUNCTIONS(X)                                                        \
  X(cuInit, CUresult(unsigned int))                                                         \
  X(cuDeviceGetCount, CUresult(int*))                                                       \
  X(cuDeviceGet, CUresult(CUdevice*, int))                                                  \
  X(cuDeviceGetName, CUresult(char*, int, CUdevice))                                        \
  X(cuDeviceComputeCapability, CUresult(int*, int*, CUdevice))                              \
  X(cuCtxCreate_v2, CUresult(CUcontext*, unsigned int, CUdevice))                           \
  X(cuCtxSetLimit, CUresult(int, size_t))                                                   \
  X(cuCtxPushCurrent_v2, CUresult(CUcontext))                                               \
  X(cuCtxPopCurrent_v2, CUresult(CUcontext*))                                               \
  X(cuCtxGetCurrent, CUresult(CUcontext*))                                                  \
  X(cuCtxSetCurrent, CUresult(CUcontext))                                                   \
  X(cuCtxGetDevice, CUresult(CUdevice*))                                                    \
  X(cuCtxDestroy_v2, CUresult(CUcontext))                                                   \
  X(cuMemAlloc_v2, CUresult(CUdeviceptr*, size_t))                                          \
  X(cuMemFree_v2, CUresult(CUdeviceptr))                                                    \
  X(cuMemcpy2D_v2, CUresult(const void*))                                                   \
  X(cuGetErrorName, CUresult(CUresult, const char**))                                       \
  X(cuGetErrorString, CUresult(CUresult, const char**))

// The runtime's functions, in the order they are looked up.
#define ATELIER_CUDA_RUNTIME_FUNCTIONS(X)                                                                       \
  X(cudaGraphicsUnregisterResource, cudaError_t(cudaGraphicsResource_t))                                    \
  X(cudaGraphicsGLRegisterImage, cudaError_t(cudaGraphicsResource_t*, unsigned int, unsigned int,           \
                                                 unsigned int))                                                 \
  X(cudaGraphicsMapResources, cudaError_t(int, cudaGraphicsResource_t*, cudaStream_t))                      \
  X(cudaGraphicsSubResourceGetMappedArray, cudaError_t(cudaArray_t*, cudaGraphicsResource_t, unsigned int,  \
                                                           unsigned int))                                       \
  X(cudaGraphicsResourceGetMappedPointer, cudaError_t(void**, size_t*, cudaGraphicsResource_t))             \
  X(cudaMalloc, cudaError_t(void**, size_t))                                                                \
  X(cudaMemcpy2DToArray, cudaError_t(cudaArray_t, size_t, size_t, const void*, size_t, size_t, size_t, int)) \
  X(cudaMemcpy2DFromArray, cudaError_t(void*, size_t, cudaArray_t, size_t, size_t, size_t, size_t, int))     \
  X(cudaGraphicsUnmapResources, cudaError_t(int, cudaGraphicsResource_t*, cudaStream_t))                    \
  X(cudaCreateTextureObject, cudaError_t(cudaTextureObject_t*, const void*, const void*, const void*))      \
  X(cudaDestroyTextureObject, cudaError_t(cudaTextureObject_t))                                             \
  X(cudaGetDeviceProperties, cudaError_t(void*, int))                                                       \
  X(cudaMemGetInfo, cudaError_t(size_t*, size_t*))

struct CudaDriverTable {
  using CUresult = cuda::CUresult;
  using CUdevice = cuda::CUdevice;
  using CUcontext = cuda::CUcontext;
  using CUdeviceptr = cuda::CUdeviceptr;
#define ATELIER_CUDA_SLOT(name, type) std::add_pointer_t<type> name = nullptr;
  ATELIER_CUDA_DRIVER_FUNCTIONS(ATELIER_CUDA_SLOT)
  void* library = nullptr;
};

struct CudaRuntimeTable {
  using cudaError_t = cuda::cudaError_t;
  using cudaGraphicsResource_t = cuda::cudaGraphicsResource_t;
  using cudaArray_t = cuda::cudaArray_t;
  using cudaStream_t = cuda::cudaStream_t;
  using cudaTextureObject_t = cuda::cudaTextureObject_t;
  ATELIER_CUDA_RUNTIME_FUNCTIONS(ATELIER_CUDA_SLOT)
#undef ATELIER_CUDA_SLOT
  void* library = nullptr;
};

class CudaContext {
 public:
  // The library names tried, in order: the driver "libcuda.so.1"; the
  // runtime by the toolkit's soname, then "libcudart.so".
  struct LibraryNames {
    std::vector<std::string> driver;
    std::vector<std::string> runtime;
  };
  static LibraryNames defaultLibraryNames();

  CudaContext();
  // Other libraries (tests).
  explicit CudaContext(const LibraryNames& names);
  ~CudaContext();
  CudaContext(const CudaContext&) = delete;
  CudaContext& operator=(const CudaContext&) = delete;

  // Makes the context on the first device when both tables are there.
  void createContext();

  cuda::CUcontext context() const { return context_; }
  bool valid() const { return valid_; }
  const CudaDriverTable* driver() const { return driver_.get(); }
  const CudaRuntimeTable* runtime() const { return runtime_.get(); }

 private:
  // Owned: they go with the context (their libraries stay loaded).
  std::unique_ptr<CudaDriverTable> driver_;
  std::unique_ptr<CudaRuntimeTable> runtime_;
  cuda::CUcontext context_ = nullptr;
  bool valid_ = false;
};

}  // namespace atelier
