#pragma once
// The OpenGL context current on the calling thread, for sharing GL objects
// with OpenCL: its handle, its display (or device-context) handle and the
// window-system kind (1 WGL device context, 2 GLX display, 3 EGL display).
// One implementation per platform: CurrentGLContext_linux.cpp (GLX, else
// EGL), CurrentGLContext_win.cpp (WGL).
#include <cstdint>

namespace orxrender {

struct CurrentGLContext {
  void* context = nullptr;
  void* display = nullptr;
  int32_t kind = 0;
};

// The calling thread's current context; all null when none is current.
CurrentGLContext QueryCurrentGLContext();

}  // namespace orxrender
