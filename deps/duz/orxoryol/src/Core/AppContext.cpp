#include "Core/AppContext.h"

#include "Core/Core.h"
#include "Gfx/Gfx.h"
#include "Input/Input.h"

namespace Oryol {

AppContext::AppContext() : core_(new Core(this)), gfx_(new Gfx()), input_(new Input()) {}

AppContext::~AppContext() {
  delete core_;
  // Their owners ran their teardown in the instance's cleanup step.
  delete gfx_;
  delete input_;
  platformData.invalidate();
}

void AppContext::SetPlatformData(const Ptr<PlatformData>& data) { platformData = data; }

}  // namespace Oryol
