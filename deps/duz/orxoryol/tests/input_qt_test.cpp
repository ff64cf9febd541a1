// Qt mouse, wheel and key events sent through the widget reach the input
// module's subscribers on the render thread, in framebuffer pixels.
#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QtTest/QTest>
#include <atomic>
#include <cmath>
#include <mutex>
#include <vector>

#include "Core/private/qt/OryolWidget.h"
#include "Input/Input.h"
#include "Input/private/inputMgr.h"
#include "Core/App.h"
#include "Core/AppContext.h"
#include "Core/Core.h"
#include "Gfx/Gfx.h"
#include "scene_gfx_app.h"
#include "llog_testing/wait_limit.h"

using namespace Oryol;

namespace {

constexpr int kWaitMs = orxoryol_test::kGfxWaitMs;

// Atomic because the test thread advances it while the input manager may read it through testClock
// on another thread. Time moves only when a test adds to it, so event stamps can be compared
// exactly.
std::atomic<int64> gNow{5000000};
int64 testClock() { return gNow.load(); }

// An instance with the graphics and input modules set up on its thread.
class InputApp : public orxoryol_test::GfxApp {
 public:
  void onSetup() override {
    // The clock is replaced before the subscription, so the events recorded here carry gNow values
    // instead of real time. The callback runs on the render thread while take() reads on the test
    // thread, hence the lock around events.
    input()->Setup(appContextPtr(), InputSetup());
    input()->Manager()->setClock(&testClock);
    input()->SubscribeEvents([this](const InputEvent& e) {
      std::lock_guard<std::mutex> lock(mutex);
      events.push_back(e);
    });
  }
  void onDiscard() override { input()->Discard(); }
  // Waits for at least n events, then returns everything recorded and leaves the list empty.
  // Surplus events are returned too, so comparing typesOf() with the expected list also catches
  // extra ones. On a timeout the expectation fails, but whatever did arrive is still returned for
  // the caller to compare.
  std::vector<InputEvent> take(size_t n) {
    const bool arrived = QTest::qWaitFor(
        [&] {
          std::lock_guard<std::mutex> lock(mutex);
          return events.size() >= n;
        },llog_testing::WaitLimitMs(kWaitMs));
    EXPECT_TRUE(arrived);
    // Let anything unexpected arrive too.
    run([] {});
    // Taken only after run() has returned: the callback needs the same mutex on the render thread,
    // so holding it across that round trip could block both threads.
    std::lock_guard<std::mutex> lock(mutex);
    std::vector<InputEvent> out;
    out.swap(events);
    return out;
  }

  std::mutex mutex;
  std::vector<InputEvent> events;
};

// Reduces events to their types so that one ASSERT_EQ checks count, order and kind. It must pass
// before a test indexes the vector, since an event that never came would otherwise be read out of
// bounds.
std::vector<int32> typesOf(const std::vector<InputEvent>& events) {
  std::vector<int32> t;
  for (const auto& e : events) t.push_back(e.Type);
  return t;
}

// button is the one that changed and buttons the set held after the event. A release therefore
// passes NoButton for buttons, and a move passes NoButton for button with the held ones in
// buttons. sendEvent delivers synchronously, which is why the event can live on the stack.
void sendMouse(QWidget* w, QEvent::Type type, QPoint pos, Qt::MouseButton button, Qt::MouseButtons buttons) {
  QMouseEvent ev(type, QPointF(pos), QPointF(w->mapToGlobal(pos)), button, buttons, Qt::NoModifier);
  QApplication::sendEvent(w, &ev);
}

// Qt gives angleDelta in eighths of a degree, 120 for one notch of a common wheel. The pixel delta
// is left null, so only the angle can produce scrolling.
void sendWheel(QWidget* w, QPoint angleDelta) {
  QWheelEvent ev(QPointF(5, 5), QPointF(w->mapToGlobal(QPoint(5, 5))), QPoint(), angleDelta, Qt::NoButton,
                 Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(w, &ev);
}

void sendKey(QWidget* w, QEvent::Type type, int key) {
  QKeyEvent ev(type, key, Qt::NoModifier);
  QApplication::sendEvent(w, &ev);
}

class QtInputTest : public testing::Test {
 protected:
  void SetUp() override {
    app.StartMainLoop();
    widget.resize(100, 80);
    widget.setRenderer(&app);
    widget.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&widget, llog_testing::WaitLimitMs(5000)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return app.ready.load(); }, llog_testing::WaitLimitMs(kWaitMs)));
    ASSERT_TRUE(app.bridgePtr()->isGLInited());
    // Scaling reads the graphics module's display attributes.
    double gfxRatio = 0;
    // An ASSERT inside the lambda leaves only the lambda, not SetUp. If it fails, gfxRatio stays 0
    // and the comparison with 1.5 fails as well.
    ASSERT_TRUE(app.run([&] {
      ASSERT_TRUE(app.gfx()->IsValid());
      gfxRatio = app.gfx()->DisplayInfo().DevicePixelRatio;
    }));
    EXPECT_DOUBLE_EQ(gfxRatio, 1.5);
    dpr = widget.devicePixelRatioF();
    ASSERT_DOUBLE_EQ(dpr, 1.5);  // the program runs with QT_SCALE_FACTOR=1.5
  }
  void TearDown() override {
    // The renderer is detached while its loop still runs; the loop stops afterwards.
    widget.removeRenderer();
    app.StopMainLoop();
  }
  // Expected framebuffer coordinate of a widget coordinate. std::round takes halves away from
  // zero: at 1.5, px(11) is round(16.5) = 17 and px(3) is round(4.5) = 5.
  float px(int c) const { return static_cast<float>(std::round(c * dpr)); }

  // Declared before widget, so it is destroyed after it; the widget is given a pointer to this
  // object.
  InputApp app;
  OryolWidget widget;
  double dpr = 1.0;
};

}  // namespace

