#pragma once
// Engine textures from photo assets and from RGB / RGBA pixel rows (tightly
// packed, first row first), and refilling them. rowsInUploadOrder false:
// the rows are reversed first (in place for modifiable pixels, into a
// temporary copy for read-only ones). Pictures from outside that cannot
// become a texture (undecodable, a side above GL_MAX_TEXTURE_SIZE, beyond
// the pixel bound) give the invalid id with an E line. Run on the thread
// that owns the graphics module.
#include <cstdint>
#include <memory>

#include "Gfx/Gfx.h"
#include "knifebase/BufferRef.h"

namespace orxrender {

class ImageAsset;

// A CPU copy of a decoded image.
class ImageCPUData {
 public:
  ImageCPUData(knife::ReadOnlyBufferRef data, int width, int height, int colorFormat, int extra = 0)
      : data_(std::move(data)), width_(width), height_(height), colorFormat_(colorFormat), extra_(extra) {}
  int Width() const { return width_; }
  int Height() const { return height_; }
  int DataSize() const { return data_.Size(); }
  const knife::ReadOnlyBufferRef& Data() const { return data_; }
  int ColorFormat() const { return colorFormat_; }
  int Extra() const { return extra_; }

 private:
  knife::ReadOnlyBufferRef data_;
  int width_;
  int height_;
  int colorFormat_;
  int extra_;
};

Oryol::Id CreateTextureWithAsset(Oryol::Gfx& gfx, ImageAsset* asset, const Oryol::TextureSetup& hint,
                                 Oryol::TextureSetup& outSetup, bool rowsInUploadOrder);
// Also a CPU copy when the file holds the requested channel count (empty
// otherwise), taken before any row reversal.
Oryol::Id CreateTextureWithAssetFeedbackImage(Oryol::Gfx& gfx, ImageAsset* asset, const Oryol::TextureSetup& hint,
                                              Oryol::TextureSetup& outSetup,
                                              std::shared_ptr<ImageCPUData>& out_imageData, bool rowsInUploadOrder);
Oryol::Id CreateTextureWithRgbData(Oryol::Gfx& gfx, uint8_t* pixels, unsigned width, int height,
                                   const Oryol::TextureSetup& hint, Oryol::TextureSetup& outSetup,
                                   bool rowsInUploadOrder);
Oryol::Id CreateTextureWithRgbData(Oryol::Gfx& gfx, const uint8_t* pixels, unsigned width, int height,
                                   const Oryol::TextureSetup& hint, Oryol::TextureSetup& outSetup,
                                   bool rowsInUploadOrder);
bool UpdateTextureContentWithAsset(Oryol::Gfx& gfx, const Oryol::Id& texture, const Oryol::TextureSetup& textureSetup,
                                   ImageAsset* asset, bool rowsInUploadOrder);
bool UpdateTextureContentWithRgbData(Oryol::Gfx& gfx, const Oryol::Id& texture,
                                     const Oryol::TextureSetup& textureSetup, uint8_t* pixels, unsigned width,
                                     int height, bool rowsInUploadOrder);
bool UpdateTextureContentWithRgbData(Oryol::Gfx& gfx, const Oryol::Id& texture,
                                     const Oryol::TextureSetup& textureSetup, const uint8_t* pixels, unsigned width,
                                     int height, bool rowsInUploadOrder);

// The longest texture side the current GL context takes (GL_MAX_TEXTURE_SIZE;
// 0 when it cannot tell).
int64_t MaxTextureSide();

// Swaps row i with row height - 1 - i (an odd height keeps its middle row).
void FlipRowsVertically(uint8_t* pixels, unsigned width, int height, Oryol::PixelFormat::Code format);

}  // namespace orxrender
