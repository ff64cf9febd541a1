#include "Media/TextureFrame.h"

#include <glm/gtc/matrix_transform.hpp>

#include "ColorConvert/ColorMatrices.h"
#include "ColorConvert/OpenGLTextureRectNV12ToRgbConverter.h"
#include "ColorConvert/YuvToRgbConverter.h"
#include "Gfx/GfxTypes.h"
#include "av_toolbox/media_sample.h"
#include "llog/llog.h"

namespace orxrender {

TextureFrame::TextureFrame(std::vector<std::unique_ptr<STex>> textures, int32_t width, int32_t height,
                           int32_t colorFormat, int32_t colorSpaceClass, int32_t async, bool lowAligned,
                           bool verticalFlip)
    : nativeTexures_(std::move(textures)),
      width_(width),
      height_(height),
      colorFormat_(colorFormat),
      colorSpaceClass_(colorSpaceClass),
      async_(async),
      verticalFlip_(verticalFlip),
      lowAligned_(lowAligned) {
  CHECK(nativeTexures_.size() > 0);
  if (IsRgb()) return;
  matrix_ = ColorMatrixOf(colorFormat_, lowAligned_);
  chromaOffset_ = ChromaOffsetOf(colorFormat_, lowAligned_);
}

// The destructor does not wait for the consumer: a frame being destroyed is
// held by no media texture any more.
TextureFrame::~TextureFrame() = default;

glm::mat4 TextureFrame::ColorMatrixOf(int32_t colorFormat, bool lowAligned) {
  glm::mat4 m = Bt601FullYuvToRgb();
  if (!IsFullRangeYuvColorFormat(colorFormat)) {
    m = glm::scale(m, glm::vec3(1.1643835f, 1.1383928f, 1.1383928f));
    m = glm::translate(m, glm::vec3(-0.0627451f, 0.0f, 0.0f));
  }
  if (lowAligned && Is16BitColorFormat(colorFormat)) m = glm::scale(m, glm::vec3(64.0f));
  return m;
}

float TextureFrame::ChromaOffsetOf(int32_t colorFormat, bool lowAligned) {
  return lowAligned && Is16BitColorFormat(colorFormat) ? 0.00784312468f : 0.50195998f;
}

std::shared_ptr<ColorConverterFactory> TextureFrame::CreateColorConverterFactory() {
  if (IsRgb()) return nullptr;
  if (IsTwoPlaneColorFormat(colorFormat_)) {
    if (nativeTexures_.front()->GetType() == Oryol::TextureType::TextureRectangle) {
      return std::make_shared<OpenGLTextureRectNV12ToRgbConverterFactory>(matrix_, chromaOffset_);
    }
    return std::make_shared<YuvToRgbConverterFactory>(Oryol::TextureType::Texture2D, true, matrix_, chromaOffset_);
  }
  if (IsThreePlaneColorFormat(colorFormat_)) {
    return std::make_shared<YuvToRgbConverterFactory>(Oryol::TextureType::Texture2D, false, matrix_, chromaOffset_);
  }
  return nullptr;
}

bool TextureFrame::IsColorConverterCompatible(const ColorConverter* converter) const {
  if (IsRgb()) return converter == nullptr;
  if (!converter) return false;
  const bool two = IsTwoPlaneColorFormat(colorFormat_);
  if (converter->IsTwoPlane() != two) return false;
  if (nativeTexures_.front()->GetType() != converter->GetInputTextureType()) return false;
  return converter->GetColorMatrix() == matrix_;
}

int32_t TextureFrame::BindToColorConverter(ColorConverter* converter, const std::vector<Oryol::Id>& textures) {
  if (converter) converter->SetInputTextures(textures, width_, height_);
  return 0;
}

bool TextureFrame::WaitConsumed() { return consumeEvent_.ConsumeWait(kConsumeWaitMs); }

void TextureFrame::SignalConsumed() { consumeEvent_.Signal(); }

bool TextureFrame::IsConsumeSignalThread() const { return consumeEvent_.IsSignalThread(); }

void TextureFrame::MarkConsumerThread() { consumerThread_ = std::this_thread::get_id(); }

void TextureFrame::SetSample(const std::shared_ptr<cor::MediaSample>& sample) { sample_ = sample; }

int32_t TextureFrame::GetSubPlaneCount() const {
  if (IsTwoPlaneColorFormat(colorFormat_)) return 1;
  if (IsThreePlaneColorFormat(colorFormat_)) return 2;
  return 0;
}

}  // namespace orxrender
