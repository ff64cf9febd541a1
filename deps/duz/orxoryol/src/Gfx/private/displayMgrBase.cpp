/*
 * Holds the display attributes and passes display changes on to subscribers. SetupDisplay and
 * DiscardDisplay must alternate, and the display has to be discarded before the object is
 * destroyed. Changes are announced either at once by ModifyDisplay or by checkFramebufferSize,
 * which compares the current size with the last one it recorded.
 */
#include "Gfx/private/displayMgrBase.h"

#include "Core/Assertion.h"

namespace Oryol {
namespace _priv {

displayMgrBase::~displayMgrBase() { o_assert(!this->displayValid); }

void displayMgrBase::SetupDisplay(const GfxSetup& setup, const gfxPointers& ptrs) {
  o_assert(!this->displayValid);
  displayValid = true;
  gfxSetup = setup;
  displayAttrs = DisplayInfo::FromSetup(setup);
  pointers = ptrs;
  // Recording the initial size keeps the first checkFramebufferSize from announcing a change that
  // did not happen.
  lastFramebufferWidth = displayAttrs.FramebufferWidth;
  lastFramebufferHeight = displayAttrs.FramebufferHeight;
}

void displayMgrBase::DiscardDisplay() {
  o_assert(this->displayValid);
  displayValid = false;
  pointers = gfxPointers();
}

void displayMgrBase::ModifyDisplay(const GfxSetup& setup) {
  o_assert(this->displayValid);
  displayAttrs = DisplayInfo::FromSetup(setup);
  notifyEventHandlers(GfxEvent(GfxEvent::DisplayModified, displayAttrs));
}

uint32 displayMgrBase::Subscribe(eventHandler handler) {
  // Ids come from a rising counter and are not handed out again after Unsubscribe, short of 32-bit
  // wraparound.
  const uint32 id = nextHandlerId++;
  handlers.Add(id, std::move(handler));
  return id;
}

void displayMgrBase::Unsubscribe(uint32 id) {
  // Unknown or already removed ids are ignored, so unsubscribing twice does no harm.
  if (handlers.Contains(id)) handlers.Erase(id);
}

void displayMgrBase::checkFramebufferSize() {
  if (displayAttrs.FramebufferWidth == lastFramebufferWidth &&
      displayAttrs.FramebufferHeight == lastFramebufferHeight) {
    return;
  }
  lastFramebufferWidth = displayAttrs.FramebufferWidth;
  lastFramebufferHeight = displayAttrs.FramebufferHeight;
  notifyEventHandlers(GfxEvent(GfxEvent::DisplayModified, displayAttrs));
}

void displayMgrBase::notifyEventHandlers(const GfxEvent& event) {
  for (int32 i = 0; i < handlers.Size(); i++) {
    // Calling an empty std::function would throw, so a handler subscribed empty is passed over.
    if (handlers.ValueAtIndex(i)) handlers.ValueAtIndex(i)(event);
  }
}

}  // namespace _priv
}  // namespace Oryol
