/*
 * Holds the polled state of each input device next to the subscribers and gesture detectors that
 * work on it. A platform layer derives from the class, calls setup, marks the devices it serves as
 * attached and passes raw input to the on... methods. Those update the public state structs and
 * send events through the protected helpers. Fields are of two kinds: some last until resetFrame,
 * others until the opposite input arrives. resetFrame skips devices that are not attached.
 */
#pragma once
// State and event logic of the input module. The platform layer feeds it;
// every operation runs on the instance's render thread.
#include <bitset>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "Core/Containers/Map.h"
#include "Core/String/StringAtom.h"
#include "Core/Types.h"
#include "Input/Input.h"
#include "Input/InputEvent.h"
#include "Input/InputSetup.h"
#include "Input/private/VelocityTracker.h"
#include "Input/private/gestureDetectors.h"
#include "Input/private/touchEvent.h"

namespace Oryol {

class AppContext;
class Core;
class Gfx;

namespace _priv {

class inputMgrBase {
 public:
  // Width of the keyboard bitsets. The key handlers check against Key::NumKeys, which therefore
  // must not exceed this, as bitset::set throws for an index out of range.
  static constexpr int32 MaxNumKeys = 128;
  static constexpr int32 MaxNumChars = 128;
  static constexpr int32 MaxNumMouseButtons = 3;
  static constexpr int32 MaxNumGamepads = 4;
  static constexpr int32 MaxNumRawAxes = 16;
  // Time source of the event time stamps (microseconds).
  using ClockFunc = int64 (*)();

  // Kept apart from the device states, which all point to the one instance in the manager. An id
  // of 0 is never given out by counting up from lastId, so it can stand for no subscription.
  struct callbackRegistry {
    Input::CallbackId lastId = 0;
    Map<Input::CallbackId, Input::Callback> callbacks;
    Input::MouseButtonHandler mouseButtonHandler;
  };

  // down, up and repeat hold for one frame; pressed holds from key down to key up.
  struct keyboardState {
    bool attached = false;
    callbackRegistry* registry = nullptr;
    std::bitset<MaxNumKeys> down;
    std::bitset<MaxNumKeys> up;
    std::bitset<MaxNumKeys> pressed;
    std::bitset<MaxNumKeys> repeat;
    int32 charIndex = 0;
    // One slot more than MaxNumChars, so a full buffer still has room for the terminating zero.
    uint16 chars[MaxNumChars + 1] = {};
  };

  struct mouseState {
    // Bits of buttonState: btnDown and btnUp mark edges within the frame, btnPressed marks a held
    // button and survives resetFrame.
    enum : uint8 { btnDown = 1 << 0, btnUp = 1 << 1, btnPressed = 1 << 2 };
    bool attached = false;
    glm::vec2 position{0.0f};
    glm::vec2 movement{0.0f};
    glm::vec2 scroll{0.0f};
    glm::vec2 dragStartPosition{0.0f};
    bool dragging = false;
    callbackRegistry* registry = nullptr;
    uint8 buttonState[MaxNumMouseButtons] = {};
    VelocityTracker velocityTracker{"int2"};
  };

  // Index 0 serves taps, pans and the first pinch point; index 1 is used by pinches only. The
  // started, ended and tapped flags last one frame, while panning and pinching last as long as the
  // gesture.
  struct touchpadState {
    bool attached = false;
    glm::vec2 position[2] = {glm::vec2(0.0f), glm::vec2(0.0f)};
    glm::vec2 movement[2] = {glm::vec2(0.0f), glm::vec2(0.0f)};
    glm::vec2 startPosition[2] = {glm::vec2(0.0f), glm::vec2(0.0f)};
    bool touched = false;
    bool tapped = false;
    bool doubleTapped = false;
    bool panningStarted = false;
    bool panning = false;
    bool panningEnded = false;
    bool pinchingStarted = false;
    bool pinching = false;
    bool pinchingEnded = false;
    callbackRegistry* registry = nullptr;
    // Time of the touch being handled; onTouchEvent sets it before any detector runs, and the
    // events that result are stamped with it.
    int64 eventTime = 0;
    VelocityTracker velocityTracker{"int2"};
  };

  // Until something writes to it, acceleration reads standard gravity along negative y.
  struct sensorState {
    bool attached = false;
    glm::vec3 acceleration{0.0f, -9.80665f, 0.0f};
    glm::vec3 yawPitchRoll{0.0f};
  };

  struct gamepadState {
    bool attached = false;
    StringAtom id;
    uint32 down = 0;
    uint32 up = 0;
    uint32 pressed = 0;
    float32 axes[MaxNumRawAxes] = {};
    GamepadMapping mapping;
  };

  inputMgrBase();
  virtual ~inputMgrBase();
  // A copy would keep registry pointers into the object it was copied from.
  inputMgrBase(const inputMgrBase&) = delete;
  inputMgrBase& operator=(const inputMgrBase&) = delete;

  void setup(const InputSetup& setup);
  void discard();
  bool isValid() const { return valid; }

  void onKeyDown(int32 key);
  void onKeyUp(int32 key);
  void onKeyRepeat(int32 key);
  void onChar(uint16 chr);
  void onMouseButtonDown(int32 button, const glm::vec2& pos);
  void onMouseButtonUp(int32 button, const glm::vec2& pos);
  void onMouseDoubleClick(int32 button);
  void onMouseMove(const glm::vec2& pos);
  void onMouseMove(const glm::vec2& pos, const glm::vec2& movement);
  // Relative motion only (the position is left where it is).
  void onMouseMoveRelative(const glm::vec2& movement);
  void onMouseScroll(const glm::vec2& scroll);
  void onTouchEvent(const touchEvent& event);
  void resetFrame();

  Input::CallbackId subscribe(Input::Callback callback);
  void unsubscribe(Input::CallbackId id);
  void setMouseButtonHandler(Input::MouseButtonHandler handler);
  void clearMouseButtonHandler();
  void addGamepadMapping(const StringAtom& id, const GamepadMapping& mapping);
  const GamepadMapping& lookupGamepadMapping(const StringAtom& id) const;

  Gfx* gfx() const;
  Core* core() const;
  // The pointer is stored, not owned, and must be set before gfx() or core() is called.
  void setAppContext(AppContext* ctx) { appContext = ctx; }
  AppContext* context() const { return appContext; }
  // Tests replace the engine clock to control event times.
  void setClock(ClockFunc clock) { clock_ = clock; }

  keyboardState keyboard;
  mouseState mouse;
  touchpadState touchpad;
  sensorState sensors;
  gamepadState gamepads[MaxNumGamepads];

 protected:
  void send(InputEvent& event);
  void sendKey(int32 type, int32 key);
  void sendMouseButtonEvent(InputEvent& event);
  void notify(const InputEvent& event);
  void panGesture(const touchEvent& event);
  void pinchGesture(const touchEvent& event);

  bool valid = false;
  InputSetup inputSetup;
  callbackRegistry registry;
  // Each detector keeps its own progress between touch events, so single and double taps are
  // counted independently.
  tapDetector singleTapDetector;
  tapDetector doubleTapDetector;
  panDetector panDetector_;
  pinchDetector pinchDetector_;
  GamepadMapping defaultGamepadMapping;
  Map<StringAtom, GamepadMapping> gamepadMappings;
  AppContext* appContext = nullptr;
  ClockFunc clock_;
};

}  // namespace _priv
}  // namespace Oryol
