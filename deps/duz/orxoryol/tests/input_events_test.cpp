// Input state and event logic: subscribers, key and mouse state per frame,
// mouse drags as panning and fling, touch gestures with injected times.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "Core/String/StringAtom.h"
#include "Input/private/inputMgrBase.h"
#include "Input/private/qt/qtInputMgr.h"
#include "scene_log_capture.h"

using namespace Oryol;
using namespace Oryol::_priv;

namespace {

// Time as the manager sees it, in microseconds. The clock is handed over as a plain function,
// which has no object to keep state in, so the time is a global that tests step by hand.
int64 gNow = 0;
int64 testClock() { return gNow; }

// The fixture's own subscriber copies each event into a list, so a test can feed input to the
// manager and then compare the whole sequence through types().
class InputMgrTest : public testing::Test {
 protected:
  // gNow outlives each test and is set back first. No device is connected, so the attached flags
  // are set by hand; a detached touchpad would ignore the touches.
  void SetUp() override {
    gNow = 1000000;
    mgr.setClock(&testClock);
    mgr.setup(InputSetup());
    mgr.keyboard.attached = true;
    mgr.mouse.attached = true;
    mgr.touchpad.attached = true;
    mgr.subscribe([this](const InputEvent& e) { events.push_back(e); });
  }
  std::vector<int32> types() const {
    std::vector<int32> t;
    for (const auto& e : events) t.push_back(e.Type);
    return t;
  }
  // Identifiers count from 1 in list order, so a finger stays the same finger over several calls
  // only while its point keeps its place in the list. The time is given in milliseconds and stored
  // in microseconds.
  touchEvent touch(int32 type, int64 ms, std::initializer_list<glm::vec2> points) {
    touchEvent t;
    t.type = type;
    t.time = ms * 1000;
    uintptr_t id = 1;
    for (const auto& p : points) {
      t.points[t.numTouches].identifier = id++;
      t.points[t.numTouches].pos = p;
      t.numTouches++;
    }
    return t;
  }

  inputMgrBase mgr;
  std::vector<InputEvent> events;
};

}  // namespace

TEST_F(InputMgrTest, SubscribersInIdOrderAndUnsubscribe) {
  inputMgrBase m;
  m.setup(InputSetup());
  std::vector<int> calls;
  EXPECT_EQ(m.subscribe([&](const InputEvent&) { calls.push_back(1); }), 1);
  EXPECT_EQ(m.subscribe([&](const InputEvent&) { calls.push_back(2); }), 2);
  m.onKeyDown(Key::A);
  EXPECT_EQ(calls, (std::vector<int>{1, 2}));
  m.unsubscribe(1);
  m.unsubscribe(99);  // unknown: nothing
  m.onKeyDown(Key::A);
  EXPECT_EQ(calls, (std::vector<int>{1, 2, 2}));
  EXPECT_EQ(m.subscribe([](const InputEvent&) {}), 3);
}

// The down and up bits are marks for the whole frame, so a key pressed and released within it is
// still seen although pressed is already false. resetFrame clears those marks and keeps pressed.
TEST_F(InputMgrTest, KeyPressAndReleaseInOneFrame) {
  mgr.onKeyDown(Key::Space);
  mgr.onKeyUp(Key::Space);
  EXPECT_TRUE(mgr.keyboard.down.test(Key::Space));
  EXPECT_TRUE(mgr.keyboard.up.test(Key::Space));
  EXPECT_FALSE(mgr.keyboard.pressed.test(Key::Space));
  mgr.onKeyDown(Key::Enter);
  mgr.onKeyRepeat(Key::Enter);
  mgr.resetFrame();
  EXPECT_FALSE(mgr.keyboard.down.test(Key::Space));
  EXPECT_FALSE(mgr.keyboard.up.test(Key::Space));
  EXPECT_FALSE(mgr.keyboard.pressed.test(Key::Space));
  EXPECT_TRUE(mgr.keyboard.pressed.test(Key::Enter));  // held keys stay
  EXPECT_FALSE(mgr.keyboard.repeat.test(Key::Enter));
  EXPECT_EQ(types(), (std::vector<int32>{0, 1, 0, 2}));
  EXPECT_EQ(events[0].KeyCode, Key::Space);
  EXPECT_EQ(events[0].Button, InputEvent::NoButton);
  EXPECT_EQ(events[0].Timestamp, 1000000);
}

