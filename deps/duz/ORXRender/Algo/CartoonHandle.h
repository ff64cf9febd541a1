// The cartoon handle: the cartoon module (rir::CartoonStyle) writes a
// finished stylised frame into the result buffer, through the frame
// pipeline. Render thread only.
#pragma once

#include <memory>

#include "Algo/HandleStep.h"
#include "rir/cartoon_style.h"

namespace orxrender {

class CartoonHandle : public SingleStepHandle {
 public:
  // True at once when initialised for the same size. A module that does
  // not open logs "Cartoon open failed. errorInfo:" and gives false; the
  // handle stays uninitialised, so the next frame tries again.
  bool Init(Oryol::AppContext* context, int width, int height);
  // False when the step failed (the previous result stays).
  bool Process(Oryol::Gfx* gfx, const Oryol::Id& inputTexture, const std::vector<Oryol::PooledPass*>& passes);

  // The four floats the filter uploads with its drawing program (the
  // handle never reads them).
  float shaderParams_[4] = {1.0f, 1.0f, 0.0f, 0.0f};

 private:
  std::shared_ptr<rir::CartoonStyle> cartoon_;
};

}  // namespace orxrender
