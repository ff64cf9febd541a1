#pragma once
// GL debug output for GL tests: a callback on the current context that
// records every message of type error (or of high severity), so that a test
// can fail on any GL error. Shared by the engine's and the render engine's
// GL tests.
#include <string>

namespace orxoryol_test_support {

// GL debug messages of type error (or high severity) seen since the last reset.
struct GLDebugRecord {
  int errors = 0;
  std::string text;
};
GLDebugRecord& glDebugRecord();

// Enables synchronous debug output on the current context and installs the
// recording callback (a test failure when the context offers no debug output).
void installGLDebugCallback();

}  // namespace orxoryol_test_support
