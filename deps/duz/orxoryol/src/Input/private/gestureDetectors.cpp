/*
 * Recognises taps, pans and pinches in a stream of touch events. Each detector keeps an earlier
 * event as its reference, compares new ones with it in detect and answers with a gesture code,
 * leaving finger positions in its own fields for the caller. Events must arrive in order, because
 * began sets the reference for what follows. A cancelled event or an unsuitable number of touches
 * resets the detector.
 */
#include "Input/private/gestureDetectors.h"

#include <glm/geometric.hpp>

#include "Core/Assertion.h"

namespace Oryol {
namespace _priv {

namespace {
// Tap: finger down shorter than this, taps of one sequence closer in time.
constexpr int64 kTapMaxDownMs = 250;
constexpr int64 kTapMaxGapMs = 750;
// Squared pixel distances: down-to-up of one tap, tap-to-tap of a sequence.
constexpr float32 kTapMaxMoveSquared = 40.0f * 40.0f;
constexpr float32 kTapMaxGapSquared = 90.0f * 90.0f;
// Pan: squared distance a finger moves before panning starts.
constexpr float32 kPanMinMoveSquared = 10.0f * 10.0f;

float32 distSquared(const glm::vec2& a, const glm::vec2& b) {
  const glm::vec2 d = a - b;
  return glm::dot(d, d);
}
}  // namespace

bool touchEvent::sameTouches(const touchEvent& other) const {
  if (numTouches != other.numTouches) return false;
  // The order of the points does not matter. One direction is enough because the counts are equal
  // and identifiers within an event are distinct.
  for (int32 i = 0; i < other.numTouches; i++) {
    bool found = false;
    for (int32 j = 0; j < numTouches && !found; j++) found = points[j].identifier == other.points[i].identifier;
    if (!found) return false;
  }
  return true;
}

// panDetector and pinchDetector check sameTouches against their start event first, so the
// identifiers they look up are present.
const glm::vec2& touchEvent::findPoint(uintptr_t identifier) const {
  for (int32 i = 0; i < numTouches; i++) {
    if (points[i].identifier == identifier) return points[i].pos;
  }
  o_assert_msg(false, "touch identifier not in event");
  return points[0].pos;
}

// ------------------------------------------------------------------- tap

void tapDetector::reset() {
  tapEvent.reset();
  tapCount = 0;
}

bool tapDetector::withinDistance(const touchEvent& newEvent, float32 maxDistSquared) const {
  return distSquared(newEvent.points[0].pos, tapEvent.points[0].pos) < maxDistSquared;
}

// Whole milliseconds, rounded down: 249999 microseconds gives 249 and still passes a limit of 250.
int64 tapDetector::elapsedMs(const touchEvent& newEvent) const { return (newEvent.time - tapEvent.time) / 1000; }

gestureState::Code tapDetector::detect(const touchEvent& newEvent) {
  if (newEvent.numTouches > 1 || newEvent.type == touchEvent::cancelled) {
    reset();
    return gestureState::none;
  }
  if (newEvent.type == touchEvent::began) {
    if (tapCount > 0) {
      // A touch too late or too far away ends the old sequence but still begins the first tap of a
      // new one.
      if (elapsedMs(newEvent) >= kTapMaxGapMs || !withinDistance(newEvent, kTapMaxGapSquared)) reset();
    }
    tapEvent = newEvent;
    return gestureState::none;
  }
  if (newEvent.type == touchEvent::ended) {
    // Both limits are exclusive: a move of 24 by 32 pixels gives 576 + 1024 = 1600 and is no tap.
    if (elapsedMs(newEvent) < kTapMaxDownMs && withinDistance(newEvent, kTapMaxMoveSquared)) {
      tapCount++;
      // The lift becomes the reference, so the gap to the next tap runs from here and not from the
      // touch-down.
      tapEvent = newEvent;
      if (tapCount == numRequiredTaps) {
        // Starts the count again at 0, so the tap after a completed sequence is a first tap.
        // position is not touched by reset.
        reset();
        position = newEvent.points[0].pos;
        return gestureState::action;
      }
    }
  }
  return gestureState::none;
}

// ------------------------------------------------------------------- pan

void panDetector::reset() {
  startEvent.reset();
  panning = false;
}

// A second finger or a cancel during a pan yields none, not end, so a pan can stop without an end
// code.
gestureState::Code panDetector::detect(const touchEvent& newEvent) {
  if (newEvent.type == touchEvent::cancelled || newEvent.numTouches != 1 ||
      (hasStartEvent() && !startEvent.sameTouches(newEvent))) {
    reset();
    return gestureState::none;
  }
  switch (newEvent.type) {
    case touchEvent::began:
      startEvent = newEvent;
      position = startPosition = newEvent.points[0].pos;
      panning = false;
      return gestureState::none;
    case touchEvent::moved:
      if (!hasStartEvent()) return gestureState::none;
      position = newEvent.findPoint(startEvent.points[0].identifier);
      if (panning) return gestureState::move;
      // The threshold only guards the start; afterwards each moved event reports move. A shift of
      // 6 by 8 pixels gives 36 + 64 = 100 and starts the pan.
      if (distSquared(position, startPosition) >= kPanMinMoveSquared) {
        panning = true;
        return gestureState::start;
      }
      return gestureState::none;
    case touchEvent::ended:
      if (panning && hasStartEvent()) {
        // Read before reset, which clears the start event that names the finger.
        position = newEvent.findPoint(startEvent.points[0].identifier);
        reset();
        return gestureState::end;
      }
      reset();
      return gestureState::none;
    default:
      return gestureState::none;
  }
}

// ----------------------------------------------------------------- pinch

void pinchDetector::reset() { startEvent.reset(); }

gestureState::Code pinchDetector::detect(const touchEvent& newEvent) {
  o_assert(newEvent.numTouches > 0);
  // An ended event may pass the test below with one touch, but only while no pinch has started; it
  // then gives none. With a start event, sameTouches demands the same two fingers.
  const bool hasStart = startEvent.type != touchEvent::invalid;
  if (newEvent.type == touchEvent::cancelled ||
      (newEvent.type != touchEvent::ended && newEvent.numTouches != 2) ||
      (hasStart && !startEvent.sameTouches(newEvent))) {
    reset();
    return gestureState::none;
  }
  switch (newEvent.type) {
    // Two touches are certain here, so both points can be read. Unlike a pan, a pinch starts at
    // once, without a minimum distance.
    case touchEvent::began:
      startEvent = newEvent;
      position0 = startPosition0 = newEvent.points[0].pos;
      position1 = startPosition1 = newEvent.points[1].pos;
      return gestureState::start;
    case touchEvent::moved:
      if (!hasStart) return gestureState::none;
      // Looked up by identifier, so position0 and position1 keep following the same fingers if the
      // event lists them in another order.
      position0 = newEvent.findPoint(startEvent.points[0].identifier);
      position1 = newEvent.findPoint(startEvent.points[1].identifier);
      return gestureState::move;
    case touchEvent::ended:
      if (!hasStart) return gestureState::none;
      position0 = newEvent.findPoint(startEvent.points[0].identifier);
      position1 = newEvent.findPoint(startEvent.points[1].identifier);
      reset();
      return gestureState::end;
    default:
      return gestureState::none;
  }
}

}  // namespace _priv
}  // namespace Oryol
