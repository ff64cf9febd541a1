#pragma once
// Display state every platform shares: the set-up, the display attributes,
// validity and the handlers that hear of display changes; and the operations
// a platform's display manager supplies (the Qt one by default, another one
// when a back end is installed, see Gfx/DisplayBackend.h).
#include <functional>

#include "Core/Containers/Map.h"
#include "Gfx/GfxSetup.h"
#include "Gfx/GfxTypes.h"
#include "Gfx/private/gfxPointers.h"

namespace Oryol {

class AppContext;

namespace _priv {

class displayMgrBase {
 public:
  using eventHandler = std::function<void(const GfxEvent&)>;

  displayMgrBase() = default;
  virtual ~displayMgrBase();
  displayMgrBase(const displayMgrBase&) = delete;
  displayMgrBase& operator=(const displayMgrBase&) = delete;

  void setAppContext(AppContext* ctx) { appContext = ctx; }
  virtual void SetupDisplay(const GfxSetup& setup, const gfxPointers& ptrs);
  virtual void DiscardDisplay();
  void ModifyDisplay(const GfxSetup& setup);

  // Hands the frame to the display (an offscreen display only flushes).
  virtual void Present() {}
  // Binds the display's own framebuffer for drawing, and for reading.
  virtual void glBindDefaultFramebuffer() {}
  virtual void glBindDefaultReadFramebuffer() { glBindDefaultFramebuffer(); }
  virtual bool QuitRequested() const { return false; }
  // Makes the display's context current on the calling thread (before
  // teardown, which may run where another context was current).
  virtual void makeCurrent() {}
  // The per-frame check of the display's size.
  virtual void CheckDisplay() { checkFramebufferSize(); }
  bool IsDisplayValid() const { return displayValid; }
  const DisplayInfo& GetDisplayAttrs() const { return displayAttrs; }

  uint32 Subscribe(eventHandler handler);
  void Unsubscribe(uint32 id);
  int32 NumHandlers() const { return handlers.Size(); }

  // Announces a framebuffer size change to every handler (ascending id order).
  void checkFramebufferSize();

 protected:
  void notifyEventHandlers(const GfxEvent& event);

  GfxSetup gfxSetup;
  DisplayInfo displayAttrs;
  uint32 nextHandlerId = 0;
  Map<uint32, eventHandler> handlers;
  bool displayValid = false;
  gfxPointers pointers;
  int32 lastFramebufferWidth = 0;
  int32 lastFramebufferHeight = 0;
  AppContext* appContext = nullptr;
};

}  // namespace _priv
}  // namespace Oryol
