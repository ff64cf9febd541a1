/*
 * Uploads three-plane YUV frames into three one-channel textures, luma first and then the two
 * chroma planes. The chroma layout given at construction decides both which pixel formats CanLoad
 * accepts and, through chromaSize, how large the chroma textures are. Creation and upload call
 * chromaSize with the same frame size, so their dimensions agree. Texel width follows from the
 * colour format, which is why CanLoad turns away frames that have none.
 */
#include "Media/TextureLoader/Yuv420pTextureLoader.h"

#include "Gfx/GLFunctions.h"
#include "av_toolbox/media_sample.h"
#include "llog/llog.h"

extern "C" {
#include <libavutil/frame.h>
}

namespace orxrender {

bool Yuv420pTextureLoader::CanLoad(const std::shared_ptr<cor::MediaSample>& sample) {
  const AVFrame* f = frameOf(sample);
  if (!f) return false;
  bool accepted = false;
  switch (chromaLayout_) {
    case 0: accepted = f->format == AV_PIX_FMT_YUV420P || f->format == AV_PIX_FMT_YUVJ420P ||
                       f->format == AV_PIX_FMT_YUV420P10LE; break;
    case 1: accepted = f->format == AV_PIX_FMT_YUV422P || f->format == AV_PIX_FMT_YUVJ422P ||
                       f->format == AV_PIX_FMT_YUV422P10LE; break;
    case 2: accepted = f->format == AV_PIX_FMT_YUV444P || f->format == AV_PIX_FMT_YUVJ444P ||
                       f->format == AV_PIX_FMT_YUV444P10LE; break;
    // An unknown layout accepts nothing, so its 0 x 0 chroma size is not reached through CanLoad.
    default: break;
  }
  // Checked only for formats of this layout, so the other loaders log no warning for the same
  // sample.
  if (accepted && MakeColorFormat(f->format, f->color_range) == UNDEFINED_FORMAT) {
    LLOG(WARNING) << ColorFormatFailureText(f->format, f->color_range);
    return false;
  }
  return accepted;
}

// For a 98 x 54 frame, layout 0 gives 49 x 27, layout 1 gives 49 x 54 and layout 2 gives 98 x 54.
void Yuv420pTextureLoader::chromaSize(int width, int height, int* cw, int* ch) const {
  switch (chromaLayout_) {
    case 0: *cw = width / 2; *ch = height / 2; break;
    case 1: *cw = width / 2; *ch = height; break;
    case 2: *cw = width; *ch = height; break;
    default: *cw = 0; *ch = 0; break;
  }
}

std::shared_ptr<TextureFrame> Yuv420pTextureLoader::CreateTextureFrame(
    const std::shared_ptr<cor::MediaSample>& sample) {
  const AVFrame* f = frameOf(sample);
  if (!f) return nullptr;
  const ColorFormat format = MakeColorFormat(f->format, f->color_range);
  const bool b16 = Is16BitColorFormat(format);
  const GLenum type = b16 ? GL_UNSIGNED_SHORT : GL_UNSIGNED_BYTE;
  const GLint internal = b16 ? GL_R16 : GL_R8;
  int cw = 0, ch = 0;
  chromaSize(f->width, f->height, &cw, &ch);
  std::vector<std::unique_ptr<STex>> texs;
  texs.push_back(std::make_unique<STex>(loader_detail::CreateTexture(internal, f->width, f->height, GL_RED, type), 0, 0));
  for (int i = 0; i < 2; i++) {
    texs.push_back(std::make_unique<STex>(loader_detail::CreateTexture(internal, cw, ch, GL_RED, type), 0, 0));
  }
  // b16 doubles as the low-aligned flag. The largest 10-bit value, 1023, reads from an R16 texture
  // as 1023 / 65535, about 0.016, so whoever samples it needs the flag to scale it up.
  return makeFrame(std::move(texs), f, format, colorSpaceClassOf(f), b16, sample);
}

bool Yuv420pTextureLoader::CanReuse(const std::shared_ptr<TextureFrame>& frame,
                                    const std::shared_ptr<cor::MediaSample>& sample) {
  const AVFrame* f = frameOf(sample);
  return f && sameYuvShape(frame.get(), f, MakeColorFormat(f->format, f->color_range));
}

bool Yuv420pTextureLoader::LoadFrame(const std::shared_ptr<cor::MediaSample>& sample,
                                     const std::shared_ptr<TextureFrame>& frame) {
  const AVFrame* f = frameOf(sample);
  // The loop below indexes three textures and three planes.
  if (!f || !frame || frame->GetTextures().size() < 3) return false;
  // The texel size comes from the frame, not the sample. The two agree once CanReuse has compared
  // the colour formats.
  const bool b16 = Is16BitColorFormat(frame->GetColorFormat());
  const int bytes = b16 ? 2 : 1;
  const GLenum type = b16 ? GL_UNSIGNED_SHORT : GL_UNSIGNED_BYTE;
  const GLint internal = b16 ? GL_R16 : GL_R8;
  int cw = 0, ch = 0;
  chromaSize(f->width, f->height, &cw, &ch);
  // A frame of the pool has the storage of this shape: the planes go into it.
  const bool fits = frame->GetWidth() == f->width && frame->GetHeight() == f->height &&
                    frame->GetColorFormat() == MakeColorFormat(f->format, f->color_range);
  ::glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  for (int i = 0; i < 3; i++) {
    ::glPixelStorei(GL_UNPACK_ROW_LENGTH, f->linesize[i] / bytes);
    ::glBindTexture(GL_TEXTURE_2D, frame->GetTextures()[size_t(i)]->GetId());
    // Each plane has its own linesize, so the row length is set anew every time: 128 bytes are 128
    // samples at 8 bits and 64 at 16.
    loader_detail::FillTexture(fits, internal, i == 0 ? f->width : cw, i == 0 ? f->height : ch, GL_RED, type,
                               f->data[i]);
  }
  ::glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  ::glBindTexture(GL_TEXTURE_2D, 0);
  // Has to follow the last direct bind, so that the engine does not rely on bindings that are
  // gone.
  resetEngineState();
  return true;
}

}  // namespace orxrender
