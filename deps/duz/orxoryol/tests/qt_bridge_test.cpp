/*
 * Follows a frame from the engine's render thread through the bridge to the widget, and input
 * events from the widget back to a listener, for both ways of showing frames. Tests that need
 * frames start the app's main loop, attach a widget and wait until the app runs; work on the
 * bridge's buffers then goes through app.run, while the GUI thread grabs what the widget shows.
 * These tests detach the widget before they stop the main loop. Input and lock checks do without a
 * render thread.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QInputEvent>
#include <QWheelEvent>
#include <QOpenGLFunctions_3_3_Core>
#include <QOpenGLWidget>
#include <QtTest/QTest>
#include <atomic>
#include <functional>
#include <string>

#include "Core/App.h"
#include "Core/AppContext.h"
#include "Core/Core.h"
#include "Core/private/qt/OryolWidget.h"
#include "Core/private/qt/qtBridge.h"

#include "bridge_app.h"
#include "llog_testing/wait_limit.h"

using namespace Oryol;
using namespace orxoryol_test;
using _priv::qtBridge;

namespace {

// Widgets made while it lives show their frames the given way.
const char* name(OryolWidget::Presentation p) { return p == OryolWidget::Presentation::Raster ? "Raster" : "GLWidget"; }

// Sample count, and the way the widget shows frames.
class BridgeTest : public testing::TestWithParam<std::tuple<int, OryolWidget::Presentation>> {};

}  // namespace

TEST_P(BridgeTest, PresentedFrameReachesWidgetAndSurvivesResize) {
  const int samples = std::get<0>(GetParam());
  // Opened before the widget is built, because the widget takes its presentation from the scope in
  // force at that time.
  const PresentationScope scope(std::get<1>(GetParam()));
  BridgeApp app(samples);
  app.StartMainLoop();

  OryolWidget widget;
  EXPECT_EQ(widget.presentation(), std::get<1>(GetParam()));
  ASSERT_TRUE(ShowAttached(widget, app, 64, 48));  // attached before it is shown
  qtBridge* bridge = app.bridgePtr();
  EXPECT_TRUE(bridge->isGLInited());
  EXPECT_EQ(app.appContextPtr()->GetPlatformData()->bridge, bridge);
  // Raster widgets have no GL surface to draw a shared texture with, so frames must be read back
  // for them.
  EXPECT_EQ(bridge->readsBack(), widget.presentation() == OryolWidget::Presentation::Raster);
  // Only the GL path has an OpenGL widget.
  EXPECT_EQ(widget.findChild<QOpenGLWidget*>() != nullptr,
            widget.presentation() == OryolWidget::Presentation::GLWidget);

  // Nothing presented yet: the widget shows black.
  const QImage black = widget.grabFramebuffer();
  // The mask drops the alpha byte, so opaque and transparent black both count as black.
  EXPECT_EQ(black.pixel(10, 10) & 0xFFFFFF, 0u);

  // The back buffer's layout follows the sample count.
  const qtBridge::FBO back = bridge->backFBO();
  EXPECT_EQ(back.width, 64);
  EXPECT_EQ(back.height, 48);
  // With 4 samples, drawing goes to a multisampled renderbuffer and a second framebuffer takes the
  // resolved image. With 0 samples neither is needed, and both names stay 0.
  if (samples >= 2) {
    EXPECT_NE(back.colorRenderbuffer, 0u);
    EXPECT_NE(back.resolveFramebuffer, 0u);
  } else {
    EXPECT_EQ(back.colorRenderbuffer, 0u);
    EXPECT_EQ(back.resolveFramebuffer, 0u);
  }

  ASSERT_TRUE(app.run([&] { app.drawAndPresent(); }));
  EXPECT_EQ(app.glError, 0u);
  EXPECT_TRUE(bridge->frontFBO().ready);
  // The grab has to come after run() has returned true, since only then has the frame been
  // presented.
  expectSplitImage(widget.grabFramebuffer(), 64, 48);

  // Resize: the widget reports the new size; the render thread recreates
  // its buffers and carries the last frame over without a new present.
  widget.resize(128, 96);
  // The resize reaches the bridge by way of Qt events, so the test keeps the event loop turning
  // until the bridge reports 128 x 96. Applying the resize earlier could still use 64 x 48.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        int32 w = 0, h = 0;
        double dpr = 0;
        bridge->getFramebufferSize(&w, &h, &dpr);
        return w == 128 && h == 96;
      },llog_testing::WaitLimitMs(kWaitMs)));
  ASSERT_TRUE(app.run([&] { app.applyResize(); }));
  // The front is ready because the old frame was carried into it; the back is not, as nothing has
  // been drawn at the new size.
  EXPECT_TRUE(bridge->frontFBO().ready);
  EXPECT_FALSE(bridge->backFBO().ready);
  // The same split picture is expected over 128 x 96, twice the old size each way, although
  // nothing was redrawn.
  expectSplitImage(widget.grabFramebuffer(), 128, 96);

  // Detached: black again.
  widget.removeRenderer();
  EXPECT_EQ(widget.grabFramebuffer().pixel(10, 10) & 0xFFFFFF, 0u);
  app.StopMainLoop();
}

// Two sample counts times two presentations give four cases; 0 and 4 take the two branches on the
// back buffer's layout.
INSTANTIATE_TEST_SUITE_P(SamplesAndPaths, BridgeTest,
                         testing::Combine(testing::Values(0, 4),
                                          testing::Values(OryolWidget::Presentation::GLWidget,
                                                          OryolWidget::Presentation::Raster)),
                         [](const testing::TestParamInfo<BridgeTest::ParamType>& info) {
                           // Builds names such as 4SamplesRaster. They must be unique and hold
                           // only characters that are valid in a test name.
                           return std::to_string(std::get<0>(info.param)) + "Samples" +
                                  name(std::get<1>(info.param));
                         });

TEST(Bridge, ResizeBeforeAnyPresentLeavesFrontNotReady) {
  BridgeApp app(0);
  app.StartMainLoop();
  OryolWidget widget;
  widget.resize(32, 32);
  widget.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&widget, llog_testing::WaitLimitMs(5000)));
  widget.setRenderer(&app);  // shown first, attached later: connects at once
  ASSERT_TRUE(QTest::qWaitFor([&] { return app.running.load(); }, llog_testing::WaitLimitMs(kWaitMs)));
  // 40 x 20 differs from the widget's own 32 x 32, so the width checked below can only come from
  // this call. With no earlier frame to carry over, the new front has its size but is not ready.
  ASSERT_TRUE(app.run([&] { app.bridgePtr()->resizeDisplay(40, 20); }));
  EXPECT_FALSE(app.bridgePtr()->frontFBO().ready);
  EXPECT_EQ(app.bridgePtr()->frontFBO().width, 40);
  EXPECT_EQ(widget.grabFramebuffer().pixel(5, 5) & 0xFFFFFF, 0u);
  widget.removeRenderer();
  app.StopMainLoop();
}

TEST(Bridge, UnlockWithoutLockWarns) {
  App app;  // no thread, no display
  qtBridge::FrameInfo info;
  // A failed lock must not stay held: the unlock that follows finds nothing locked and prints its
  // warning.
  EXPECT_FALSE(app.bridgePtr()->lockFrontFramebuffer(&info));
  testing::internal::CaptureStdout();
  app.bridgePtr()->unlockFrontFramebuffer();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "front framebuffer not locked, no need unlock!\n");
  // The lock was left free: locking again does not block.
  EXPECT_FALSE(app.bridgePtr()->lockFrontFramebuffer(&info));
}

// Takes the presentation alone as its parameter; the tests built on it use a sample count of 0.
class BridgePathTest : public testing::TestWithParam<OryolWidget::Presentation> {};

TEST_P(BridgePathTest, SecondWidgetInTheWindowReusesTheRenderContext) {
  const PresentationScope scope(GetParam());
  const bool gl = GetParam() == OryolWidget::Presentation::GLWidget;
  BridgeApp app(0);
  app.StartMainLoop();
  QWidget window;
  window.resize(80, 40);
  // The window owns both widgets and is declared after the app, so they are destroyed while the
  // app still exists.
  auto* widget = new OryolWidget(&window);
  widget->setGeometry(0, 0, 40, 40);
  auto* second = new OryolWidget(&window);
  second->setGeometry(40, 0, 40, 40);
  widget->setRenderer(&app);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, llog_testing::WaitLimitMs(5000)));
  // The render context is looked up only after the app reports that it runs; before that there may
  // be none.
  ASSERT_TRUE(QTest::qWaitFor([&] { return app.running.load(); }, llog_testing::WaitLimitMs(kWaitMs)));
  QOpenGLContext* renderCtx = app.bridgePtr()->renderContext();
  ASSERT_NE(renderCtx, nullptr);
  if (gl) {
    // The GL surface's share context is recorded, and the render context
    // is in its group.
    auto* surface = widget->findChild<QOpenGLWidget*>();
    ASSERT_NE(surface, nullptr);
    EXPECT_EQ(app.appContextPtr()->GetPlatformData()->sharedContext, surface->context()->shareContext());
    EXPECT_EQ(renderCtx->shareGroup(), surface->context()->shareGroup());
    // The second widget's GL surface has to be initialised before it is attached, so that there is
    // a context whose group can be compared.
    ASSERT_TRUE(second->findChild<QOpenGLWidget*>()->isValid());
  } else {
    // No widget context: nothing shared, the window has no GL widget.
    EXPECT_EQ(app.appContextPtr()->GetPlatformData()->sharedContext, nullptr);
    EXPECT_EQ(renderCtx->shareContext(), nullptr);
    EXPECT_TRUE(window.findChildren<QOpenGLWidget*>().isEmpty());
  }
  // A second widget in the same window reuses the render thread's context
  // and surface.
  testing::internal::CaptureStdout();
  second->setRenderer(&app);
  // The capture ends right after setRenderer, so the decision to reuse the context must be made
  // and printed within that call.
  const std::string out = testing::internal::GetCapturedStdout();
  // Searches for the line instead of comparing the whole output, since the attach may print other
  // things too.
  EXPECT_NE(out.find(gl ? "reuse opengl context as it share in the same context group\n"
                        : "reuse opengl context, its frames are read back\n"),
            std::string::npos)
      << out;
  EXPECT_EQ(app.bridgePtr()->renderContext(), renderCtx);
  second->removeRenderer();
  widget->removeRenderer();
  app.StopMainLoop();
}

INSTANTIATE_TEST_SUITE_P(Paths, BridgePathTest,
                         testing::Values(OryolWidget::Presentation::GLWidget, OryolWidget::Presentation::Raster),
                         [](const testing::TestParamInfo<OryolWidget::Presentation>& info) {
                           return std::string(name(info.param));
                         });

namespace {
// Keeps each event as text, the bridge's own type first and Qt's second: a press arrives as type 0
// with QEvent type 2 and becomes "mouse0:2". Nothing of the event itself is held after the call.
struct RecordingInput : qtBridge::InputEventListener {
  std::vector<std::string> events;
  void onMouseEvent(int32 type, QInputEvent* event) override {
    events.push_back("mouse" + std::to_string(type) + ":" + std::to_string(event->type()));
  }
  void onKeyEvent(int32 type, QInputEvent* event) override {
    events.push_back("key" + std::to_string(type) + ":" + std::to_string(event->type()));
  }
};
}  // namespace

TEST_P(BridgePathTest, WidgetForwardsInputToListener) {
  const PresentationScope scope(GetParam());
  BridgeApp app(0);
  OryolWidget widget;
  widget.resize(40, 40);
  widget.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&widget, llog_testing::WaitLimitMs(5000)));
  // No renderer: events only reach Qt's own handlers.
  QTest::mouseClick(&widget, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
  widget.setRenderer(&app);
  RecordingInput input;
  app.bridgePtr()->setInputEventListener(&input);  // no render thread runs here
  QTest::mousePress(&widget, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
  QTest::mouseRelease(&widget, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
  QTest::mouseDClick(&widget, Qt::LeftButton, Qt::NoModifier, QPoint(6, 6));
  // Built by hand and delivered with sendEvent, so the widget has handled it before the next line
  // runs.
  QMouseEvent move(QEvent::MouseMove, QPointF(10, 12), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(&widget, &move);
  // The angle delta of 120 stands for one usual wheel step; the pixel delta is left empty.
  QWheelEvent wheel(QPointF(8, 8), QPointF(widget.mapToGlobal(QPoint(8, 8))), QPoint(), QPoint(0, 120),
                    Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(&widget, &wheel);
  QTest::keyPress(&widget, Qt::Key_A);
  QTest::keyRelease(&widget, Qt::Key_A);
  const auto n = [](QEvent::Type t) { return std::to_string(static_cast<int>(t)); };
  const std::vector<std::string> expected = {
      "mouse0:" + n(QEvent::MouseButtonPress),  "mouse1:" + n(QEvent::MouseButtonRelease),
      "mouse2:" + n(QEvent::MouseButtonDblClick),
      "mouse3:" + n(QEvent::MouseMove),          "mouse4:" + n(QEvent::Wheel),
      "key0:" + n(QEvent::KeyPress),             "key1:" + n(QEvent::KeyRelease)};
  // Comparing whole lists checks the order and rules out extra entries, including any from the
  // click made before the renderer was set.
  EXPECT_EQ(input.events, expected);
  // The listener is a local that dies before the app does, so the bridge must let go of it first.
  app.bridgePtr()->setInputEventListener(nullptr);
  widget.removeRenderer();
}
