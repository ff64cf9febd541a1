/*
 * Routes rendering calls to one heap block, state, that holds the renderer, the resource container
 * and the display manager and exists only between a successful Setup() and Discard(). Ids are
 * resolved in the container's pools to raw pointers before the renderer sees them. A frame runs
 * BeginPass(), ApplyDrawState(), ApplyUniformBlock(), Draw() and EndPass(), and ends with
 * CommitFrame(). Along the way the calls raise counters in frameStats, which CommitFrame() clears.
 * SetAppContext() has to come before Setup().
 */
#include "Gfx/Gfx.h"

#include "Core/AppContext.h"
#include "Core/Assertion.h"
#include "Core/Core.h"
#include "Core/Log.h"
#include "Gfx/private/gfxState.h"

namespace Oryol {

using namespace _priv;

// Also fine after an explicit Discard(), which returns at once when state is null.
Gfx::~Gfx() { Discard(); }

// On a display failure state goes back to null, so callers learn of it through IsValid() and not
// by a return value. A second Setup() needs a Discard() in between.
void Gfx::Setup(const Oryol::GfxSetup& setup) {
  o_assert(!this->IsValid());
  o_assert(this->appContext != nullptr);
  state = new gfxState();
  state->gfxSetup = setup;
  state->displayManager->setAppContext(appContext);
  state->resourceContainer.setAppContext(appContext);
  // The pointers lead into members of the heap block, so they stay good until state is deleted.
  // They are filled before SetupDisplay(), which already receives them.
  gfxPointers& ptrs = state->pointers;
  ptrs.renderer = &state->renderer;
  ptrs.displayMgr = state->displayManager.get();
  ptrs.resContainer = &state->resourceContainer;
  ptrs.meshPool = &state->resourceContainer.meshes;
  ptrs.shaderPool = &state->resourceContainer.shaders;
  ptrs.texturePool = &state->resourceContainer.textures;
  ptrs.pipelinePool = &state->resourceContainer.pipelines;
  ptrs.renderPassPool = &state->resourceContainer.renderPasses;

  state->displayManager->SetupDisplay(setup, ptrs);
  if (!state->displayManager->IsDisplayValid()) {
    // Renderer and container have not been set up yet, so their discard() calls are left out and
    // the block is just deleted.
    delete state;
    state = nullptr;
    Log::Info("Gfx::Setup failed. DisplayManager is invalid.");
    return;
  }
  state->renderer.setup(setup, ptrs);
  state->resourceContainer.setup(setup, ptrs);
  if (appContext->core()->PreRunLoop()) {
    state->displayCheckId = appContext->core()->PreRunLoop()->Add([this] {
      // The callback captures this, so Discard() has to remove it; the test on state covers a call
      // that comes while no state exists.
      if (state) state->displayManager->CheckDisplay();
    });
  }
  state->frameStats = GfxFrameStats();
}

// Tears down in dependency order: resources first, then the renderer and the container, the
// display last, because GL objects can only be deleted while their context exists and is current.
void Gfx::Discard() {
  if (!state) return;
  // The thread may have another context current, and GL deletes act on the current one.
  state->displayManager->makeCurrent();
  state->resourceContainer.destroyPending();
  state->resourceContainer.destroy(ResourceLabels::All);
  if (state->displayCheckId != RunLoop::InvalidId && appContext && appContext->core()->PreRunLoop()) {
    appContext->core()->PreRunLoop()->Remove(state->displayCheckId);
  }
  state->renderer.discard();
  state->resourceContainer.discard();
  state->displayManager->DiscardDisplay();
  delete state;
  state = nullptr;
}

bool Gfx::QuitRequested() const {
  o_assert(this->IsValid());
  return state->displayManager->QuitRequested();
}

const Oryol::GfxSetup& Gfx::GfxSetup() const {
  o_assert(this->IsValid());
  return state->gfxSetup;
}

const Oryol::DisplayInfo& Gfx::DisplayInfo() const {
  o_assert(this->IsValid());
  return state->displayManager->GetDisplayAttrs();
}

const Oryol::DisplayInfo& Gfx::PassInfo() const {
  o_assert(this->IsValid());
  return state->renderer.renderPassInfo();
}

// Returns a reference into state: CommitFrame() resets the numbers, so read them before it, and
// Discard() ends the reference.
const Oryol::GfxFrameStats& Gfx::FrameStats() const {
  o_assert(this->IsValid());
  return state->frameStats;
}

Gfx::EventHandlerId Gfx::Subscribe(EventHandler handler) {
  o_assert(this->IsValid());
  return state->displayManager->Subscribe(std::move(handler));
}

void Gfx::Unsubscribe(EventHandlerId id) {
  o_assert(this->IsValid());
  state->displayManager->Unsubscribe(id);
}

bool Gfx::QueryFeature(GfxFeature::Code feature) const {
  o_assert(this->IsValid());
  return state->renderer.queryFeature(feature);
}

int32 Gfx::QueryCapability(int32 number) const {
  o_assert(this->IsValid());
  return state->renderer.queryCapability(number);
}

ResourceLabel Gfx::PushResourceLabel() {
  o_assert(this->IsValid());
  return state->resourceContainer.pushLabel();
}

void Gfx::PushResourceLabel(ResourceLabel label) {
  o_assert(this->IsValid());
  state->resourceContainer.pushLabel(label);
}

ResourceLabel Gfx::PopResourceLabel() {
  o_assert(this->IsValid());
  return state->resourceContainer.popLabel();
}

Id Gfx::CreateResource(const TextureSetup& setup, const void* data, int32 size) {
  o_assert(this->IsValid());
  return state->resourceContainer.Create(setup, data, size);
}

Id Gfx::CreateResource(const MeshSetup& setup, const void* data, int32 size) {
  o_assert(this->IsValid());
  return state->resourceContainer.Create(setup, data, size);
}

Id Gfx::CreateResource(const ShaderSetup& setup) {
  o_assert(this->IsValid());
  return state->resourceContainer.Create(setup);
}

Id Gfx::CreateResource(const PipelineSetup& setup) {
  o_assert(this->IsValid());
  return state->resourceContainer.Create(setup);
}

Id Gfx::CreateResource(const PassSetup& setup) {
  o_assert(this->IsValid());
  return state->resourceContainer.Create(setup);
}

Id Gfx::CreateResource(const SetupAndData<MeshSetup>& sd) {
  // Data() is not asked for on an empty buffer; a null pointer goes on instead.
  const bool empty = sd.Data.Empty();
  return CreateResource(sd.Setup, empty ? nullptr : sd.Data.Data(), sd.Data.Size());
}

Id Gfx::CreateResource(const SetupAndData<TextureSetup>& sd) {
  const bool empty = sd.Data.Empty();
  return CreateResource(sd.Setup, empty ? nullptr : sd.Data.Data(), sd.Data.Size());
}

Id Gfx::LoadResource(const Ptr<ResourceLoader>& loader) {
  o_assert(this->IsValid());
  return state->resourceContainer.Load(loader);
}

Id Gfx::LookupResource(const Locator& locator) {
  o_assert(this->IsValid());
  return state->resourceContainer.Lookup(locator);
}

// The label goes to destroyDeferred(); destroyPending() runs in CommitFrame() and Discard(), so
// resources can outlive this call until then.
void Gfx::DestroyResources(ResourceLabel label) {
  o_assert(this->IsValid());
  state->resourceContainer.destroyDeferred(label);
}

ResourceInfo Gfx::QueryResourceInfo(const Id& id) const {
  o_assert(this->IsValid());
  return state->resourceContainer.QueryResourceInfo(id);
}

ResourcePoolInfo Gfx::QueryPoolInfo(GfxResourceType::Code type) const {
  o_assert(this->IsValid());
  return state->resourceContainer.QueryPoolInfo(type);
}

int32 Gfx::QueryFreeSlots(GfxResourceType::Code type) const {
  o_assert(this->IsValid());
  return state->resourceContainer.QueryFreeSlots(type);
}

// Fills in GL names for a texture or a render pass; other types and ids that find nothing trip an
// assert.
ResourceNativeInfo Gfx::QueryResourceNativeInfo(const Id& id) const {
  o_assert(this->IsValid());
  o_assert(id.IsValid());
  o_assert(id.Type == GfxResourceType::Texture || id.Type == GfxResourceType::RenderPass);
  ResourceNativeInfo info;
  info.Type = id.Type;
  gfxResourceContainer& rc = state->resourceContainer;
  if (id.Type == GfxResourceType::Texture) {
    texture* tex = rc.textures.Lookup(id);
    o_assert(tex != nullptr);
    info.Texture = tex->activeGLTexture();
  } else {
    renderPass* pass = rc.renderPasses.Lookup(id);
    o_assert(pass != nullptr);
    info.Framebuffer = pass->glFramebuffer;
    // The first colour attachment decides for the entire pass. With no colour texture in slot 0
    // the pass counts as not multisampled and the loop below adds no attachment.
    info.IsMSAA = pass->colorTextures[0] && pass->colorTextures[0]->glMSAARenderbuffer != 0;
    // Stops at the first empty slot, so textures in slots 0 and 1 with slot 2 empty add two
    // attachments.
    for (int32 i = 0; i < GfxConfig::MaxNumPassAttachments && pass->colorTextures[i]; i++) {
      info.Attachments[i].Texture = pass->colorTextures[i]->activeGLTexture();
      if (info.IsMSAA) info.Attachments[i].ResolveFramebuffer = pass->glMSAAResolveFramebuffers[i];
      info.NumAttachments++;
    }
  }
  return info;
}

TextureSetup Gfx::QueryTextureSetup(const Id& id) const {
  o_assert(this->IsValid());
  o_assert(id.Type == GfxResourceType::Texture);
  texture* tex = state->resourceContainer.textures.Lookup(id);
  // An id that finds no texture gives a default-built setup, so the result alone does not tell a
  // lost texture from a plain one.
  return tex ? tex->Setup : TextureSetup();
}

PassSetup Gfx::QueryPassSetup(const Id& id) const {
  o_assert(this->IsValid());
  o_assert(id.Type == GfxResourceType::RenderPass);
  renderPass* pass = state->resourceContainer.renderPasses.Lookup(id);
  return pass ? pass->Setup : PassSetup();
}

void Gfx::BeginPass() {
  o_assert(this->IsValid());
  // No count here, since the overload called next raises NumPasses; counting in both would book
  // one pass twice.
  BeginPass(state->gfxSetup.DefaultPassAction);
}

void Gfx::BeginPass(const PassAction& action) {
  o_assert(this->IsValid());
  state->frameStats.NumPasses++;
  state->renderer.beginPass(nullptr, &action);
}

void Gfx::BeginPass(const Id& passId) {
  o_assert(this->IsValid());
  // Looked up here just for the pass's own action; the overload called below looks it up again and
  // does the counting.
  renderPass* pass = state->resourceContainer.renderPasses.Lookup(passId);
  // A missing pass renders nothing; its action is never read.
  const PassAction action = pass ? pass->Setup.DefaultAction : PassAction::DontCare();
  BeginPass(passId, action);
}

void Gfx::BeginPass(const Id& passId, const PassAction& action) {
  o_assert(this->IsValid());
  state->frameStats.NumPasses++;
  renderPass* pass = state->resourceContainer.renderPasses.Lookup(passId);
  // An invalid id asks for the default framebuffer (the live display); only
  // a pass that exists but is not ready is worth a line.
  if (!pass && passId.IsValid()) {
    Log::Warn("Gfx::BeginPass(): render pass not ready, the pass renders into the default framebuffer\n");
  }
  state->renderer.beginPass(pass, &action);
}

void Gfx::EndPass() {
  o_assert(this->IsValid());
  state->renderer.endPass();
}

void Gfx::ApplyViewPort(int32 x, int32 y, int32 width, int32 height, bool originTopLeft) {
  o_assert(this->IsValid());
  state->frameStats.NumApplyViewPort++;
  state->renderer.applyViewPort(x, y, width, height, originTopLeft);
}

void Gfx::ApplyScissorRect(int32 x, int32 y, int32 width, int32 height, bool originTopLeft) {
  o_assert(this->IsValid());
  state->frameStats.NumApplyScissorRect++;
  state->renderer.applyScissorRect(x, y, width, height, originTopLeft);
}

// Slots have to be filled without gaps, as each loop ends at the first invalid id: with Mesh[0]
// and Mesh[2] set but Mesh[1] empty, numMeshes is 1 and Mesh[2] is ignored.
void Gfx::ApplyDrawState(const DrawState& drawState) {
  o_assert(this->IsValid());
  state->frameStats.NumApplyDrawState++;
  gfxResourceContainer& rc = state->resourceContainer;
  pipeline* pip = rc.pipelines.Lookup(drawState.Pipeline);
  mesh* meshes[GfxConfig::MaxNumMeshSlots] = {};
  int32 numMeshes = 0;
  bool missing = false;
  for (; numMeshes < GfxConfig::MaxNumMeshSlots && drawState.Mesh[numMeshes].IsValid(); numMeshes++) {
    meshes[numMeshes] = rc.meshes.Lookup(drawState.Mesh[numMeshes]);
    if (!meshes[numMeshes]) missing = true;
  }
  // One missing mesh drops the pipeline too, so the renderer gets a null pipeline rather than a
  // draw state with a hole in it.
  if (missing) pip = nullptr;
  state->renderer.applyDrawState(pip, meshes, numMeshes);

  texture* textures[GfxConfig::MaxNumFSTextureSlots] = {};
  int32 numTex = 0;
  for (; numTex < GfxConfig::MaxNumVSTextureSlots && drawState.VSTexture[numTex].IsValid(); numTex++) {
    textures[numTex] = rc.textures.Lookup(drawState.VSTexture[numTex]);
  }
  if (numTex > 0) state->renderer.applyTextures(ShaderStage::VertexShader, textures, numTex);
  // The array is reused for the fragment stage. Entries left from the vertex stage past the new
  // numTex are not covered by the count passed along.
  numTex = 0;
  for (; numTex < GfxConfig::MaxNumFSTextureSlots && drawState.FSTexture[numTex].IsValid(); numTex++) {
    // A texture that finds nothing stays a null entry and still counts, which keeps the later
    // textures at their slots.
    textures[numTex] = rc.textures.Lookup(drawState.FSTexture[numTex]);
  }
  if (numTex > 0) state->renderer.applyTextures(ShaderStage::FragmentShader, textures, numTex);
}

void Gfx::ApplyUniformBlock(ShaderStage::Code stage, int32 slot, uint32 layoutHash, const void* data,
                            int32 byteSize) {
  o_assert(this->IsValid());
  state->frameStats.NumApplyUniformBlock++;
  state->renderer.applyUniformBlock(stage, slot, layoutHash, data, byteSize);
}

void Gfx::UpdateVertices(const Id& id, const void* data, int32 numBytes) {
  o_assert(this->IsValid());
  // Counted before the checks, so refused updates show up in the statistics as well.
  state->frameStats.NumUpdateVertices++;
  mesh* msh = state->resourceContainer.meshes.Lookup(id);
  if (!msh || !data || numBytes <= 0) return;
  // With 4 vertices of 20 bytes the limit is 80: an 80-byte update passes, 81 bytes are refused
  // with a warning.
  const int32 capacity = msh->vertexBufferAttrs.numVertices * msh->vertexBufferAttrs.layout.GetByteSize();
  // 0 is not a GL buffer name, so a mesh without a vertex buffer ends here too.
  if (numBytes > capacity || msh->buffers[mesh::vb].active() == 0) {
    Log::Warn("Gfx::UpdateVertices(): %d bytes do not fit the vertex buffer of %d bytes\n", numBytes, capacity);
    return;
  }
  state->renderer.updateVertices(msh, data, numBytes);
}

void Gfx::UpdateIndices(const Id& id, const void* data, int32 numBytes) {
  o_assert(this->IsValid());
  state->frameStats.NumUpdateIndices++;
  mesh* msh = state->resourceContainer.meshes.Lookup(id);
  if (!msh || !data || numBytes <= 0) return;
  // The index width depends on the type: 6 indices of 2 bytes each allow 12 bytes.
  const int32 capacity = msh->indexBufferAttrs.numIndices * IndexType::ByteSize(msh->indexBufferAttrs.type);
  if (numBytes > capacity || msh->buffers[mesh::ib].active() == 0) {
    Log::Warn("Gfx::UpdateIndices(): %d bytes do not fit the index buffer of %d bytes\n", numBytes, capacity);
    return;
  }
  state->renderer.updateIndices(msh, data, numBytes);
}

void Gfx::UpdateTexture(const Id& id, const void* data, const ImageDataLayout& layout) {
  o_assert(this->IsValid());
  state->frameStats.NumUpdateTextures++;
  texture* tex = state->resourceContainer.textures.Lookup(id);
  if (!tex || !data) return;
  state->renderer.updateTexture(tex, data, layout);
}

void Gfx::Draw(int32 primGroupIndex, int32 numInstances) {
  o_assert(this->IsValid());
  state->frameStats.NumDraw++;
  state->renderer.draw(primGroupIndex, numInstances);
}

void Gfx::Draw(const PrimitiveGroup& primGroup, int32 numInstances) {
  o_assert(this->IsValid());
  state->frameStats.NumDraw++;
  state->renderer.draw(primGroup.BaseElement, primGroup.NumElements, numInstances);
}

void Gfx::ReadPixels(int32 x, int32 y, int32 width, int32 height, PixelFormat::Code format, void* dst,
                     const Id& passId, int32 attachmentIndex) {
  o_assert(this->IsValid());
  renderPass* pass = state->resourceContainer.renderPasses.Lookup(passId);
  state->renderer.readPixels(x, y, width, height, format, dst, pass, attachmentIndex);
}

void Gfx::BlitPass(int32 srcX0, int32 srcY0, int32 srcX1, int32 srcY1, int32 dstX0, int32 dstY0, int32 dstX1,
                   int32 dstY1, const Id& srcPass, const Id& dstPass) {
  o_assert(this->IsValid());
  renderPass* src = state->resourceContainer.renderPasses.Lookup(srcPass);
  renderPass* dst = state->resourceContainer.renderPasses.Lookup(dstPass);
  state->renderer.blit(srcX0, srcY0, srcX1, srcY1, dstX0, dstY0, dstX1, dstY1, src, dst);
}

void Gfx::CommitFrame() { CommitFrame(true); }

// The order matters: the frame is committed, then shown, and only then are pending resources
// destroyed, so that what this frame used is not destroyed before it is presented. With present
// false only the Present() step is left out.
void Gfx::CommitFrame(bool present) {
  o_assert(this->IsValid());
  state->renderer.commitFrame();
  if (present) state->displayManager->Present();
  state->resourceContainer.destroyPending();
  state->frameStats = GfxFrameStats();
}

void Gfx::ResetStateCache() {
  o_assert(this->IsValid());
  state->renderer.resetStateCache();
}

}  // namespace Oryol
