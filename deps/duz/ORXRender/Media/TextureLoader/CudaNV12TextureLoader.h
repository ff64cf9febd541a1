#pragma once
// Frames the hardware decoder left in CUDA device memory (NV12 or P010
// surfaces) copied device to device into GL textures through CUDA-OpenGL
// interop. The CUDA libraries are loaded once for all these loaders; without
// them the loader accepts nothing, so CUDA frames find no loader.
#include "Media/TextureLoader/TextureLoader.h"
#include "Util/CudaLibraries.h"

namespace orxrender {

class CudaNV12TextureLoader : public TextureLoader {
 public:
  CudaNV12TextureLoader(Oryol::AppContext* appContext, bool asyncLoad);

  bool CanLoad(const std::shared_ptr<cor::MediaSample>& sample) override;
  std::shared_ptr<TextureFrame> CreateTextureFrame(const std::shared_ptr<cor::MediaSample>& sample) override;
  bool CanReuse(const std::shared_ptr<TextureFrame>& frame, const std::shared_ptr<cor::MediaSample>& sample) override;
  bool LoadFrame(const std::shared_ptr<cor::MediaSample>& sample, const std::shared_ptr<TextureFrame>& frame) override;

  // The loaders' table pair (loaded by the first loader).
  static CudaLibraries& Libraries();
};

}  // namespace orxrender
