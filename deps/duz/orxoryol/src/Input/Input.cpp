/*
 * Answers the application's questions about keyboard, mouse, touchpad, sensors and gamepads by
 * reading the state kept in one inputMgr. Setup creates that manager and Discard destroys it; in
 * between, the queries read its fields without changing them. Without a manager the queries report
 * nothing attached, nothing pressed and zero values, so they may be called before Setup or after
 * Discard. Subscribing, setting a handler and adding a gamepad mapping do need the manager and
 * assert it.
 */
#include "Input/Input.h"

#include "Core/Assertion.h"
#include "Input/private/inputMgr.h"

namespace Oryol {

namespace {
// The vector getters return references, so their fallbacks have to be objects that outlive the
// call.
const glm::vec2 kZero2(0.0f);
const glm::vec3 kZero3(0.0f);
// An empty, zero-terminated text, so callers of Text never have to test for null.
const uint16 kNoText[1] = {0};
}  // namespace

Input::~Input() {
  // The instance's cleanup step discards the module while its Core lives;
  // here only the memory is left to free.
  delete state;
  state = nullptr;
}

void Input::Setup(AppContext* ctx, const InputSetup& setup) {
  // A second Setup needs a Discard in between, otherwise the first manager would be lost.
  o_assert(state == nullptr);
  appContext = ctx;
  state = new _priv::inputMgr();
  // The context is handed over before setupInputMgr, so that it is available while the devices are
  // being set up.
  state->setAppContext(ctx);
  state->setupInputMgr(setup);
}

// May be called repeatedly or without Setup. The button handler is dropped first, so the manager
// shuts down without it.
void Input::Discard() {
  if (state == nullptr) return;
  state->clearMouseButtonHandler();
  state->discardInputMgr();
  delete state;
  state = nullptr;
}

Input::CallbackId Input::SubscribeEvents(Callback callback) {
  o_assert(state);
  return state->subscribe(std::move(callback));
}

// Does nothing once the manager is gone, so subscribers may unsubscribe after Discard.
// ClearMouseButtonHandler behaves the same way.
void Input::UnsubscribeEvents(CallbackId id) {
  if (state) state->unsubscribe(id);
}

void Input::SetMouseButtonHandler(MouseButtonHandler handler) {
  o_assert(state);
  state->setMouseButtonHandler(std::move(handler));
}

void Input::ClearMouseButtonHandler() {
  if (state) state->clearMouseButtonHandler();
}

// Keyboard.
bool Input::KeyboardAttached() const { return state && state->keyboard.attached; }
bool Input::KeyPressed(Key::Code key) const { return state && state->keyboard.pressed.test(key); }
bool Input::KeyDown(Key::Code key) const { return state && state->keyboard.down.test(key); }
bool Input::KeyUp(Key::Code key) const { return state && state->keyboard.up.test(key); }
bool Input::KeyRepeat(Key::Code key) const { return state && state->keyboard.repeat.test(key); }
bool Input::AnyKeyPressed() const { return state && state->keyboard.pressed.any(); }
bool Input::AnyKeyDown() const { return state && state->keyboard.down.any(); }
bool Input::AnyKeyUp() const { return state && state->keyboard.up.any(); }
bool Input::AnyKeyRepeat() const { return state && state->keyboard.repeat.any(); }
// Points into the manager's keyboard state, so the pointer must not be kept past Discard.
const uint16* Input::Text() const { return state ? state->keyboard.chars : kNoText; }

// Mouse.
bool Input::MouseAttached() const { return state && state->mouse.attached; }
// Each button keeps its state as bits: 1 is down, 2 is up and 4 is pressed. A value of 5 therefore
// reads as pressed and down but not up. A button outside 0 to 2 gives false and no assert.
bool Input::MouseButtonPressed(int32 button) const {
  return state && button >= 0 && button < 3 && (state->mouse.buttonState[button] & 4);
}
bool Input::MouseButtonDown(int32 button) const {
  return state && button >= 0 && button < 3 && (state->mouse.buttonState[button] & 1);
}
bool Input::MouseButtonUp(int32 button) const {
  return state && button >= 0 && button < 3 && (state->mouse.buttonState[button] & 2);
}
// Refers to live state that changes with later input and ends with Discard, so copy the value to
// keep it.
const glm::vec2& Input::MousePosition() const { return state ? state->mouse.position : kZero2; }
const glm::vec2& Input::MouseMovement() const { return state ? state->mouse.movement : kZero2; }
const glm::vec2& Input::MouseScroll() const { return state ? state->mouse.scroll : kZero2; }

// Touchpad.
bool Input::TouchpadAttached() const { return state && state->touchpad.attached; }
bool Input::TouchTouched() const { return state && state->touchpad.touched; }
bool Input::TouchTapped() const { return state && state->touchpad.tapped; }
bool Input::TouchDoubleTapped() const { return state && state->touchpad.doubleTapped; }
bool Input::TouchPanningStarted() const { return state && state->touchpad.panningStarted; }
bool Input::TouchPanning() const { return state && state->touchpad.panning; }
bool Input::TouchPanningEnded() const { return state && state->touchpad.panningEnded; }
bool Input::TouchPinchingStarted() const { return state && state->touchpad.pinchingStarted; }
bool Input::TouchPinching() const { return state && state->touchpad.pinching; }
bool Input::TouchPinchingEnded() const { return state && state->touchpad.pinchingEnded; }
// Unlike a mouse button, a finger index outside 0 and 1 is an assertion failure, even when no
// manager exists.
const glm::vec2& Input::TouchPosition(int32 finger) const {
  o_assert((finger >= 0) && (finger < 2));
  return state ? state->touchpad.position[finger] : kZero2;
}
const glm::vec2& Input::TouchMovement(int32 finger) const {
  o_assert((finger >= 0) && (finger < 2));
  return state ? state->touchpad.movement[finger] : kZero2;
}
const glm::vec2& Input::TouchStartPosition(int32 finger) const {
  o_assert((finger >= 0) && (finger < 2));
  return state ? state->touchpad.startPosition[finger] : kZero2;
}

// Sensors.
bool Input::SensorsAttached() const { return state && state->sensors.attached; }
const glm::vec3& Input::SensorAcceleration() const { return state ? state->sensors.acceleration : kZero3; }
const glm::vec3& Input::SensorYawPitchRoll() const { return state ? state->sensors.yawPitchRoll : kZero3; }

// Gamepads.
namespace {
// Tests one raw button: raw 3 looks at mask bit 8. A negative index, as an unmapped button may
// have, gives false. The range check has to come before the shift, because shifting a 32-bit value
// by 32 or more is undefined.
bool rawBit(uint32 mask, int32 raw) { return raw >= 0 && raw < 32 && (mask & (1u << raw)); }
}  // namespace

// Also serves as the guard for the other gamepad queries: it asserts the pad index, and a true
// result proves that the manager exists.
bool Input::GamepadAttached(int32 index) const {
  o_assert((index >= 0) && (index < _priv::inputMgrBase::MaxNumGamepads));
  return state && state->gamepads[index].attached;
}
StringAtom Input::GamepadId(int32 index) const {
  o_assert((index >= 0) && (index < _priv::inputMgrBase::MaxNumGamepads));
  return state ? state->gamepads[index].id : StringAtom();
}
// The button is a logical one, and the pad's mapping turns it into a raw index: if Buttons[0] is
// 2, button 0 is pressed when bit 4 of the mask is set.
bool Input::GamepadButtonPressed(int32 index, int32 button) const {
  o_assert((button >= 0) && (button < GamepadMapping::NumButtons));
  if (!GamepadAttached(index)) return false;
  const auto& pad = state->gamepads[index];
  return rawBit(pad.pressed, pad.mapping.Buttons[button]);
}
bool Input::GamepadButtonDown(int32 index, int32 button) const {
  o_assert((button >= 0) && (button < GamepadMapping::NumButtons));
  if (!GamepadAttached(index)) return false;
  const auto& pad = state->gamepads[index];
  return rawBit(pad.down, pad.mapping.Buttons[button]);
}
bool Input::GamepadButtonUp(int32 index, int32 button) const {
  o_assert((button >= 0) && (button < GamepadMapping::NumButtons));
  if (!GamepadAttached(index)) return false;
  const auto& pad = state->gamepads[index];
  return rawBit(pad.up, pad.mapping.Buttons[button]);
}
float32 Input::GamepadAxisValue(int32 index, int32 axis) const {
  o_assert((axis >= 0) && (axis < GamepadMapping::NumAxes));
  if (!GamepadAttached(index)) return 0.0f;
  const auto& pad = state->gamepads[index];
  const auto& m = pad.mapping.Axes[axis];
  if (m.Axis < 0 || m.Axis >= _priv::inputMgrBase::MaxNumRawAxes) return 0.0f;
  // Scale and bias bring a raw axis into the range wanted. With a scale of 0.5 and a bias of 0.5,
  // raw values from -1 to 1 become 0 to 1. An unmapped axis returns plain 0 earlier, without the
  // bias.
  return pad.axes[m.Axis] * m.Scale + m.Bias;
}
// The raw queries skip the mapping, so the button numbers are those of the device. A number
// outside 0 to 31 gives false.
bool Input::GamepadRawButtonPressed(int32 index, int32 rawButton) const {
  return GamepadAttached(index) && rawBit(state->gamepads[index].pressed, rawButton);
}
bool Input::GamepadRawButtonDown(int32 index, int32 rawButton) const {
  return GamepadAttached(index) && rawBit(state->gamepads[index].down, rawButton);
}
bool Input::GamepadRawButtonUp(int32 index, int32 rawButton) const {
  return GamepadAttached(index) && rawBit(state->gamepads[index].up, rawButton);
}
// Returns the device value without scale or bias. A bad axis gives 0, whereas a bad pad index
// still asserts.
float32 Input::GamepadRawAxisValue(int32 index, int32 rawAxis) const {
  if (!GamepadAttached(index) || rawAxis < 0 || rawAxis >= _priv::inputMgrBase::MaxNumRawAxes) return 0.0f;
  return state->gamepads[index].axes[rawAxis];
}
// Mappings are stored in the manager, so they can be added only after Setup and have to be added
// again after a Discard.
void Input::AddGamepadMapping(const StringAtom& id, const GamepadMapping& mapping) {
  o_assert(state);
  state->addGamepadMapping(id, mapping);
}

}  // namespace Oryol
