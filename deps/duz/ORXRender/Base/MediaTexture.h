#pragma once
// The engine-side texture of one picture part. In wrapping form it registers
// engine textures (one per plane) over the native GL textures of a texture
// frame, under a resource label of its own, without copying pixels; in given
// form it carries a ready engine texture. Create and destroy it on the
// thread that owns the graphics context.
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <glm/glm.hpp>

#include "Gfx/Gfx.h"
#include "Media/TextureFrame.h"

namespace orxrender {

class MediaTexture {
 public:
  // Wrapping form: with an invalid `given` texture, engine textures over the
  // frame's planes; with a valid one, only a reference to it (nothing is
  // created or destroyed here). The frame's rotation and flip are copied.
  MediaTexture(Oryol::Gfx* gfx, int width, int height, const std::shared_ptr<TextureFrame>& frame,
               const Oryol::Id given);
  // Given form: a ready texture made under `label`; the media texture takes
  // the label over and destroys its resources.
  MediaTexture(Oryol::Gfx* gfx, int width, int height, const Oryol::Id texture, const Oryol::ResourceLabel label);
  ~MediaTexture();
  MediaTexture(const MediaTexture&) = delete;
  MediaTexture& operator=(const MediaTexture&) = delete;

  Oryol::Id GetTexture() const;
  Oryol::Id GetSubPlaneTexture(int index) const;
  int GetSubPlaneTextureCount() const { return static_cast<int>(subPlaneTextures_.size()); }
  // "OES", "NV12", "YUV" or "RGB": the shader variant that draws it.
  std::string GetFormatName() const;

  int GetWidth() const { return width_; }
  int GetHeight() const { return height_; }
  float GetRotation() const { return rotation_; }
  void SetRotation(float degrees) { rotation_ = degrees; }
  bool GetFlipVertical() const { return flipVertical_; }
  void SetFlipVertical(bool flip) { flipVertical_ = flip; }
  const std::shared_ptr<TextureFrame>& GetFrame() const { return frame_; }

  int GetNativeTextureType() const;
  glm::mat4 GetTransformMatrix() const;
  float GetChromaOffset() const;
  void NotifyConsumed();
  bool NeedsConsumeNotification() const;
  bool IsCreatorThread() const { return creatorThread_ == std::this_thread::get_id(); }
  bool OwnsResources() const { return label_ != Oryol::ResourceLabels::Invalid; }

  std::shared_ptr<ColorConverterFactory> CreateColorConverterFactory();
  bool IsColorConverterCompatible(const ColorConverter* converter) const;
  int BindToColorConverter(ColorConverter* converter);

 private:
  // Wrapping mode with a frame: the frame queries answer for the frame.
  bool wrapsFrame() const { return !givenTexture_.IsValid() && frame_ != nullptr; }

  Oryol::Gfx* gfx_;
  int width_;
  int height_;
  float rotation_ = 0.0f;
  bool flipVertical_ = false;
  std::shared_ptr<TextureFrame> frame_;
  Oryol::Id givenTexture_;
  Oryol::ResourceLabel label_ = Oryol::ResourceLabels::Invalid;
  Oryol::Id texture_;
  std::vector<Oryol::Id> subPlaneTextures_;
  std::thread::id creatorThread_;
};

// Whether the two can be drawn with the same program and uniforms.
bool IsSameMediaTextureFormat(const MediaTexture* a, const MediaTexture* b);

}  // namespace orxrender
