/*
 * Reports the calling thread's WGL context and device context, with kind 0 when no context is
 * current.
 */
#include "Util/CurrentGLContext.h"

#include <windows.h>

namespace orxrender {

CurrentGLContext QueryCurrentGLContext() {
  CurrentGLContext out;
  out.context = reinterpret_cast<void*>(wglGetCurrentContext());
  out.display = reinterpret_cast<void*>(wglGetCurrentDC());
  out.kind = out.context ? 1 : 0;
  return out;
}

}  // namespace orxrender
