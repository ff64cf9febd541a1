/*
 * Shares one OpenGL texture or buffer with CUDA. A register call fills resource_, a Mapped call
 * maps it and hands out its array or pointer, and Unmap ends that access. mapped_ records whether
 * an unmap is still due.
 */
#include "rir/cud/cud_graphic_resource.h"

#include <GL/gl.h>
#include <cuda_gl_interop.h>

#include "rir/cud/cud_error.h"

namespace rir {
namespace cud {

CudGraphicResource::~CudGraphicResource() {
  if (resource_ == nullptr) return;
  // Unmapping comes first, while the handle is still registered.
  if (mapped_) Unmap();
  cudaGraphicsUnregisterResource(resource_);
}

Status CudGraphicResource::RegisterGlTexture(uint32_t texture, uint32_t target, uint32_t flags) {
  CUD_RETURN_IF_ERROR(cudaGraphicsGLRegisterImage(&resource_, texture, target, flags),
                      "cudaGraphicsGLRegisterImage", ERROR);
  return Status();
}

Status CudGraphicResource::RegisterGlBuffer(uint32_t buffer, uint32_t flags) {
  CUD_RETURN_IF_ERROR(cudaGraphicsGLRegisterBuffer(&resource_, buffer, flags),
                      "cudaGraphicsGLRegisterBuffer", ERROR);
  return Status();
}

Status CudGraphicResource::MappedArray(cudaArray_t& array) {
  CUD_RETURN_IF_ERROR(cudaGraphicsMapResources(1, &resource_, nullptr), "cudaGraphicsMapResources",
                      ERROR);
  // Set before the next call, so that if fetching the array fails, Unmap or the destructor still
  // releases the mapping.
  mapped_ = true;
  CUD_RETURN_IF_ERROR(cudaGraphicsSubResourceGetMappedArray(&array, resource_, 0, 0),
                      "cudaGraphicsSubResourceGetMappedArray", ERROR);
  return Status();
}

Status CudGraphicResource::MappedPoint(void*& pointer, size_t& size) {
  CUD_RETURN_IF_ERROR(cudaGraphicsMapResources(1, &resource_, nullptr), "cudaGraphicsMapResources",
                      ERROR);
  mapped_ = true;
  CUD_RETURN_IF_ERROR(cudaGraphicsResourceGetMappedPointer(&pointer, &size, resource_),
                      "cudaGraphicsResourceGetMappedPointer", ERROR);
  return Status();
}

Status CudGraphicResource::Unmap() {
  // Without a registered and mapped resource this returns kUninited before any CUDA call.
  if (resource_ == nullptr || !mapped_) return Status(kUninited);
  cudaGraphicsUnmapResources(1, &resource_, nullptr);
  mapped_ = false;
  return Status();
}

}  // namespace cud
}  // namespace rir
