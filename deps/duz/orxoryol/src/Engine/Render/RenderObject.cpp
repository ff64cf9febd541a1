/*
 * Ties scene objects to the graphics resources they create and carries init and render calls down
 * the object tree. Init() makes an object's resources under one label, and the destructor gives
 * that label back to Gfx. Groups pass Init(), the pass hooks and Render() on to those children
 * that are render objects, and a scene sets its viewport before its children draw. Objects have to
 * be destroyed while Gfx is still valid, or their resources are not handed back.
 */
#include "Engine/Render/RenderObject.h"

#include <glm/matrix.hpp>

#include "Core/AppContext.h"
#include "Core/Assertion.h"
#include "Core/Log.h"
#include "Engine/Base/Camera.h"
#include "Gfx/Gfx.h"

namespace Oryol {

RenderObject::RenderObject(const std::string& name, const glm::vec3& upAxis) : Object3D(name, upAxis) {}

RenderObject::~RenderObject() {
  if (inited && resourceLabel != ResourceLabels::Invalid) {
    if (appContext_ && appContext_->gfx() && appContext_->gfx()->IsValid()) {
      appContext_->gfx()->DestroyResources(resourceLabel);
      resourceLabel = ResourceLabels::Invalid;
      inited = false;
      destructed = true;
    } else {
      Log::Warn("RenderObject destruct after gfx discarded! (RenderObject: %p, name: %s)\n",
                static_cast<void*>(this), name.c_str());
    }
  }
}

void RenderObject::checkAlive(const char* operation) const {
  if (destructed) {
    o_error("FATAL ERROR: RenderObject %s: after destructing. Maybe object destruct without removing from "
            "object group?\n",
            operation);
  }
}

Gfx* RenderObject::gfx() const {
  o_assert(this->appContext_);
  return appContext_->gfx();
}

bool RenderObject::IsCamera() {
  checkAlive("IsCamera");
  return false;
}

bool RenderObject::IsRenderObject() {
  checkAlive("IsRenderObject");
  return true;
}

// A repeated call with the same context returns the stored result, so a failed setup is not tried
// again: if SetupResources() gave 5, the next call gives 5 too.
int32 RenderObject::Init(AppContext* ctx) {
  checkAlive("Init");
  if (inited && appContext_ == ctx) return initResult;
  inited = true;
  appContext_ = ctx;
  Gfx* g = gfx();
  // Whatever SetupResources() creates falls under this label, even when it fails halfway, so the
  // destructor can release it with one call.
  g->PushResourceLabel();
  initResult = SetupResources();
  resourceLabel = g->PopResourceLabel();
  return initResult;
}

// Uses the context of the nearest ancestor that is already initialised. With none, it returns 0
// and the object waits for a later Init().
int32 RenderObject::OnObjectAdded() {
  checkAlive("OnObjectAdded");
  o_assert(Parent() != nullptr);
  for (Object3D* p = Parent(); p != nullptr; p = p->Parent()) {
    if (!p->IsRenderObject()) continue;
    auto* ro = static_cast<RenderObject*>(p);
    if (!ro->inited) continue;
    Log::Info("RenderObject(%s) OnObjectAdded: Init\n", name.c_str());
    return Init(ro->appContext_);
  }
  return 0;
}

void RenderObject::OnBeforeRenderPass(Camera*, const glm::vec4& rect) {
  checkAlive("OnBeforeRenderPass");
  if (inited) {
    passViewport = rect;
  } else {
    Log::Warn("RenderObject not init, can't render RenderObject: %p, name: %s). You must call Init() after "
              "Render Object constructed\n",
              static_cast<void*>(this), name.c_str());
  }
}

void RenderObject::OnAfterRenderPass(Camera*) {
  checkAlive("OnAfterRenderPass");
  passViewport = glm::vec4(0.0f);
}

// The search starts at the parent, so a scene does not find itself.
RenderObject* RenderObject::FindScene() const {
  for (Object3D* p = parent_; p != nullptr; p = p->Parent()) {
    if (p->IsRenderObject() && static_cast<RenderObject*>(p)->IsScene()) return static_cast<RenderObject*>(p);
  }
  return nullptr;
}

glm::mat4 RenderObject::GetModelMatrix() { return glm::inverse(GetWorldMatrix()); }

// ------------------------------------------------------------------ group

int32 RenderObjectGroup::Init(AppContext* ctx) {
  const int32 own = RenderObject::Init(ctx);
  // If the group's own setup fails, no child is initialised.
  if (own != 0) return own;
  int32 result = 0;
  for (const auto& child : children) {
    if (!child->IsRenderObject()) continue;
    const int32 r = static_cast<RenderObject*>(child.get())->Init(ctx);
    // A failing child does not stop its siblings, and the last non-zero code wins: 0, 3, 0, 7
    // gives 7.
    if (r != 0) result = r;
  }
  return result;
}

void RenderObjectGroup::OnBeforeRenderPass(Camera* camera, const glm::vec4& rect) {
  for (const auto& child : children) {
    if (child->IsRenderObject()) static_cast<RenderObject*>(child.get())->OnBeforeRenderPass(camera, rect);
  }
  RenderObject::OnBeforeRenderPass(camera, rect);
}

void RenderObjectGroup::OnAfterRenderPass(Camera* camera) {
  for (const auto& child : children) {
    if (child->IsRenderObject()) static_cast<RenderObject*>(child.get())->OnAfterRenderPass(camera);
  }
  RenderObject::OnAfterRenderPass(camera);
}

int32 RenderObjectGroup::Render(Camera* camera) {
  int32 result = 0;
  for (const auto& child : children) {
    if (!child->IsRenderObject()) continue;
    const int32 r = static_cast<RenderObject*>(child.get())->Render(camera);
    if (r != 0) result = r;
  }
  return result;
}

// ------------------------------------------------------------------ scene

int32 Scene::Render(Camera* camera) {
  gfx()->ApplyViewPort(viewport[0], viewport[1], viewport[2], viewport[3], false);
  return RenderObjectGroup::Render(camera);
}

}  // namespace Oryol