TEST_F(InputMgrTest, CharactersBeyond128AreDroppedButSent) {
  for (int i = 0; i < 129; i++) mgr.onChar(static_cast<uint16>('a' + i % 26));
  EXPECT_EQ(events.size(), 129u);
  EXPECT_EQ(events.back().Type, InputEvent::Character);
  // The last character would land in chars[128], which must stay 0 to end the text. Index 127
  // holds 'x', since 127 % 26 is 23.
  EXPECT_EQ(mgr.keyboard.charIndex, 128);
  EXPECT_EQ(mgr.keyboard.chars[127], 'a' + 127 % 26);
  EXPECT_EQ(mgr.keyboard.chars[128], 0);
  mgr.resetFrame();
  EXPECT_EQ(mgr.keyboard.chars[0], 0);
}

TEST_F(InputMgrTest, LeftDragBecomesPanningAndFling) {
  std::vector<int32> handled;
  mgr.setMouseButtonHandler([&](const InputEvent& e) {
    handled.push_back(e.Type);
    // The handler comes after every subscriber.
    EXPECT_EQ(events.back().Type, e.Type);
    return true;
  });
  mgr.onMouseMove(glm::vec2(10, 10));
  events.clear();
  mgr.onMouseButtonDown(InputEvent::LeftButton, glm::vec2(10, 10));
  gNow += 16000;
  mgr.onMouseMove(glm::vec2(15, 10));
  gNow += 16000;
  mgr.onMouseMove(glm::vec2(31, 10));
  gNow += 16000;
  mgr.onMouseButtonUp(InputEvent::LeftButton, glm::vec2(47, 10));
  // Each mouse event comes before the gesture made from it: the first move (4) is followed by the
  // start of panning (12), the second by 13, and the release (6) by the end (14) and the fling
  // (20).
  EXPECT_EQ(types(), (std::vector<int32>{5, 4, 12, 4, 13, 6, 14, 20}));
  // The handler gets the press and the release but not the moves, and its true result does not
  // keep the drag from becoming a pan.
  EXPECT_EQ(handled, (std::vector<int32>{5, 6}));
  EXPECT_EQ(events[1].Movement, glm::vec2(5, 0));
  EXPECT_EQ(events[1].Position, glm::vec2(15, 10));
  EXPECT_EQ(events[2].TouchPosition[0], glm::vec2(15, 10));
  EXPECT_EQ(events[2].TouchStartPosition[0], glm::vec2(10, 10));
  EXPECT_EQ(events[4].TouchMovement[0], glm::vec2(16, 0));
  EXPECT_EQ(events[6].TouchPosition[0], glm::vec2(47, 10));
  const InputEvent& fling = events[7];
  EXPECT_EQ(fling.FlingStartPosition[0], glm::vec2(10, 10));
  EXPECT_EQ(fling.FlingEndPosition[0], glm::vec2(47, 10));
  EXPECT_EQ(fling.TouchPosition[0], glm::vec2(47, 10));
  // The last two steps each cover 16 pixels in 16000 microseconds, which is 1000 pixels per
  // second.
  EXPECT_GT(fling.Velocity.x, 900.0f);
  EXPECT_FLOAT_EQ(fling.Velocity.y, 0.0f);
  EXPECT_EQ(fling.Timestamp, gNow);
}

TEST_F(InputMgrTest, QuickClickGivesNoFlingWithoutVelocity) {
  mgr.onMouseButtonDown(InputEvent::LeftButton, glm::vec2(0, 0));
  mgr.onMouseMove(glm::vec2(5, 0));
  mgr.onMouseButtonUp(InputEvent::LeftButton, glm::vec2(5, 0));
  // One tracked movement only: no velocity, no fling.
  EXPECT_EQ(types(), (std::vector<int32>{5, 4, 12, 6, 14}));
}

TEST_F(InputMgrTest, LostButtonUpCancelsDrag) {
  mgr.onMouseButtonDown(InputEvent::LeftButton, glm::vec2(0, 0));
  mgr.onMouseMove(glm::vec2(3, 0));
  events.clear();
  // A second press with no release between means the release was lost. The cancel goes out before
  // the new press, and it is due because the 3 pixels moved had already started a drag.
  mgr.onMouseButtonDown(InputEvent::LeftButton, glm::vec2(20, 20));
  EXPECT_EQ(types(), (std::vector<int32>{15, 5}));
  EXPECT_FALSE(mgr.mouse.dragging);
  EXPECT_EQ(mgr.mouse.dragStartPosition, glm::vec2(20, 20));
}

TEST_F(InputMgrTest, MiddleDragSendsMouseEventsOnly) {
  mgr.onMouseButtonDown(InputEvent::MiddleButton, glm::vec2(0, 0));
  mgr.onMouseMove(glm::vec2(30, 0));
  mgr.onMouseButtonUp(InputEvent::MiddleButton, glm::vec2(30, 0));
  mgr.onMouseDoubleClick(InputEvent::RightButton);
  EXPECT_EQ(types(), (std::vector<int32>{5, 4, 6, 8}));
  EXPECT_EQ(events[3].Button, InputEvent::RightButton);
}

