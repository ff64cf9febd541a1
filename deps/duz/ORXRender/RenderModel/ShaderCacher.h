#pragma once
// The render engine's common shader programs compiled once, when a live
// renderer's render thread starts: every program set-up carries a shared
// locator, so render objects and filters that later create one of them get
// the compiled program from the graphics module's registry. The programs
// live under one resource label until Release. Render thread of the app
// context.
#include <vector>

#include "Gfx/GfxSetup.h"
#include "Gfx/ResourceId.h"

namespace Oryol {
class AppContext;
class Gfx;
}  // namespace Oryol

namespace orxrender {

class ShaderCacher {
 public:
  // The cached programs' set-ups, in creation order.
  static std::vector<Oryol::ShaderSetup> ProgramSetups();

  // Creates the programs under a new resource label (a failed program is
  // the graphics module's to report).
  void MakeCache();
  // Destroys the label's programs; nothing without a cache.
  void Release();
  Oryol::ResourceLabel GetResourceLabel() const { return resourceLabel_; }

  Oryol::AppContext* appContext = nullptr;

 private:
  // The graphics of appContext; an engine assertion without one.
  Oryol::Gfx* gfx() const;

  Oryol::ResourceLabel resourceLabel_ = Oryol::ResourceLabels::Invalid;
};

}  // namespace orxrender
