#pragma once
// A GL texture registered with CUDA: the graphics resource and the CUDA
// context current at registration. Destruction pushes that context,
// unregisters the resource and pops the context before the texture goes.
#include "Media/STex.h"
#include "Util/CudaLibraries.h"

namespace orxrender {

class CudaResBackendTex : public STex {
 public:
  CudaResBackendTex(uint32_t id, void* resource, void* context, CudaLibraries* libraries);
  ~CudaResBackendTex() override;

  void* GetResource() const { return resource_; }
  void* GetContext() const { return context_; }

 private:
  void* resource_;  // cudaGraphicsResource
  void* context_;   // CUcontext
  CudaLibraries* libraries_;
};

}  // namespace orxrender
