#pragma once
// Display state every platform shares: the set-up, the display attributes,
// validity and the handlers that hear of display changes.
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
