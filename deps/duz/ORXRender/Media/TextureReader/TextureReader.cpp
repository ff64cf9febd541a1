/*
 * Chooses a reader for one context and size, matches requested pixel formats against what a reader
 * supports, and makes the render targets that readers draw into. Create tries candidates in a
 * fixed order and goes by the number their Init returns, so a reader that cannot work here is
 * dropped and the next one is tried. The helpers at the end pair a raw GL texture with engine
 * resources under one label, and a target has to go back through DestroyRenderTarget to release
 * both.
 */
#include "Media/TextureReader/TextureReader.h"

#include <algorithm>

#include "Gfx/GLFunctions.h"
#include "Media/TextureReader/OryolTextureReader.h"
#if defined(COR_WITH_CUDA) && COR_WITH_CUDA
#include "Media/TextureReader/CudaTextureReader.h"
#endif

extern "C" {
#include <libavutil/pixfmt.h>
}

namespace orxrender {

namespace {

// Create keeps a reader only when Init returns 0, so this value makes it move on.
constexpr int kStubFailure = -2;
// The other platform's hardware frame (VideoToolbox).
constexpr int kPixFmtVideoToolbox = AV_PIX_FMT_VIDEOTOOLBOX;

}  // namespace

std::unique_ptr<TextureReader> TextureReader::Create(Oryol::AppContext* appContext, int width, int height,
                                                     void* cudaContext, bool preferOryolTextureReader_) {
  if (!preferOryolTextureReader_) {
#if defined(COR_WITH_CUDA) && COR_WITH_CUDA
    if (cudaContext) {
      // A reader whose Init fails is destroyed at the end of this block, before the next one is
      // made.
      auto cuda = std::make_unique<CudaTextureReader>();
      if (cuda->Init(appContext, cudaContext, width, height) == 0) return cuda;
    }
#else
    (void)cudaContext;
#endif
    {
      auto reader = std::make_unique<PixelBufferTextureReader>();
      if (reader->Init(appContext, width, height) == 0) return reader;
    }
    {
      auto reader = std::make_unique<AndroidTextureReader>();
      if (reader->Init(appContext, width, height) == 0) return reader;
    }
  }
  // This Init reports no failure, so Create never returns null.
  auto reader = std::make_unique<OryolTextureReader>();
  reader->Init(appContext, width, height);
  return reader;
}

int TextureReader::ResolvePixelFormat(TextureReader* reader, const std::vector<int>& requested) {
  const std::vector<int> supported = reader->SupportedPixelFormats();
  // The outer loop runs over the request, so the caller's order decides and the reader's own order
  // plays no part.
  for (int format : requested) {
    if (std::find(supported.begin(), supported.end(), format) != supported.end()) return format;
  }
  return -1;
}

int StubTextureReader::Init(Oryol::AppContext* appContext, int width, int height) {
  appContext_ = appContext;
  width_ = width;
  height_ = height;
  return kStubFailure;
}

int PixelBufferTextureReader::PreferredPixelFormat() { return kPixFmtVideoToolbox; }

std::vector<int> PixelBufferTextureReader::SupportedPixelFormats() {
  return {kPixFmtVideoToolbox, AV_PIX_FMT_NV12, AV_PIX_FMT_YUV420P, AV_PIX_FMT_YUVJ420P, AV_PIX_FMT_BGRA,
          AV_PIX_FMT_RGBA};
}

int AndroidTextureReader::PreferredPixelFormat() { return AV_PIX_FMT_NV12; }

std::vector<int> AndroidTextureReader::SupportedPixelFormats() {
  return {AV_PIX_FMT_NV12, AV_PIX_FMT_YUV420P, AV_PIX_FMT_YUVJ420P, AV_PIX_FMT_RGBA};
}

namespace reader_detail {

RenderTarget CreateRenderTarget(Oryol::Gfx* gfx, int width, int height) {
  RenderTarget target;
  // Resources created until the matching pop belong to this label, which is how
  // DestroyRenderTarget finds them.
  target.label = gfx->PushResourceLabel();
  ::glGenTextures(1, &target.glTexture);
  ::glBindTexture(GL_TEXTURE_2D, target.glTexture);
  ::glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  ::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  ::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  ::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
  ::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
  ::glBindTexture(GL_TEXTURE_2D, 0);
  // The raw GL calls above bypass the engine's cached state, so the cache is dropped before the
  // engine creates anything.
  gfx->ResetStateCache();
  Oryol::TextureSetup setup =
      Oryol::TextureSetup::FromNativeTexture(width, height, 1, Oryol::TextureType::Texture2D, Oryol::PixelFormat::RGBA8,
                                             Oryol::Usage::Static, static_cast<int64_t>(target.glTexture));
  setup.IsRenderTarget = true;
  target.texture = gfx->CreateResource(setup);
  target.pass = gfx->CreateResource(Oryol::PassSetup::From(target.texture));
  gfx->PopResourceLabel();
  return target;
}

void DestroyRenderTarget(Oryol::Gfx* gfx, RenderTarget& target) {
  // The engine resources that wrap the texture go first, then the GL name generated by
  // CreateRenderTarget. The reset at the end makes a second call do nothing.
  if (target.label != Oryol::ResourceLabels::Invalid) gfx->DestroyResources(target.label);
  if (target.glTexture != 0) ::glDeleteTextures(1, &target.glTexture);
  target = RenderTarget();
}

void BlitFlipped(Oryol::Gfx* gfx, const Oryol::Id* source, const RenderTarget& target, int width, int height) {
  // One rectangle has its y ends swapped, which makes the flip: with a height of 1080, row 0 lands
  // in row 1079 and row 1079 in row 0.
  gfx->BlitPass(0, 0, width, height, 0, height, width, 0, source ? *source : Oryol::Id::InvalidId(), target.pass);
}

}  // namespace reader_detail

}  // namespace orxrender
