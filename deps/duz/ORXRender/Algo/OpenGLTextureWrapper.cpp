/*
 * Keeps one RGBA8 texture on the GPU and moves whole images between it and the caller's memory.
 * The usage decides the kind of texture: one streamed to from the CPU, or a render target with a
 * pass for reading its pixels back. Init has to come first, since both copies go through the
 * context and texture it stores.
 */
#include "Algo/OpenGLTextureWrapper.h"

#include "llog/llog.h"

namespace orxrender {

bool OpenGLTextureWrapper::Init(Oryol::AppContext* appContext) {
  CHECK(appContext != nullptr);
  // A repeated call keeps the first context and texture, even when it is given another context.
  if (inited_) return true;
  appContext_ = appContext;
  Oryol::Gfx* g = appContext_->gfx();
  g->PushResourceLabel();
  Oryol::TextureSetup setup;
  if (usage_ == BufferUsage::CPU_WRITE_GPU) {
    setup = Oryol::TextureSetup::FromPixelData2D(width_, height_, 1, Oryol::PixelFormat::RGBA8);
    setup.TextureUsage = Oryol::Usage::Stream;
  } else if (usage_ == BufferUsage::CPU_READ_GPU) {
    setup = Oryol::TextureSetup::RenderTarget2D(width_, height_, Oryol::PixelFormat::RGBA8);
    setup.SampleCount = 1;
  } else {
    CHECK(false) << "buffer usage " << static_cast<int>(usage_) << " has no OpenGL texture";
  }
  setup.Sampler.MinFilter = Oryol::TextureFilterMode::Linear;
  setup.Sampler.MagFilter = Oryol::TextureFilterMode::Linear;
  setup.Sampler.WrapU = Oryol::TextureWrapMode::ClampToEdge;
  setup.Sampler.WrapV = Oryol::TextureWrapMode::ClampToEdge;
  texture_ = g->CreateResource(setup);
  CHECK(texture_.IsValid());
  // Made before the label is popped, so that label_ covers the pass as well as the texture.
  if (usage_ == BufferUsage::CPU_READ_GPU) pass_ = g->CreateResource(Oryol::PassSetup::From(texture_));
  glID_ = g->QueryResourceNativeInfo(texture_).Texture;
  label_ = g->PopResourceLabel();
  inited_ = true;
  return true;
}

namespace {

// The buffers hold width x height RGBA pixels, rows packed: a copy of any
// other size would read or write past the caller's memory.
bool sizeFits(const char* what, int size, int width, int height) {
  // Widened before multiplying: 32768 x 16384 x 4 is 2147483648, one more than a 32-bit int holds.
  // For 200 x 100 the only size accepted is 80000.
  const int64_t expected = int64_t(width) * height * 4;
  if (size == expected) return true;
  LLOG(ERROR) << what << " of " << size << " bytes refused: the " << width << "x" << height << " buffer holds "
              << expected;
  return false;
}

}  // namespace

bool OpenGLTextureWrapper::DownloadData(void* destination, int size) {
  CHECK(usage_ != BufferUsage::CPU_WRITE_GPU);
  if (!sizeFits("download", size, width_, height_)) return false;
  // pass_ selects the render target to read; Init creates it for CPU_READ_GPU alone.
  appContext_->gfx()->ReadPixels(0, 0, width_, height_, Oryol::PixelFormat::RGBA8, destination, pass_);
  return true;
}

bool OpenGLTextureWrapper::UploadData(const void* source, int size) {
  CHECK(usage_ == BufferUsage::CPU_WRITE_GPU || usage_ == BufferUsage::CPU_READ_WRITE_GPU);
  if (!sizeFits("upload", size, width_, height_)) return false;
  Oryol::ImageDataLayout layout;
  layout.NumFaces = 1;
  layout.NumMipMaps = 1;
  layout.Offsets[0][0] = 0;
  layout.Sizes[0][0] = size;
  appContext_->gfx()->UpdateTexture(texture_, source, layout);
  return true;
}

}  // namespace orxrender
