#include "Util/CurrentGLContext.h"

#include <dlfcn.h>

namespace orxrender {

namespace {

// GLX comes with the GL library the engine links; EGL is looked up only
// when no GLX context is current.
void* glxSymbol(const char* name) { return dlsym(RTLD_DEFAULT, name); }

void* eglSymbol(const char* name) {
  static void* lib = dlopen("libEGL.so.1", RTLD_NOW | RTLD_LOCAL);
  return lib ? dlsym(lib, name) : nullptr;
}

}  // namespace

CurrentGLContext QueryCurrentGLContext() {
  CurrentGLContext out;
  using GetPtr = void* (*)();
  if (auto getContext = reinterpret_cast<GetPtr>(glxSymbol("glXGetCurrentContext"))) {
    auto getDisplay = reinterpret_cast<GetPtr>(glxSymbol("glXGetCurrentDisplay"));
    void* context = getContext();
    if (context && getDisplay) {
      out.context = context;
      out.display = getDisplay();
      out.kind = 2;
      return out;
    }
  }
  auto getContext = reinterpret_cast<GetPtr>(eglSymbol("eglGetCurrentContext"));
  auto getDisplay = reinterpret_cast<GetPtr>(eglSymbol("eglGetCurrentDisplay"));
  if (getContext && getDisplay && getContext()) {
    out.context = getContext();
    out.display = getDisplay();
    out.kind = 3;
  }
  return out;
}

}  // namespace orxrender
