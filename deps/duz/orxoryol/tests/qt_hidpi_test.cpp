// Runs with QT_SCALE_FACTOR=2: the widget reports device pixels to the
// bridge and shows the front in the device-pixel rectangle, on both ways of
// showing it.
#include <gtest/gtest.h>

#include <string>

#include "Core/private/qt/OryolWidget.h"
#include "bridge_app.h"

using namespace Oryol;
using namespace orxoryol_test;

class BridgeHiDpi : public testing::TestWithParam<OryolWidget::Presentation> {};

TEST_P(BridgeHiDpi, DevicePixelsReachTheBridge) {
  const PresentationScope scope(GetParam());
  BridgeApp app(0);
  app.StartMainLoop();
  OryolWidget widget;
  // The remaining checks mean something for this case only if the scope's choice took effect,
  // hence an assertion that stops the test.
  ASSERT_EQ(widget.presentation(), GetParam());
  ASSERT_TRUE(ShowAttached(widget, app, 100, 60));
  // Precondition for the numbers below: without the scale factor of 2 in the environment the sizes
  // would not double.
  ASSERT_DOUBLE_EQ(widget.devicePixelRatioF(), 2.0);
  int32 w = 0, h = 0;
  double dpr = 0;
  app.bridgePtr()->getFramebufferSize(&w, &h, &dpr);
  // 100 x 60 logical pixels at a ratio of 2 are 200 x 120 device pixels, and the bridge must be
  // told the latter.
  EXPECT_EQ(w, 200);
  EXPECT_EQ(h, 120);
  EXPECT_DOUBLE_EQ(dpr, 2.0);
  ASSERT_TRUE(app.run([&] { app.drawAndPresent(); }));
  // The grabbed image is in device pixels too, so a frame drawn at logical size would not fill it.
  expectSplitImage(widget.grabFramebuffer(), 200, 120);
  widget.removeRenderer();
  app.StopMainLoop();
}

INSTANTIATE_TEST_SUITE_P(Paths, BridgeHiDpi,
                         testing::Values(OryolWidget::Presentation::GLWidget, OryolWidget::Presentation::Raster),
                         [](const testing::TestParamInfo<OryolWidget::Presentation>& info) {
                           return std::string(info.param == OryolWidget::Presentation::Raster ? "Raster" : "GLWidget");
                         });
