#pragma once
// The CUDA driver and runtime libraries, loaded by name at run time into
// tables of entry points, so that the program runs on machines without an
// NVIDIA driver. A table is complete or absent (null). Each user (the CUDA
// texture loader, the CUDA texture reader) keeps its own table pair and
// once-flag and loads them with LoadCudaOnce. Signatures are written with
// plain types (handles as pointers, results as int: 0 is success).
#include <cstddef>
#include <cstdint>
#include <mutex>

#include "knifebase/DynamicLibrary.h"

namespace orxrender {

namespace cuda_types {
using CUresult = int;
using CUcontext = void*;
using CUdevice = int;
using cudaError = int;
using cudaGraphicsResource_t = void*;
using cudaArray_t = void*;
using cudaStream_t = void*;
using cudaTextureObject_t = unsigned long long;
}  // namespace cuda_types

// X(name, result, arguments), in table order.
#define ORXRENDER_CUDA_DRIVER_ENTRIES(X)                                                          \
  X(cuInit, int, (unsigned int flags))                                                            \
  X(cuDeviceGetCount, int, (int* count))                                                          \
  X(cuDeviceGet, int, (int* device, int ordinal))                                                 \
  X(cuDeviceGetName, int, (char* name, int length, int device))                                   \
  X(cuDeviceComputeCapability, int, (int* major, int* minor, int device))                         \
  X(cuCtxCreate_v2, int, (void** context, unsigned int flags, int device))                        \
  X(cuCtxSetLimit, int, (int limit, size_t value))                                                \
  X(cuCtxPushCurrent_v2, int, (void* context))                                                    \
  X(cuCtxPopCurrent_v2, int, (void** context))                                                    \
  X(cuCtxGetCurrent, int, (void** context))                                                       \
  X(cuCtxSetCurrent, int, (void* context))                                                        \
  X(cuCtxGetDevice, int, (int* device))                                                           \
  X(cuCtxDestroy_v2, int, (void* context))                                                        \
  X(cuMemAlloc_v2, int, (unsigned long long* pointer, size_t bytes))                              \
  X(cuMemFree_v2, int, (unsigned long long pointer))                                              \
  X(cuMemcpy2D_v2, int, (const void* copy))                                                       \
  X(cuGetErrorName, int, (int error, const char** name))                                          \
  X(cuGetErrorString, int, (int error, const char** text))

#define ORXRENDER_CUDA_RUNTIME_ENTRIES(X)                                                         \
  X(cudaGraphicsUnregisterResource, int, (void* resource))                                        \
  X(cudaGraphicsGLRegisterImage, int, (void** resource, unsigned int image, unsigned int target,  \
                                       unsigned int flags))                                       \
  X(cudaGraphicsMapResources, int, (int count, void** resources, void* stream))                   \
  X(cudaGraphicsSubResourceGetMappedArray, int, (void** array, void* resource, unsigned int index, \
                                                 unsigned int level))                             \
  X(cudaGraphicsResourceGetMappedPointer, int, (void** pointer, size_t* size, void* resource))    \
  X(cudaMalloc, int, (void** pointer, size_t bytes))                                              \
  X(cudaMemcpy2DToArray, int, (void* array, size_t wOffset, size_t hOffset, const void* src,      \
                               size_t spitch, size_t width, size_t height, int kind))             \
  X(cudaMemcpy2DFromArray, int, (void* dst, size_t dpitch, const void* array, size_t wOffset,     \
                                 size_t hOffset, size_t width, size_t height, int kind))          \
  X(cudaGraphicsUnmapResources, int, (int count, void** resources, void* stream))                 \
  X(cudaCreateTextureObject, int, (unsigned long long* object, const void* resource,              \
                                   const void* texture, const void* view))                        \
  X(cudaDestroyTextureObject, int, (unsigned long long object))                                   \
  X(cudaGetDeviceProperties, int, (void* properties, int device))                                 \
  X(cudaMemGetInfo, int, (size_t* free, size_t* total))

#define ORXRENDER_CUDA_POINTER(name, result, args) result(*name) args = nullptr;

struct CudaDriverFunctions {
  ORXRENDER_CUDA_DRIVER_ENTRIES(ORXRENDER_CUDA_POINTER)
  knife::LibraryHandle module = nullptr;
};

struct CudaRuntimeFunctions {
  ORXRENDER_CUDA_RUNTIME_ENTRIES(ORXRENDER_CUDA_POINTER)
  knife::LibraryHandle module = nullptr;
};

#undef ORXRENDER_CUDA_POINTER

// The library names tried, in order.
extern const char* const kCudaDriverLibraryNames[];
extern const char* const kCudaRuntimeLibraryNames[];

// 0 when every entry point resolved (the table is then held), -1 otherwise
// ("Cannot load <library or entry point>" on standard error, table null). A
// table already held is unloaded first.
// libraries: the names to try (null-terminated), the platform's by default.
int LoadCudaDriverFunctions(CudaDriverFunctions*& table, const char* const* libraries = kCudaDriverLibraryNames);
int LoadCudaRuntimeFunctions(CudaRuntimeFunctions*& table, const char* const* libraries = kCudaRuntimeLibraryNames);

// Frees a table that loaded (null stays null); its library stays loaded, as
// code of it may still run elsewhere in the process.
void FreeCudaDriverFunctions(CudaDriverFunctions*& table);
void FreeCudaRuntimeFunctions(CudaRuntimeFunctions*& table);

// One user's table pair, loaded at most once per user; the user's end frees
// both tables. A process-wide user that must outlive static destruction is
// made with new and held by a static pointer.
struct CudaLibraries {
  CudaLibraries() = default;
  ~CudaLibraries();
  CudaLibraries(const CudaLibraries&) = delete;
  CudaLibraries& operator=(const CudaLibraries&) = delete;
  std::once_flag once;
  CudaDriverFunctions* driver = nullptr;
  CudaRuntimeFunctions* runtime = nullptr;
  bool Loaded() const { return driver && runtime; }
};

// Loads both tables of the user once (logs "load cuda result: " and
// "load cuda runtime result: " with 0 or -1); later calls wait for the first.
void LoadCudaOnce(CudaLibraries& user);
// The same from the given library names (null-terminated lists).
void LoadCudaOnce(CudaLibraries& user, const char* const* driverLibraries, const char* const* runtimeLibraries);

}  // namespace orxrender
