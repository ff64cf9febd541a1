// GL entry points on Windows: wglGetProcAddress, then the symbol that
// opengl32.dll exports (it exports the OpenGL 1.1 set only).
#include <windows.h>

#include "Gfx/private/gl/glProcLookup.h"

namespace Oryol {
namespace _priv {

namespace {
HMODULE glLibrary = nullptr;
}

glProc glLookupContextProc(const char* name) { return reinterpret_cast<glProc>(wglGetProcAddress(name)); }

glProc glLookupLibraryProc(const char* name) {
  if (!glLibrary) return nullptr;
  return reinterpret_cast<glProc>(GetProcAddress(glLibrary, name));
}

bool glOpenSystemLibrary() {
  if (!glLibrary) glLibrary = LoadLibraryA("opengl32.dll");
  return glLibrary != nullptr;
}

void glCloseSystemLibrary() {
  if (glLibrary) FreeLibrary(glLibrary);
  glLibrary = nullptr;
}

}  // namespace _priv
}  // namespace Oryol