TEST_F(QtInputTest, LeftDragSequenceWithFling) {
  sendMouse(&widget, QEvent::MouseButtonPress, QPoint(11, 7), Qt::LeftButton, Qt::LeftButton);
  auto ev = app.take(1);
  ASSERT_EQ(typesOf(ev), (std::vector<int32>{5}));
  EXPECT_EQ(ev[0].Button, InputEvent::LeftButton);
  // The clock advances only after take() has collected the previous step, so a late event cannot
  // pick up the next step's time.
  gNow += 16000;
  sendMouse(&widget, QEvent::MouseMove, QPoint(16, 7), Qt::NoButton, Qt::LeftButton);
  ev = app.take(2);
  ASSERT_EQ(typesOf(ev), (std::vector<int32>{4, 12}));
  EXPECT_EQ(ev[0].Position, glm::vec2(px(16), px(7)));
  // Movement is the difference of two rounded positions, not a rounded difference: px(16) - px(11)
  // is 24 - 17 = 7, whereas rounding 5 * 1.5 would give 8.
  EXPECT_EQ(ev[0].Movement, glm::vec2(px(16) - px(11), 0));
  EXPECT_EQ(ev[1].TouchStartPosition[0], glm::vec2(px(11), px(7)));
  gNow += 16000;
  sendMouse(&widget, QEvent::MouseMove, QPoint(32, 7), Qt::NoButton, Qt::LeftButton);
  ev = app.take(2);
  ASSERT_EQ(typesOf(ev), (std::vector<int32>{4, 13}));
  gNow += 16000;
  sendMouse(&widget, QEvent::MouseButtonRelease, QPoint(48, 7), Qt::LeftButton, Qt::NoButton);
  ev = app.take(3);
  ASSERT_EQ(typesOf(ev), (std::vector<int32>{6, 14, 20}));
  EXPECT_EQ(ev[2].FlingStartPosition[0], glm::vec2(px(11), px(7)));
  EXPECT_EQ(ev[2].FlingEndPosition[0], glm::vec2(px(48), px(7)));
  // Only the direction is checked, so the test does not depend on which velocity strategy is in
  // use.
  EXPECT_GT(ev[2].Velocity.x, 0.0f);
  EXPECT_EQ(ev[2].Timestamp, gNow.load());
}

TEST_F(QtInputTest, ClickIsScaledToFramebufferPixels) {
  sendMouse(&widget, QEvent::MouseButtonPress, QPoint(11, 7), Qt::RightButton, Qt::RightButton);
  sendMouse(&widget, QEvent::MouseButtonRelease, QPoint(11, 7), Qt::RightButton, Qt::NoButton);
  sendMouse(&widget, QEvent::MouseButtonDblClick, QPoint(11, 7), Qt::MiddleButton, Qt::MiddleButton);
  const auto ev = app.take(3);
  ASSERT_EQ(typesOf(ev), (std::vector<int32>{5, 6, 8}));
  EXPECT_EQ(ev[0].Button, InputEvent::RightButton);
  EXPECT_EQ(ev[2].Button, InputEvent::MiddleButton);
  bool ok = false;
  glm::vec2 pos;
  // Mouse state is read on the instance's own thread. run() returns after the lambda has finished,
  // so the locals can be captured by reference.
  app.run([&] {
    pos = app.input()->MousePosition();
    ok = app.input()->MouseButtonUp(InputEvent::RightButton) || !app.input()->MouseButtonPressed(2);
  });
  EXPECT_TRUE(ok);
  // 16.5 and 10.5 round away from zero.
  EXPECT_EQ(pos, glm::vec2(17, 11));
}

