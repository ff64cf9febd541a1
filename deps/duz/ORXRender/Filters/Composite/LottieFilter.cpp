/*
 * Keeps every shader value of a two-picture transition in one float array and uploads that array
 * whole at each draw. Setters write their elements at once, so a draw sees whatever the last calls
 * left there. The render size must be set before a layer transform, because the transform takes
 * the aspect ratio from it. The mask is a texture in slot 2 beside the two pictures in slots 0 and
 * 1, and its switch in the array has to agree with that texture.
 */
#include "Filters/Composite/LottieFilter.h"

#include <cstring>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "Filters/FilterObject/FilterPrograms.h"
#include "Util/TextureUtils.h"
#include "llog/llog.h"

namespace orxrender {
namespace {

// Moved by t, then rotated, then scaled by the inverse scale.
glm::mat4 layerTransform(float r, float scaleX, float scaleY, float rotation, float anchorX, float anchorY,
                         float positionX, float positionY) {
  // The inverse is used because the matrix maps output coordinates back to picture coordinates: at
  // scale 0.5 the coordinate is multiplied by 2, which shows the picture at half size.
  const glm::mat4 s = glm::scale(glm::mat4(1.0f), glm::vec3(1.0f / scaleX, 1.0f / scaleY, 0.0f));
  const glm::mat4 rot = glm::rotate(glm::mat4(1.0f), rotation, glm::vec3(0.0f, 0.0f, 1.0f));
  // The vertical offset has the opposite sign to the horizontal one and is multiplied by height /
  // width, so both are in units of the width.
  const glm::mat4 t =
      glm::translate(glm::mat4(1.0f), glm::vec3(anchorX - positionX, (positionY - anchorY) * r, 0.0f));
  return s * rot * t;
}

// Gives 1 where the picture may no longer cover its area: any rotation, or a scale below 1 on
// either axis. Scale 1.5 without rotation gives 0, and position is not considered.
float fillOf(float scaleX, float scaleY, float rotation) {
  return rotation != 0.0f || scaleX < 1.0f || scaleY < 1.0f ? 1.0f : 0.0f;
}

}  // namespace

LottieFilter::LottieFilter() {
  const glm::mat4 identity(1.0f);
  // Sixteen floats fill four elements, here 3 to 6 and below 8 to 11. Everything else stays 0, so
  // the mask, transform and effects switches start off.
  std::memcpy(&at(3, 0), glm::value_ptr(identity), 16 * sizeof(float));
  std::memcpy(&at(8, 0), glm::value_ptr(identity), 16 * sizeof(float));
  LLOG(INFO) << " LottieFilter construct " << static_cast<const void*>(this);
}

LottieFilter::~LottieFilter() {
  LLOG(INFO) << " LottieFilter destruct " << static_cast<const void*>(this);
  ClearMask();
}

void LottieFilter::UpdateTextures(const std::vector<Oryol::Id>& textures) {
  // Checked before the vector is indexed; a wrong count ends the process.
  CHECK(textures.size() == 2) << " lottie input texture size error " << textures.size();
  SetInputTexture(textures[0]);
  SetOutTexture(textures[1]);
}

void LottieFilter::ApplyUniforms() {
  ApplyFilterBlock(gfx(), Oryol::ShaderStage::FragmentShader, 0, "FSParams", params_.data(), 17);
}

Oryol::ShaderSetup LottieFilter::GetShaderSetup() { return LottieProgram::Setup(); }

void LottieFilter::SetRenderRect(float width, float height) {
  // A stored 0 means that no size has been set yet. A mismatch is only logged, and the new size
  // still replaces the old one.
  if (renderWidth_ != 0 && renderWidth_ != static_cast<int32_t>(width)) {
    LLOG(ERROR) << " SetRenderRect render width mismatch( " << width << "," << renderWidth_ << ")";
  }
  if (renderHeight_ != 0 && renderHeight_ != static_cast<int32_t>(height)) {
    LLOG(ERROR) << " SetRenderRect render height mismatch( " << height << "," << renderHeight_ << ")";
  }
  renderWidth_ = static_cast<int32_t>(width);
  renderHeight_ = static_cast<int32_t>(height);
  at(0, 0) = width;
  at(0, 1) = height;
  // Both content rectangles become the full 0 to 1 range.
  at(0, 2) = 0.0f;
  at(0, 3) = 1.0f;
  at(1, 0) = 0.0f;
  at(1, 1) = 1.0f;
  at(1, 2) = 0.0f;
  at(1, 3) = 1.0f;
  at(2, 0) = 0.0f;
  at(2, 1) = 1.0f;
  LLOG(INFO) << "SetRenderRect screenRatio " << width / height << " renderWidth " << width << " renderHeight "
             << height;
}

// Compares with the size stored by the two-argument overload but does not update it, so repeated
// calls with another size log each time.
void LottieFilter::SetRenderRect(float width, float height, float inMinX, float inMaxX, float inMinY, float inMaxY,
                                 float outMinX, float outMaxX, float outMinY, float outMaxY) {
  if (renderWidth_ != 0 && renderWidth_ != static_cast<int32_t>(width)) {
    LLOG(ERROR) << " lottie render width mismatch( " << width << "," << renderWidth_ << ")";
  }
  if (renderHeight_ != 0 && renderHeight_ != static_cast<int32_t>(height)) {
    LLOG(ERROR) << " lottie render height mismatch( " << height << "," << renderHeight_ << ")";
  }
  at(0, 0) = width;
  at(0, 1) = height;
  at(0, 2) = inMinX;
  at(0, 3) = inMaxX;
  at(1, 0) = inMinY;
  at(1, 1) = inMaxY;
  at(1, 2) = outMinX;
  at(1, 3) = outMaxX;
  at(2, 0) = outMinY;
  at(2, 1) = outMaxY;
  LLOG(INFO) << "renderWidth " << width << " renderHeight " << height << " contenteInMinX " << inMinX
             << " contenteInMaxX " << inMaxX << " contenteInMinY " << inMinY << " contenteInMaxY " << inMaxY
             << " contenteOutMinX " << outMinX << " contenteOutMaxX " << outMaxX << " contenteOutMinY " << outMinY
             << " contenteOutMaxY " << outMaxY;
}

// The bytes must hold width * height RGBA pixels. The first mask, or one of a new size, creates a
// texture; a mask of the same size is written into the existing one.
void LottieFilter::SetLottieRGBAData(const uint8_t* rgba, int width, int height) {
  if (width <= 0 || height <= 0 || rgba == nullptr) {
    LLOG(ERROR) << "lottie mask refused: error w " << width << " or h " << height;
    return;
  }
  if (width != maskWidth_ || height != maskHeight_) {
    // Both sizes are 0 before the first mask and after ClearMask, so a mask arriving then is not
    // reported as a size change.
    if (maskWidth_ != 0 || maskHeight_ != 0) {
      if (width != maskWidth_) LLOG(ERROR) << " width change (" << width << "," << maskWidth_;
      if (height != maskHeight_) LLOG(ERROR) << " height change (" << height << "," << maskHeight_;
    }
    maskWidth_ = width;
    maskHeight_ = height;
    // Leaves mask_ unset, which sends the call into the creation branch below. ClearMask would not
    // do here, as it would wipe the sizes just stored.
    ReleaseMask();
  }
  Oryol::Gfx* g = gfx();
  if (!mask_.IsSet()) {
    Oryol::TextureSetup hint = Oryol::TextureSetup::FromPixelData2D(1, 1, 1, Oryol::PixelFormat::RGBA8);
    hint.Sampler.MinFilter = Oryol::TextureFilterMode::Linear;
    hint.Sampler.MagFilter = Oryol::TextureFilterMode::Linear;
    hint.Sampler.WrapU = Oryol::TextureWrapMode::ClampToEdge;
    hint.Sampler.WrapV = Oryol::TextureWrapMode::ClampToEdge;
    // Dynamic because later masks of the same size overwrite the content.
    hint.TextureUsage = Oryol::Usage::Dynamic;
    mask_.Begin(appContext_);
    drawState_.FSTexture[2] = CreateTextureWithRgbData(*g, rgba, unsigned(width), height, hint, maskSetup_, true);
    mask_.End();
    // Switched on together with the texture; the update path below checks that the two still
    // agree.
    at(16, 1) = 1.0f;
    return;
  }
  CHECK(at(16, 1) == 1.0f) << "update when params_->fsParam.hasMask false";
  const Oryol::Id oryolId = drawState_.FSTexture[2];
  CHECK(oryolId.IsValid()) << " update lottie data met id Invalid";
  UpdateTextureContentWithRgbData(*g, oryolId, maskSetup_, rgba, unsigned(width), height, true);
}

// A part absent from the frame is turned off, not carried over from the previous frame.
void LottieFilter::SetLottieFrame(const LottieFrame& frame) {
  if (frame.transform) {
    SetLayerTransform(*frame.transform);
  } else {
    DisableLayerTransform();
  }
  if (frame.effects) {
    SetLayerEffects(*frame.effects);
  } else {
    DisableLayerEffects();
  }
  if (frame.mask) {
    SetLottieRGBAData(frame.mask->rgba.data(), frame.mask->width, frame.mask->height);
  } else {
    ClearMask();
  }
}

void LottieFilter::SetLayerTransform(const LottieLayerTransform& t) {
  // Height over width, for example 48 / 64 = 0.75. Without a render size this would be 0 / 0 and
  // put NaN into the matrices.
  const float r = at(0, 1) / at(0, 0);
  const glm::mat4 in =
      layerTransform(r, t.inScaleX, t.inScaleY, t.inRotation, t.inAnchorX, t.inAnchorY, t.inPositionX, t.inPositionY);
  const glm::mat4 out = layerTransform(r, t.outScaleX, t.outScaleY, t.outRotation, t.outAnchorX, t.outAnchorY,
                                       t.outPositionX, t.outPositionY);
  std::memcpy(&at(3, 0), glm::value_ptr(in), 16 * sizeof(float));
  std::memcpy(&at(8, 0), glm::value_ptr(out), 16 * sizeof(float));
  at(7, 0) = t.inOpacity;
  at(12, 0) = t.outOpacity;
  at(7, 1) = fillOf(t.inScaleX, t.inScaleY, t.inRotation);
  at(12, 1) = fillOf(t.outScaleX, t.outScaleY, t.outRotation);
  // The switch that makes the values above count; DisableLayerTransform resets only this one and
  // leaves the matrices.
  at(15, 3) = 1.0f;
}

void LottieFilter::SetLayerEffects(const LottieLayerEffects& e) {
  at(12, 2) = e.inBlurriness;
  at(12, 3) = e.inBlurDirection;
  at(13, 0) = e.inRadialAmount;
  at(13, 2) = e.inRadialCenterX;
  at(13, 3) = e.inRadialCenterY;
  at(14, 0) = e.inRadialType;
  at(14, 1) = e.outBlurriness;
  at(14, 2) = e.outBlurDirection;
  at(14, 3) = e.outRadialAmount;
  at(15, 0) = e.outRadialCenterX;
  at(15, 1) = e.outRadialCenterY;
  at(15, 2) = e.outRadialType;
  at(16, 0) = 1.0f;
}

// Zeroing the sizes lets the next mask have any size without an error line.
void LottieFilter::ClearMask() {
  ReleaseMask();
  at(16, 1) = 0.0f;
  maskWidth_ = 0;
  maskHeight_ = 0;
}

void LottieFilter::ReleaseMask() {
  mask_.Release();
  // Keeps a later draw from binding the released texture. The mask switch and the stored sizes are
  // left as they are.
  drawState_.FSTexture[2] = Oryol::Id::InvalidId();
}

// Indexes the array directly because at() is not const.
float LottieFilter::GetNeedMirror(int index) const {
  if (index == 0) return params_[7 * 4 + 1];
  if (index == 1) return params_[12 * 4 + 1];
  LLOG(ERROR) << " GetNeedMirror error index " << index;
  return 0.0f;
}

}  // namespace orxrender
