/*
 * Holds the OpenGL function pointers and fills them by name. One function list is expanded twice,
 * into the pointer variables and into a table of names and addresses, so the two cannot drift
 * apart. The load opens the system library, resolves the names, closes the library and then asks
 * the context for its version, so a context must be current.
 */
#include "Gfx/private/gl/glEntryPoints.h"

#include <atomic>
#include <cstdio>
#include <mutex>

#include "Gfx/private/gl/gl_impl.h"

namespace Oryol {
namespace _priv {

namespace gl {
#define GL_FUNC(type, name) type name = nullptr;
#include "Gfx/private/gl/glFunctionList.inl"
#undef GL_FUNC
}  // namespace gl

namespace {

struct entryPoint {
  const char* name;
  glProc* ptr;
};

const entryPoint kEntryPoints[] = {
#define GL_FUNC(type, name) {#name, reinterpret_cast<glProc*>(&gl::name)},
#include "Gfx/private/gl/glFunctionList.inl"
#undef GL_FUNC
};

constexpr int kNumEntryPoints = static_cast<int>(sizeof(kEntryPoints) / sizeof(kEntryPoints[0]));
// Adding or removing an entry in the function list stops the build until this number is changed
// too.
static_assert(kNumEntryPoints == 287, "the OpenGL 3.3 set beyond 1.1 plus ARB_debug_output");

std::once_flag loadOnce;
std::atomic<int> loadCount{0};

}  // namespace

void resolveGLFunctions(glProcLookupFn lookup, glProcLookupFn fallback) {
  for (const entryPoint& e : kEntryPoints) {
    glProc p = lookup ? lookup(e.name) : nullptr;
    if (!p && fallback) p = fallback(e.name);
    *e.ptr = p;
  }
}

int checkGLVersion(int major, int minor) {
  // Both parts fold into one number: 3.2 gives 32 and fails, 3.3 gives 33 and 4.0 gives 40, and
  // both pass.
  if (major * 10 + minor >= 33) return 1;
  std::fprintf(stderr, "Error: OpenGL version 3.3 not supported.\n");
  std::fprintf(stderr, "       Your version is %d.%d.\n", major, minor);
  std::fprintf(stderr, "       Try updating your graphics driver.\n");
  return 0;
}

int loadGLEntryPoints() {
  glOpenSystemLibrary();
  resolveGLFunctions(&glLookupContextProc, &glLookupLibraryProc);
  glCloseSystemLibrary();
  GLint major = 0, minor = 0;
  ::glGetIntegerv(GL_MAJOR_VERSION, &major);
  ::glGetIntegerv(GL_MINOR_VERSION, &minor);
  return checkGLVersion(major, minor);
}

void loadGLEntryPointsOnce() {
  std::call_once(loadOnce, [] {
    loadGLEntryPoints();
    loadCount.fetch_add(1);
  });
}

int glEntryPointLoadCount() { return loadCount.load(); }

int glNumEntryPoints() { return kNumEntryPoints; }

const char* glEntryPointName(int index) {
  return (index >= 0 && index < kNumEntryPoints) ? kEntryPoints[index].name : nullptr;
}

void* glEntryPointAddress(int index) {
  // Null stands for an index outside the table as well as for a name that was not resolved.
  return (index >= 0 && index < kNumEntryPoints) ? reinterpret_cast<void*>(*kEntryPoints[index].ptr) : nullptr;
}

}  // namespace _priv
}  // namespace Oryol
