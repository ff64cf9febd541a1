/*
 * Gives a graphics module its GL 3.3 context and default framebuffer in one of two modes, chosen
 * once in SetupDisplay. Offscreen mode creates and owns a context over a surface borrowed from a
 * pool, while bridge mode uses the display of the application's Qt bridge. The offscreen flag then
 * steers presenting, framebuffer binding and teardown. In bridge mode a run loop callback records
 * the framebuffer size in displayAttrs, and CheckDisplay later acts on a change. The debug logger
 * and the GL entry points are set up only once a context is current.
 */
#include "Gfx/private/qt/qtDisplayMgr.h"

#include <QCoreApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLDebugLogger>
#include <QOpenGLFunctions_3_3_Core>
#include <QSurfaceFormat>
#include <QThread>

#include "Core/AppContext.h"
#include "Core/Assertion.h"
#include "Core/Core.h"
#include "Core/Log.h"
#include "Core/private/qt/qtBridge.h"
#include "Core/private/qt/qtPlatform.h"
#include "Gfx/private/gl/glCaps.h"
#include "Gfx/private/gl/glEntryPoints.h"
#include "Gfx/private/gl/glRenderer.h"

namespace Oryol {
namespace _priv {

// The guard is needed because a failed set-up or an earlier discard leaves no display, and the
// bridge branch of DiscardDisplay asserts that there is one.
qtDisplayMgr::~qtDisplayMgr() {
  if (IsDisplayValid()) DiscardDisplay();
}

// QOpenGLDebugLogger::initialize works on the current context, so both set-up paths call this
// after making theirs current. Logging is not started; messages collect in GL's own debug log
// until DiscardDisplay reads them.
void qtDisplayMgr::createDebugLogger() {
  debugLogger = new QOpenGLDebugLogger();
  debugLogger->initialize();
}

void qtDisplayMgr::SetupDisplay(const GfxSetup& setup, const gfxPointers& ptrs) {
  o_assert(!this->IsDisplayValid());
  o_assert(this->bridge_ == nullptr);
  // Runs before either mode is set up, which is why the failure paths of setupOffscreen undo it
  // with the base class's DiscardDisplay.
  displayMgrBase::SetupDisplay(setup, ptrs);
  if (setup.Offscreen) {
    setupOffscreen(setup);
  } else {
    setupBridge(setup);
  }
}

void qtDisplayMgr::setupOffscreen(const GfxSetup& setup) {
  // The argument asks for a multisampled surface: false for a sample count of 1, true for 4.
  QOffscreenSurface* surf = OffscreenSurfacePoolAcquire(setup.SampleCount > 1);
  if (!surf) {
    // Every pooled surface is in use: this display cannot exist, and the
    // graphics module reports itself invalid instead of ending the program.
    Log::Error("Offscreen surface resource insufficient!\n");
    displayMgrBase::DiscardDisplay();
    return;
  }
  QSurfaceFormat format = QSurfaceFormat::defaultFormat();
  format.setRedBufferSize(PixelFormat::NumBits(setup.ColorFormat, PixelChannel::Red));
  format.setGreenBufferSize(PixelFormat::NumBits(setup.ColorFormat, PixelChannel::Green));
  format.setBlueBufferSize(PixelFormat::NumBits(setup.ColorFormat, PixelChannel::Blue));
  format.setAlphaBufferSize(PixelFormat::NumBits(setup.ColorFormat, PixelChannel::Alpha));
  format.setDepthBufferSize(PixelFormat::NumBits(setup.DepthFormat, PixelChannel::Depth));
  format.setStencilBufferSize(PixelFormat::NumBits(setup.DepthFormat, PixelChannel::Stencil));
  if (setup.SampleCount > 1) format.setSamples(setup.SampleCount);
  format.setVersion(3, 3);
  format.setOption(QSurfaceFormat::DebugContext, true);

  // A context is only good when it can be made current on the surface and
  // then answers: a format the pooled surface cannot take makes the driver
  // refuse quietly, so creation is checked by asking for the GL version.
  auto createContext = [&](const QSurfaceFormat* fmt) -> QOpenGLContext* {
    QOpenGLContext* c = new QOpenGLContext();
    // Has to come before create(), which is where Qt applies the share context.
    if (setup.SharedContext) c->setShareContext(setup.SharedContext);
    if (fmt) c->setFormat(*fmt);
    // On success the context is returned while still current, and the logger and entry point
    // set-up further down depend on that.
    if (c->create() && c->makeCurrent(surf)) {
      // versionFunctions gives null when the context cannot offer the 3.3 core functions, so this
      // also rejects a context of too low a version.
      QOpenGLFunctions_3_3_Core* f = c->versionFunctions<QOpenGLFunctions_3_3_Core>();
      if (f && f->initializeOpenGLFunctions() && f->glGetString(GL_VERSION) != nullptr) return c;
      // The surface has to be let go before the context is deleted, so that the second attempt can
      // use it.
      c->doneCurrent();
    }
    delete c;
    return nullptr;
  };
  if (setup.SharedContext) {
    Log::Info("offscreen context create with shared context: %p\n", static_cast<void*>(setup.SharedContext));
  }
  QOpenGLContext* ctx = createContext(&format);
  if (!ctx) {
    Log::Info("offscreen context create failed, recreate with default format: %p\n",
              static_cast<void*>(setup.SharedContext));
    // The surface's own format (it was made from the default format), with
    // the version and debug output asked for.
    QSurfaceFormat fallback = surf->format();
    fallback.setVersion(3, 3);
    fallback.setProfile(QSurfaceFormat::CoreProfile);
    fallback.setOption(QSurfaceFormat::DebugContext, true);
    ctx = createContext(&fallback);
  }
  const bool success = ctx != nullptr;
  Log::Info("is offscreen context valid: %s, surface valid: %s\n", (ctx && ctx->isValid()) ? "yes" : "no",
            surf->isValid() ? "yes" : "no");
  if (!success) {
    // The driver gives no usable context: the display stays invalid.
    Log::Error("offscreen context cannot be created or made current\n");
    OffscreenSurfacePoolRelease(surf);
    // The base version is called on purpose: offscreen is still false here, so this class's own
    // DiscardDisplay would take the bridge branch and hit its asserts.
    displayMgrBase::DiscardDisplay();
    return;
  }
  // A context's share group belongs to the thread that made it, and the last
  // context leaving the group on another thread only posts the group's
  // deletion to that thread: a render thread that has ended by then never
  // runs it. A group made here goes to the application's thread, which
  // deletes it at once when the display is discarded there and runs the
  // posted deletion otherwise.
  QOpenGLContextGroup* group = ctx->shareGroup();
  // Qt lets an object be moved only from the thread it belongs to, hence the thread test. With a
  // shared context the group was made by someone else and stays where it is.
  if (!setup.SharedContext && group != nullptr && group->thread() == QThread::currentThread() &&
      QCoreApplication::instance() != nullptr)
    group->moveToThread(QCoreApplication::instance()->thread());
  createDebugLogger();
  functions = ctx->versionFunctions<QOpenGLFunctions_3_3_Core>();
  o_assert(functions != nullptr);
  // The members are filled only after every failure exit, so a failed set-up leaves them null.
  surface = surf;
  context = ctx;
  loadGLEntryPointsOnce();
  glCaps::Setup(glCaps::DesktopCore);
  offscreen = true;
}

void qtDisplayMgr::setupBridge(const GfxSetup& setup) {
  // Bridge mode needs the application to have installed its bridge, with GL already initialised,
  // before the graphics module is set up.
  o_assert(appContext != nullptr);
  const Ptr<PlatformData>& platformData = appContext->GetPlatformData();
  o_assert(platformData != nullptr);
  bridge_ = platformData->bridge;
  o_assert(bridge_ != nullptr);
  o_assert(bridge_->isGLInited());
  qtBridge::DisplayParam param;
  param.redBits = PixelFormat::NumBits(setup.ColorFormat, PixelChannel::Red);
  param.greenBits = PixelFormat::NumBits(setup.ColorFormat, PixelChannel::Green);
  param.blueBits = PixelFormat::NumBits(setup.ColorFormat, PixelChannel::Blue);
  param.alphaBits = PixelFormat::NumBits(setup.ColorFormat, PixelChannel::Alpha);
  param.depthBits = PixelFormat::NumBits(setup.DepthFormat, PixelChannel::Depth);
  param.stencilBits = PixelFormat::NumBits(setup.DepthFormat, PixelChannel::Stencil);
  // Counts of 0 and 1 both mean no multisampling and become 0; a count of 4 is passed on as 4.
  param.samples = setup.SampleCount < 2 ? 0 : setup.SampleCount;
  param.majorVersion = 3;
  param.minorVersion = 3;
  bridge_->createDisplay(param);
  // The callback captures this, so DiscardDisplay has to remove it by pollId before the object
  // goes away.
  pollId = appContext->core()->PreRunLoop()->Add([this] { pollFramebufferSize(); });
  bridge_->makeCurrent();
  bridge_->bindBackFramebuffer();
  createDebugLogger();
  loadGLEntryPointsOnce();
  int32 w = 0, h = 0;
  double dpr = 1.0;
  bridge_->getFramebufferSize(&w, &h, &dpr);
  Log::Info("framebuffer size: %dx%d, devicePixelRatio: %.2f\n", w, h, dpr);
  displayAttrs.FramebufferWidth = w;
  displayAttrs.FramebufferHeight = h;
  displayAttrs.DevicePixelRatio = dpr;
  displayAttrs.WindowPosX = 0;
  displayAttrs.WindowPosY = 0;
  // The window size is the framebuffer size as reported, not divided by the pixel ratio: 1600x1200
  // at a ratio of 2.0 gives a window of 1600x1200.
  displayAttrs.WindowWidth = w;
  displayAttrs.WindowHeight = h;
  glCaps::Setup(glCaps::DesktopCore);
}

// Only records the current size. Resizing the display is left to CheckDisplay, so it happens at a
// defined point of the frame and not inside the run loop callback.
void qtDisplayMgr::pollFramebufferSize() {
  if (!bridge_) return;
  int32 w = 0, h = 0;
  double dpr = 1.0;
  bridge_->getFramebufferSize(&w, &h, &dpr);
  displayAttrs.FramebufferWidth = w;
  displayAttrs.FramebufferHeight = h;
  displayAttrs.DevicePixelRatio = dpr;
  displayAttrs.WindowWidth = w;
  displayAttrs.WindowHeight = h;
  displayAttrs.WindowPosX = 0;
  displayAttrs.WindowPosY = 0;
}

void qtDisplayMgr::CheckDisplay() {
  if (!offscreen && bridge_) {
    // Compares the polled size with the last one handled, before the base class's
    // checkFramebufferSize gets its turn.
    if (displayAttrs.FramebufferWidth != lastFramebufferWidth ||
        displayAttrs.FramebufferHeight != lastFramebufferHeight) {
      Log::Info("size changed, %dx%d => %dx%d\n", lastFramebufferWidth, lastFramebufferHeight,
                displayAttrs.FramebufferWidth, displayAttrs.FramebufferHeight);
      bridge_->resizeDisplay(displayAttrs.FramebufferWidth, displayAttrs.FramebufferHeight);
      // After a resize the bindings in the context may no longer match what the renderer
      // remembers, so its cache is dropped and state is set anew.
      if (pointers.renderer) pointers.renderer->resetStateCache();
    }
  }
  checkFramebufferSize();
}

// Does nothing in bridge mode, where the bridge manages its own context.
void qtDisplayMgr::makeCurrent() {
  if (offscreen && context && surface) context->makeCurrent(surface);
}

void qtDisplayMgr::Present() {
  if (offscreen) {
    // There is no window to swap offscreen. The flush hands the queued commands to the driver, so
    // the frame gets finished without further calls.
    functions->glFlush();
    return;
  }
  o_assert(this->IsDisplayValid());
  bridge_->present();
}

void qtDisplayMgr::glBindDefaultFramebuffer() {
  if (offscreen) {
    // The default framebuffer is asked from Qt because it is not 0 on every platform.
    functions->glBindFramebuffer(GL_FRAMEBUFFER, context->defaultFramebufferObject());
    return;
  }
  o_assert(this->IsDisplayValid());
  bridge_->bindBackFramebuffer();
}

void qtDisplayMgr::glBindDefaultReadFramebuffer() {
  glBindDefaultFramebuffer();
  if (offscreen) return;
  const qtBridge::FBO back = bridge_->backFBO();
  // Without a multisampled colour buffer there is nothing to resolve, and the bind above has
  // already set the read target as well.
  if (!back.colorRenderbuffer || !back.resolveFramebuffer) return;
  QOpenGLFunctions_3_3_Core* gl = bridge_->glFuncs();
  gl->glBindFramebuffer(GL_READ_FRAMEBUFFER, back.framebuffer);
  gl->glBindFramebuffer(GL_DRAW_FRAMEBUFFER, back.resolveFramebuffer);
  // Source and destination rectangles are equal because GL does not scale when it resolves
  // samples. Only colour is copied, so depth cannot be read back this way.
  gl->glBlitFramebuffer(0, 0, back.width, back.height, 0, 0, back.width, back.height, GL_COLOR_BUFFER_BIT,
                        GL_NEAREST);
  // Drawing returns to the multisampled framebuffer while reading stays on the resolved copy, so
  // later draws still land in the real frame.
  gl->glBindFramebuffer(GL_DRAW_FRAMEBUFFER, back.framebuffer);
  gl->glBindFramebuffer(GL_READ_FRAMEBUFFER, back.resolveFramebuffer);
}

void qtDisplayMgr::DiscardDisplay() {
  if (debugLogger) {
    // Reading GL's log needs a current context; with neither logging active nor a context current,
    // the dump is empty. This has to happen before the context is torn down below.
    const QList<QOpenGLDebugMessage> messages =
        debugLogger->isLogging() || QOpenGLContext::currentContext() ? debugLogger->loggedMessages()
                                                                     : QList<QOpenGLDebugMessage>();
    Log::Info("==== start dump gl message ===\n");
    for (const QOpenGLDebugMessage& m : messages) Log::Info("%s\n", m.message().toUtf8().constData());
    Log::Info("==== end dump gl message finish ===\n");
    delete debugLogger;
    debugLogger = nullptr;
  }
  if (offscreen) {
    // The context lets go of the surface before the pool gets it back, since another display may
    // acquire it straight away.
    if (context) context->doneCurrent();
    OffscreenSurfacePoolRelease(surface);
    surface = nullptr;
    delete context;
    context = nullptr;
    functions = nullptr;
    offscreen = false;
  } else {
    o_assert(this->IsDisplayValid());
    o_assert(nullptr != this->bridge_);
    // The poll callback goes first, so that it cannot ask the bridge for a size after the display
    // is destroyed.
    if (pollId != RunLoop::InvalidId && appContext && appContext->core()->PreRunLoop()) {
      appContext->core()->PreRunLoop()->Remove(pollId);
    }
    pollId = RunLoop::InvalidId;
    bridge_->destroyDisplay();
    // The bridge belongs to the platform data, so the pointer is cleared and nothing is deleted.
    bridge_ = nullptr;
  }
  displayMgrBase::DiscardDisplay();
}

}  // namespace _priv
}  // namespace Oryol