TEST_F(QtInputTest, WheelNotches) {
  sendWheel(&widget, QPoint(0, 0));    // no movement: dropped
  sendWheel(&widget, QPoint(0, -240));
  sendWheel(&widget, QPoint(60, 120));
  // Had the zero delta produced an event, take() would return three and the type list would
  // differ. The others are divided by 120: -240 gives -2, and (60, 120) gives (0.5, 1).
  const auto ev = app.take(2);
  ASSERT_EQ(typesOf(ev), (std::vector<int32>{7, 7}));
  EXPECT_EQ(ev[0].Scroll, glm::vec2(0, -2));
  EXPECT_EQ(ev[1].Scroll, glm::vec2(0.5f, 1));
}

TEST_F(QtInputTest, OtherButtonsGiveNoButtonEventsButMoves) {
  sendMouse(&widget, QEvent::MouseButtonPress, QPoint(3, 3), Qt::BackButton, Qt::BackButton);
  sendMouse(&widget, QEvent::MouseMove, QPoint(6, 3), Qt::NoButton, Qt::BackButton);
  sendMouse(&widget, QEvent::MouseButtonRelease, QPoint(6, 3), Qt::BackButton, Qt::NoButton);
  sendMouse(&widget, QEvent::MouseButtonPress, QPoint(6, 3), Qt::ForwardButton, Qt::ForwardButton);
  // Four events go in and one comes out. The round trip inside take() matters here, because
  // unwanted button events could otherwise arrive after the check.
  const auto ev = app.take(1);
  ASSERT_EQ(typesOf(ev), (std::vector<int32>{4}));
  EXPECT_EQ(ev[0].Position, glm::vec2(px(6), px(3)));
}

TEST_F(QtInputTest, KeysThroughTheTable) {
  sendKey(&widget, QEvent::KeyPress, Qt::Key_1);
  sendKey(&widget, QEvent::KeyRelease, Qt::Key_1);
  sendKey(&widget, QEvent::KeyPress, Qt::Key_Return);
  sendKey(&widget, QEvent::KeyPress, Qt::Key_Enter);
  sendKey(&widget, QEvent::KeyPress, Qt::Key_F30);
  sendKey(&widget, QEvent::KeyPress, Qt::Key_Adiaeresis);
  sendKey(&widget, QEvent::KeyPress, Qt::Key_Control);
  const auto ev = app.take(7);
  ASSERT_EQ(typesOf(ev), (std::vector<int32>{0, 1, 0, 0, 0, 0, 0}));
  // Return and Enter keep separate codes, 52 and 110. F30 and Adiaeresis have no entry in the
  // table: their events are still delivered, but with code 0.
  const int32 codes[] = {96, 96, 52, 110, 0, 0, 117};
  for (size_t i = 0; i < ev.size(); i++) EXPECT_EQ(ev[i].KeyCode, codes[i]) << i;
}

TEST(QtKeyTable, EffectiveCodes) {
  using _priv::qtInputMgr;
  // Mostly the ends of consecutive runs: F1 to F25 covers 70 to 94, and the digits 95 to 104,
  // which agrees with 96 for Key_1 in the test above. F26, just past its run, gives 0. Asterisk
  // and Multi_key share code 107.
  const struct {
    int qt;
    int code;
  } cases[] = {{Qt::Key_Space, 1},  {Qt::Key_Comma, 3},   {Qt::Key_Slash, 6},     {Qt::Key_A, 19},
               {Qt::Key_Z, 44},     {Qt::Key_QuoteLeft, 48}, {Qt::Key_Escape, 51}, {Qt::Key_Up, 60},
               {Qt::Key_Pause, 69}, {Qt::Key_F1, 70},      {Qt::Key_F25, 94},      {Qt::Key_0, 95},
               {Qt::Key_9, 104},    {Qt::Key_Period, 105}, {Qt::Key_division, 106}, {Qt::Key_Asterisk, 107},
               {Qt::Key_Multi_key, 107}, {Qt::Key_Minus, 108}, {Qt::Key_Plus, 109}, {Qt::Key_Equal, 111},
               {Qt::Key_Super_L, 115}, {Qt::Key_Shift, 116}, {Qt::Key_Alt, 118}, {Qt::Key_Super_R, 119},
               {Qt::Key_Menu, 120}, {Qt::Key_F26, 0}};
  for (const auto& c : cases) EXPECT_EQ(qtInputMgr::mapKey(c.qt), c.code) << c.qt;
  // One table for the process, whichever thread asks first.
  EXPECT_EQ(&qtInputMgr::keyTable(), &qtInputMgr::keyTable());
}
