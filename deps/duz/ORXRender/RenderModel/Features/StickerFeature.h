#pragma once
// The stickers of a render model: pictures placed on the view sphere, each
// drawn by a sticker render object named "sticker" and its id under the
// model's main render object, picked and bounded on the screen through the
// model's mapping between screen points and view directions. Stickers added,
// changed or removed before the model hands over its node are kept in the
// list; their objects are made when the node arrives. Render thread of the
// owning model.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec4.hpp>

#include "RenderObject/Sticker/StickerRenderObject.h"

namespace Oryol {
class Object3D;
}

namespace orxrender {

class SphereSceneFeature;

struct StickerList {
  int32_t nextId = 1;
  std::vector<StickerParam> stickers;  // in insertion order
};

class StickerFeature {
 public:
  // The new sticker's id (the record's id is ignored).
  virtual int32_t AddSticker(const StickerParam& param) = 0;
  // The sticker of the record's id; none: nothing.
  virtual void UpdateSticker(const StickerParam& param) = 0;
  virtual void RemoveSticker(int32_t id) = 0;
  // The sticker under the screen point (nearest centre; a tie keeps the
  // earlier one); false when none or the point has no direction.
  virtual bool PickSticker(const glm::vec2& point, StickerParam& out) = 0;
  // x, y, width, height on the screen; false when the centre does not project.
  virtual bool GetStickerScreenRect(const StickerParam& param, glm::vec4& rect) = 0;
  virtual const StickerList& GetStickers() = 0;
  virtual ~StickerFeature() = default;
};

class StickerFeatureImpl : public StickerFeature {
 public:
  // meshKind as for StickerRenderObject.
  StickerFeatureImpl(SphereSceneFeature* projector, int32_t meshKind);
  ~StickerFeatureImpl() override;

  int32_t AddSticker(const StickerParam& param) override;
  void UpdateSticker(const StickerParam& param) override;
  void RemoveSticker(int32_t id) override;
  bool PickSticker(const glm::vec2& point, StickerParam& out) override;
  bool GetStickerScreenRect(const StickerParam& param, glm::vec4& rect) override;
  const StickerList& GetStickers() override { return list_; }

  // Makes the objects of the listed stickers that the node does not hold.
  void SetParentNode(Oryol::Object3D* node);
  Oryol::Object3D* GetParentNode() const { return parent_; }
  // The object of the sticker under the parent node, or null.
  std::shared_ptr<StickerRenderObject> StickerObject(int32_t id) const;

  static std::string ObjectName(int32_t id) { return "sticker" + std::to_string(id); }

 private:
  void addObject(const StickerParam& param);

  SphereSceneFeature* projector_;
  int32_t meshKind_;
  StickerList list_;
  Oryol::Object3D* parent_ = nullptr;
};

}  // namespace orxrender
