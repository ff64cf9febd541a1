#pragma once
// Drawable scene-graph nodes. A render object creates its GPU resources
// through its instance's Gfx inside its own resource label (so one call
// destroys them) and is driven once per frame by the pass protocol:
// OnBeforeRenderPass, Gfx pass begin, Render, pass end, OnAfterRenderPass.
// Everything runs on the render thread of the instance.
#include <glm/mat4x4.hpp>
#include <glm/vec4.hpp>
#include <string>

#include "Engine/Base/Object3D.h"
#include "Gfx/ResourceId.h"

namespace Oryol {

class AppContext;
class Camera;
class Gfx;

class RenderObject : public Object3D {
 public:
  RenderObject(const std::string& name, const glm::vec3& upAxis);
  // Destroys the resources of its label while Gfx is still set up.
  ~RenderObject() override;

  // Initialises from the nearest initialised render-object ancestor.
  int32 OnObjectAdded() override;
  bool IsCamera() override;
  bool IsRenderObject() override;
  // Binds the context and creates the resources (once per context).
  virtual int32 Init(AppContext* ctx);
  virtual void OnBeforeRenderPass(Camera* camera, const glm::vec4& rect);
  virtual void OnAfterRenderPass(Camera* camera);
  virtual int32 Render(Camera* camera) = 0;
  virtual bool IsScene() { return false; }
  // Creates the object's GPU resources (inside its label); 0 = success.
  virtual int32 SetupResources() = 0;

  // The first ancestor that is a scene, or null.
  RenderObject* FindScene() const;
  Gfx* gfx() const;
  // The inverse of the world matrix.
  glm::mat4 GetModelMatrix();

  AppContext* Context() const { return appContext_; }
  const glm::vec4& PassViewport() const { return passViewport; }
  bool IsInited() const { return inited; }
  int32 InitResult() const { return initResult; }
  ResourceLabel Label() const { return resourceLabel; }

 protected:
  void checkAlive(const char* operation) const;

  AppContext* appContext_ = nullptr;
  glm::vec4 passViewport{0.0f};
  bool inited = false;
  int32 initResult = 0;
  ResourceLabel resourceLabel = ResourceLabels::Invalid;
  bool destructed = false;
};

// A render object whose drawable members are its render-object children.
class RenderObjectGroup : public RenderObject {
 public:
  using RenderObject::RenderObject;

  // Itself first; then every render-object child (last non-zero status).
  int32 Init(AppContext* ctx) override;
  // Children first, then itself.
  void OnBeforeRenderPass(Camera* camera, const glm::vec4& rect) override;
  void OnAfterRenderPass(Camera* camera) override;
  // Every render-object child in order; the last non-zero status.
  int32 Render(Camera* camera) override;
  int32 SetupResources() override { return 0; }
};

// The root of a drawn tree; applies its viewport before rendering.
class Scene : public RenderObjectGroup {
 public:
  using RenderObjectGroup::RenderObjectGroup;

  bool IsScene() override { return true; }
  int32 Render(Camera* camera) override;

  // x, y, width, height in pixels (origin bottom-left); written by the owner
  // before every pass.
  int32 viewport[4] = {0, 0, 0, 0};
  void SetViewport(int32 x, int32 y, int32 width, int32 height) {
    viewport[0] = x;
    viewport[1] = y;
    viewport[2] = width;
    viewport[3] = height;
  }
};

}  // namespace Oryol
