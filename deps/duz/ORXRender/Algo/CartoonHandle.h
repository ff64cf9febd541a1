// The cartoon handle: the cartoon step writes a finished stylised frame into
// the result buffer, through the frame pipeline. Render thread only.
#pragma once

#include "Algo/HandleStep.h"

namespace orxrender {

class CartoonHandle : public SingleStepHandle {
 public:
  // True at once when initialised for the same size. A missing step logs
  // "Cartoon open failed. errorInfo:" once and gives false; the handle
  // stays initialised for that size.
  bool Init(Oryol::AppContext* context, int width, int height);
  // False when the step failed or is missing (the previous result stays).
  bool Process(Oryol::Gfx* gfx, const Oryol::Id& inputTexture, const std::vector<Oryol::PooledPass*>& passes);
};

}  // namespace orxrender
