/*
 * Collects GL errors and high-severity messages in one process-wide record, which the callback
 * fills and tests read through glDebugRecord. A GL context must be current before installing.
 */
#include "gl_debug_callback.h"

#include <gtest/gtest.h>

#include "Gfx/private/gl/gl_impl.h"

namespace orxoryol_test_support {

namespace {

void GLAPIENTRY onGLDebugMessage(GLenum /*source*/, GLenum type, GLuint /*id*/, GLenum severity,
                                 GLsizei /*length*/, const GLchar* message, const void* /*user*/) {
  if (type == GL_DEBUG_TYPE_ERROR || severity == GL_DEBUG_SEVERITY_HIGH) {
    glDebugRecord().errors++;
    glDebugRecord().text += message;
    glDebugRecord().text += "\n";
  }
}

void install() {
  using namespace Oryol::_priv;
  // On failure this returns from install before a null pointer is called.
  ASSERT_NE(gl::glDebugMessageCallbackARB, nullptr);
  ::glEnable(GL_DEBUG_OUTPUT);
  ::glEnable(GL_DEBUG_OUTPUT_SYNCHRONOUS);
  // An empty id list with GL_DONT_CARE throughout enables every message.
  gl::glDebugMessageControlARB(GL_DONT_CARE, GL_DONT_CARE, GL_DONT_CARE, 0, nullptr, GL_TRUE);
  gl::glDebugMessageCallbackARB(&onGLDebugMessage, nullptr);
}

}  // namespace

GLDebugRecord& glDebugRecord() {
  static GLDebugRecord record;
  return record;
}

void installGLDebugCallback() { install(); }

}  // namespace orxoryol_test_support
