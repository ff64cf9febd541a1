#pragma once
// OpenGL declarations of the GL back end. Functions of OpenGL 1.0/1.1 are
// linked directly (call them as ::glClear); everything newer goes through the
// process-wide pointer table in namespace gl (call them as gl::glBindBuffer),
// filled once by loadGLEntryPoints.
#include <GL/gl.h>
#include <GL/glext.h>

namespace Oryol {
namespace _priv {
namespace gl {
#define GL_FUNC(type, name) extern type name;
#include "Gfx/private/gl/glFunctionList.inl"
#undef GL_FUNC
}  // namespace gl
}  // namespace _priv
}  // namespace Oryol
