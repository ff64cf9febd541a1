/*
 * Turns encoded image assets or raw RGB / RGBA rows into engine textures, or refills existing
 * ones. Assets are loaded if needed and decoded to the channel count of the wanted format, then
 * join the raw-pixel path. There the modifiable-pixel overloads do the checks and the upload, and
 * the read-only overloads only prepare a reversed copy before calling them. A current GL context
 * is needed even for decoding, because the texture size limit is asked from GL each time.
 */
#include "Util/TextureUtils.h"

#include <cstring>
#include <vector>

#include "Gfx/GLFunctions.h"
#include "Media/ColorFormat.h"
#include "Source/ImageAsset.h"
#include "Util/ImageUtils.h"
#include "editor2/preview2/ImageLoader.h"
#include "llog/llog.h"

namespace orxrender {

using Oryol::PixelFormat;

namespace {

// Every format but RGB8 counts as four bytes, so the result is meaningful for RGB8 and four-byte
// formats alone; the CHECKs in this file keep others out of texture creation and asset updates.
int bytesPerPixel(PixelFormat::Code format) { return format == PixelFormat::RGB8 ? 3 : 4; }

bool isRgbFormat(PixelFormat::Code format) { return format == PixelFormat::RGB8 || format == PixelFormat::RGBA8; }

// The asset's file bytes, loading them when needed; null on failure.
const std::vector<uint8_t>* assetBytes(ImageAsset* asset) {
  // An asset that is not loaded yet costs a warning and a load here, not a failure. The pointer
  // returned refers to the asset's own data, so it is good only while the asset keeps that data.
  if (asset->GetFileData().empty()) {
    LLOG(WARNING) << "image asset use to create texture must be loaded.";
    if (!asset->LoadFileData() || asset->GetFileData().empty()) {
      LLOG(ERROR) << "failed load data";
      return nullptr;
    }
  }
  return &asset->GetFileData();
}

bool decodeAsset(const std::vector<uint8_t>& bytes, PixelFormat::Code format, image_detail::DecodedImage& image,
                 std::string& reason) {
  // The channel count is that of the texture, not of the file, so the decoded rows already have
  // the layout the upload expects.
  return image_detail::Decode(bytes.data(), static_cast<int>(bytes.size()), bytesPerPixel(format), MaxTextureSide(),
                              image, reason);
}

// One face with one mip level whose bytes start at offset 0; size must be the full byte count of
// the picture.
Oryol::ImageDataLayout oneImage(int size) {
  Oryol::ImageDataLayout layout;
  layout.NumFaces = 1;
  layout.NumMipMaps = 1;
  layout.Offsets[0][0] = 0;
  layout.Sizes[0][0] = size;
  return layout;
}

// The rows in reverse order.
std::vector<uint8_t> reversedCopy(const uint8_t* pixels, unsigned width, int height, PixelFormat::Code format) {
  // Callers must rule out a height of zero or less first: a negative one would turn into a huge
  // size_t in the allocation below. With height 3, row 0 lands in row 2 and row 1 stays.
  const size_t pitch = static_cast<size_t>(width) * bytesPerPixel(format);
  std::vector<uint8_t> copy(pitch * static_cast<size_t>(height));
  for (int y = 0; y < height; y++) {
    std::memcpy(copy.data() + (height - 1 - y) * pitch, pixels + y * pitch, pitch);
  }
  return copy;
}

Oryol::Id createFromAsset(Oryol::Gfx& gfx, ImageAsset* asset, const Oryol::TextureSetup& hint,
                          Oryol::TextureSetup& outSetup, std::shared_ptr<ImageCPUData>* outImage,
                          bool rowsInUploadOrder) {
  if (asset == nullptr) return Oryol::Id::InvalidId();
  const std::vector<uint8_t>* bytes = assetBytes(asset);
  if (bytes == nullptr) return Oryol::Id::InvalidId();
  CHECK(hint.ColorFormat == PixelFormat::RGB8 || hint.ColorFormat == PixelFormat::RGBA8);
  image_detail::DecodedImage image;
  std::string reason;
  if (!decodeAsset(*bytes, hint.ColorFormat, image, reason)) {
    LLOG(ERROR) << "failed to load image with error: " << reason;
    return Oryol::Id::InvalidId();
  }
  const int channels = bytesPerPixel(hint.ColorFormat);
  if (outImage) {
    // Clears an earlier image so that a channel mismatch leaves the pointer empty. Failures before
    // this point leave the caller's pointer as it was.
    outImage->reset();
    // A three-channel file decoded for an RGBA8 texture has fileChannels 3 against channels 4: the
    // texture is still made, but no CPU image is handed back.
    if (image.fileChannels == channels) {
      const int dataFormat = hint.ColorFormat == PixelFormat::RGBA8 ? RGBA8 : RGB8;
      const int size = image.width * image.height * channels;
      *outImage = std::make_shared<ImageCPUData>(knife::ReadOnlyBufferRef(image.pixels.get(), size), image.width,
                                                 image.height, dataFormat);
      CHECK((*outImage)->Width() > 0);
      CHECK((*outImage)->Height() > 0);
      CHECK((*outImage)->DataSize() > 0);
    }
  }
  // The CPU image is built before this call because the row reversal may change the pixels in
  // place.
  return CreateTextureWithRgbData(gfx, image.pixels.get(), static_cast<unsigned>(image.width), image.height, hint,
                                  outSetup, rowsInUploadOrder);
}

}  // namespace

int64_t MaxTextureSide() {
  // Stays 0 if GL writes nothing, and CreateTextureWithRgbData then skips its side check.
  GLint side = 0;
  ::glGetIntegerv(GL_MAX_TEXTURE_SIZE, &side);
  return side;
}

void FlipRowsVertically(uint8_t* pixels, unsigned width, int height, PixelFormat::Code format) {
  // Rows carry no padding: 5 RGB8 pixels take 15 bytes, not 16.
  const size_t pitch = static_cast<size_t>(width) * bytesPerPixel(format);
  std::vector<uint8_t> row(pitch);
  // Only half the rows are visited, since each step places two; going through all of them would
  // swap everything back. Height 5 swaps 0 with 4 and 1 with 3.
  for (int i = 0; i < height / 2; i++) {
    uint8_t* a = pixels + i * pitch;
    uint8_t* b = pixels + (height - 1 - i) * pitch;
    std::memcpy(row.data(), a, pitch);
    std::memcpy(a, b, pitch);
    std::memcpy(b, row.data(), pitch);
  }
}

Oryol::Id CreateTextureWithRgbData(Oryol::Gfx& gfx, uint8_t* pixels, unsigned width, int height,
                                   const Oryol::TextureSetup& hint, Oryol::TextureSetup& outSetup,
                                   bool rowsInUploadOrder) {
  CHECK(hint.ColorFormat == PixelFormat::RGB8 || hint.ColorFormat == PixelFormat::RGBA8);
  const int64_t maxSide = MaxTextureSide();
  // Counted at four bytes per pixel even for RGB8: 4000x3000 counts as 48,000,000 bytes against
  // the bound although an RGB8 upload takes 36,000,000.
  const int64_t pixelBytes = int64_t{width} * height * 4;
  if (pixels == nullptr || width == 0 || height <= 0 || (maxSide > 0 && (width > maxSide || height > maxSide)) ||
      pixelBytes > cor::ImageLoadLimits{}.maxPixelBytes) {
    LLOG(ERROR) << "failed to create texture of " << width << "x" << height;
    return Oryol::Id::InvalidId();
  }
  // Comes after the checks, so a rejected call leaves the caller's pixels and outSetup untouched.
  // An accepted one leaves the caller's buffer reversed.
  if (!rowsInUploadOrder) FlipRowsVertically(pixels, width, height, hint.ColorFormat);
  Oryol::TextureSetup setup = Oryol::TextureSetup::FromPixelData2D(static_cast<int>(width), height, 1, hint.ColorFormat);
  // Filters, wrapping and usage are what is taken from the hint besides the colour format; its
  // width and height are ignored in favour of the arguments.
  setup.Sampler.MinFilter = hint.Sampler.MinFilter;
  setup.Sampler.MagFilter = hint.Sampler.MagFilter;
  setup.Sampler.WrapU = hint.Sampler.WrapU;
  setup.Sampler.WrapV = hint.Sampler.WrapV;
  setup.TextureUsage = hint.TextureUsage;
  const int size = height * static_cast<int>(width) * bytesPerPixel(hint.ColorFormat);
  setup.ImageData = oneImage(size);
  // Written before the resource is created, so it is filled even when the returned id turns out
  // invalid.
  outSetup = setup;
  const Oryol::Id tex = gfx.CreateResource(setup, pixels, size);
  if (!tex.IsValid()) LLOG(ERROR) << "failed to create texture of " << width << "x" << height;
  return tex;
}

Oryol::Id CreateTextureWithRgbData(Oryol::Gfx& gfx, const uint8_t* pixels, unsigned width, int height,
                                   const Oryol::TextureSetup& hint, Oryol::TextureSetup& outSetup,
                                   bool rowsInUploadOrder) {
  // Nothing to reverse, or input that must not reach the copy: the other overload then logs the
  // bad size or null pointer, or stops at its format CHECK.
  if (rowsInUploadOrder || pixels == nullptr || height <= 0 || !isRgbFormat(hint.ColorFormat)) {
    // The cast picks the modifiable overload; without it this function would call itself forever.
    // Passing true keeps that overload from writing to the read-only pixels.
    return CreateTextureWithRgbData(gfx, const_cast<uint8_t*>(pixels), width, height, hint, outSetup, true);
  }
  std::vector<uint8_t> copy = reversedCopy(pixels, width, height, hint.ColorFormat);
  // The copy is already reversed, so true prevents a second reversal.
  return CreateTextureWithRgbData(gfx, copy.data(), width, height, hint, outSetup, true);
}

Oryol::Id CreateTextureWithAsset(Oryol::Gfx& gfx, ImageAsset* asset, const Oryol::TextureSetup& hint,
                                 Oryol::TextureSetup& outSetup, bool rowsInUploadOrder) {
  return createFromAsset(gfx, asset, hint, outSetup, nullptr, rowsInUploadOrder);
}

Oryol::Id CreateTextureWithAssetFeedbackImage(Oryol::Gfx& gfx, ImageAsset* asset, const Oryol::TextureSetup& hint,
                                              Oryol::TextureSetup& outSetup,
                                              std::shared_ptr<ImageCPUData>& out_imageData, bool rowsInUploadOrder) {
  return createFromAsset(gfx, asset, hint, outSetup, &out_imageData, rowsInUploadOrder);
}

bool UpdateTextureContentWithRgbData(Oryol::Gfx& gfx, const Oryol::Id& texture,
                                     const Oryol::TextureSetup& textureSetup, uint8_t* pixels, unsigned width,
                                     int height, bool rowsInUploadOrder) {
  // The texture keeps its size for life here: a picture of other dimensions is refused, not
  // rescaled, and the check precedes the reversal so refused pixels stay unchanged.
  if (static_cast<int64_t>(width) != textureSetup.Width || height != textureSetup.Height) {
    LLOG(ERROR) << "update texture content, size not match, texture size: " << textureSetup.Width << "x"
                << textureSetup.Height << ", data size: " << width << "x" << height;
    return false;
  }
  // The engine takes new content only for textures created with a non-static usage, which creation
  // copies from its hint.
  if (textureSetup.TextureUsage == Oryol::Usage::Static) {
    LLOG(ERROR) << "can't update content for immutable texture";
    return false;
  }
  if (!rowsInUploadOrder) FlipRowsVertically(pixels, width, height, textureSetup.ColorFormat);
  gfx.UpdateTexture(texture, pixels,
                    oneImage(height * static_cast<int>(width) * bytesPerPixel(textureSetup.ColorFormat)));
  return true;
}

bool UpdateTextureContentWithRgbData(Oryol::Gfx& gfx, const Oryol::Id& texture,
                                     const Oryol::TextureSetup& textureSetup, const uint8_t* pixels, unsigned width,
                                     int height, bool rowsInUploadOrder) {
  // A size mismatch goes straight to the other overload, which logs it and returns false, so no
  // copy is made for an update that cannot happen.
  if (rowsInUploadOrder || pixels == nullptr || height <= 0 || static_cast<int64_t>(width) != textureSetup.Width ||
      height != textureSetup.Height) {
    return UpdateTextureContentWithRgbData(gfx, texture, textureSetup, const_cast<uint8_t*>(pixels), width, height,
                                           true);
  }
  std::vector<uint8_t> copy = reversedCopy(pixels, width, height, textureSetup.ColorFormat);
  return UpdateTextureContentWithRgbData(gfx, texture, textureSetup, copy.data(), width, height, true);
}

bool UpdateTextureContentWithAsset(Oryol::Gfx& gfx, const Oryol::Id& texture, const Oryol::TextureSetup& textureSetup,
                                   ImageAsset* asset, bool rowsInUploadOrder) {
  if (asset == nullptr) return false;
  const std::vector<uint8_t>* bytes = assetBytes(asset);
  if (bytes == nullptr) return false;
  CHECK(textureSetup.ColorFormat == PixelFormat::RGB8 || textureSetup.ColorFormat == PixelFormat::RGBA8);
  image_detail::DecodedImage image;
  std::string reason;
  if (!decodeAsset(*bytes, textureSetup.ColorFormat, image, reason)) {
    LLOG(ERROR) << "failed to decode image, error: " << reason;
    return false;
  }
  UpdateTextureContentWithRgbData(gfx, texture, textureSetup, image.pixels.get(), static_cast<unsigned>(image.width),
                                  image.height, rowsInUploadOrder);
  return true;
}

}  // namespace orxrender
