/*
 * Lends the engine's graphics set-up an OpenGL context by taking a hidden window from the shared
 * pool, and returns the window when the display is discarded. The base class holds the validity
 * state: set-up turns it on first and each failing path turns it off again, so a valid display
 * holds a window.
 */
#include "GlfwDisplayMgr.h"

#include <GLFW/glfw3.h>

#include <mutex>

#include "Core/Assertion.h"
#include "Core/Log.h"
#include "Gfx/DisplayBackend.h"
#include "Gfx/GLFunctions.h"
#include "OffscreenWindowPool.h"

namespace Oryol {
namespace _priv {

namespace {
std::once_flag gGLSetupOnce;
}

std::unique_ptr<displayMgrBase> glfwDisplayMgr::Make() { return std::make_unique<glfwDisplayMgr>(); }

glfwDisplayMgr::~glfwDisplayMgr() {
  if (IsDisplayValid()) DiscardDisplay();
}

void glfwDisplayMgr::SetupDisplay(const GfxSetup& setup, const gfxPointers& ptrs) {
  o_assert_msg(!this->IsDisplayValid(), "!this->IsDisplayValid()");
  displayMgrBase::SetupDisplay(setup, ptrs);
  if (!setup.Offscreen) {
    Log::Error("glfwDisplayMgr: only off-screen displays are supported\n");
    displayMgrBase::DiscardDisplay();
    return;
  }
  GLFWwindow* window = OffscreenWindowPool::Instance().Acquire();
  if (!window) {
    // The pool has said why; this graphics set-up fails, the process goes on.
    displayMgrBase::DiscardDisplay();
    return;
  }
  window_ = window;
  glfwMakeContextCurrent(window_);
  // This set-up works on the current context, so it has to follow glfwMakeContextCurrent; the flag
  // lets later displays skip it.
  std::call_once(gGLSetupOnce, [] { SetupGLOnCurrentContext(); });
  displayAttrs.FramebufferWidth = setup.Width;
  displayAttrs.FramebufferHeight = setup.Height;
  displayAttrs.WindowWidth = setup.Width;
  displayAttrs.WindowHeight = setup.Height;
  displayAttrs.WindowPosX = 0;
  displayAttrs.WindowPosY = 0;
}

void glfwDisplayMgr::DiscardDisplay() {
  o_assert_msg(this->IsDisplayValid(), "this->IsDisplayValid()");
  o_assert_msg(nullptr != window_, "nullptr != window_");
  // A context can be current on only one thread at a time, so it is detached before another thread
  // can acquire the window.
  glfwMakeContextCurrent(nullptr);
  OffscreenWindowPool::Instance().Release(window_);
  window_ = nullptr;
  displayMgrBase::DiscardDisplay();
}

void glfwDisplayMgr::Present() {
  if (window_) ::glFlush();
}

void glfwDisplayMgr::glBindDefaultFramebuffer() { gl::glBindFramebuffer(GL_FRAMEBUFFER, 0); }

void glfwDisplayMgr::makeCurrent() {
  if (window_) glfwMakeContextCurrent(window_);
}

}  // namespace _priv
}  // namespace Oryol
