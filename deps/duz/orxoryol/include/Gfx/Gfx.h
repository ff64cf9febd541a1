#pragma once
// The graphics module of one engine instance: the one entry point through
// which the rest of the system creates resources and draws. Set-up, every
// call and discard happen on the instance's render thread, which owns the
// OpenGL context.
#include <functional>

#include "Core/Ptr.h"
#include "Core/Types.h"
#include "Gfx/GfxSetup.h"
#include "Gfx/GfxTypes.h"
#include "Gfx/ResourceId.h"

namespace Oryol {

class AppContext;

namespace _priv {
struct gfxState;
}

class Gfx {
 public:
  using EventHandler = std::function<void(const GfxEvent&)>;
  using EventHandlerId = uint32;

  Gfx() = default;
  ~Gfx();
  Gfx(const Gfx&) = delete;
  Gfx& operator=(const Gfx&) = delete;

  // Set by the App and offscreen-environment constructors before set-up.
  void SetAppContext(AppContext* ctx) { appContext = ctx; }
  AppContext* GetAppContext() const { return appContext; }

  // Creates display, renderer and resource container. On a display that
  // cannot be set up the module stays invalid (callers check IsValid).
  void Setup(const Oryol::GfxSetup& setup);
  // Destroys every resource and the display; nothing when not set up.
  void Discard();
  bool IsValid() const { return state != nullptr; }
  bool QuitRequested() const;

  const Oryol::GfxSetup& GfxSetup() const;
  // The default framebuffer's attributes.
  const Oryol::DisplayInfo& DisplayInfo() const;
  // The attributes of the pass being rendered.
  const Oryol::DisplayInfo& PassInfo() const;
  const Oryol::GfxFrameStats& FrameStats() const;

  EventHandlerId Subscribe(EventHandler handler);
  void Unsubscribe(EventHandlerId id);

  bool QueryFeature(GfxFeature::Code feature) const;
  // 0: largest texture size; any other number is fatal.
  int32 QueryCapability(int32 number) const;

  // Resources.
  ResourceLabel PushResourceLabel();
  void PushResourceLabel(ResourceLabel label);
  ResourceLabel PopResourceLabel();
  Id CreateResource(const TextureSetup& setup, const void* data = nullptr, int32 size = 0);
  Id CreateResource(const MeshSetup& setup, const void* data = nullptr, int32 size = 0);
  Id CreateResource(const ShaderSetup& setup);
  Id CreateResource(const PipelineSetup& setup);
  Id CreateResource(const PassSetup& setup);
  Id CreateResource(const SetupAndData<MeshSetup>& setupAndData);
  Id CreateResource(const SetupAndData<TextureSetup>& setupAndData);
  Id LoadResource(const Ptr<ResourceLoader>& loader);
  Id LookupResource(const Locator& locator);
  // Drops the label's resources from the registry at once; their GL objects
  // go at the next CommitFrame (or at Discard).
  void DestroyResources(ResourceLabel label);
  ResourceInfo QueryResourceInfo(const Id& id) const;
  ResourcePoolInfo QueryPoolInfo(GfxResourceType::Code type) const;
  int32 QueryFreeSlots(GfxResourceType::Code type) const;
  ResourceNativeInfo QueryResourceNativeInfo(const Id& id) const;
  TextureSetup QueryTextureSetup(const Id& id) const;
  PassSetup QueryPassSetup(const Id& id) const;

  // Rendering.
  void BeginPass();
  void BeginPass(const PassAction& action);
  void BeginPass(const Id& passId);
  void BeginPass(const Id& passId, const PassAction& action);
  void EndPass();
  // With originTopLeft the y coordinate counts from the top of the pass.
  void ApplyViewPort(int32 x, int32 y, int32 width, int32 height, bool originTopLeft = false);
  void ApplyScissorRect(int32 x, int32 y, int32 width, int32 height, bool originTopLeft = false);
  void ApplyDrawState(const DrawState& drawState);
  void ApplyUniformBlock(ShaderStage::Code stage, int32 slot, uint32 layoutHash, const void* data, int32 byteSize);
  // A generated uniform block type carries its binding as static members.
  template <class UB>
  void ApplyUniformBlock(const UB& ub) {
    ApplyUniformBlock(UB::_bindShaderStage, UB::_bindSlotIndex, UB::_layoutHash, &ub, int32(sizeof(ub)));
  }
  void UpdateVertices(const Id& id, const void* data, int32 numBytes);
  void UpdateIndices(const Id& id, const void* data, int32 numBytes);
  void UpdateTexture(const Id& id, const void* data, const ImageDataLayout& layout);
  void Draw(int32 primGroupIndex = 0, int32 numInstances = 1);
  void Draw(const PrimitiveGroup& primGroup, int32 numInstances = 1);
  // Reads 8-bit channels of format (32-bit floats for RGBA32F and R32F) from
  // a colour attachment of passId (its
  // resolved copy when multisampled), or from the default framebuffer when
  // passId names no ready pass. Rows are tightly packed.
  void ReadPixels(int32 x, int32 y, int32 width, int32 height, PixelFormat::Code format, void* dst,
                  const Id& passId = Id::InvalidId(), int32 attachmentIndex = 0);
  // Copies colour with nearest filtering; an id naming no ready pass stands
  // for the default framebuffer; at least one must be a pass.
  void BlitPass(int32 srcX0, int32 srcY0, int32 srcX1, int32 srcY1, int32 dstX0, int32 dstY0, int32 dstX1,
                int32 dstY1, const Id& srcPass, const Id& dstPass);
  // Ends the frame, presents, destroys the resources queued for destruction.
  void CommitFrame();
  // The same; presents only when present is true.
  void CommitFrame(bool present);
  void ResetStateCache();

  // The graphics state (for the back end and tests of it); null when not set up.
  _priv::gfxState* State() const { return state; }

 private:
  _priv::gfxState* state = nullptr;
  AppContext* appContext = nullptr;
};

}  // namespace Oryol
