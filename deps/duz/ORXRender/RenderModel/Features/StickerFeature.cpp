/*
 * Keeps a list of sticker records as the leading state and mirrors it into child render objects
 * that are found again by name. Adding, updating and removing change the list first and then the
 * parent node, if there is one; SetParentNode fills in objects for records that have none there.
 * Picking and screen rectangles read no render objects but work on directions through the
 * projector, so they also answer before a node arrives.
 */
#include "RenderModel/Features/StickerFeature.h"

#include <algorithm>
#include <cmath>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>

#include "Engine/Base/Object3D.h"
#include "RenderModel/Features/SphereSceneFeature.h"

namespace orxrender {

StickerFeatureImpl::StickerFeatureImpl(SphereSceneFeature* projector, int32_t meshKind)
    : projector_(projector), meshKind_(meshKind) {}

StickerFeatureImpl::~StickerFeatureImpl() = default;

void StickerFeatureImpl::addObject(const StickerParam& param) {
  if (parent_ == nullptr) return;
  parent_->AddChild(std::make_shared<StickerRenderObject>(1.0f, param, meshKind_, ObjectName(param.id)));
}

std::shared_ptr<StickerRenderObject> StickerFeatureImpl::StickerObject(int32_t id) const {
  if (parent_ == nullptr) return nullptr;
  return std::dynamic_pointer_cast<StickerRenderObject>(parent_->FindChildByName(ObjectName(id)));
}

int32_t StickerFeatureImpl::AddSticker(const StickerParam& param) {
  StickerParam stored = param;
  // The counter only goes up, so a removed sticker's id, and with it its object name, is not
  // handed out again.
  stored.id = list_.nextId++;
  list_.stickers.push_back(stored);
  addObject(stored);
  return stored.id;
}

void StickerFeatureImpl::UpdateSticker(const StickerParam& param) {
  auto it = std::find_if(list_.stickers.begin(), list_.stickers.end(),
                         [&](const StickerParam& s) { return s.id == param.id; });
  if (it == list_.stickers.end()) return;
  // Copied before the overwrite, as the comparisons below need the former values.
  const StickerParam old = *it;
  *it = param;
  if (parent_ == nullptr) return;  // the object is made from the list later
  std::shared_ptr<StickerRenderObject> object = StickerObject(param.id);
  // A NaN size counts as a change.
  if (!(param.size == old.size)) {
    // The old object goes first because the new one takes the same name, by which lookups find it.
    if (object) parent_->RemoveChild(object);
    object = std::make_shared<StickerRenderObject>(1.0f, param, meshKind_, ObjectName(param.id));
    parent_->AddChild(object);
  }
  if (!object) return;
  if (param.image != old.image) object->SetImage(param.image);
  if (param.direction != old.direction) object->SetDirection(param.direction);
  if (param.angle != old.angle) object->SetAngle(param.angle);
  if (param.mirror != old.mirror) object->SetMirror(param.mirror);
}

void StickerFeatureImpl::RemoveSticker(int32_t id) {
  auto it = std::find_if(list_.stickers.begin(), list_.stickers.end(),
                         [&](const StickerParam& s) { return s.id == id; });
  if (it == list_.stickers.end()) return;
  list_.stickers.erase(it);
  if (auto object = StickerObject(id)) parent_->RemoveChild(object);
}

bool StickerFeatureImpl::PickSticker(const glm::vec2& point, StickerParam& out) {
  glm::vec3 d;
  if (projector_ == nullptr || !projector_->PointToDirection(point, d)) return false;
  // Starts at a full turn, above acos's largest result of pi, so the first sticker that covers the
  // point is taken.
  float best = 6.2831855f;
  bool hit = false;
  for (const StickerParam& s : list_.stickers) {
    const float a = std::abs(std::acos(glm::dot(d, s.direction)));
    // The size is the full angular width: 0.6 reaches 0.3 radians from the centre.
    if (a <= s.size * 0.5f && a < best) {
      out = s;
      best = a;
      hit = true;
    }
  }
  return hit;
}

bool StickerFeatureImpl::GetStickerScreenRect(const StickerParam& param, glm::vec4& rect) {
  const float x = param.direction.x, y = param.direction.y, z = param.direction.z;
  // theta is measured from -Y and phi from -Z towards +X, so the rotation carries the patch's
  // centre from -Z onto the direction; (0, 0, -1) gives theta pi/2, phi 0 and no turn.
  const float theta = std::atan2(std::sqrt(x * x + z * z), -y);
  const float phi = std::atan2(x, -z);
  const glm::mat4 r = glm::rotate(glm::mat4(1.0f), -phi, glm::vec3(0, 1, 0)) *
                      glm::rotate(glm::mat4(1.0f), theta - 1.5707964f, glm::vec3(1, 0, 0));
  const glm::quat q = glm::quat_cast(r);
  glm::vec2 c;
  if (projector_ == nullptr || !projector_->DirectionToPoint(param.direction, c)) return false;
  const float h = param.size * 0.5f;
  float width = 0.0f, height = 0.0f;
  const float corners[4][2] = {{h, h}, {h, -h}, {-h, h}, {-h, -h}};
  for (const auto& corner : corners) {
    const float sa = std::sin(corner[0]), sb = std::sin(corner[1]);
    // The corner where the sphere patch puts it (depth from both offsets,
    // kept in the centre's plane beyond the sphere), so that the rectangle
    // bounds the drawn sticker.
    const glm::vec3 v = q * glm::vec3(sa, sb, -std::sqrt(std::max(0.0f, 1.0f - sa * sa - sb * sb)));
    glm::vec2 p;
    // Corners outside the view are skipped; with none left the rectangle has zero size at the
    // projected centre.
    if (!projector_->DirectionToPoint(v, p)) continue;
    // Twice the largest offset keeps the rectangle centred on c even where the projection
    // stretches one side more.
    width = std::max(width, 2.0f * std::abs(p.x - c.x));
    height = std::max(height, 2.0f * std::abs(p.y - c.y));
  }
  rect = glm::vec4(c.x - width * 0.5f, c.y - height * 0.5f, width, height);
  return true;
}

void StickerFeatureImpl::SetParentNode(Oryol::Object3D* node) {
  parent_ = node;
  if (parent_ == nullptr) return;
  for (const StickerParam& s : list_.stickers) {
    if (!StickerObject(s.id)) addObject(s);
  }
}

}  // namespace orxrender
