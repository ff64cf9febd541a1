#pragma once
// Copies a rendered picture (the colour attachment of a render pass, or the
// default framebuffer) into the frame of a media sample in the format its
// consumer wants. Every reader puts the picture's top row first. Created by
// Create for one app context and one size, used and destroyed on the thread
// that owns that context.
#include <cstdint>
#include <memory>
#include <vector>

#include "Core/AppContext.h"
#include "Gfx/Gfx.h"

namespace cor {
class MediaSample;
}

namespace orxrender {

class TextureReader {
 public:
  virtual int PreferredPixelFormat() = 0;
  virtual std::vector<int> SupportedPixelFormats() = 0;
  // Fills the sample's frame (made when it has none) from the pass, or from
  // the default framebuffer when pass is null; false when the conversion
  // failed (the reader stays usable).
  virtual bool ReadFrame(const std::shared_ptr<cor::MediaSample>& sample, const Oryol::Id* pass) = 0;
  virtual ~TextureReader() = default;

  // The CUDA reader (with a CUDA context, unless the Oryol reader is
  // preferred), then the other platforms' readers, each kept only when its
  // Init returns 0; else, and at last, the Oryol reader.
  static std::unique_ptr<TextureReader> Create(Oryol::AppContext* appContext, int width, int height,
                                               void* cudaContext, bool preferOryolTextureReader_);
  // The first requested FFmpeg pixel format the reader supports; -1 for none.
  static int ResolvePixelFormat(TextureReader* reader, const std::vector<int>& requested);
};

// Readers of other platforms: their Init fails here (-2) and ReadFrame
// leaves the frame untouched.
class StubTextureReader : public TextureReader {
 public:
  int Init(Oryol::AppContext* appContext, int width, int height);
  bool ReadFrame(const std::shared_ptr<cor::MediaSample>&, const Oryol::Id*) override { return false; }

 private:
  Oryol::AppContext* appContext_ = nullptr;
  int width_ = 0;
  int height_ = 0;
};

class PixelBufferTextureReader : public StubTextureReader {
 public:
  int PreferredPixelFormat() override;
  std::vector<int> SupportedPixelFormats() override;
};

class AndroidTextureReader : public StubTextureReader {
 public:
  int PreferredPixelFormat() override;
  std::vector<int> SupportedPixelFormats() override;
};

namespace reader_detail {

// The reader's own RGBA8 render target over a GL texture of ours (nearest
// filtering, repeat), with a pass that draws into it; its engine resources
// sit under one label.
struct RenderTarget {
  uint32_t glTexture = 0;
  Oryol::Id texture;
  Oryol::Id pass;
  Oryol::ResourceLabel label = Oryol::ResourceLabels::Invalid;
};
RenderTarget CreateRenderTarget(Oryol::Gfx* gfx, int width, int height);
void DestroyRenderTarget(Oryol::Gfx* gfx, RenderTarget& target);
// The source (a pass, or the default framebuffer for null) into the target,
// flipped vertically so that the picture's top row becomes row 0.
void BlitFlipped(Oryol::Gfx* gfx, const Oryol::Id* source, const RenderTarget& target, int width, int height);

}  // namespace reader_detail

}  // namespace orxrender
