/*
 * Puts engine textures over a frame's GL planes, or carries a ready engine texture, and answers
 * the drawing code's questions about format and colour. Two members steer it: a valid
 * givenTexture_ makes the frame queries answer neutrally (type 0, identity matrix, offset 0) even
 * when a frame is held, and a valid label_ makes the destructor destroy the resources. Colour
 * conversion and consume signals go on to the frame in the wrapping case alone.
 */
#include "Base/MediaTexture.h"

#include <cmath>

#include "llog/llog.h"

namespace orxrender {

MediaTexture::MediaTexture(Oryol::Gfx* gfx, int width, int height, const std::shared_ptr<TextureFrame>& frame,
                           const Oryol::Id given)
    : gfx_(gfx), width_(width), height_(height), frame_(frame), givenTexture_(given) {
  CHECK(gfx_ != nullptr);
  // With a given texture label_ stays Invalid, so the destructor destroys nothing. Otherwise
  // WrapPlanes must deliver at least one plane: the first becomes the main texture, the rest the
  // sub-planes in order.
  if (!givenTexture_.IsValid()) {
    CHECK(frame != nullptr);
    std::vector<Oryol::Id> planes;
    label_ = frame->WrapPlanes(gfx_, width_, height_, Oryol::Usage::Dynamic, planes);
    texture_ = planes.front();
    subPlaneTextures_.assign(planes.begin() + 1, planes.end());
  }
  // Runs for a given texture too. Rotation and flip are copies, so a later change on the frame
  // does not reach this object.
  if (frame_) {
    rotation_ = frame_->GetRotation();
    flipVertical_ = frame_->GetVerticalFlip();
    frame_->MarkConsumerThread();
  }
  creatorThread_ = std::this_thread::get_id();
}

MediaTexture::MediaTexture(Oryol::Gfx* gfx, int width, int height, const Oryol::Id texture,
                           const Oryol::ResourceLabel label)
    : gfx_(gfx), width_(width), height_(height), givenTexture_(texture), label_(label) {
  // This form leaves creatorThread_ at its default, which matches no running thread, so
  // IsCreatorThread() is false everywhere.
  CHECK(label_ != Oryol::ResourceLabels::Invalid) << "label_.IsValid()";
}

MediaTexture::~MediaTexture() {
  if (OwnsResources() && gfx_) {
    gfx_->DestroyResources(label_);
    label_ = Oryol::ResourceLabels::Invalid;
  }
  subPlaneTextures_.clear();
  frame_.reset();
}

Oryol::Id MediaTexture::GetTexture() const { return givenTexture_.IsValid() ? givenTexture_ : texture_; }

Oryol::Id MediaTexture::GetSubPlaneTexture(int index) const {
  if (index < 0 || index >= GetSubPlaneTextureCount()) return Oryol::Id::InvalidId();
  return subPlaneTextures_[static_cast<size_t>(index)];
}

std::string MediaTexture::GetFormatName() const {
  // The external type is tested first because it wins over the plane count.
  if (GetNativeTextureType() == Oryol::TextureType::TextureExternal) return "OES";
  switch (subPlaneTextures_.size()) {
    case 1: return "NV12";
    case 2: return "YUV";
    default: return "RGB";
  }
}

int MediaTexture::GetNativeTextureType() const {
  if (!wrapsFrame() || frame_->GetTextures().empty()) return 0;
  return frame_->GetTextures()[0]->GetType();
}

glm::mat4 MediaTexture::GetTransformMatrix() const {
  return wrapsFrame() ? frame_->GetColorMatrix() : glm::mat4(1.0f);
}

float MediaTexture::GetChromaOffset() const { return wrapsFrame() ? frame_->GetChromaOffset() : 0.0f; }

bool MediaTexture::NeedsConsumeNotification() const { return wrapsFrame() && frame_->GetAsync() == 1; }

void MediaTexture::NotifyConsumed() {
  if (NeedsConsumeNotification()) frame_->SignalConsumed();
}

std::shared_ptr<ColorConverterFactory> MediaTexture::CreateColorConverterFactory() {
  return wrapsFrame() ? frame_->CreateColorConverterFactory() : nullptr;
}

bool MediaTexture::IsColorConverterCompatible(const ColorConverter* converter) const {
  if (wrapsFrame()) return frame_->IsColorConverterCompatible(converter);
  // Without a wrapped frame no conversion takes place, so having no converter is the match.
  return converter == nullptr;
}

int MediaTexture::BindToColorConverter(ColorConverter* converter) {
  if (!wrapsFrame() || converter == nullptr) return 0;
  std::vector<Oryol::Id> textures{texture_};
  textures.insert(textures.end(), subPlaneTextures_.begin(), subPlaneTextures_.end());
  frame_->BindToColorConverter(converter, textures);
  return 0;
}

bool IsSameMediaTextureFormat(const MediaTexture* a, const MediaTexture* b) {
  if (a == b) return true;
  if (a == nullptr || b == nullptr) return false;
  if (a->GetNativeTextureType() != b->GetNativeTextureType()) return false;
  if (a->GetSubPlaneTextureCount() != b->GetSubPlaneTextureCount()) return false;
  // The offset has a tolerance but the matrix below must match exactly. Size, rotation and flip
  // are not compared, so textures differing in those alone count as the same format.
  if (std::fabs(a->GetChromaOffset() - b->GetChromaOffset()) >= 1e-5f) return false;
  const glm::mat4 ma = a->GetTransformMatrix();
  const glm::mat4 mb = b->GetTransformMatrix();
  for (int c = 0; c < 4; c++) {
    for (int r = 0; r < 4; r++) {
      if (ma[c][r] != mb[c][r]) return false;
    }
  }
  return true;
}

}  // namespace orxrender
