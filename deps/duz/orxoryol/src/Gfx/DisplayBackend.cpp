/*
 * Picks the display manager: the factory set by SetDisplayBackend() or, without one, the Qt
 * implementation.
 */
#include "Gfx/DisplayBackend.h"

#include <atomic>

#include "Gfx/private/gl/glCaps.h"
#include "Gfx/private/gl/glEntryPoints.h"
#include "Gfx/private/qt/qtDisplayMgr.h"

namespace Oryol {

namespace {
std::atomic<DisplayManagerFactory> gFactory{nullptr};
}

void SetDisplayBackend(DisplayManagerFactory factory) { gFactory.store(factory); }

DisplayManagerFactory GetDisplayBackend() { return gFactory.load(); }

std::unique_ptr<_priv::displayMgrBase> MakeDisplayManager() {
  // One load serves both test and call, so a concurrent SetDisplayBackend(nullptr) cannot slip in
  // between.
  if (DisplayManagerFactory f = gFactory.load()) return f();
  return std::make_unique<_priv::qtDisplayMgr>();
}

void SetupGLOnCurrentContext() {
  _priv::loadGLEntryPointsOnce();
  _priv::glCaps::Setup(_priv::glCaps::DesktopCore);
}

}  // namespace Oryol
