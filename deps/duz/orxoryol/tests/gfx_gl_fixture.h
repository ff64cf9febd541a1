#pragma once
// An offscreen graphics module on the test thread (real GL: Mesa under X),
// with a GL debug-output callback that fails the test on any GL error.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Core/AppContext.h"
#include "Core/Core.h"
#include "Gfx/Gfx.h"
#include "Gfx/private/gfxState.h"
#include "Gfx/private/gl/gl_impl.h"
#include "gl_debug_callback.h"

namespace orxoryol_gfx_test {

using namespace Oryol;

// The GL debug callback of the shared test support.
using orxoryol_test_support::GLDebugRecord;
using orxoryol_test_support::glDebugRecord;
using orxoryol_test_support::installGLDebugCallback;

class GfxOffscreenTest : public testing::Test {
 protected:
  void SetUp() override { setupGfx(GfxSetup::OffscreenSetup(nullptr)); }
  void TearDown() override { discardGfx(); }

  void setupGfx(const GfxSetup& setup);
  void discardGfx();
  // Frame boundary as an App runs it: pre-run loop, commit, post-run loop.
  void frame();

  std::vector<uint8> read(const Id& pass, int32 w, int32 h, int32 attachment = 0);
  static uint32 rgba(const std::vector<uint8>& px, int32 w, int32 x, int32 y) {
    const uint8* p = &px[(y * w + x) * 4];
    return (uint32(p[0]) << 24) | (uint32(p[1]) << 16) | (uint32(p[2]) << 8) | p[3];
  }

  // Shaders of the tests.
  Id colorShader();    // position Float2 + color0 UByte4N, vs offset, fs tint
  Id textureShader();  // position Float3 + texcoord0 Float2, one fragment sampler

  std::unique_ptr<AppContext> ctx;
  Gfx* gfx = nullptr;
};

}  // namespace orxoryol_gfx_test
