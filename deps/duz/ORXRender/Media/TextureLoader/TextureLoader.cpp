/*
 * Shared ground of the loaders: reading a sample's frame, rotation and colour class, wrapping new
 * textures in a TextureFrame, and the raw GL calls that create and fill a texture. The GL helpers
 * act on the current context and on whatever texture is bound, so callers bind and set the unpack
 * state before FillTexture and reset the engine's cache afterwards.
 */
#include "Media/TextureLoader/TextureLoader.h"

#include "Gfx/GLFunctions.h"
#include "av_toolbox/media_sample.h"

extern "C" {
#include <libavutil/frame.h>
}

namespace orxrender {

// Blocks until GL has completed the commands issued so far, uploads included.
void TextureLoader::Finish() { ::glFinish(); }

// The pointer is borrowed and holds no reference, so the sample has to outlive its use.
AVFrame* TextureLoader::frameOf(const std::shared_ptr<cor::MediaSample>& sample) {
  if (!sample) return nullptr;
  return sample->GetFrame().get();
}

float TextureLoader::rotationOf(const std::shared_ptr<cor::MediaSample>& sample) {
  if (!sample || !sample->GetMeta()) return 0.0f;
  return static_cast<float>(sample->GetMeta()->rotation);
}

// The frame must not be null. An unspecified colour space also gives 2.
int32_t TextureLoader::colorSpaceClassOf(const AVFrame* frame) { return frame->colorspace == AVCOL_SPC_BT709 ? 1 : 2; }

void TextureLoader::resetEngineState() {
  // Without a valid graphics object there is no cache to reset, and the call does nothing.
  if (appContext_ && appContext_->gfx() && appContext_->gfx()->IsValid()) appContext_->gfx()->ResetStateCache();
}

std::shared_ptr<TextureFrame> TextureLoader::makeFrame(std::vector<std::unique_ptr<STex>> textures,
                                                     const AVFrame* f,
                                                     int32_t colorFormat, int32_t colorSpaceClass, bool lowAligned,
                                                     const std::shared_ptr<cor::MediaSample>& sample) {
  resetEngineState();
  auto frame = std::make_shared<TextureFrame>(std::move(textures), f->width, f->height, colorFormat, colorSpaceClass,
                                              asyncLoad_ ? 1 : 0, lowAligned, true);
  frame->SetRotation(rotationOf(sample));
  return frame;
}

// A null frame gives false, so callers may pass frame.get() unchecked.
bool TextureLoader::sameYuvShape(const TextureFrame* frame, const AVFrame* f, int32_t colorFormat) {
  return frame && f && frame->GetWidth() == f->width && frame->GetHeight() == f->height &&
         frame->GetColorSpaceClass() == colorSpaceClassOf(f) && frame->GetColorFormat() == colorFormat;
}

void ResetTextureBindings(Oryol::Gfx& gfx) {
  for (int unit = 0; unit < 16; unit++) {
    Oryol::gl::glActiveTexture(GL_TEXTURE0 + unit);
    ::glBindTexture(GL_TEXTURE_2D, 0);
  }
  // Unit 0 is selected last because the loop leaves unit 15 active, and later binds would land
  // there.
  Oryol::gl::glActiveTexture(GL_TEXTURE0);
  gfx.ResetStateCache();
}

namespace loader_detail {

// The caller owns the returned name. GL's default minifying filter expects mipmaps; only level 0
// exists here, so without GL_LINEAR the texture would be incomplete.
uint32_t CreateTexture(int32_t internalFormat, int32_t width, int32_t height, uint32_t format, uint32_t type) {
  GLuint name = 0;
  ::glGenTextures(1, &name);
  ::glBindTexture(GL_TEXTURE_2D, name);
  ::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  ::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  ::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  ::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  ::glTexImage2D(GL_TEXTURE_2D, 0, internalFormat, width, height, 0, format, type, nullptr);
  ::glBindTexture(GL_TEXTURE_2D, 0);
  return name;
}

// Reads the pixels with the current unpack alignment and row length, which the caller sets for
// each plane.
void FillTexture(bool fits, int32_t internalFormat, int32_t width, int32_t height, uint32_t format, uint32_t type,
                 const void* pixels) {
  if (fits) {
    ::glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, format, type, pixels);
  } else {
    ::glTexImage2D(GL_TEXTURE_2D, 0, internalFormat, width, height, 0, format, type, pixels);
  }
}

}  // namespace loader_detail

}  // namespace orxrender
