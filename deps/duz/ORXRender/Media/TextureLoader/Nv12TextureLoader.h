#pragma once
// Semi-planar frames in memory: NV12 (R8 + RG8 textures) and P010LE (R16 +
// RG16). P010 keeps its samples in the high bits of each word, so its
// frames are never low-aligned.
#include "Media/TextureLoader/TextureLoader.h"

namespace orxrender {

class Nv12TextureLoader : public TextureLoader {
 public:
  Nv12TextureLoader(Oryol::AppContext* appContext, bool asyncLoad) : TextureLoader(appContext, asyncLoad) {}

  bool CanLoad(const std::shared_ptr<cor::MediaSample>& sample) override;
  std::shared_ptr<TextureFrame> CreateTextureFrame(const std::shared_ptr<cor::MediaSample>& sample) override;
  bool CanReuse(const std::shared_ptr<TextureFrame>& frame, const std::shared_ptr<cor::MediaSample>& sample) override;
  bool LoadFrame(const std::shared_ptr<cor::MediaSample>& sample, const std::shared_ptr<TextureFrame>& frame) override;
};

}  // namespace orxrender
