/*
 * Stores the logo's settings and mirrors them in a sticker object while the logo is enabled and
 * has a parent. Enabling, size and parent go through rebuild, whereas direction, image and
 * transform are pushed to the existing object. Setters may come before SetParentNode in any order,
 * since rebuild reads the stored values.
 */
#include "RenderModel/Features/LogoFeature.h"

#include "Engine/Base/Object3D.h"
#include "RenderObject/Sticker/StickerRenderObject.h"

namespace orxrender {

LogoFeatureImpl::LogoFeatureImpl(int32_t meshKind, int32_t orientationCode)
    : meshKind_(meshKind), orientationCode_(orientationCode) {}

// The logo object stays in the scene until the scene drops it.
LogoFeatureImpl::~LogoFeatureImpl() = default;

void LogoFeatureImpl::SetLogoEnabled(bool enabled) {
  param_.enabled = enabled;
  if (parent_) rebuild();
}

void LogoFeatureImpl::SetLogoSize(float size) {
  param_.size = size;
  if (parent_) rebuild();
}

void LogoFeatureImpl::SetLogoDirection(const glm::vec3& direction) {
  param_.direction = direction;
  if (logo_) logo_->SetDirection(direction);
}

void LogoFeatureImpl::SetLogoImage(const std::shared_ptr<Asset>& image) {
  param_.image = image;
  if (logo_) logo_->SetImage(image);
}

void LogoFeatureImpl::SetParentNode(Oryol::Object3D* node) {
  parent_ = node;
  rebuild();
}

void LogoFeatureImpl::SetTransform(const glm::mat4& transform) {
  transform_ = transform;
  if (logo_) logo_->SetTransform(transform);
}

void LogoFeatureImpl::rebuild() {
  if (logo_) {
    if (parent_) parent_->RemoveChild(logo_);
    logo_.reset();
  }
  // From here on logo_ is null, so direction, image and transform setters only store their values.
  if (!param_.enabled || parent_ == nullptr) return;
  StickerParam sticker;
  sticker.size = param_.size;
  sticker.direction = param_.direction;
  sticker.image = param_.image;
  sticker.angle = orientationCode_ == 1 ? 3.1415927f : 0.0f;
  sticker.mirror = false;
  sticker.rotateFromNadir = true;
  sticker.id = -1;
  logo_ = std::make_shared<StickerRenderObject>(1.0f, sticker, meshKind_, "LogoObject");
  parent_->AddChild(logo_);
  // A new sticker object knows nothing of earlier SetTransform calls, so the stored transform is
  // handed over again.
  logo_->SetTransform(transform_);
}

}  // namespace orxrender
