// The underwater colour restoration handle: the underwater correction
// module (rir::UnderwaterCorrection2) on every frame of the underwater
// filter, through the frame pipeline. Init accepts any size and opens the
// module for it; a module that does not open logs its line once and every
// frame then keeps the black result. Render thread only.
#pragma once

#include <memory>

#include "Algo/HandleStep.h"
#include "rir/underwater_correction.h"

namespace orxrender {

class ColorRestorationUnderWaterHandle : public SingleStepHandle {
 public:
  // True at once when initialised for the same size; otherwise rebuilds
  // (also after a failed open, which is logged and not returned).
  bool Init(Oryol::AppContext* context, int width, int height);
  // Always true; a failing step is logged and the previous result stays.
  bool Process(Oryol::Gfx* gfx, const Oryol::Id& inputTexture, const std::vector<Oryol::PooledPass*>& passes);

 private:
  std::shared_ptr<rir::UnderwaterCorrection2> underWaterCorrection_;
};

}  // namespace orxrender
