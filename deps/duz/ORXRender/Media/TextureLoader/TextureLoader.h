#pragma once
// Texture loaders: one decoded frame (the FFmpeg frame of a cor::MediaSample)
// into the OpenGL textures of a TextureFrame. The pool asks the loaders in a
// fixed order which one accepts a sample, lets it create a frame of the
// sample's shape once and afterwards only refills the frame's textures while
// the shape stays the same. Used only on the thread whose GL context owns the
// textures; direct GL work ends with Gfx::ResetStateCache.
#include <cstdint>
#include <memory>

#include "Core/AppContext.h"
#include "Gfx/Gfx.h"
#include "Media/TextureFrame.h"

struct AVFrame;

namespace cor {
class MediaSample;
}

namespace orxrender {

class TextureLoader {
 public:
  TextureLoader(Oryol::AppContext* appContext, bool asyncLoad) : appContext_(appContext), asyncLoad_(asyncLoad) {}
  virtual ~TextureLoader() = default;
  TextureLoader(const TextureLoader&) = delete;
  TextureLoader& operator=(const TextureLoader&) = delete;

  virtual bool CanLoad(const std::shared_ptr<cor::MediaSample>& sample) = 0;
  // Textures of the sample's shape and the frame that owns them (no pixels).
  virtual std::shared_ptr<TextureFrame> CreateTextureFrame(const std::shared_ptr<cor::MediaSample>& sample) = 0;
  // Called by the pool for every entry it drops.
  virtual void RecycleTextureFrame(const std::shared_ptr<TextureFrame>& frame) { (void)frame; }
  virtual bool CanReuse(const std::shared_ptr<TextureFrame>& frame, const std::shared_ptr<cor::MediaSample>& sample) = 0;
  virtual void Finish();
  virtual bool LoadFrame(const std::shared_ptr<cor::MediaSample>& sample, const std::shared_ptr<TextureFrame>& frame) = 0;

 protected:
  // The sample's frame, or null.
  static AVFrame* frameOf(const std::shared_ptr<cor::MediaSample>& sample);
  // The sample's display rotation in degrees.
  static float rotationOf(const std::shared_ptr<cor::MediaSample>& sample);
  // 1 for BT.709, 2 for any other colour space.
  static int32_t colorSpaceClassOf(const AVFrame* frame);
  // Tells the engine to forget its cached GL state after direct GL work.
  void resetEngineState();
  // The frame over the new textures, with the sample's rotation; the engine
  // forgets its cached GL state first.
  std::shared_ptr<TextureFrame> makeFrame(std::vector<std::unique_ptr<STex>> textures, const AVFrame* f,
                                          int32_t colorFormat, int32_t colorSpaceClass, bool lowAligned,
                                          const std::shared_ptr<cor::MediaSample>& sample);
  // Size, colour-space class and colour format of the frame equal the
  // sample's (colorFormat: the sample's colour format).
  static bool sameYuvShape(const TextureFrame* frame, const AVFrame* f, int32_t colorFormat);

  Oryol::AppContext* appContext_;
  bool asyncLoad_;
};

// For texture units 0 to 15 binds texture 0 to GL_TEXTURE_2D, selects unit 0
// again and makes the graphics forget its cached GL state.
void ResetTextureBindings(Oryol::Gfx& gfx);

namespace loader_detail {
// A new texture (linear, clamped to edge) of that shape without data; texture
// 0 is bound afterwards.
uint32_t CreateTexture(int32_t internalFormat, int32_t width, int32_t height, uint32_t format, uint32_t type);
// Fills level 0 of the bound texture with the pixels: into the storage it has
// when `fits` (a texture of this shape and internal format, as CreateTexture
// made it), else with new storage of that shape.
void FillTexture(bool fits, int32_t internalFormat, int32_t width, int32_t height, uint32_t format, uint32_t type,
                 const void* pixels);
}  // namespace loader_detail

}  // namespace orxrender
