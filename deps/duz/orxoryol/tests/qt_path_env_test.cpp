// Runs with COR_PREVIEW_SURFACE=gl: the environment chooses how engine
// widgets show frames over what the renderer would (a software renderer
// here would give the raster path), and the widget then shows frames as a
// GL widget does.
#include <gtest/gtest.h>

#include <QOpenGLWidget>

#include "Core/private/qt/OryolWidget.h"
#include "Core/private/qt/qtPlatform.h"
#include "bridge_app.h"

using namespace Oryol;
using namespace orxoryol_test;

TEST(WidgetPathFromTheEnvironment, AskedForTheGLPathTheWidgetIsAGLWidget) {
  ASSERT_EQ(qgetenv("COR_PREVIEW_SURFACE"), QByteArray("gl"));
  EXPECT_EQ(OryolWidget::defaultPresentation(), OryolWidget::Presentation::GLWidget)
      << "renderer " << ProbeRendererStrings().renderer;
  BridgeApp app(0);
  app.StartMainLoop();
  OryolWidget widget;
  EXPECT_EQ(widget.presentation(), OryolWidget::Presentation::GLWidget);
  EXPECT_NE(widget.findChild<QOpenGLWidget*>(), nullptr);
  ASSERT_TRUE(ShowAttached(widget, app, 48, 32));
  EXPECT_FALSE(app.bridgePtr()->readsBack());
  ASSERT_TRUE(app.run([&] { app.drawAndPresent(); }));
  expectSplitImage(widget.grabFramebuffer(), 48, 32);
  widget.removeRenderer();
  app.StopMainLoop();
}
