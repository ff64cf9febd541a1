#pragma once
// Test App that sets up the bridge's display and draws a known pattern.
#include <gtest/gtest.h>

#include <QImage>
#include <QOpenGLFunctions_3_3_Core>
#include <QtTest/QTest>
#include <atomic>
#include <functional>
#include <memory>

#include "Core/App.h"
#include "Core/AppContext.h"
#include "Core/Core.h"
#include "render_thread_call.h"
#include "Core/private/qt/OryolWidget.h"
#include "Core/private/qt/qtBridge.h"
#include "llog_testing/wait_limit.h"

namespace orxoryol_test {

using namespace Oryol;
using _priv::qtBridge;

constexpr int kWaitMs = 20000;  // hang guard only

// An App that sets up the bridge's display in its init step and otherwise
// does what the test posts to its render thread.
class BridgeApp : public App {
 public:
  explicit BridgeApp(int samples) { param.samples = samples; }
  ~BridgeApp() override {
    if (IsMainLoopRunning()) StopMainLoop();
  }

  AppState::Code OnInit() override {
    bridgePtr()->createDisplay(param);
    running = true;
    return AppState::Running;
  }
  AppState::Code OnRunning() override { return AppState::Running; }
  AppState::Code OnCleanup() override {
    bridgePtr()->destroyDisplay();
    return App::OnCleanup();
  }

  // Runs f on the render thread and waits, keeping the GUI thread's events
  // flowing.
  bool run(std::function<void()> f) { return orxtest::RunOnRenderThread(core(), std::move(f), kWaitMs); }

  // Left half red, right half blue, bottom quarter (GL rows 0..h/4) green;
  // then present.
  void drawAndPresent() {
    qtBridge* b = bridgePtr();
    QOpenGLFunctions_3_3_Core* gl = b->glFuncs();
    const qtBridge::FBO back = b->backFBO();
    const int w = back.width, h = back.height;
    b->bindBackFramebuffer();
    gl->glViewport(0, 0, w, h);
    gl->glEnable(GL_SCISSOR_TEST);
    gl->glScissor(0, 0, w / 2, h);
    gl->glClearColor(1.f, 0.f, 0.f, 1.f);
    gl->glClear(GL_COLOR_BUFFER_BIT);
    gl->glScissor(w / 2, 0, w - w / 2, h);
    gl->glClearColor(0.f, 0.f, 1.f, 1.f);
    gl->glClear(GL_COLOR_BUFFER_BIT);
    gl->glScissor(0, 0, w, h / 4);
    gl->glClearColor(0.f, 1.f, 0.f, 1.f);
    gl->glClear(GL_COLOR_BUFFER_BIT);
    gl->glDisable(GL_SCISSOR_TEST);
    glError = gl->glGetError();
    b->present();
  }

  // What the display manager's per-frame poll does on a size change.
  void applyResize() {
    int32 w = 0, h = 0;
    double dpr = 0;
    bridgePtr()->getFramebufferSize(&w, &h, &dpr);
    bridgePtr()->resizeDisplay(w, h);
  }

  qtBridge::DisplayParam param;
  std::atomic<bool> running{false};
  unsigned glError = 0;
};

// Engine widgets made while it lives show frames the given way.
class PresentationScope {
 public:
  explicit PresentationScope(OryolWidget::Presentation presentation)
      : saved_(OryolWidget::defaultPresentation()) {
    OryolWidget::setDefaultPresentation(presentation);
  }
  ~PresentationScope() { OryolWidget::setDefaultPresentation(saved_); }

 private:
  OryolWidget::Presentation saved_;
};

// Sizes the widget, attaches app (before the widget is shown), shows it and
// waits until it is exposed and the app's display is set up.
inline testing::AssertionResult ShowAttached(OryolWidget& widget, BridgeApp& app, int w, int h) {
  widget.resize(w, h);
  widget.setRenderer(&app);
  widget.show();
  if (!QTest::qWaitForWindowExposed(&widget, llog_testing::WaitLimitMs(5000)))
    return testing::AssertionFailure() << "the widget was never exposed";
  if (!QTest::qWaitFor([&] { return app.running.load(); }, llog_testing::WaitLimitMs(kWaitMs)))
    return testing::AssertionFailure() << "the app's display was never set up";
  return testing::AssertionSuccess();
}

inline void expectSplitImage(const QImage& img, int w, int h) {
  ASSERT_EQ(img.width(), w);
  ASSERT_EQ(img.height(), h);
  const QRgb red = qRgb(255, 0, 0), blue = qRgb(0, 0, 255), green = qRgb(0, 255, 0);
  // Image rows run top-down: the GL bottom strip is at the image's bottom.
  EXPECT_EQ(img.pixel(w / 4, h / 3) & 0xFFFFFF, red & 0xFFFFFF);
  EXPECT_EQ(img.pixel(3 * w / 4, h / 3) & 0xFFFFFF, blue & 0xFFFFFF);
  EXPECT_EQ(img.pixel(w / 2, h - 2) & 0xFFFFFF, green & 0xFFFFFF);
  EXPECT_EQ(img.pixel(1, 1) & 0xFFFFFF, red & 0xFFFFFF);
  EXPECT_EQ(img.pixel(w - 2, 1) & 0xFFFFFF, blue & 0xFFFFFF);
}

}  // namespace orxoryol_test
