/*
 * Declares the container that ties the typed pools to the registry, the factory and the label
 * stack. Calls run in the order setAppContext, setup, use, discard. Create and prepareAsync attach
 * the label on top of the stack, and that label is later the handle for destroying the resources
 * as a group.
 */
#pragma once
// The one store of a graphics module's GPU resources: five fixed pools, the
// registry of names and labels, the label stack, deferred destruction and
// the (unused) asynchronous loader hook.
#include "Core/Containers/Array.h"
#include "Core/Ptr.h"
#include "Core/RunLoop.h"
#include "Gfx/GfxSetup.h"
#include "Gfx/Resource/ResourceRegistry.h"
#include "Gfx/private/gfxPointers.h"
#include "Gfx/private/gl/glFactory.h"
#include "Gfx/private/gl/glResource.h"
#include "Gfx/private/resourcePool.h"

namespace Oryol {

// A forward declaration is enough, as only a pointer is stored here.
class AppContext;

namespace _priv {

// Each pool binds a resource type to the setup type it is created from, giving every kind its own
// named class without adding behaviour.
class texturePool : public ResourcePool<texture, TextureSetup> {};
class meshPool : public ResourcePool<mesh, MeshSetup> {};
class shaderPool : public ResourcePool<shader, ShaderSetup> {};
class pipelinePool : public ResourcePool<pipeline, PipelineSetup> {};
class renderPassPool : public ResourcePool<renderPass, PassSetup> {};

class gfxResourceContainer {
 public:
  void setAppContext(AppContext* ctx) { appContext = ctx; }
  void setup(const GfxSetup& setup, const gfxPointers& ptrs);
  void discard();
  bool IsValid() const { return valid; }

  Id Create(const TextureSetup& setup, const void* data = nullptr, int32 size = 0);
  Id Create(const MeshSetup& setup, const void* data = nullptr, int32 size = 0);
  Id Create(const ShaderSetup& setup);
  Id Create(const PipelineSetup& setup);
  Id Create(const PassSetup& setup);
  Id Load(const Ptr<ResourceLoader>& loader);
  Id Lookup(const Locator& loc) const;

  // Makes up a new label, pushes it and returns it, so the caller can keep it for destroy; the
  // overload pushes a label the caller already has.
  ResourceLabel pushLabel();
  void pushLabel(ResourceLabel label);
  ResourceLabel popLabel();
  ResourceLabel peekLabel() const;

  void destroy(ResourceLabel label);
  // Pair this with destroyPending, which does the actual release.
  void destroyDeferred(ResourceLabel label);
  void destroyPending();
  int32 numPendingDestroys() const { return pendingDestroys.Size(); }

  int32 QueryFreeSlots(GfxResourceType::Code type) const;
  ResourceInfo QueryResourceInfo(const Id& id);
  ResourcePoolInfo QueryPoolInfo(GfxResourceType::Code type) const;

  Id prepareAsync(const MeshSetup& setup);
  Id prepareAsync(const TextureSetup& setup);
  ResourceState::Code initAsync(const Id& id, const MeshSetup& setup, const void* data, int32 size);
  ResourceState::Code initAsync(const Id& id, const TextureSetup& setup, const void* data, int32 size);
  ResourceState::Code failedAsync(const Id& id);

  // The frame update on the Core's post-run loop.
  void update();

  const ResourceRegistry& registry() const { return reg; }

  texturePool textures;
  meshPool meshes;
  shaderPool shaders;
  pipelinePool pipelines;
  renderPassPool renderPasses;

 private:
  // Defined in the .cpp file, so it can only be instantiated there; the public Create overloads
  // are its way in.
  template <class POOL, class SETUP>
  Id createCommon(POOL& pool, const SETUP& setup, const void* data, int32 size);
  void destroyResource(const Id& id);

  Array<ResourceLabel> labelStack;
  ResourceRegistry reg;
  // Next label for pushLabel(). Neither setup nor discard resets it, so labels from an earlier
  // setup are not generated again before the counter wraps.
  uint32 curLabelCount = 0;
  bool valid = false;
  gfxPointers pointers;
  glFactory factory;
  // InvalidId means that update is not registered on a run loop, and discard then has nothing to
  // remove.
  RunLoop::Id runLoopId = RunLoop::InvalidId;
  Array<Ptr<ResourceLoader>> pendingLoaders;
  // Ids already gone from the registry whose pool slots are still taken.
  Array<Id> pendingDestroys;
  AppContext* appContext = nullptr;
};

}  // namespace _priv
}  // namespace Oryol
