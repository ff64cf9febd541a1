#pragma once
// The logo of a render model: one picture on the view sphere (by default at
// the bottom pole), drawn by a sticker render object that hangs under the
// model's main render object once the model hands that node over. Render
// thread of the owning model.
#include <cstdint>
#include <memory>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

namespace Oryol {
class Object3D;
}

namespace orxrender {

class Asset;
class StickerRenderObject;

struct LogoParam {
  bool enabled = false;
  float size = 0.0f;  // angular width and height, radians
  glm::vec3 direction{0.0f, -1.0f, 0.0f};
  std::shared_ptr<Asset> image;
};

class LogoFeature {
 public:
  virtual void SetLogoEnabled(bool enabled) = 0;
  virtual void SetLogoSize(float size) = 0;
  virtual void SetLogoDirection(const glm::vec3& direction) = 0;
  virtual void SetLogoImage(const std::shared_ptr<Asset>& image) = 0;
  virtual const LogoParam& GetLogoParam() = 0;
  virtual ~LogoFeature() = default;
};

class LogoFeatureImpl : public LogoFeature {
 public:
  // meshKind 1: on the sphere; 0: flattened into the panorama. Orientation
  // code 1 turns the logo by pi about its centre.
  LogoFeatureImpl(int32_t meshKind, int32_t orientationCode);
  ~LogoFeatureImpl() override;

  // Enabling, disabling and a new size remake the logo object.
  void SetLogoEnabled(bool enabled) override;
  void SetLogoSize(float size) override;
  // Applied to the logo object in place.
  void SetLogoDirection(const glm::vec3& direction) override;
  void SetLogoImage(const std::shared_ptr<Asset>& image) override;
  const LogoParam& GetLogoParam() override { return param_; }

  // The logo is shown only under a parent node.
  void SetParentNode(Oryol::Object3D* node);
  Oryol::Object3D* GetParentNode() const { return parent_; }
  // The view transform that keeps the logo fixed to the scene.
  void SetTransform(const glm::mat4& transform);
  const std::shared_ptr<StickerRenderObject>& GetLogoObject() const { return logo_; }

 private:
  void rebuild();

  int32_t meshKind_;
  int32_t orientationCode_;
  LogoParam param_;
  Oryol::Object3D* parent_ = nullptr;
  std::shared_ptr<StickerRenderObject> logo_;
  glm::mat4 transform_{1.0f};
};

}  // namespace orxrender
