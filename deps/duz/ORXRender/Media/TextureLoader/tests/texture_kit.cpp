/*
 * Supplies the texture tests with known pixels and ways to read them back. TestsrcFrame has the
 * ffmpeg program render one frame and copies it into padded rows, SampleOf wraps it, and
 * LoadedFrame sends it through the first accepting loader. ReadTexture and PackedPlane both return
 * tightly packed rows, so a texture and its source plane can be compared as plain byte vectors.
 */
#include "texture_kit.h"

#include "Gfx/GLFunctions.h"
#include "Media/TextureLoader/Nv12TextureLoader.h"
#include "Media/TextureLoader/RgbTextureLoader.h"
#include "Media/TextureLoader/Yuv420pTextureLoader.h"
#include "av_toolbox/frame_util.h"
#include "knifebase/Process.h"

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
}

namespace orxrender_test {

std::shared_ptr<AVFrame> TestsrcFrame(const std::string& pixFmt, int width, int height, int align, int index) {
  const AVPixelFormat fmt = av_get_pix_fmt(pixFmt.c_str());
  if (fmt == AV_PIX_FMT_NONE) return nullptr;
  const std::string size = std::to_string(width) + "x" + std::to_string(height);
  // The doubled backslash reaches ffmpeg as a single one before the comma, which otherwise would
  // end the select filter. Index 7 picks the eighth frame, since n counts from 0; "-frames:v 1"
  // stops the endless pattern there.
  const knife::ProcessResult r = knife::RunProcess(
      {"ffmpeg", "-nostdin", "-v", "error", "-f", "lavfi", "-i", "testsrc2=size=" + size + ":rate=25", "-vf",
       "select=eq(n\\," + std::to_string(index) + ")", "-frames:v", "1", "-pix_fmt", pixFmt, "-f", "rawvideo", "-"});
  // Alignment 1 means no row padding, as in rawvideo output: NV12 at 98 x 54 takes 5292 + 2646 =
  // 7938 bytes. Any other length counts as a failure.
  const int bytes = av_image_get_buffer_size(fmt, width, height, 1);
  if (!r.Succeeded() || int(r.output.size()) != bytes) return nullptr;
  std::shared_ptr<AVFrame> frame = cor::NewVideoFrame(width, height, fmt, align);
  if (!frame) return nullptr;
  uint8_t* src[4] = {};
  int srcLines[4] = {};
  // src only points into r.output, so r has to live until the copy is done.
  av_image_fill_arrays(src, srcLines, reinterpret_cast<const uint8_t*>(r.output.data()), fmt, width, height, 1);
  av_image_copy(frame->data, frame->linesize, const_cast<const uint8_t**>(src), srcLines, fmt, width, height);
  // Only the "yuvj" names are marked full range; everything else, RGB included, gets video range.
  const bool full = pixFmt.find("yuvj") == 0;
  frame->color_range = full ? AVCOL_RANGE_JPEG : AVCOL_RANGE_MPEG;
  frame->colorspace = AVCOL_SPC_BT470BG;
  return frame;
}

std::shared_ptr<cor::MediaSample> SampleOf(const std::shared_ptr<AVFrame>& frame) {
  return cor::NewMediaSampleWithFrame(frame);
}

std::shared_ptr<orxrender::TextureFrame> LoadedFrame(
    const std::vector<std::shared_ptr<orxrender::TextureLoader>>& loaders,
    const std::shared_ptr<cor::MediaSample>& sample) {
  if (!sample) return nullptr;
  for (const auto& loader : loaders) {
    if (!loader->CanLoad(sample)) continue;
    auto frame = loader->CreateTextureFrame(sample);
    // A loader that accepts the sample but then fails ends the search; later loaders are not
    // tried.
    if (!frame || !loader->LoadFrame(sample, frame)) return nullptr;
    loader->Finish();
    return frame;
  }
  return nullptr;
}

std::vector<std::shared_ptr<orxrender::TextureLoader>> MemoryLoaders(Oryol::AppContext* ctx, bool async) {
  using namespace orxrender;
  // Tests address the loaders by their position here, so a change of order breaks their tables.
  return {std::make_shared<Nv12TextureLoader>(ctx, async), std::make_shared<Yuv420pTextureLoader>(ctx, async, 0),
          std::make_shared<Yuv420pTextureLoader>(ctx, async, 1), std::make_shared<Yuv420pTextureLoader>(ctx, async, 2),
          std::make_shared<RgbTextureLoader>(ctx, async)};
}

// Width and height must be the texture's real size, since glGetTexImage returns the whole level.
// With GL's default pack alignment of 4, a 49-byte row would take 52 bytes and run past the
// buffer.
std::vector<uint8_t> ReadTexture(uint32_t name, uint32_t target, int width, int height, uint32_t format,
                                 uint32_t type, int bytesPerTexel) {
  std::vector<uint8_t> out(size_t(width) * size_t(height) * size_t(bytesPerTexel));
  ::glPixelStorei(GL_PACK_ALIGNMENT, 1);
  ::glBindTexture(target, name);
  ::glGetTexImage(target, 0, format, type, out.data());
  ::glBindTexture(target, 0);
  return out;
}

std::vector<uint8_t> PackedPlane(const AVFrame* frame, int plane, int rowBytes, int rows) {
  std::vector<uint8_t> out(size_t(rowBytes) * size_t(rows));
  for (int r = 0; r < rows; r++) {
    std::copy_n(frame->data[plane] + size_t(r) * size_t(frame->linesize[plane]), rowBytes,
                out.data() + size_t(r) * size_t(rowBytes));
  }
  return out;
}

std::vector<Oryol::Id> EngineTextures(Oryol::Gfx* gfx, const orxrender::TextureFrame& frame) {
  using namespace Oryol;
  std::vector<Id> ids;
  for (const auto& t : frame.GetTextures()) {
    // Every plane is declared with the frame's full size and RGBA8, even half-size chroma and
    // one-channel planes. The ids keep the plane order.
    TextureSetup ts = TextureSetup::FromNativeTexture(frame.GetWidth(), frame.GetHeight(), 1,
                                                      static_cast<TextureType::Code>(t->GetType()),
                                                      PixelFormat::RGBA8, Usage::Static, int64(t->GetId()));
    ids.push_back(gfx->CreateResource(ts));
  }
  return ids;
}

void UseNearest(const orxrender::TextureFrame& frame) {
  for (const auto& t : frame.GetTextures()) {
    // Type 5 selects the rectangle target; any other type is handled as 2-D.
    const GLenum target = t->GetType() == 5 ? GL_TEXTURE_RECTANGLE : GL_TEXTURE_2D;
    ::glBindTexture(target, t->GetId());
    ::glTexParameteri(target, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    ::glTexParameteri(target, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    ::glBindTexture(target, 0);
  }
}

}  // namespace orxrender_test
