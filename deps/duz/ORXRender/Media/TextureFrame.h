#pragma once
// The GPU side of one decoded picture: the textures of its planes (owned),
// its size and colour format, and the YUV-to-RGB matrix and chroma offset
// with which its planes are combined. Loaders create and refill frames; the
// renderer converts them through the converter factory the frame hands out.
// The consume event is the hand-shake between the render thread (which
// signals after drawing) and the loader (which waits before a refill).
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include <glm/glm.hpp>

#include "ColorConvert/ColorConverter.h"
#include "Gfx/Gfx.h"
#include "Media/ColorFormat.h"
#include "Media/STex.h"
#include "Util/GPUSyncEvent.h"

namespace cor {
class MediaSample;
}

namespace orxrender {

class TextureFrame {
 public:
  // How long a refill waits for the render thread to have drawn the frame.
  static constexpr int32_t kConsumeWaitMs = 200;

  // colorSpaceClass: 1 BT.709, 2 other YUV, 0 RGB. lowAligned: 10-bit samples
  // in the low bits of 16-bit texels (scaled by 64 in the matrix).
  TextureFrame(std::vector<std::unique_ptr<STex>> textures, int32_t width, int32_t height, int32_t colorFormat,
               int32_t colorSpaceClass, int32_t async, bool lowAligned, bool verticalFlip);
  virtual ~TextureFrame();
  TextureFrame(const TextureFrame&) = delete;
  TextureFrame& operator=(const TextureFrame&) = delete;

  // Null for RGB frames and undefined formats.
  virtual std::shared_ptr<ColorConverterFactory> CreateColorConverterFactory();

  bool IsColorConverterCompatible(const ColorConverter* converter) const;
  // Hands the plane textures and the picture size to the converter: 0, or
  // -1 for an RGB frame (it needs none), a null converter, or a converter
  // of another kind ("converter not match!!").
  int32_t BindToColorConverter(ColorConverter* converter, const std::vector<Oryol::Id>& textures);
  // The same with the frame's own engine textures, which must exist
  // (fatal check otherwise).
  int32_t BindToColorConverter(ColorConverter* converter);

  // Engine textures over the GL planes, all under one resource label of the
  // frame, made on the calling (render) thread; a second call does nothing.
  void CreateEngineTextures(Oryol::Gfx* gfx);
  // Destroys them (render thread only); ids and label become invalid.
  void ReleaseEngineTextures();
  bool HasEngineTextures() const { return engineLabel_ != Oryol::ResourceLabels::Invalid; }
  // The engine id of the first plane (invalid without engine textures).
  Oryol::Id GetTextureId() const;
  const std::vector<Oryol::Id>& GetEngineTextures() const { return engineTextures_; }
  // Engine textures over the planes under a new label (returned), plane ids
  // into `ids`: plane 0 at width x height, the chroma planes at half size.
  Oryol::ResourceLabel WrapPlanes(Oryol::Gfx* gfx, int32_t width, int32_t height, Oryol::Usage::Code usage,
                                  std::vector<Oryol::Id>& ids) const;

  // Waits (within kConsumeWaitMs) until the consumer has drawn the frame.
  bool WaitConsumed();
  void SignalConsumed();
  bool IsConsumeSignalThread() const;
  void MarkConsumerThread();
  std::thread::id GetConsumerThread() const { return consumerThread_; }

  void SetSample(const std::shared_ptr<cor::MediaSample>& sample);
  const std::shared_ptr<cor::MediaSample>& GetSample() const { return sample_; }
  void SetRotation(float degrees) { rotation_ = degrees; }
  float GetRotation() const { return rotation_; }

  int32_t GetWidth() const { return width_; }
  int32_t GetHeight() const { return height_; }
  int32_t GetColorFormat() const { return colorFormat_; }
  int32_t GetColorSpaceClass() const { return colorSpaceClass_; }
  int32_t GetAsync() const { return async_; }
  bool GetVerticalFlip() const { return verticalFlip_; }
  void SetVerticalFlip(bool flip) { verticalFlip_ = flip; }
  bool IsLowAligned() const { return lowAligned_; }
  const std::vector<std::unique_ptr<STex>>& GetTextures() const { return nativeTexures_; }
  const glm::mat4& GetColorMatrix() const { return matrix_; }
  float GetChromaOffset() const { return chromaOffset_; }

  bool IsRgb() const { return IsRgbColorFormat(colorFormat_); }
  // The planes are rectangle textures (GL_TEXTURE_RECTANGLE).
  bool IsTextureRectangle() const;
  // A YUV frame of a 10-bit source (16-bit planes).
  bool IsHighBitDepth() const { return !IsRgb() && Is16BitColorFormat(colorFormat_); }
  bool HasAlpha() const { return colorFormat_ == RGBA8 || colorFormat_ == RGBA16; }
  // 1: Y plus interleaved UV; 2: three planes; 0 otherwise.
  int32_t GetSubPlaneCount() const;

  // The matrix and chroma offset of a YUV frame of this format.
  static glm::mat4 ColorMatrixOf(int32_t colorFormat, bool lowAligned);
  static float ChromaOffsetOf(int32_t colorFormat, bool lowAligned);

 private:
  // The graphics facade of the engine textures, on their render thread only.
  Oryol::Gfx* renderGfx() const;

  Oryol::Gfx* gfx_ = nullptr;
  std::thread::id renderThreadId_;
  Oryol::ResourceLabel engineLabel_ = Oryol::ResourceLabels::Invalid;
  std::vector<Oryol::Id> engineTextures_;
  std::thread::id consumerThread_;
  std::vector<std::unique_ptr<STex>> nativeTexures_;
  int32_t width_;
  int32_t height_;
  int32_t colorFormat_;
  int32_t colorSpaceClass_;
  int32_t async_;
  float rotation_ = 0.0f;
  bool verticalFlip_;
  bool lowAligned_;
  GPUSyncEvent consumeEvent_{true};
  glm::mat4 matrix_{1.0f};
  float chromaOffset_ = 0.0f;
  std::shared_ptr<cor::MediaSample> sample_;
};

// Logs every pending GL error as "after <name>() glError (0x<code>)";
// true when there was one.
bool CheckGlError(const char* name);
// The same over another source of GL errors (0 ends the pending list).
bool CheckGlError(const char* name, uint32_t (*nextError)());

// The placeholder of a missing input frame: an RGBA8 4 x 4 texture without
// contents (made on the current context, its 2-D binding kept), owned by an
// RGB frame with alpha and without consumption signalling.
std::shared_ptr<TextureFrame> CreateInvalidRgbaTextureFrame();

}  // namespace orxrender
