/*
 * Turns the GL textures of a decoded picture into something the renderer can draw. The constructor
 * fixes the matrix and chroma offset from the colour format; the factory carries them to a
 * converter, which is then bound to the engine textures wrapped around the GL names.
 * CreateEngineTextures must come before the one-argument bind, and it ties the later release to
 * the thread it ran on. GL error logging and the placeholder for a missing picture stand apart
 * from this path.
 */
#include "Media/TextureFrame.h"

#include <glm/gtc/matrix_transform.hpp>

#include "ColorConvert/ColorMatrices.h"
#include "ColorConvert/OpenGLTextureRectNV12ToRgbConverter.h"
#include "ColorConvert/YuvToRgbConverter.h"
#include "Gfx/GLFunctions.h"
#include "Gfx/GfxTypes.h"
#include "av_toolbox/media_sample.h"
#include "llog/llog.h"

namespace orxrender {

namespace {

struct PlaneFormats {
  Oryol::PixelFormat::Code first;
  Oryol::PixelFormat::Code further;  // of the further planes
};

// Chooses the pixel formats by plane; an invalid second format marks packed RGB, which has no
// further planes. NV12 gets one 8-bit channel for Y and two for the interleaved UV, and P010 the
// same with 16 bits per channel.
PlaneFormats planeFormatsOf(int32_t colorFormat) {
  using PF = Oryol::PixelFormat;
  switch (colorFormat) {
    case RGB8: return {PF::RGB8, PF::InvalidPixelFormat};
    case RGBA8: return {PF::RGBA8, PF::InvalidPixelFormat};
    case RGB16: return {PF::RGB16, PF::InvalidPixelFormat};
    case RGBA16: return {PF::RGBA16, PF::InvalidPixelFormat};
    case NV12_VIDEO:
    case NV12_FULL: return {PF::R8, PF::RG8};
    case P010_VIDEO:
    case P010_FULL: return {PF::R16, PF::RG16};
    case YUV420P_VIDEO:
    case YUV420P_FULL:
    case YUV422P_FULL:
    case YUV444P_FULL: return {PF::R8, PF::R8};
    default: return {PF::R16, PF::R16};  // the 10-bit three-plane formats
  }
}

}  // namespace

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
  // RGB frames keep the identity matrix and a zero offset, as they need no conversion.
  if (IsRgb()) return;
  matrix_ = ColorMatrixOf(colorFormat_, lowAligned_);
  chromaOffset_ = ChromaOffsetOf(colorFormat_, lowAligned_);
}

// The destructor does not wait for the consumer: a frame being destroyed is
// held by no media texture any more. Engine textures go first, then the GL
// names (the STex handles).
TextureFrame::~TextureFrame() { ReleaseEngineTextures(); }

// Each glm call multiplies on the right, so the step written last acts first on a texel: scale by
// 64, shift, range scale, then the YUV matrix. In video range a Y of 0.0627451 becomes 0, and
// 0.9215686 becomes (0.9215686 - 0.0627451) * 1.1643835 = 1. Reordering the calls changes the
// result.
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
  // 0.00784312468 * 64 = 0.50195998, so the low-aligned offset is the usual one as it stands
  // before the matrix's scale by 64. Keep this condition equal to the one in ColorMatrixOf.
  return lowAligned && Is16BitColorFormat(colorFormat) ? 0.00784312468f : 0.50195998f;
}

