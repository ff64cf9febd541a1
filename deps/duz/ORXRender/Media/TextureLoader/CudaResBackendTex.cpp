/*
 * Adds to a texture handle its CUDA registration, which is undone under the stored context.
 */
#include "Media/TextureLoader/CudaResBackendTex.h"

namespace orxrender {

CudaResBackendTex::CudaResBackendTex(uint32_t id, void* resource, void* context, CudaLibraries* libraries)
    : STex(id, 0, 0), resource_(resource), context_(context), libraries_(libraries) {}

CudaResBackendTex::~CudaResBackendTex() {
  // This body runs before ~STex, so CUDA lets go of the texture before GL deletes it.
  if (resource_ && libraries_ && libraries_->Loaded()) {
    libraries_->driver->cuCtxPushCurrent_v2(context_);
    libraries_->runtime->cudaGraphicsUnregisterResource(resource_);
    void* popped = nullptr;
    libraries_->driver->cuCtxPopCurrent_v2(&popped);
  }
  resource_ = nullptr;
  context_ = nullptr;
}

}  // namespace orxrender
