#pragma once
// Tap (single or multi), pan and pinch recognition over touch events.
#include <glm/vec2.hpp>

#include "Input/private/touchEvent.h"

namespace Oryol {
namespace _priv {

class gestureState {
 public:
  enum Code : int32 { none = 0, start = 1, move = 2, end = 4, action = 5 };
};

class tapDetector {
 public:
  gestureState::Code detect(const touchEvent& newEvent);
  void reset();

  int32 numRequiredTaps = 1;
  glm::vec2 position{0.0f};

 private:
  bool withinDistance(const touchEvent& newEvent, float32 maxDistSquared) const;
  int64 elapsedMs(const touchEvent& newEvent) const;

  touchEvent tapEvent;
  int32 tapCount = 0;
};

class panDetector {
 public:
  gestureState::Code detect(const touchEvent& newEvent);
  void reset();
  // A start event is held (a finger is down and tracked).
  bool hasStartEvent() const { return startEvent.type != touchEvent::invalid; }

  glm::vec2 position{0.0f};
  glm::vec2 startPosition{0.0f};

 private:
  touchEvent startEvent;
  bool panning = false;
};

class pinchDetector {
 public:
  gestureState::Code detect(const touchEvent& newEvent);
  void reset();

  glm::vec2 position0{0.0f};
  glm::vec2 position1{0.0f};
  glm::vec2 startPosition0{0.0f};
  glm::vec2 startPosition1{0.0f};

 private:
  touchEvent startEvent;
};

}  // namespace _priv
}  // namespace Oryol