// In buttonState the value 1 marks a press in this frame, 2 a release and 4 a held button.
// resetFrame drops the frame marks, so 5 becomes 4, and the release then turns 4 into 2.
TEST_F(InputMgrTest, MouseButtonBitsPerFrame) {
  mgr.onMouseButtonDown(InputEvent::RightButton, glm::vec2(1, 2));
  EXPECT_EQ(mgr.mouse.buttonState[2], 1 | 4);
  mgr.onMouseScroll(glm::vec2(0, -2));
  mgr.resetFrame();
  EXPECT_EQ(mgr.mouse.buttonState[2], 4);
  EXPECT_EQ(mgr.mouse.scroll, glm::vec2(0, 0));
  mgr.onMouseButtonUp(InputEvent::RightButton, glm::vec2(1, 2));
  EXPECT_EQ(mgr.mouse.buttonState[2], 2);
  EXPECT_EQ(events[1].Scroll, glm::vec2(0, -2));
}

// An unknown pad falls back to the entry named __default, and adding a mapping under a known name
// replaces the old one.
TEST_F(InputMgrTest, GamepadMappingsWithDefault) {
  GamepadMapping def;
  def.Buttons[0] = 3;
  GamepadMapping own;
  own.Buttons[0] = 5;
  InputSetup setup;
  setup.GamepadMappings.Add(StringAtom("__default"), def);
  setup.GamepadMappings.Add(StringAtom("pad-a"), own);
  inputMgrBase m;
  m.setup(setup);
  EXPECT_EQ(m.lookupGamepadMapping(StringAtom("pad-a")).Buttons[0], 5);
  EXPECT_EQ(m.lookupGamepadMapping(StringAtom("pad-b")).Buttons[0], 3);
  own.Buttons[0] = 6;
  m.addGamepadMapping(StringAtom("pad-a"), own);
  EXPECT_EQ(m.lookupGamepadMapping(StringAtom("pad-a")).Buttons[0], 6);
}

TEST_F(InputMgrTest, KeyCodeOutOfRangeIsFatal) {
  EXPECT_ENGINE_DEATH(mgr.onKeyDown(121), "key >= 0");
}

// ---------------------------------------------------------------- gestures

TEST_F(InputMgrTest, TapTimingAndDistance) {
  // A tap must be short and stay near its start: 200 ms passes and 260 does not, 39 pixels pass
  // and 40 do not, so 40 itself is already too far.
  struct Case {
    int64 upMs;
    float dx;
    bool tapped;
  } cases[] = {{200, 0, true}, {260, 0, false}, {100, 39, true}, {100, 40, false}};
  for (const Case& c : cases) {
    events.clear();
    mgr.onTouchEvent(touch(touchEvent::began, 10000, {{100, 100}}));
    mgr.onTouchEvent(touch(touchEvent::ended, 10000 + c.upMs, {{100 + c.dx, 100}}));
    int taps = 0;
    for (const auto& e : events) taps += e.Type == InputEvent::Tapped;
    EXPECT_EQ(taps, c.tapped ? 1 : 0) << c.upMs << " " << c.dx;
    // The cases share one manager and the same start time, so the cancel clears the gesture state;
    // otherwise a tap could pair with the one before it.
    mgr.onTouchEvent(touch(touchEvent::cancelled, 20000, {{0, 0}}));
  }
}

TEST_F(InputMgrTest, DoubleTapNeedsNearbyTaps) {
  for (float gap : {50.0f, 100.0f}) {
    events.clear();
    mgr.onTouchEvent(touch(touchEvent::cancelled, 0, {{0, 0}}));
    mgr.onTouchEvent(touch(touchEvent::began, 5000, {{100, 100}}));
    mgr.onTouchEvent(touch(touchEvent::ended, 5050, {{100, 100}}));
    mgr.onTouchEvent(touch(touchEvent::began, 5300, {{100 + gap, 100}}));
    mgr.onTouchEvent(touch(touchEvent::ended, 5350, {{100 + gap, 100}}));
    int taps = 0, doubles = 0;
    for (const auto& e : events) {
      taps += e.Type == InputEvent::Tapped;
      doubles += e.Type == InputEvent::DoubleTapped;
      if (e.Type == InputEvent::DoubleTapped) {
        EXPECT_EQ(e.TouchPosition[0], glm::vec2(150, 100));
      }
    }
    EXPECT_EQ(taps, 2) << gap;
    EXPECT_EQ(doubles, gap < 90 ? 1 : 0) << gap;
  }
}

