#include "Core/AppContext.h"

#include "Core/Core.h"
#include "Gfx/Gfx.h"
#include "Input/Input.h"

namespace Oryol {

AppContext::AppContext() : core_(new Core(this)), gfx_(new Gfx()), input_(new Input()) {}

AppContext::~AppContext() {
  // Their owners ran their teardown in the instance's cleanup step; what is
  // left of it runs now, and it reaches the core, so the core goes last.
  delete gfx_;
  delete input_;
  delete core_;
  platformData.invalidate();
}

void AppContext::SetPlatformData(const Ptr<PlatformData>& data) { platformData = data; }

}  // namespace Oryol
