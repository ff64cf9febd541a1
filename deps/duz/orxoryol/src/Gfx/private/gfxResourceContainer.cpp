/*
 * Creates, finds and destroys GPU resources by combining the pools, the registry and the GL
 * factory. A create call looks for a shared locator first, then takes a pool slot, lets the
 * factory initialise it and records the id under the label on top of the stack. Destruction goes
 * by label: the registry gives up the matching ids, and each is then released at once or queued
 * until destroyPending. Asynchronous creation splits this into prepareAsync, followed by initAsync
 * or failedAsync. Apart from setup, the container must be valid before resources are created or
 * destroyed by label.
 */
#include "Gfx/private/gfxResourceContainer.h"

#include "Core/AppContext.h"
#include "Core/Assertion.h"
#include "Core/Core.h"
#include "Core/Log.h"

namespace Oryol {
namespace _priv {

void gfxResourceContainer::setup(const GfxSetup& setup, const gfxPointers& ptrs) {
  o_assert(!this->IsValid());
  pointers = ptrs;
  pendingLoaders.Reserve(128);
  pendingDestroys.Reserve(128);
  meshes.Setup(GfxResourceType::Mesh, setup.ResourcePoolSize[GfxResourceType::Mesh]);
  shaders.Setup(GfxResourceType::Shader, setup.ResourcePoolSize[GfxResourceType::Shader]);
  textures.Setup(GfxResourceType::Texture, setup.ResourcePoolSize[GfxResourceType::Texture]);
  pipelines.Setup(GfxResourceType::Pipeline, setup.ResourcePoolSize[GfxResourceType::Pipeline]);
  renderPasses.Setup(GfxResourceType::RenderPass, setup.ResourcePoolSize[GfxResourceType::RenderPass]);
  factory.setup(pointers);
  // Without an app context or a post-run loop nothing is registered and update has to be called by
  // other means. setAppContext must therefore come before setup. The callback captures this, so
  // the container must stay at the same address until discard removes it.
  if (appContext && appContext->core()->PostRunLoop()) {
    runLoopId = appContext->core()->PostRunLoop()->Add([this] { update(); });
  }
  labelStack.SetAllocStrategy(16, 65536);
  labelStack.Reserve(setup.LabelStackCapacity);
  reg.Setup(setup.RegistryCapacity);
  valid = true;
  // The base label guarantees that peekLabel finds something when a resource is created before any
  // label was pushed. discard pops a label in return.
  pushLabel(ResourceLabels::Default);
}

void gfxResourceContainer::discard() {
  o_assert(this->IsValid());
  // Unregistered first, so that the loop no longer calls update on a container being taken down.
  if (runLoopId != RunLoop::InvalidId && appContext && appContext->core()->PostRunLoop()) {
    appContext->core()->PostRunLoop()->Remove(runLoopId);
  }
  runLoopId = RunLoop::InvalidId;
  // Loaders are cancelled while the registry and pools are still set up, in case a loader reports
  // back as it is cancelled.
  for (auto& loader : pendingLoaders) loader->Cancel();
  pendingLoaders.Clear();
  popLabel();
  reg.Discard();
  valid = false;
  meshes.Discard();
  shaders.Discard();
  textures.Discard();
  pipelines.Discard();
  renderPasses.Discard();
  factory.discard();
  pointers = gfxPointers();
}

ResourceLabel gfxResourceContainer::pushLabel() {
  const ResourceLabel label = curLabelCount++;
  labelStack.Add(label);
  return label;
}

void gfxResourceContainer::pushLabel(ResourceLabel label) { labelStack.Add(label); }

ResourceLabel gfxResourceContainer::popLabel() {
  o_assert((labelStack.Size() > 0));
  return labelStack.PopBack();
}

ResourceLabel gfxResourceContainer::peekLabel() const {
  o_assert((labelStack.Size() > 0));
  return labelStack.Back();
}

namespace {

// Overloads let createCommon and initAsyncCommon pick the factory call from the resource type.
// Pipelines and render passes take no initial data, so theirs drop it. Shaders have no overload
// and go through their own Create.
ResourceState::Code runInit(glFactory& f, texture& r, const void* d, int32 s) { return f.initTexture(r, d, s); }
ResourceState::Code runInit(glFactory& f, mesh& r, const void* d, int32 s) { return f.initMesh(r, d, s); }
ResourceState::Code runInit(glFactory& f, pipeline& r, const void*, int32) { return f.initPipeline(r); }
ResourceState::Code runInit(glFactory& f, renderPass& r, const void*, int32) { return f.initRenderPass(r); }

}  // namespace

template <class POOL, class SETUP>
Id gfxResourceContainer::createCommon(POOL& pool, const SETUP& setup, const void* data, int32 size) {
  o_assert(this->IsValid());
  // If a shared locator is already registered, the existing id is returned and the new setup and
  // data are ignored.
  Id id = reg.Lookup(setup.Locator);
  if (id.IsValid()) return id;
  id = pool.AllocId();
  if (!id.IsValid()) return id;  // the pool is full: refused with a warning
  // Registered before initialisation, so a resource that fails to initialise still has an id and a
  // label: it stays in its slot as Failed until that label is destroyed. With a shared locator,
  // further Create calls return the same failed id.
  reg.Add(setup.Locator, id, peekLabel());
  auto& res = pool.Assign(id, setup, ResourceState::Setup);
  const ResourceState::Code newState = runInit(factory, res, data, size);
  o_assert((newState == ResourceState::Valid) || (newState == ResourceState::Failed));
  pool.UpdateState(id, newState);
  return id;
}

Id gfxResourceContainer::Create(const TextureSetup& setup, const void* data, int32 size) {
  return createCommon(textures, setup, data, size);
}

Id gfxResourceContainer::Create(const MeshSetup& setup, const void* data, int32 size) {
  return createCommon(meshes, setup, data, size);
}

Id gfxResourceContainer::Create(const PipelineSetup& setup) { return createCommon(pipelines, setup, nullptr, 0); }

Id gfxResourceContainer::Create(const PassSetup& setup) { return createCommon(renderPasses, setup, nullptr, 0); }

// Differs from createCommon in how failure ends: the shader is registered only after it has been
// initialised, so a failed one leaves no entry and no occupied slot. The caller gets an invalid
// id, and a later call with the same locator tries again.
Id gfxResourceContainer::Create(const ShaderSetup& setup) {
  o_assert(this->IsValid());
  Id id = reg.Lookup(setup.Locator);
  if (id.IsValid()) return id;
  id = shaders.AllocId();
  if (!id.IsValid()) return id;
  shader& res = shaders.Assign(id, setup, ResourceState::Setup);
  const ResourceState::Code newState = factory.initShader(res);
  if (newState == ResourceState::Failed) {
    Log::Warn("initShader failed..\n");
    // The slot goes back to the pool here because, without a registry entry, no label could
    // release it later.
    res.Clear();
    shaders.Unassign(id);
    return Id::InvalidId();
  }
  reg.Add(setup.Locator, id, peekLabel());
  o_assert(newState == ResourceState::Valid);
  shaders.UpdateState(id, ResourceState::Valid);
  return id;
}

Id gfxResourceContainer::Load(const Ptr<ResourceLoader>& loader) {
  o_assert(this->IsValid());
  // A resource already registered under the loader's locator is returned at once and the loader is
  // not started.
  const Id id = reg.Lookup(loader->Locator());
  if (id.IsValid()) return id;
  // From here on update polls the loader each time it runs, until it leaves the Pending state.
  pendingLoaders.Add(loader);
  return loader->Start();
}

Id gfxResourceContainer::Lookup(const Locator& loc) const {
  o_assert(this->IsValid());
  return reg.Lookup(loc);
}

// Reserves the id, so it can be handed out and found by locator before the data arrives. The label
// is the one on top now, not the one on top when initAsync runs. A full pool gives an invalid id
// and no registry entry.
Id gfxResourceContainer::prepareAsync(const MeshSetup& setup) {
  const Id id = meshes.AllocId();
  if (!id.IsValid()) return id;
  reg.Add(setup.Locator, id, peekLabel());
  meshes.Assign(id, setup, ResourceState::Pending);
  return id;
}

Id gfxResourceContainer::prepareAsync(const TextureSetup& setup) {
  const Id id = textures.AllocId();
  if (!id.IsValid()) return id;
  reg.Add(setup.Locator, id, peekLabel());
  textures.Assign(id, setup, ResourceState::Pending);
  return id;
}

namespace {

template <class POOL, class SETUP>
ResourceState::Code initAsyncCommon(POOL& pool, glFactory& factory, const Id& id, const SETUP& setup,
                                    const void* data, int32 size) {
  auto* slot = pool.slot(id);
  // The resource may have been destroyed while its data was loading, and its slot may already hold
  // another one. Comparing the whole id catches this, so late data does not overwrite the
  // newcomer.
  if (!slot || slot->id != id) {
    Log::Warn("gfxResourceContainer::initAsync(): resource destroyed before initAsync (type: %d, slot: %d!)\n",
              int(id.Type), int(id.SlotIndex));
    return ResourceState::InvalidState;
  }
  // Assigned a second time because the setup passed now replaces the one given to prepareAsync.
  auto& res = pool.Assign(id, setup, ResourceState::Pending);
  const ResourceState::Code newState = runInit(factory, res, data, size);
  o_assert((newState == ResourceState::Valid) || (newState == ResourceState::Failed));
  pool.UpdateState(id, newState);
  return newState;
}

}  // namespace

ResourceState::Code gfxResourceContainer::initAsync(const Id& id, const MeshSetup& setup, const void* data,
                                                    int32 size) {
  return initAsyncCommon(meshes, factory, id, setup, data, size);
}

ResourceState::Code gfxResourceContainer::initAsync(const Id& id, const TextureSetup& setup, const void* data,
                                                    int32 size) {
  return initAsyncCommon(textures, factory, id, setup, data, size);
}

// Marks a prepared mesh or texture as Failed but keeps its slot and registry entry, so destroying
// its label still frees it. If the slot no longer holds this id, nothing changes and InvalidState
// is returned. Other resource types are an error, as only these two can be prepared.
ResourceState::Code gfxResourceContainer::failedAsync(const Id& id) {
  auto fail = [&id](auto& pool) {
    auto* slot = pool.slot(id);
    if (!slot || slot->id != id) return ResourceState::InvalidState;
    pool.UpdateState(id, ResourceState::Failed);
    return ResourceState::Failed;
  };
  switch (id.Type) {
    case GfxResourceType::Mesh: return fail(meshes);
    case GfxResourceType::Texture: return fail(textures);
    default: o_error("Invalid resource type for async creation!");
  }
}

// The factory is called only for a resource that still owns its slot and is Valid. One that is
// Failed or Pending has not completed initialisation, so it is merely unassigned. The caller must
// already have taken the id out of the registry, as destroy and destroyDeferred do.
void gfxResourceContainer::destroyResource(const Id& id) {
  switch (id.Type) {
    case GfxResourceType::Texture: {
      texture* r = textures.slot(id);
      if (r && r->id == id && r->State == ResourceState::Valid) factory.destroyTexture(*r);
      textures.Unassign(id);
    } break;
    case GfxResourceType::Mesh: {
      mesh* r = meshes.slot(id);
      if (r && r->id == id && r->State == ResourceState::Valid) factory.destroyMesh(*r);
      meshes.Unassign(id);
    } break;
    case GfxResourceType::Shader: {
      shader* r = shaders.slot(id);
      if (r && r->id == id && r->State == ResourceState::Valid) factory.destroyShader(*r);
      shaders.Unassign(id);
    } break;
    case GfxResourceType::Pipeline: {
      pipeline* r = pipelines.slot(id);
      if (r && r->id == id && r->State == ResourceState::Valid) factory.destroyPipeline(*r);
      pipelines.Unassign(id);
    } break;
    case GfxResourceType::RenderPass: {
      renderPass* r = renderPasses.slot(id);
      if (r && r->id == id && r->State == ResourceState::Valid) factory.destroyRenderPass(*r);
      renderPasses.Unassign(id);
    } break;
    default:
      o_assert(false);
  }
}

void gfxResourceContainer::destroy(ResourceLabel label) {
  o_assert(this->IsValid());
  // The registry lets go first, so a locator no longer leads to a resource that is being released.
  // The label rules, including the one that spares shared shaders, are applied there.
  Array<Id> ids = reg.Remove(label);
  for (const Id& id : ids) destroyResource(id);
}

// Names disappear at once, but the resources keep their pool slots until destroyPending. Creating
// with the same shared locator in between therefore makes a new resource with a different id, and
// needs a free slot of its own.
void gfxResourceContainer::destroyDeferred(ResourceLabel label) {
  o_assert(this->IsValid());
  Array<Id> ids = reg.Remove(label);
  for (const Id& id : ids) pendingDestroys.Add(id);
}

void gfxResourceContainer::destroyPending() {
  for (int32 i = 0; i < pendingDestroys.Size(); i++) destroyResource(pendingDestroys[i]);
  // Emptied after the loop so that no id is released twice by the next call.
  pendingDestroys.Clear();
}

int32 gfxResourceContainer::QueryFreeSlots(GfxResourceType::Code type) const {
  switch (type) {
    case GfxResourceType::Texture: return textures.QueryFreeSlots();
    case GfxResourceType::Mesh: return meshes.QueryFreeSlots();
    case GfxResourceType::Shader: return shaders.QueryFreeSlots();
    case GfxResourceType::Pipeline: return pipelines.QueryFreeSlots();
    case GfxResourceType::RenderPass: return renderPasses.QueryFreeSlots();
    default: o_assert(false);
  }
  // Reached only for an unknown type, and only if o_assert lets execution go on.
  return 0;
}

ResourceInfo gfxResourceContainer::QueryResourceInfo(const Id& id) {
  switch (id.Type) {
    case GfxResourceType::Texture: return textures.QueryState(id);
    case GfxResourceType::Mesh: return meshes.QueryState(id);
    case GfxResourceType::Shader: return shaders.QueryState(id);
    case GfxResourceType::Pipeline: return pipelines.QueryState(id);
    case GfxResourceType::RenderPass: return renderPasses.QueryState(id);
    default: o_assert(false);
  }
  return ResourceInfo();
}

ResourcePoolInfo gfxResourceContainer::QueryPoolInfo(GfxResourceType::Code type) const {
  switch (type) {
    case GfxResourceType::Texture: return textures.QueryPoolInfo();
    case GfxResourceType::Mesh: return meshes.QueryPoolInfo();
    case GfxResourceType::Shader: return shaders.QueryPoolInfo();
    case GfxResourceType::Pipeline: return pipelines.QueryPoolInfo();
    case GfxResourceType::RenderPass: return renderPasses.QueryPoolInfo();
    default: o_assert(false);
  }
  return ResourcePoolInfo();
}

void gfxResourceContainer::update() {
  meshes.Update();
  shaders.Update();
  textures.Update();
  pipelines.Update();
  // Runs backwards because a finished loader is erased on the spot; the loaders that shift down
  // have already been polled.
  for (int32 i = pendingLoaders.Size() - 1; i >= 0; i--) {
    const ResourceState::Code s = pendingLoaders[i]->Continue();
    if (s != ResourceState::Pending) pendingLoaders.Erase(i);
  }
}

}  // namespace _priv
}  // namespace Oryol
