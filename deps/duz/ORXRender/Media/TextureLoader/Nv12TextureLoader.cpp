/*
 * Uploads two-plane frames: luma goes into a one-channel texture, interleaved chroma into a
 * two-channel texture of half width and height. CreateTextureFrame only allocates storage,
 * LoadFrame copies the pixels, and both pick the texel type from the pixel format, so they have to
 * stay in step. A sample passes CanLoad first; later samples go straight to LoadFrame as long as
 * CanReuse accepts the existing frame.
 */
#include "Media/TextureLoader/Nv12TextureLoader.h"

#include "Gfx/GLFunctions.h"
#include "av_toolbox/media_sample.h"

extern "C" {
#include <libavutil/frame.h>
}

namespace orxrender {

bool Nv12TextureLoader::CanLoad(const std::shared_ptr<cor::MediaSample>& sample) {
  const AVFrame* f = frameOf(sample);
  // Both methods below treat every format other than P010LE as NV12, so a format added here needs
  // its own case there.
  return f && (f->format == AV_PIX_FMT_NV12 || f->format == AV_PIX_FMT_P010LE);
}

std::shared_ptr<TextureFrame> Nv12TextureLoader::CreateTextureFrame(const std::shared_ptr<cor::MediaSample>& sample) {
  const AVFrame* f = frameOf(sample);
  if (!f) return nullptr;
  const bool b16 = f->format == AV_PIX_FMT_P010LE;
  const GLenum type = b16 ? GL_UNSIGNED_SHORT : GL_UNSIGNED_BYTE;
  std::vector<std::unique_ptr<STex>> texs;
  texs.push_back(std::make_unique<STex>(
      loader_detail::CreateTexture(b16 ? GL_R16 : GL_R8, f->width, f->height, GL_RED, type), 0, 0));
  texs.push_back(std::make_unique<STex>(
      loader_detail::CreateTexture(b16 ? GL_RG16 : GL_RG8, f->width / 2, f->height / 2, GL_RG, type), 0, 0));
  // P010 keeps its samples in the high bits: never low-aligned.
  return makeFrame(std::move(texs), f, MakeColorFormat(f->format, f->color_range), colorSpaceClassOf(f), false,
                   sample);
}

bool Nv12TextureLoader::CanReuse(const std::shared_ptr<TextureFrame>& frame,
                                 const std::shared_ptr<cor::MediaSample>& sample) {
  const AVFrame* f = frameOf(sample);
  // The null test comes first because the colour format is computed from f.
  return f && sameYuvShape(frame.get(), f, MakeColorFormat(f->format, f->color_range));
}

bool Nv12TextureLoader::LoadFrame(const std::shared_ptr<cor::MediaSample>& sample,
                                  const std::shared_ptr<TextureFrame>& frame) {
  const AVFrame* f = frameOf(sample);
  if (!f || !frame || frame->GetTextures().size() < 2) return false;
  const bool b16 = f->format == AV_PIX_FMT_P010LE;
  // GL counts the row length in pixels, FFmpeg in bytes: a 2048-byte luma row is 2048 pixels of
  // NV12 but 1024 of P010.
  const int bytes = b16 ? 2 : 1;
  const GLenum type = b16 ? GL_UNSIGNED_SHORT : GL_UNSIGNED_BYTE;
  // A frame of the pool has the storage of this shape: the planes go into it.
  const bool fits = frame->GetWidth() == f->width && frame->GetHeight() == f->height &&
                    frame->GetColorFormat() == MakeColorFormat(f->format, f->color_range);
  ::glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  ::glPixelStorei(GL_UNPACK_ROW_LENGTH, f->linesize[0] / bytes);
  ::glBindTexture(GL_TEXTURE_2D, frame->GetTextures()[0]->GetId());
  loader_detail::FillTexture(fits, b16 ? GL_R16 : GL_R8, f->width, f->height, GL_RED, type, f->data[0]);
  ::glPixelStorei(GL_UNPACK_ROW_LENGTH, f->linesize[1] / 2 / bytes);
  ::glBindTexture(GL_TEXTURE_2D, frame->GetTextures()[1]->GetId());
  // A chroma texel is a pair of samples, hence the extra division by 2 above: 2048 bytes make 1024
  // texels of NV12 or 512 of P010.
  loader_detail::FillTexture(fits, b16 ? GL_RG16 : GL_RG8, f->width / 2, f->height / 2, GL_RG, type, f->data[1]);
  ::glBindTexture(GL_TEXTURE_2D, 0);
  ::glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  // The binds above bypass the engine, whose cache would otherwise still describe the earlier
  // bindings.
  resetEngineState();
  return true;
}

}  // namespace orxrender
