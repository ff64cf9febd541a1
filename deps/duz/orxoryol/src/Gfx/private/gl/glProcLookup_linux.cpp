// GL entry points on Linux: the current QOpenGLContext's resolver (GLX or
// EGL underneath), else GLX's own look-up; the fallback is the symbol that
// libGL exports.
#include <dlfcn.h>

#include <QOpenGLContext>
#include <mutex>

#include "Gfx/private/gl/glProcLookup.h"

namespace Oryol {
namespace _priv {

namespace {
void* glLibrary = nullptr;
}

glProc glLookupContextProc(const char* name) {
  if (QOpenGLContext* ctx = QOpenGLContext::currentContext()) {
    return reinterpret_cast<glProc>(ctx->getProcAddress(name));
  }
  using getProcFn = glProc (*)(const unsigned char*);
  static getProcFn glxGetProc = reinterpret_cast<getProcFn>(dlsym(RTLD_DEFAULT, "glXGetProcAddressARB"));
  return glxGetProc ? glxGetProc(reinterpret_cast<const unsigned char*>(name)) : nullptr;
}

glProc glLookupLibraryProc(const char* name) {
  if (!glLibrary) return nullptr;
  return reinterpret_cast<glProc>(dlsym(glLibrary, name));
}

bool glOpenSystemLibrary() {
  if (!glLibrary) glLibrary = dlopen("libGL.so.1", RTLD_NOW | RTLD_LOCAL);
  return glLibrary != nullptr;
}

void glCloseSystemLibrary() {
  // The program links the library, so it stays loaded after this.
  if (glLibrary) dlclose(glLibrary);
  glLibrary = nullptr;
}

}  // namespace _priv
}  // namespace Oryol
