#pragma once
// The GPU side of one decoded picture: the textures of its planes (owned),
// its size and colour format, and the YUV-to-RGB matrix and chroma offset
// with which its planes are combined. Loaders create and refill frames; the
// renderer converts them through the converter factory the frame hands out.
// The consume event is the hand-shake between the render thread (which
// signals after drawing) and the loader (which waits before a refill).
#include <cstdint>
#include <memory>
#include <vector>

#include <glm/glm.hpp>

#include "ColorConvert/ColorConverter.h"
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
  int32_t BindToColorConverter(ColorConverter* converter, const std::vector<Oryol::Id>& textures);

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
  bool HasAlpha() const { return colorFormat_ == RGBA8 || colorFormat_ == RGBA16; }
  // 1: Y plus interleaved UV; 2: three planes; 0 otherwise.
  int32_t GetSubPlaneCount() const;

  // The matrix and chroma offset of a YUV frame of this format.
  static glm::mat4 ColorMatrixOf(int32_t colorFormat, bool lowAligned);
  static float ChromaOffsetOf(int32_t colorFormat, bool lowAligned);

 private:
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

}  // namespace orxrender
