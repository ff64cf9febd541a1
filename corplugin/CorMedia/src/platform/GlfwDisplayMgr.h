#pragma once
// The engine's display manager over the GLFW window pool: an off-screen
// graphics set-up borrows a pooled hidden window and makes its context
// current on the thread that sets graphics up; discarding gives it back.
// Visible windows are not supported (the library has none).
#include <memory>

#include "Gfx/private/displayMgrBase.h"

struct GLFWwindow;

namespace Oryol {
namespace _priv {

class glfwDisplayMgr : public displayMgrBase {
 public:
  glfwDisplayMgr() = default;
  ~glfwDisplayMgr() override;

  // Without a free window (or for a visible set-up) the display stays
  // invalid, so that the graphics set-up reports failure.
  void SetupDisplay(const GfxSetup& setup, const gfxPointers& ptrs) override;
  void DiscardDisplay() override;
  // glFlush: an off-screen display is never swapped.
  void Present() override;
  void glBindDefaultFramebuffer() override;
  bool QuitRequested() const override { return false; }
  void makeCurrent() override;
  // No GLFW event polling for an off-screen display.
  void ProcessSystemEvents() {}

  GLFWwindow* window() const { return window_; }

  // The factory that platform set-up stage 1 installs.
  static std::unique_ptr<displayMgrBase> Make();

 private:
  GLFWwindow* window_ = nullptr;
};

}  // namespace _priv
}  // namespace Oryol
