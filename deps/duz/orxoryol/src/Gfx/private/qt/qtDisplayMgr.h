#pragma once
// The Qt display manager: the GL context and default framebuffer of a
// graphics module, either through the App's Qt bridge (the widget shows the
// frames) or on an own context over a pooled offscreen surface.
#include "Core/RunLoop.h"
#include "Gfx/private/displayMgrBase.h"

class QOpenGLContext;
class QOffscreenSurface;
class QOpenGLDebugLogger;
class QOpenGLFunctions_3_3_Core;

namespace Oryol {
namespace _priv {

class qtBridge;

class qtDisplayMgr : public displayMgrBase {
 public:
  qtDisplayMgr() = default;
  ~qtDisplayMgr() override;

  void SetupDisplay(const GfxSetup& setup, const gfxPointers& ptrs) override;
  void DiscardDisplay() override;
  void Present() override;
  void glBindDefaultFramebuffer() override;
  // Binds the default framebuffer for reading (GL_READ_FRAMEBUFFER). A
  // multisampled bridge frame is resolved first and its resolved copy bound,
  // since multisampled images cannot be read.
  void glBindDefaultReadFramebuffer() override;
  bool QuitRequested() const override { return false; }
  // Offscreen mode: makes the own context current on the calling thread
  // (before teardown, which may run where another context was current).
  void makeCurrent() override;
  // The per-frame check: follows bridge resizes and announces size changes.
  void CheckDisplay() override;

  bool isOffscreen() const { return offscreen; }
  QOpenGLContext* glContext() const { return context; }
  qtBridge* bridge() const { return bridge_; }

 private:
  void pollFramebufferSize();
  void createDebugLogger();
  void setupOffscreen(const GfxSetup& setup);
  void setupBridge(const GfxSetup& setup);

  qtBridge* bridge_ = nullptr;
  RunLoop::Id pollId = RunLoop::InvalidId;
  QOpenGLDebugLogger* debugLogger = nullptr;
  bool offscreen = false;
  QOpenGLContext* context = nullptr;
  QOffscreenSurface* surface = nullptr;
  QOpenGLFunctions_3_3_Core* functions = nullptr;
};

}  // namespace _priv
}  // namespace Oryol
