// The textures of one picture: its parts in sample order. The least form the
// render models need (the entries and their count).
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

namespace orxrender {

class MediaTexture;

// One part of a picture.
struct TextureData {
  std::shared_ptr<MediaTexture> mediaTexture;
  int subImage = 0;  // 0 whole picture; 1 and 2 the halves of a two-part picture
};

class FrameTextureData {
 public:
  FrameTextureData() = default;
  explicit FrameTextureData(const std::vector<TextureData>& textureDatas) : textureDatas_(textureDatas) {}

  size_t GetTextureDataCount() const { return textureDatas_.size(); }
  const std::vector<TextureData>& GetTextureDatas() const { return textureDatas_; }

 private:
  std::vector<TextureData> textureDatas_;
};

}  // namespace orxrender