std::shared_ptr<ColorConverterFactory> TextureFrame::CreateColorConverterFactory() {
  if (IsRgb()) return nullptr;
  if (IsTwoPlaneColorFormat(colorFormat_)) {
    // The type of the first plane decides for both planes.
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
  // The chroma offset needs no comparison of its own: it changes only under the condition that
  // also scales the matrix by 64.
  return converter->GetColorMatrix() == matrix_;
}

int32_t TextureFrame::BindToColorConverter(ColorConverter* converter, const std::vector<Oryol::Id>& textures) {
  if (IsRgb() || converter == nullptr) return -1;
  if (!IsColorConverterCompatible(converter)) {
    LLOG(ERROR) << "converter not match!!";
    return -1;
  }
  converter->SetInputTextures(textures, width_, height_);
  return 0;
}

int32_t TextureFrame::BindToColorConverter(ColorConverter* converter) {
  if (IsRgb()) return -1;
  CHECK(HasEngineTextures()) << "IsTextureLabelCreated(): must create texture label before configure converter";
  return BindToColorConverter(converter, engineTextures_);
}

bool TextureFrame::IsTextureRectangle() const {
  return nativeTexures_.front()->GetType() == Oryol::TextureType::TextureRectangle;
}

// A 1920 x 1080 NV12 frame yields an R8 texture of 1920 x 1080 and an RG8 one of 960 x 540;
// halving an odd size rounds down.
Oryol::ResourceLabel TextureFrame::WrapPlanes(Oryol::Gfx* gfx, int32_t width, int32_t height,
                                              Oryol::Usage::Code usage, std::vector<Oryol::Id>& ids) const {
  const PlaneFormats formats = planeFormatsOf(colorFormat_);
  auto wrap = [&](size_t plane, int32_t w, int32_t h, Oryol::PixelFormat::Code format) {
    CHECK(plane < nativeTexures_.size());
    const STex& tex = *nativeTexures_[plane];
    return gfx->CreateResource(Oryol::TextureSetup::FromNativeTexture(
        w, h, 1, static_cast<Oryol::TextureType::Code>(tex.GetType()), format, usage,
        static_cast<int64_t>(tex.GetId())));
  };
  ids.clear();
  // Resources made until the matching pop share one label, so a single DestroyResources call can
  // free all the planes.
  gfx->PushResourceLabel();
  ids.push_back(wrap(0, width, height, formats.first));
  const int32_t subPlanes = GetSubPlaneCount();
  for (int32_t i = 0; i < subPlanes; i++) ids.push_back(wrap(size_t(i + 1), width / 2, height / 2, formats.further));
  return gfx->PopResourceLabel();
}

void TextureFrame::CreateEngineTextures(Oryol::Gfx* gfx) {
  if (HasEngineTextures()) return;
  CHECK(gfx != nullptr);
  // Kept for renderGfx(), which insists on this same thread when the textures are released.
  gfx_ = gfx;
  renderThreadId_ = std::this_thread::get_id();
  engineLabel_ = WrapPlanes(gfx, width_, height_, Oryol::Usage::Stream, engineTextures_);
}

void TextureFrame::ReleaseEngineTextures() {
  // Returning before renderGfx() lets a frame that was never wrapped be destroyed without the
  // facade and thread checks; the destructor relies on this.
  if (!HasEngineTextures()) return;
  renderGfx()->DestroyResources(engineLabel_);
  engineLabel_ = Oryol::ResourceLabels::Invalid;
  engineTextures_.clear();
}

Oryol::Id TextureFrame::GetTextureId() const {
  return engineTextures_.empty() ? Oryol::Id::InvalidId() : engineTextures_.front();
}

Oryol::Gfx* TextureFrame::renderGfx() const {
  CHECK(gfx_ != nullptr);
  CHECK(std::this_thread::get_id() == renderThreadId_) << "can't execute gl operation in current thread";
  return gfx_;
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

bool CheckGlError(const char* name, uint32_t (*nextError)()) {
  bool any = false;
  // glGetError hands back one recorded error per call, so the loop runs until none is left; a
  // leftover would be blamed on a later call.
  for (uint32_t error = nextError(); error != GL_NO_ERROR; error = nextError()) {
    LLOG(ERROR) << "after " << name << "() glError (0x" << std::hex << error << ")";
    any = true;
  }
  return any;
}

bool CheckGlError(const char* name) {
  // A lambda without captures converts to the plain function pointer the other overload takes, and
  // it adapts GLenum to uint32_t.
  return CheckGlError(name, [] { return static_cast<uint32_t>(glGetError()); });
}

std::shared_ptr<TextureFrame> CreateInvalidRgbaTextureFrame() {
  // Drains errors left by earlier GL calls, so that the second check reports only those raised
  // here.
  CheckGlError("before create invalid rgba texture");
  GLint saved = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &saved);
  GLuint texture = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(saved));
  CheckGlError("after create invalid rgba texture");
  std::vector<std::unique_ptr<STex>> textures;
  textures.push_back(std::make_unique<STex>(texture, Oryol::TextureType::Texture2D, 0));
  return std::make_shared<TextureFrame>(std::move(textures), 4, 4, RGBA8, 0, 0, false, false);
}

}  // namespace orxrender
