#pragma once
// The input module of an engine instance: current keyboard, mouse, touchpad,
// sensor and gamepad state, and the events that subscribers receive. Owned
// by the AppContext; everything runs on the instance's render thread.
#include <functional>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "Core/String/StringAtom.h"
#include "Core/Types.h"
#include "Input/InputEvent.h"
#include "Input/InputSetup.h"
#include "Input/Key.h"

namespace Oryol {

class AppContext;

namespace _priv {
class inputMgr;
}

class Input {
 public:
  using Callback = std::function<void(const InputEvent&)>;
  using CallbackId = int32;
  // Called last for button down, up and double-click events; the result is
  // not used.
  using MouseButtonHandler = std::function<bool(const InputEvent&)>;

  Input() = default;
  ~Input();
  Input(const Input&) = delete;
  Input& operator=(const Input&) = delete;

  // Creates the platform input manager for the instance and sets it up.
  void Setup(AppContext* ctx, const InputSetup& setup = InputSetup());
  void Discard();
  bool IsValid() const { return state != nullptr; }

  // Ids start at 1; callbacks are called in ascending id order.
  CallbackId SubscribeEvents(Callback callback);
  // An unknown id does nothing.
  void UnsubscribeEvents(CallbackId id);
  void SetMouseButtonHandler(MouseButtonHandler handler);
  void ClearMouseButtonHandler();

  bool KeyboardAttached() const;
  bool KeyPressed(Key::Code key) const;
  bool KeyDown(Key::Code key) const;
  bool KeyUp(Key::Code key) const;
  bool KeyRepeat(Key::Code key) const;
  bool AnyKeyPressed() const;
  bool AnyKeyDown() const;
  bool AnyKeyUp() const;
  bool AnyKeyRepeat() const;
  // The characters typed during this frame, zero-terminated.
  const uint16* Text() const;

  bool MouseAttached() const;
  bool MouseButtonPressed(int32 button) const;
  bool MouseButtonDown(int32 button) const;
  bool MouseButtonUp(int32 button) const;
  const glm::vec2& MousePosition() const;
  const glm::vec2& MouseMovement() const;
  const glm::vec2& MouseScroll() const;

  bool TouchpadAttached() const;
  bool TouchTouched() const;
  bool TouchTapped() const;
  bool TouchDoubleTapped() const;
  bool TouchPanningStarted() const;
  bool TouchPanning() const;
  bool TouchPanningEnded() const;
  bool TouchPinchingStarted() const;
  bool TouchPinching() const;
  bool TouchPinchingEnded() const;
  const glm::vec2& TouchPosition(int32 finger) const;
  const glm::vec2& TouchMovement(int32 finger) const;
  const glm::vec2& TouchStartPosition(int32 finger) const;

  bool SensorsAttached() const;
  const glm::vec3& SensorAcceleration() const;
  const glm::vec3& SensorYawPitchRoll() const;

  bool GamepadAttached(int32 index) const;
  StringAtom GamepadId(int32 index) const;
  bool GamepadButtonPressed(int32 index, int32 button) const;
  bool GamepadButtonDown(int32 index, int32 button) const;
  bool GamepadButtonUp(int32 index, int32 button) const;
  float32 GamepadAxisValue(int32 index, int32 axis) const;
  bool GamepadRawButtonPressed(int32 index, int32 rawButton) const;
  bool GamepadRawButtonDown(int32 index, int32 rawButton) const;
  bool GamepadRawButtonUp(int32 index, int32 rawButton) const;
  float32 GamepadRawAxisValue(int32 index, int32 rawAxis) const;
  void AddGamepadMapping(const StringAtom& id, const GamepadMapping& mapping);

  // The platform input manager (null outside Setup/Discard).
  _priv::inputMgr* Manager() const { return state; }

 private:
  _priv::inputMgr* state = nullptr;
  AppContext* appContext = nullptr;
};

}  // namespace Oryol