// Panning starts once the finger is 10 pixels from its start, the limit included: 9 gives nothing,
// 10 gives the begin event. The start position stays the first touch, not the point where the
// limit was reached.
TEST_F(InputMgrTest, PanThresholdMovesAndFling) {
  mgr.onTouchEvent(touch(touchEvent::began, 1000, {{0, 0}}));
  EXPECT_TRUE(mgr.touchpad.touched);
  mgr.onTouchEvent(touch(touchEvent::moved, 1010, {{9, 0}}));
  EXPECT_EQ(types(), (std::vector<int32>{11}));
  mgr.onTouchEvent(touch(touchEvent::moved, 1020, {{10, 0}}));
  mgr.onTouchEvent(touch(touchEvent::moved, 1030, {{20, 0}}));
  mgr.onTouchEvent(touch(touchEvent::moved, 1040, {{30, 0}}));
  mgr.onTouchEvent(touch(touchEvent::ended, 1050, {{40, 0}}));
  EXPECT_EQ(types(), (std::vector<int32>{11, 12, 13, 13, 14, 20}));
  EXPECT_EQ(events[1].TouchStartPosition[0], glm::vec2(0, 0));
  // The time comes from the touch, 1020 ms, and not from the clock, which still stands at 1000000.
  EXPECT_EQ(events[1].Timestamp, 1020000);
  EXPECT_EQ(events[2].TouchMovement[0], glm::vec2(10, 0));
  EXPECT_EQ(events[4].TouchPosition[0], glm::vec2(40, 0));
  EXPECT_NEAR(events[5].Velocity.x, 1000.0f, 1.0f);
  EXPECT_EQ(events[5].FlingStartPosition[0], glm::vec2(0, 0));
  EXPECT_EQ(events[5].FlingEndPosition[0], glm::vec2(40, 0));
  EXPECT_FALSE(mgr.touchpad.touched);
  EXPECT_TRUE(mgr.touchpad.panningEnded);
  mgr.resetFrame();
  EXPECT_FALSE(mgr.touchpad.panningEnded);
}

TEST_F(InputMgrTest, SecondFingerCancelsPanThenPinches) {
  mgr.onTouchEvent(touch(touchEvent::began, 1000, {{0, 0}}));
  mgr.onTouchEvent(touch(touchEvent::moved, 1010, {{20, 0}}));
  events.clear();
  // The running pan is cancelled before the pinch begins, so a subscriber does not have both
  // gestures open.
  mgr.onTouchEvent(touch(touchEvent::began, 1020, {{20, 0}, {80, 0}}));
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events[0].Type, InputEvent::PanningCancelled);
  EXPECT_EQ(types(), (std::vector<int32>{15, 11, 16}));
}

// With two fingers down at once the pinch starts without any movement, and movement and start
// position are kept for each finger.
TEST_F(InputMgrTest, TwoFingerPinch) {
  mgr.onTouchEvent(touch(touchEvent::began, 1000, {{0, 0}, {100, 0}}));
  mgr.onTouchEvent(touch(touchEvent::moved, 1010, {{-10, 0}, {110, 0}}));
  mgr.onTouchEvent(touch(touchEvent::ended, 1020, {{-20, 0}, {120, 0}}));
  EXPECT_EQ(types(), (std::vector<int32>{11, 16, 17, 18}));
  EXPECT_EQ(events[2].TouchMovement[0], glm::vec2(-10, 0));
  EXPECT_EQ(events[2].TouchMovement[1], glm::vec2(10, 0));
  EXPECT_EQ(events[3].TouchPosition[1], glm::vec2(120, 0));
  EXPECT_EQ(events[3].TouchStartPosition[1], glm::vec2(100, 0));
  EXPECT_TRUE(mgr.touchpad.pinchingEnded);
  EXPECT_FALSE(mgr.touchpad.pinching);
}

TEST_F(InputMgrTest, DetachedTouchpadIgnoresTouches) {
  mgr.touchpad.attached = false;
  mgr.onTouchEvent(touch(touchEvent::began, 1000, {{0, 0}}));
  EXPECT_TRUE(events.empty());
}

// The key table is built once for the process, even when several instances
// set up at the same time (run under TSan as well).
TEST(QtKeyTable, FirstUseFromManyThreads) {
  const std::map<int32, int32>* seen[4] = {};
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; i++) {
    // Each thread writes only its own element, and the joins come before the reads, so the array
    // needs no lock. The index is captured by value because the loop goes on changing it.
    threads.emplace_back([&seen, i] { seen[i] = &qtInputMgr::keyTable(); });
  }
  for (auto& t : threads) t.join();
  for (int i = 1; i < 4; i++) EXPECT_EQ(seen[i], seen[0]);
  EXPECT_EQ(qtInputMgr::mapKey(0x31 /* Qt::Key_1 */), 96);
}
