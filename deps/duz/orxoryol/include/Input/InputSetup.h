#pragma once
// Set-up of the input module and the gamepad mappings it applies.
#include "Core/Containers/Map.h"
#include "Core/String/StringAtom.h"
#include "Core/Types.h"

namespace Oryol {

// Maps a gamepad's raw buttons and axes to the logical ones. A logical axis
// reads raw value * scale + bias; unmapped axes read 0, unmapped buttons are
// never pressed.
class GamepadMapping {
 public:
  static constexpr int32 NumButtons = 17;
  static constexpr int32 NumAxes = 6;
  struct AxisMapping {
    int32 Axis = -1;
    float32 Scale = 1.0f;
    float32 Bias = 0.0f;
  };
  GamepadMapping() {
    for (int32& b : Buttons) b = -1;
  }
  int32 Buttons[NumButtons];
  AxisMapping Axes[NumAxes];
};

class InputSetup {
 public:
  // Applied at set-up as AddGamepadMapping does; "__default" replaces the
  // default mapping.
  Map<StringAtom, GamepadMapping> GamepadMappings;
  bool TapEnabled = true;
  bool DoubleTapEnabled = true;
  bool PinchEnabled = true;
  bool PanEnabled = true;
};

}  // namespace Oryol
