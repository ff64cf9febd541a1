#pragma once
// Planar YUV frames in memory, 8 or 10 bits (R8 or R16 textures), in one
// chroma layout: 0 4:2:0, 1 4:2:2, 2 4:4:4. FFmpeg's 10-bit planar formats
// keep their values in the low bits (low-aligned frames). 8-bit 4:2:2 and
// 4:4:4 in video range have no colour format and are refused.
#include "Media/TextureLoader/TextureLoader.h"

namespace orxrender {

class Yuv420pTextureLoader : public TextureLoader {
 public:
  Yuv420pTextureLoader(Oryol::AppContext* appContext, bool asyncLoad, int chromaLayout)
      : TextureLoader(appContext, asyncLoad), chromaLayout_(chromaLayout) {}

  bool CanLoad(const std::shared_ptr<cor::MediaSample>& sample) override;
  std::shared_ptr<TextureFrame> CreateTextureFrame(const std::shared_ptr<cor::MediaSample>& sample) override;
  bool CanReuse(const std::shared_ptr<TextureFrame>& frame, const std::shared_ptr<cor::MediaSample>& sample) override;
  bool LoadFrame(const std::shared_ptr<cor::MediaSample>& sample, const std::shared_ptr<TextureFrame>& frame) override;

  int GetChromaLayout() const { return chromaLayout_; }

 private:
  void chromaSize(int width, int height, int* cw, int* ch) const;

  int chromaLayout_;
};

}  // namespace orxrender
