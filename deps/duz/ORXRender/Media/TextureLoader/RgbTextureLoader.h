#pragma once
// Packed RGB and RGBA frames, 8 or 16 bits per channel: one texture. A frame
// of the same size reuses the texture whatever its RGB format (the upload
// converts).
#include "Media/TextureLoader/TextureLoader.h"

namespace orxrender {

class RgbTextureLoader : public TextureLoader {
 public:
  RgbTextureLoader(Oryol::AppContext* appContext, bool asyncLoad) : TextureLoader(appContext, asyncLoad) {}

  bool CanLoad(const std::shared_ptr<cor::MediaSample>& sample) override;
  std::shared_ptr<TextureFrame> CreateTextureFrame(const std::shared_ptr<cor::MediaSample>& sample) override;
  bool CanReuse(const std::shared_ptr<TextureFrame>& frame, const std::shared_ptr<cor::MediaSample>& sample) override;
  bool LoadFrame(const std::shared_ptr<cor::MediaSample>& sample, const std::shared_ptr<TextureFrame>& frame) override;
};

}  // namespace orxrender
