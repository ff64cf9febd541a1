/*
 * Uploads packed RGB frames into a single texture. One table, layoutOf, decides which pixel
 * formats are accepted and supplies the GL formats and pixel size to both creation and upload, so
 * a new format needs only a new row. CreateTextureFrame fixes the texture's size and internal
 * format; LoadFrame then writes into that storage and never replaces it.
 */
#include "Media/TextureLoader/RgbTextureLoader.h"

#include "Gfx/GLFunctions.h"
#include "av_toolbox/media_sample.h"

extern "C" {
#include <libavutil/frame.h>
}

namespace orxrender {

namespace {

struct RgbLayout {
  GLint internal = 0;
  GLenum format = 0;
  GLenum type = 0;
  int bytesPerPixel = 0;
};

// Leaves *out untouched when it returns false, so callers use the layout only after a true result.
bool layoutOf(int pixelFormat, RgbLayout* out) {
  switch (pixelFormat) {
    case AV_PIX_FMT_RGB24: *out = {GL_RGB8, GL_RGB, GL_UNSIGNED_BYTE, 3}; return true;
    case AV_PIX_FMT_RGBA: *out = {GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, 4}; return true;
    case AV_PIX_FMT_RGB48LE: *out = {GL_RGB16, GL_RGB, GL_UNSIGNED_SHORT, 6}; return true;
    case AV_PIX_FMT_RGBA64LE: *out = {GL_RGBA16, GL_RGBA, GL_UNSIGNED_SHORT, 8}; return true;
    default: return false;
  }
}

}  // namespace

bool RgbTextureLoader::CanLoad(const std::shared_ptr<cor::MediaSample>& sample) {
  const AVFrame* f = frameOf(sample);
  RgbLayout layout;
  return f && layoutOf(f->format, &layout);
}

std::shared_ptr<TextureFrame> RgbTextureLoader::CreateTextureFrame(const std::shared_ptr<cor::MediaSample>& sample) {
  const AVFrame* f = frameOf(sample);
  RgbLayout layout;
  if (!f || !layoutOf(f->format, &layout)) return nullptr;
  std::vector<std::unique_ptr<STex>> texs;
  texs.push_back(std::make_unique<STex>(
      loader_detail::CreateTexture(layout.internal, f->width, f->height, layout.format, layout.type), 0, 0));
  // Class 0 is a value colorSpaceClassOf never returns, which keeps RGB frames apart from YUV
  // ones.
  return makeFrame(std::move(texs), f, MakeColorFormat(f->format, f->color_range), 0, false, sample);
}

bool RgbTextureLoader::CanReuse(const std::shared_ptr<TextureFrame>& frame,
                                const std::shared_ptr<cor::MediaSample>& sample) {
  const AVFrame* f = frameOf(sample);
  // Only the size matters: the texture keeps the internal format it was created with, and GL
  // converts the incoming pixels to it.
  return frame && f && frame->GetWidth() == f->width && frame->GetHeight() == f->height;
}

bool RgbTextureLoader::LoadFrame(const std::shared_ptr<cor::MediaSample>& sample,
                                 const std::shared_ptr<TextureFrame>& frame) {
  const AVFrame* f = frameOf(sample);
  RgbLayout layout;
  // The frame has to come from CreateTextureFrame or have passed CanReuse for this sample, because
  // glTexSubImage2D cannot enlarge the storage. The row length is in pixels: an RGB24 row of 384
  // bytes gives 384 / 3 = 128.
  if (!f || !frame || !layoutOf(f->format, &layout)) return false;
  ::glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  ::glPixelStorei(GL_UNPACK_ROW_LENGTH, f->linesize[0] / layout.bytesPerPixel);
  ::glBindTexture(GL_TEXTURE_2D, frame->GetTextures()[0]->GetId());
  ::glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, f->width, f->height, layout.format, layout.type, f->data[0]);
  ::glBindTexture(GL_TEXTURE_2D, 0);
  ::glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  resetEngineState();
  return true;
}

}  // namespace orxrender
