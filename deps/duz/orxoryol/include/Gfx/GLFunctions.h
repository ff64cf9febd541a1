#pragma once
// The engine's loaded OpenGL entry points for code that works on GL directly
// (texture uploads, bindings outside the graphics module): OpenGL 1.0/1.1 as
// ::glXxx, newer functions as Oryol::gl::glXxx. The table is filled when the
// first graphics module is set up. After such work, call
// Gfx::ResetStateCache so that the module forgets the GL state it cached.
#include "Gfx/private/gl/gl_impl.h"

namespace Oryol {
namespace gl = _priv::gl;
}  // namespace Oryol
