/*
 * Turns raw key, mouse and touch input into state that can be polled and into InputEvent objects
 * for subscribers. The key and mouse handlers store the new state before they send the matching
 * event, so a callback that polls sees current values. Their events are stamped from clock_ in
 * send, while touch events keep the time of the touch and go straight to notify. Mouse drags and
 * touch pans both feed a VelocityTracker, which decides whether a fling follows the end of the
 * pan. resetFrame has to run between frames, because it clears whatever counts for one frame only.
 */
#include "Input/private/inputMgrBase.h"

#include <cmath>

#include "Core/AppContext.h"
#include "Core/Containers/Array.h"
#include "Core/Assertion.h"
#include "Core/Log.h"
#include "Core/Time/EngineClock.h"

namespace Oryol {
namespace _priv {

// The device states point at the registry inside this same object, so the pointers hold only while
// the object stays where it is.
inputMgrBase::inputMgrBase() : clock_(&EngineClock::Now) {
  keyboard.registry = &registry;
  mouse.registry = &registry;
  touchpad.registry = &registry;
}

inputMgrBase::~inputMgrBase() = default;

// Both tap detectors are the same class and differ only in the tap count set here. Mappings are
// added to those already stored, so a second setup replaces equal ids and keeps the rest.
void inputMgrBase::setup(const InputSetup& setup) {
  singleTapDetector.numRequiredTaps = 1;
  doubleTapDetector.numRequiredTaps = 2;
  valid = true;
  inputSetup = setup;
  for (const auto& entry : setup.GamepadMappings) addGamepadMapping(entry.key, entry.value);
}

// Only the flag changes; subscribers, gamepad mappings and held buttons stay as they are.
void inputMgrBase::discard() { valid = false; }

// Needs setAppContext first. The pointer is fetched on each call and not cached.
Gfx* inputMgrBase::gfx() const {
  o_assert(this->appContext);
  return appContext->gfx();
}

Core* inputMgrBase::core() const {
  o_assert(this->appContext);
  return appContext->core();
}

// ------------------------------------------------------------- subscribers

Input::CallbackId inputMgrBase::subscribe(Input::Callback callback) {
  // Incremented before use, so the first id is 1. Ids are not reused after unsubscribe, which
  // notify relies on: an id in its snapshot cannot come to mean another callback.
  const Input::CallbackId id = ++registry.lastId;
  registry.callbacks.Add(id, std::move(callback));
  return id;
}

// An unknown or already removed id is ignored.
void inputMgrBase::unsubscribe(Input::CallbackId id) {
  if (registry.callbacks.Contains(id)) registry.callbacks.Erase(id);
}

void inputMgrBase::setMouseButtonHandler(Input::MouseButtonHandler handler) {
  registry.mouseButtonHandler = std::move(handler);
}

void inputMgrBase::clearMouseButtonHandler() { registry.mouseButtonHandler = nullptr; }

// Each id is looked up again right before its call, since an earlier callback may have removed it.
// A callback added during the walk is not in the snapshot and first sees the next event.
void inputMgrBase::notify(const InputEvent& event) {
  // A callback may subscribe or unsubscribe; walk a snapshot of the ids.
  const int32 n = registry.callbacks.Size();
  Input::CallbackId ids[64];
  Array<Input::CallbackId> more;
  Input::CallbackId* list = ids;
  // Up to 64 ids fit in the stack array; from 65 on they go into the Array, and list points at
  // whichever was filled.
  if (n > 64) {
    more.Reserve(n);
    for (const auto& kvp : registry.callbacks) more.Add(kvp.key);
    list = more.begin();
  } else {
    int32 i = 0;
    for (const auto& kvp : registry.callbacks) ids[i++] = kvp.key;
  }
  for (int32 i = 0; i < n; i++) {
    const int32 index = registry.callbacks.FindIndex(list[i]);
    if (index == InvalidIndex) continue;
    // A copy, so the function object outlives its own call even if the callback unsubscribes
    // itself and erases the map entry.
    Input::Callback cb = registry.callbacks.ValueAtIndex(index);
    if (cb) cb(event);
  }
}

// Overwrites any time stamp already in the event, so touch events, which bring their own, use
// notify instead.
void inputMgrBase::send(InputEvent& event) {
  event.Timestamp = clock_();
  notify(event);
}

// Subscribers run first, then the single button handler. Presses, releases and double clicks take
// this path; moves and scrolls do not.
void inputMgrBase::sendMouseButtonEvent(InputEvent& event) {
  send(event);
  if (registry.mouseButtonHandler) registry.mouseButtonHandler(event);
}

// ---------------------------------------------------------------- keyboard

void inputMgrBase::sendKey(int32 type, int32 key) {
  InputEvent e;
  e.Type = type;
  e.KeyCode = key;
  send(e);
}

// down lasts until resetFrame, pressed until onKeyUp.
void inputMgrBase::onKeyDown(int32 key) {
  o_assert((key >= 0) && (key < Key::NumKeys));
  keyboard.down.set(key);
  keyboard.pressed.set(key);
  sendKey(InputEvent::KeyDown, key);
}

// A press and release within one frame leave down and up both set and pressed clear, so polling
// code can still notice the short press.
void inputMgrBase::onKeyUp(int32 key) {
  o_assert((key >= 0) && (key < Key::NumKeys));
  keyboard.up.set(key);
  keyboard.pressed.reset(key);
  sendKey(InputEvent::KeyUp, key);
}

// Leaves down and pressed alone, so a repeat cannot be mistaken for a new press.
void inputMgrBase::onKeyRepeat(int32 key) {
  o_assert((key >= 0) && (key < Key::NumKeys));
  keyboard.repeat.set(key);
  sendKey(InputEvent::KeyRepeat, key);
}

void inputMgrBase::onChar(uint16 chr) {
  // The string stays zero-terminated: the 128th character goes to chars[127] and the terminator to
  // chars[128], the last slot. Later characters of that frame are not stored but are still sent as
  // events.
  if (keyboard.charIndex < MaxNumChars) {
    keyboard.chars[keyboard.charIndex++] = chr;
    keyboard.chars[keyboard.charIndex] = 0;
  }
  InputEvent e;
  e.Type = InputEvent::Character;
  e.WChar = chr;
  send(e);
}

// ------------------------------------------------------------------- mouse

void inputMgrBase::onMouseButtonDown(int32 button, const glm::vec2& pos) {
  o_assert((button >= 0) && (button < MaxNumMouseButtons));
  mouse.position = pos;
  if (button == InputEvent::LeftButton) {
    // The old drag is cancelled before its start position is replaced, so subscribers see it
    // closed before a new one can begin.
    if (mouse.dragging) {
      // The button-up of the previous drag was lost.
      InputEvent cancel;
      cancel.Type = InputEvent::PanningCancelled;
      send(cancel);
      mouse.velocityTracker.addMovement(cancel);
    }
    mouse.dragStartPosition = mouse.position;
    // A press alone is no drag; the first onMouseMove with the button held sets this.
    mouse.dragging = false;
  }
  mouse.buttonState[button] |= (mouseState::btnDown | mouseState::btnPressed);
  InputEvent e;
  e.Type = InputEvent::MouseButtonDown;
  e.Button = button;
  sendMouseButtonEvent(e);
}

void inputMgrBase::onMouseButtonUp(int32 button, const glm::vec2& pos) {
  o_assert((button >= 0) && (button < MaxNumMouseButtons));
  mouse.position = pos;
  // Example: a button pressed this frame holds 1 | 4 = 5; the release clears 4 and adds 2, giving
  // 3, so both edges stay visible until resetFrame. The cast is needed because the bit operations
  // yield an int.
  mouse.buttonState[button] = static_cast<uint8>((mouse.buttonState[button] & ~mouseState::btnPressed) | mouseState::btnUp);
  InputEvent e;
  e.Type = InputEvent::MouseButtonUp;
  e.Button = button;
  sendMouseButtonEvent(e);

  // A click without movement never set dragging and ends with the button event alone.
  if (button == InputEvent::LeftButton && mouse.dragging) {
    mouse.dragging = false;
    InputEvent pan;
    pan.Type = InputEvent::PanningEnded;
    pan.TouchPosition[0] = mouse.position;
    pan.TouchStartPosition[0] = mouse.dragStartPosition;
    send(pan);
    // Comes after send, which fills in the time stamp the tracker is given, and before
    // getVelocity, so that the end of the drag is part of the estimate.
    mouse.velocityTracker.addMovement(pan);
    float32 vx = 0, vy = 0;
    if (mouse.velocityTracker.getVelocity(0, &vx, &vy)) {
      // The same event object is reused, so the fling also carries the pan's touch positions; send
      // gives it a fresh time stamp.
      pan.Type = InputEvent::Fling;
      pan.FlingEndPosition[0] = mouse.position;
      pan.FlingStartPosition[0] = mouse.dragStartPosition;
      pan.Velocity = glm::vec2(vx, vy);
      Log::Info("fling event, down position: %.2f,%.2f, up position: %.2f,%.2f, vx: %.2f, vy: %.2f\n",
                pan.FlingStartPosition[0].x, pan.FlingStartPosition[0].y, pan.FlingEndPosition[0].x,
                pan.FlingEndPosition[0].y, vx, vy);
      send(pan);
    }
  }
}

// Sends the event only; buttonState and the stored position are not touched.
void inputMgrBase::onMouseDoubleClick(int32 button) {
  o_assert((button >= 0) && (button < MaxNumMouseButtons));
  InputEvent e;
  e.Type = InputEvent::MouseDoubleClick;
  e.Button = button;
  sendMouseButtonEvent(e);
}

// The difference is taken before the two-argument overload overwrites the stored position: from
// (100,100) to (103,104) gives a movement of (3,4).
void inputMgrBase::onMouseMove(const glm::vec2& pos) { onMouseMove(pos, pos - mouse.position); }

void inputMgrBase::onMouseMove(const glm::vec2& pos, const glm::vec2& movement) {
  mouse.movement = movement;
  mouse.position = pos;
  InputEvent e;
  e.Type = InputEvent::MouseMove;
  e.Movement = mouse.movement;
  e.Position = mouse.position;
  send(e);

  // Any movement with the left button held is a drag.
  InputEvent pan;
  // The first move after a press sends PanningStarted, without a TouchMovement, and later ones
  // send Panning. Both carry the position of the press as start, so the distance of the first step
  // is still found as position minus start.
  if (mouse.dragging) {
    pan.Type = InputEvent::Panning;
    pan.TouchPosition[0] = mouse.position;
    pan.TouchMovement[0] = mouse.movement;
    pan.TouchStartPosition[0] = mouse.dragStartPosition;
  } else if (mouse.buttonState[InputEvent::LeftButton] & mouseState::btnPressed) {
    mouse.dragging = true;
    pan.Type = InputEvent::PanningStarted;
    pan.TouchPosition[0] = mouse.position;
    pan.TouchStartPosition[0] = mouse.dragStartPosition;
  } else {
    return;
  }
  send(pan);
  mouse.velocityTracker.addMovement(pan);
}

// Position stays and movement is reported: at (50,50) with a movement of (5,0), the event has
// Position (50,50) and Movement (5,0). With the left button held this also drives a drag.
void inputMgrBase::onMouseMoveRelative(const glm::vec2& movement) { onMouseMove(mouse.position, movement); }

void inputMgrBase::onMouseScroll(const glm::vec2& scroll) {
  // Replaces the value, so polling sees the last scroll of the frame while subscribers get every
  // one.
  mouse.scroll = scroll;
  InputEvent e;
  e.Type = InputEvent::MouseScrolling;
  e.Scroll = scroll;
  send(e);
}

// ------------------------------------------------------------------ touch

void inputMgrBase::panGesture(const touchEvent& event) {
  const gestureState::Code state = panDetector_.detect(event);
  InputEvent e;
  e.Timestamp = touchpad.eventTime;
  switch (state) {
    case gestureState::start:
      touchpad.panningStarted = true;
      touchpad.panning = true;
      touchpad.position[0] = panDetector_.position;
      touchpad.startPosition[0] = panDetector_.startPosition;
      e.Type = InputEvent::PanningStarted;
      break;
    case gestureState::move:
      touchpad.panning = true;
      // The step is measured against the previous position and must be computed before the next
      // line replaces it: from x 10 to x 14 gives 4.
      touchpad.movement[0] = panDetector_.position - touchpad.position[0];
      touchpad.position[0] = panDetector_.position;
      touchpad.startPosition[0] = panDetector_.startPosition;
      e.Type = InputEvent::Panning;
      e.TouchMovement[0] = touchpad.movement[0];
      break;
    case gestureState::end:
      touchpad.panning = false;
      touchpad.panningEnded = true;
      touchpad.position[0] = panDetector_.position;
      touchpad.startPosition[0] = panDetector_.startPosition;
      e.Type = InputEvent::PanningEnded;
      break;
    default:
      // Any other detector result ends a running pan as cancelled; without one, the type stays
      // invalid and no pan event is sent.
      if (touchpad.panning) {
        touchpad.panning = false;
        e.Type = InputEvent::PanningCancelled;
      }
      break;
  }
  if (e.Type != InputEvent::InvalidType) {
    // A cancelled pan is sent without positions.
    if (e.Type != InputEvent::PanningCancelled) {
      e.TouchPosition[0] = touchpad.position[0];
      e.TouchStartPosition[0] = touchpad.startPosition[0];
    }
    notify(e);
    // The end event must be added before the velocity is asked for below.
    touchpad.velocityTracker.addMovement(e);
    if (e.Type == InputEvent::PanningEnded) {
      float32 vx = 0, vy = 0;
      if (!touchpad.velocityTracker.getVelocity(0, &vx, &vy)) {
        Log::Info("no velocity\n");
      } else {
        // Reuses the event, so the fling keeps the time stamp and positions of the pan's end.
        e.Type = InputEvent::Fling;
        e.FlingEndPosition[0] = touchpad.position[0];
        e.FlingStartPosition[0] = touchpad.startPosition[0];
        e.Velocity = glm::vec2(vx, vy);
        notify(e);
      }
    }
  }
  // Done for each touch event, even when no pan event was sent, so polling can follow a finger
  // that has not started to pan.
  touchpad.touched = panDetector_.hasStartEvent();
  touchpad.position[0] = panDetector_.position;
  if (event.type == touchEvent::began) {
    InputEvent began;
    began.Type = InputEvent::TouchBegan;
    began.Timestamp = touchpad.eventTime;
    began.TouchPosition[0] = event.points[0].pos;
    began.TouchStartPosition[0] = touchpad.startPosition[0];
    notify(began);
  }
}

void inputMgrBase::pinchGesture(const touchEvent& event) {
  const gestureState::Code state = pinchDetector_.detect(event);
  InputEvent e;
  e.Timestamp = touchpad.eventTime;
  switch (state) {
    case gestureState::start:
      touchpad.pinchingStarted = true;
      touchpad.pinching = true;
      touchpad.position[0] = pinchDetector_.position0;
      touchpad.position[1] = pinchDetector_.position1;
      touchpad.startPosition[0] = pinchDetector_.startPosition0;
      touchpad.startPosition[1] = pinchDetector_.startPosition1;
      e.Type = InputEvent::PinchingStarted;
      break;
    case gestureState::move:
      touchpad.pinching = true;
      // As with panning, both steps are taken before the stored positions change.
      touchpad.movement[0] = pinchDetector_.position0 - touchpad.position[0];
      touchpad.movement[1] = pinchDetector_.position1 - touchpad.position[1];
      touchpad.position[0] = pinchDetector_.position0;
      touchpad.position[1] = pinchDetector_.position1;
      e.Type = InputEvent::Pinching;
      e.TouchMovement[0] = touchpad.movement[0];
      e.TouchMovement[1] = touchpad.movement[1];
      break;
    case gestureState::end:
      touchpad.pinching = false;
      touchpad.pinchingEnded = true;
      touchpad.position[0] = pinchDetector_.position0;
      touchpad.position[1] = pinchDetector_.position1;
      touchpad.startPosition[0] = pinchDetector_.startPosition0;
      touchpad.startPosition[1] = pinchDetector_.startPosition1;
      e.Type = InputEvent::PinchingEnded;
      break;
    default:
      // Only a running pinch can be cancelled; otherwise the type stays invalid and the function
      // returns without an event.
      if (touchpad.pinching) {
        touchpad.pinching = false;
        e.Type = InputEvent::PinchingCancelled;
      }
      break;
  }
  if (e.Type == InputEvent::InvalidType) return;
  if (e.Type != InputEvent::PinchingCancelled) {
    for (int32 i = 0; i < 2; i++) {
      e.TouchPosition[i] = touchpad.position[i];
      e.TouchStartPosition[i] = touchpad.startPosition[i];
    }
  }
  notify(e);
}

void inputMgrBase::onTouchEvent(const touchEvent& event) {
  // Without an attached touchpad the detectors see nothing and no state changes.
  if (!touchpad.attached) return;
  touchpad.eventTime = event.time;
  if (inputSetup.PanEnabled) panGesture(event);
  // The flag is tested first, so a disabled detector is not fed at all. Position and start are set
  // to the same point, since a tap has no travel. This runs after panGesture and replaces the
  // position stored there.
  if (inputSetup.TapEnabled && singleTapDetector.detect(event) == gestureState::action) {
    touchpad.tapped = true;
    touchpad.position[0] = touchpad.startPosition[0] = singleTapDetector.position;
    InputEvent e;
    e.Type = InputEvent::Tapped;
    e.Timestamp = touchpad.eventTime;
    e.TouchPosition[0] = e.TouchStartPosition[0] = singleTapDetector.position;
    notify(e);
  }
  if (inputSetup.DoubleTapEnabled && doubleTapDetector.detect(event) == gestureState::action) {
    touchpad.doubleTapped = true;
    touchpad.position[0] = touchpad.startPosition[0] = doubleTapDetector.position;
    InputEvent e;
    e.Type = InputEvent::DoubleTapped;
    e.Timestamp = touchpad.eventTime;
    e.TouchPosition[0] = e.TouchStartPosition[0] = doubleTapDetector.position;
    notify(e);
  }
  if (inputSetup.PinchEnabled) pinchGesture(event);
}

// ----------------------------------------------------------------- frame

void inputMgrBase::resetFrame() {
  if (keyboard.attached) {
    keyboard.down.reset();
    keyboard.up.reset();
    keyboard.repeat.reset();
    keyboard.charIndex = 0;
    keyboard.chars[0] = 0;
  }
  if (mouse.attached) {
    // Clears both edge bits and keeps btnPressed: 5 becomes 4 for a held button, 3 becomes 0 for a
    // released one.
    for (uint8& b : mouse.buttonState) b &= static_cast<uint8>(~(mouseState::btnDown | mouseState::btnUp));
    mouse.movement = glm::vec2(0.0f);
    mouse.scroll = glm::vec2(0.0f);
  }
  if (touchpad.attached) {
    touchpad.tapped = touchpad.doubleTapped = false;
    touchpad.panningStarted = touchpad.panningEnded = false;
    touchpad.pinchingStarted = touchpad.pinchingEnded = false;
    touchpad.movement[0] = touchpad.movement[1] = glm::vec2(0.0f);
  }
  for (gamepadState& pad : gamepads) {
    if (!pad.attached) continue;
    // pressed is kept, since it spans frames. Axes go back to zero, so whoever fills them has to
    // write them again for each frame.
    pad.down = pad.up = 0;
    for (float32& a : pad.axes) a = 0.0f;
  }
}

// ---------------------------------------------------------------- gamepads

void inputMgrBase::addGamepadMapping(const StringAtom& id, const GamepadMapping& mapping) {
  // This id is reserved for the fallback that lookupGamepadMapping returns; it does not enter the
  // map.
  if (id == "__default") {
    defaultGamepadMapping = mapping;
  } else if (gamepadMappings.Contains(id)) {
    gamepadMappings[id] = mapping;
  } else {
    gamepadMappings.Add(id, mapping);
  }
}

// Never fails: an id without a mapping gets the default. The result is a reference, so a caller
// that holds on to the default sees it change when a new default is added.
const GamepadMapping& inputMgrBase::lookupGamepadMapping(const StringAtom& id) const {
  const int32 index = gamepadMappings.FindIndex(id);
  return index == InvalidIndex ? defaultGamepadMapping : gamepadMappings.ValueAtIndex(index);
}

}  // namespace _priv
}  // namespace Oryol
