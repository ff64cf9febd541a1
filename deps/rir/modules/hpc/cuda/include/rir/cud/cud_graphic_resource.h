// An OpenGL texture or buffer registered with CUDA, mapped for kernels.
// Register and map on the thread on which the owning GL context is current.
#pragma once

#include <cuda_runtime_api.h>

#include <cstddef>
#include <cstdint>

#include "rir/status.h"

namespace rir {
namespace cud {

class CudGraphicResource {
 public:
  CudGraphicResource() = default;
  // Unmaps when mapped, then unregisters a registered resource.
  ~CudGraphicResource();
  CudGraphicResource(const CudGraphicResource&) = delete;
  CudGraphicResource& operator=(const CudGraphicResource&) = delete;

  Status RegisterGlTexture(uint32_t texture, uint32_t target, uint32_t flags);
  Status RegisterGlBuffer(uint32_t buffer, uint32_t flags);
  // Maps, then hands out array index 0, mipmap level 0.
  Status MappedArray(cudaArray_t& array);
  // Maps, then hands out the device pointer and its size in bytes.
  Status MappedPoint(void*& pointer, size_t& size);
  // -11 (uninited) with nothing registered or nothing mapped.
  Status Unmap();

  cudaGraphicsResource_t resource() const { return resource_; }
  bool mapped() const { return mapped_; }

 private:
  cudaGraphicsResource_t resource_ = nullptr;
  bool mapped_ = false;
};

}  // namespace cud
}  // namespace rir
