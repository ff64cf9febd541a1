#include <GLFW/glfw3.h>

#include <mutex>

#include "Core/Log.h"
#include "Gfx/DisplayBackend.h"
#include "GlfwDisplayMgr.h"
#include "OffscreenWindowPool.h"
#include "PlatformSetup.h"
#include "av_toolbox/no_throw.h"

namespace cormedia {

namespace {

// Called from GLFW's C code: nothing may be thrown back into it.
void logGlfwError(int code, const char* description) {
  cor::NoThrow([&] { Oryol::Log::Error("GLFW error: '%d', '%s'\n", code, description ? description : ""); });
}

}  // namespace

int PlatformSetupStage1() {
  static std::once_flag once;
  static int result = -1;
  std::call_once(once, [] {
    if (glfwInit() != GLFW_TRUE) {
      // Inside the host editor this must not end the process: the library
      // stays without contexts and its frame requests fail.
      Oryol::Log::Error("glfwDisplayMgr: failed to setup GLFW!\n");
      result = -1;
      return;
    }
    glfwSetErrorCallback(logGlfwError);
    Oryol::_priv::OffscreenWindowPool::Instance().InitPool(kOffscreenWindowCount);
    Oryol::SetDisplayBackend(&Oryol::_priv::glfwDisplayMgr::Make);
    result = 0;
  });
  return result;
}

}  // namespace cormedia
