#pragma once
// One input event as handed to the subscribers of the input module.
// Positions are framebuffer pixels (origin top-left), velocities pixels per
// second, times microseconds of EngineClock::Now (touch gestures: the touch
// event's time). Fields an event type does not fill stay zero.
#include <glm/vec2.hpp>

#include "Core/Types.h"

namespace Oryol {

class InputEvent {
 public:
  enum Code : int32 {
    KeyDown = 0,
    KeyUp = 1,
    KeyRepeat = 2,
    Character = 3,
    MouseMove = 4,
    MouseButtonDown = 5,
    MouseButtonUp = 6,
    MouseScrolling = 7,
    MouseDoubleClick = 8,
    Tapped = 9,
    DoubleTapped = 10,
    TouchBegan = 11,
    PanningStarted = 12,
    Panning = 13,
    PanningEnded = 14,
    PanningCancelled = 15,
    PinchingStarted = 16,
    Pinching = 17,
    PinchingEnded = 18,
    PinchingCancelled = 19,
    Fling = 20,
    NumTypes = 21,
    InvalidType = 22,
  };
  // Mouse buttons; NoButton for every event that is not a button event.
  enum MouseButton : int32 { LeftButton = 0, MiddleButton = 1, RightButton = 2, NoButton = 4 };

  int32 Type = InvalidType;
  int32 KeyCode = 0;
  uint16 WChar = 0;
  glm::vec2 Movement{0.0f};
  glm::vec2 Position{0.0f};
  glm::vec2 Scroll{0.0f};
  int32 Button = NoButton;
  glm::vec2 TouchPosition[2] = {glm::vec2(0.0f), glm::vec2(0.0f)};
  glm::vec2 TouchStartPosition[2] = {glm::vec2(0.0f), glm::vec2(0.0f)};
  glm::vec2 TouchMovement[2] = {glm::vec2(0.0f), glm::vec2(0.0f)};
  glm::vec2 FlingEndPosition[2] = {glm::vec2(0.0f), glm::vec2(0.0f)};
  glm::vec2 FlingStartPosition[2] = {glm::vec2(0.0f), glm::vec2(0.0f)};
  glm::vec2 Velocity{0.0f};
  int64 Timestamp = 0;
};

}  // namespace Oryol
