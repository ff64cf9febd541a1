/*
 * Makes textures that start without pixels and sends images into them later, all through the
 * graphics object the caller supplies; nothing is kept here between calls. The forms that take a
 * context only fetch its graphics object and forward to the others. A texture has to be created,
 * and its id found valid, before an update can fill it.
 */
#include "Util/ImageResource/ImageResource.h"

#include "llog/llog.h"

namespace orxrender {

namespace {
// Code 0 gives nearest and every other value linear, so 2 or -1 also ends as linear and no error
// is raised.
Oryol::TextureFilterMode::Code filterOf(int code) {
  return code == 0 ? Oryol::TextureFilterMode::Nearest : Oryol::TextureFilterMode::Linear;
}
}  // namespace

Oryol::Id ImageResource::CreateImageResource(Oryol::Gfx* gfx, int width, int height, Oryol::PixelFormat::Code format,
                                             int minFilter, int magFilter) {
  Oryol::TextureSetup setup =
      Oryol::TextureSetup::Empty2D(width, height, 1, format, Oryol::Usage::Stream);
  setup.Sampler.MinFilter = filterOf(minFilter);
  setup.Sampler.MagFilter = filterOf(magFilter);
  setup.Sampler.WrapU = Oryol::TextureWrapMode::Repeat;
  setup.Sampler.WrapV = Oryol::TextureWrapMode::ClampToEdge;
  const Oryol::Id texture = gfx->CreateResource(setup);
  if (!texture.IsValid()) {
    LLOG(ERROR) << "texID.IsValid() failed: no texture of " << width << "x" << height << " format " << int(format);
  }
  return texture;
}

void ImageResource::UpdateImageResource(Oryol::Gfx* gfx, const Oryol::Id& texture, const void* pixels, int bytes) {
  Oryol::ImageDataLayout layout;
  layout.NumFaces = 1;
  layout.NumMipMaps = 1;
  layout.Offsets[0][0] = 0;
  // The count is passed on as given: a 32 x 16 RGBA8 image takes 32 * 16 * 4 = 2048 bytes.
  layout.Sizes[0][0] = bytes;
  gfx->UpdateTexture(texture, pixels, layout);
}

void ImageResource::UpdateImageResource(Oryol::AppContext* context, const Oryol::Id& texture, const void* pixels,
                                        int bytes) {
  UpdateImageResource(context->gfx(), texture, pixels, bytes);
}

Oryol::Id CreateImageResourceInContext(Oryol::AppContext* context, int width, int height,
                                       Oryol::PixelFormat::Code format, int minFilter, int magFilter) {
  return ImageResource::CreateImageResource(context->gfx(), width, height, format, minFilter, magFilter);
}

}  // namespace orxrender
