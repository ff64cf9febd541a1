// The graphics module in bridge mode: an App renders through Gfx into the
// Qt bridge's frames and an OryolWidget shows them (real GL under X).
#include <gtest/gtest.h>

#include <QImage>
#include <QtTest/QTest>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

#include "Core/App.h"
#include "Core/AppContext.h"
#include "Core/Core.h"
#include "Core/private/qt/OryolWidget.h"
#include "Core/private/qt/qtBridge.h"
#include "Gfx/Gfx.h"
#include "bridge_app.h"
#include "gfx_gl_fixture.h"
#include "llog_testing/wait_limit.h"

namespace orxoryol_gfx_test {
namespace {

// The bridge test App (run, running) with a graphics module in place of the
// hand-made display.
class GfxBridgeApp : public orxoryol_test::BridgeApp {
 public:
  explicit GfxBridgeApp(int32 samples) : BridgeApp(0), samples(samples) {}

  AppState::Code OnInit() override {
    GfxSetup setup = GfxSetup::WindowSetup(64, 48, "bridge");
    setup.SampleCount = samples;
    gfx()->Setup(setup);
    if (gfx()->IsValid()) {
      installGLDebugCallback();
      gfx()->Subscribe([this](const GfxEvent& e) {
        lastEventWidth = e.DisplayAttrs.FramebufferWidth;
        lastEventHeight = e.DisplayAttrs.FramebufferHeight;
        numEvents++;
      });
    }
    running = true;
    return AppState::Running;
  }
  AppState::Code OnCleanup() override {
    gfx()->Discard();  // destroys the bridge's display
    return App::OnCleanup();
  }

  // Clears the default framebuffer, reads it back and presents.
  uint32 clearAndPresent(const PassColor& c) {
    gfx()->BeginPass(PassAction::Clear(c));
    const int32 w = gfx()->PassInfo().FramebufferWidth;
    const int32 h = gfx()->PassInfo().FramebufferHeight;
    std::vector<uint8> px(size_t(w) * h * 4, 0);
    gfx()->ReadPixels(0, 0, w, h, PixelFormat::RGBA8, px.data());
    gfx()->EndPass();
    gfx()->CommitFrame();
    const uint8* p = &px[((h / 2) * w + w / 2) * 4];
    return (uint32(p[0]) << 24) | (uint32(p[1]) << 16) | (uint32(p[2]) << 8) | p[3];
  }

  int32 samples;
  std::atomic<int> numEvents{0};
  std::atomic<int32> lastEventWidth{0};
  std::atomic<int32> lastEventHeight{0};
};

class GfxBridge : public testing::TestWithParam<int32> {};

TEST_P(GfxBridge, FramesReachTheWidgetAndFollowResizes) {
  glDebugRecord() = GLDebugRecord();
  GfxBridgeApp app(GetParam());
  app.StartMainLoop();
  OryolWidget widget;
  ASSERT_TRUE(orxoryol_test::ShowAttached(widget, app, 64, 48));
  Gfx* gfx = app.gfx();
  ASSERT_TRUE(gfx->IsValid());

  uint32 readBack = 0;
  ASSERT_TRUE(app.run([&] {
    EXPECT_EQ(gfx->DisplayInfo().FramebufferWidth, 64);
    EXPECT_EQ(gfx->DisplayInfo().FramebufferHeight, 48);
    readBack = app.clearAndPresent(PassColor(1, 0, 0, 1));
  }));
  EXPECT_EQ(readBack, 0xFF0000FFu);
  QImage img = widget.grabFramebuffer();
  ASSERT_EQ(img.width(), 64);
  EXPECT_EQ(img.pixel(32, 24) & 0xFFFFFF, 0xFF0000u);
  EXPECT_EQ(app.numEvents.load(), 0);  // no size change yet

  // A resize reaches the display on the render thread: one event, new size.
  widget.resize(128, 96);
  ASSERT_TRUE(QTest::qWaitFor([&] { return app.numEvents.load() == 1; }, llog_testing::WaitLimitMs(orxoryol_test::kWaitMs)));
  EXPECT_EQ(app.lastEventWidth.load(), 128);
  EXPECT_EQ(app.lastEventHeight.load(), 96);
  ASSERT_TRUE(app.run([&] {
    EXPECT_EQ(gfx->DisplayInfo().FramebufferWidth, 128);
    readBack = app.clearAndPresent(PassColor(0, 0, 1, 1));
  }));
  EXPECT_EQ(readBack, 0x0000FFFFu);
  img = widget.grabFramebuffer();
  ASSERT_EQ(img.width(), 128);
  EXPECT_EQ(img.pixel(100, 80) & 0xFFFFFF, 0x0000FFu);
  EXPECT_EQ(app.numEvents.load(), 1);

  widget.removeRenderer();
  app.StopMainLoop();
  EXPECT_FALSE(gfx->IsValid());
  EXPECT_EQ(glDebugRecord().errors, 0) << glDebugRecord().text;
}

INSTANTIATE_TEST_SUITE_P(SampleCounts, GfxBridge, testing::Values(1, 4));

}  // namespace
}  // namespace orxoryol_gfx_test
