#pragma once
// The graphics state of one Gfx: created by Gfx::Setup, destroyed by Discard.
#include "Core/RunLoop.h"
#include "Gfx/GfxSetup.h"
#include "Gfx/GfxTypes.h"
#include "Gfx/private/gfxPointers.h"
#include "Gfx/private/gfxResourceContainer.h"
#include "Gfx/private/gl/glRenderer.h"
#include <memory>

#include "Gfx/DisplayBackend.h"
#include "Gfx/private/displayMgrBase.h"

namespace Oryol {
namespace _priv {

struct gfxState {
  GfxSetup gfxSetup;
  GfxFrameStats frameStats;
  RunLoop::Id displayCheckId = RunLoop::InvalidId;
  // The installed back end's display manager (Qt's by default).
  std::unique_ptr<displayMgrBase> displayManager = MakeDisplayManager();
  glRenderer renderer;
  gfxResourceContainer resourceContainer;
  gfxPointers pointers;
};

}  // namespace _priv
}  // namespace Oryol
