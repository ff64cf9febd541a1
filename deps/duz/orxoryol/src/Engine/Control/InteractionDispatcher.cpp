/*
 * Routes input events to interaction areas, either by rectangle or to default areas that catch
 * what no rectangle took. Events arrive through callbacks subscribed in Activate, or from direct
 * calls to OnInputEvent when the dispatcher does not subscribe. Key, character and cancel events
 * go to all areas; the others are placed at a point and go to the first rectangle hit, searched
 * from the end of the list. Nothing here deletes an area, so it must stay alive while it is
 * registered.
 */
#include "Engine/Control/InteractionDispatcher.h"

#define GLM_ENABLE_EXPERIMENTAL
#include <glm/gtx/string_cast.hpp>

#include "Core/AppContext.h"
#include "Core/Assertion.h"
#include "Core/Core.h"
#include "Core/Log.h"
#include "Input/Input.h"

namespace Oryol {

InteractionDispatcher::InteractionDispatcher(bool subscribes_, AppContext* ctx)
    : subscribes(subscribes_), appContext(ctx) {
  defaultAreas.SetAllocStrategy(16, 65536);
  if (input()->IsValid()) {
    Activate();
  } else {
    Log::Info("InteractionDispatcher: input not setup yet, needs activate it after input setup\n");
  }
}

void InteractionDispatcher::takeOver(InteractionDispatcher& rhs) {
  valid_ = rhs.valid_;
  active = rhs.active;
  subscribes = rhs.subscribes;
  defaultAreas = std::move(rhs.defaultAreas);
  areas = std::move(rhs.areas);
  appContext = rhs.appContext;
  // Callbacks that call the source are replaced by ones that call this.
  if (rhs.inputCallbackId != -1) {
    // Uses the source's context, which is left in place in rhs.
    Input* in = rhs.input();
    in->UnsubscribeEvents(rhs.inputCallbackId);
    inputCallbackId = in->SubscribeEvents([this](const InputEvent& e) { OnInputEvent(e); });
  }
  if (rhs.preRunLoopCallbackId != RunLoop::InvalidId) {
    RunLoop* loop = rhs.core()->PreRunLoop();
    loop->Remove(rhs.preRunLoopCallbackId);
    preRunLoopCallbackId = loop->Add([this] { OnUpdate(); });
  }
  // With these cleared, the source's destructor skips DeActivate and leaves the new subscriptions
  // alone.
  rhs.valid_ = rhs.active = rhs.subscribes = false;
  rhs.inputCallbackId = -1;
  rhs.preRunLoopCallbackId = RunLoop::InvalidId;
  rhs.defaultAreas.Clear();
  rhs.areas.Clear();
}

InteractionDispatcher::InteractionDispatcher(InteractionDispatcher&& rhs) noexcept { takeOver(rhs); }

InteractionDispatcher& InteractionDispatcher::operator=(InteractionDispatcher&& rhs) noexcept {
  if (this != &rhs) {
    // takeOver would overwrite these ids, and the old callbacks could then no longer be removed.
    o_assert((inputCallbackId == -1) && (preRunLoopCallbackId == RunLoop::InvalidId));
    takeOver(rhs);
  }
  return *this;
}

InteractionDispatcher::~InteractionDispatcher() {
  if (valid_ && active) DeActivate();
}

Input* InteractionDispatcher::input() const {
  o_assert(this->appContext);
  return appContext->input();
}

Core* InteractionDispatcher::core() const {
  o_assert(this->appContext);
  return appContext->core();
}

void InteractionDispatcher::Activate() {
  o_assert(valid_);
  // A second call does nothing, so callbacks are not subscribed twice.
  if (active) return;
  active = true;
  if (subscribes) {
    inputCallbackId = input()->SubscribeEvents([this](const InputEvent& e) { OnInputEvent(e); });
    preRunLoopCallbackId = core()->PreRunLoop()->Add([this] { OnUpdate(); });
  }
}

void InteractionDispatcher::DeActivate() {
  o_assert(valid_);
  if (!active) return;
  active = false;
  if (subscribes) {
    // Input or core may have been shut down before this dispatcher; their callbacks are then left
    // and just the ids are reset.
    if (input()->IsValid()) {
      input()->UnsubscribeEvents(inputCallbackId);
    } else {
      Log::Warn("InteractionDispatcher: DeActivate after input discarded\n");
    }
    if (core()->IsValid()) {
      core()->PreRunLoop()->Remove(preRunLoopCallbackId);
    } else {
      Log::Warn("InteractionDispatcher: DeActivate after core discarded\n");
    }
  }
  inputCallbackId = -1;
  preRunLoopCallbackId = RunLoop::InvalidId;
}

void InteractionDispatcher::OnUpdate() {
  // Counting down lets an area remove itself in its own callback without the next one being
  // skipped.
  for (int32 i = areas.Size() - 1; i >= 0; i--) areas[i].area->OnUpdate();
  for (int32 i = defaultAreas.Size() - 1; i >= 0; i--) defaultAreas[i]->OnUpdate();
}

void InteractionDispatcher::broadcast(const InputEvent& event) {
  for (int32 i = areas.Size() - 1; i >= 0; i--) areas[i].area->OnInputEvent(event);
  for (int32 i = defaultAreas.Size() - 1; i >= 0; i--) defaultAreas[i]->OnInputEvent(event);
}

void InteractionDispatcher::OnInputEvent(const InputEvent& event) {
  // Also stops direct calls while the dispatcher is inactive.
  if (!active) return;
  const uint32 type = static_cast<uint32>(event.Type);
  glm::vec2 point;
  switch (type) {
    case InputEvent::KeyDown:
    case InputEvent::KeyUp:
    case InputEvent::KeyRepeat:
    case InputEvent::Character:
    case InputEvent::PanningCancelled:
    case InputEvent::PinchingCancelled:
      broadcast(event);
      return;
    case InputEvent::InvalidType:
      return;
    case InputEvent::MouseMove:
      // The position before the move, so an area also gets the move that leaves it. Going from
      // (95, 10) to (105, 10) is tested at (95, 10).
      point = event.Position - event.Movement;
      break;
    case InputEvent::MouseButtonDown:
    case InputEvent::MouseButtonUp:
    case InputEvent::MouseScrolling:
    case InputEvent::MouseDoubleClick:
      // The position is asked of Input rather than taken from the event.
      point = input()->MousePosition();
      break;
    case InputEvent::TouchBegan:
      point = event.TouchPosition[0];
      break;
    case InputEvent::Fling:
      // The first finger's starting point decides, as for the gestures below.
      point = event.FlingStartPosition[0];
      break;
    case InputEvent::Tapped:
    case InputEvent::DoubleTapped:
    case InputEvent::PanningStarted:
    case InputEvent::Panning:
    case InputEvent::PanningEnded:
    case InputEvent::PinchingStarted:
    case InputEvent::Pinching:
    case InputEvent::PinchingEnded:
      // Using the start point keeps a gesture with the area it began in, even after the finger has
      // left the rectangle.
      point = event.TouchStartPosition[0];
      break;
    default:
      Log::Info("InteractionDispatcher: unknown event type: %d\n", event.Type);
      return;
  }
  for (int32 i = areas.Size() - 1; i >= 0; i--) {
    const glm::vec4& r = areas[i].rect;
    // The rectangle holds x, y, width and height, and its far edges are outside. With neighbours
    // covering 0 to 100 and 100 to 200, x = 100 hits the second alone.
    if (point.x >= r.x && point.y >= r.y && point.x < r.x + r.z && point.y < r.y + r.w) {
      areas[i].area->OnInputEvent(event);
      return;
    }
  }
  // Reached when no rectangle was hit; all default areas then get the event.
  for (int32 i = defaultAreas.Size() - 1; i >= 0; i--) defaultAreas[i]->OnInputEvent(event);
}

bool InteractionDispatcher::IsRepeatedArea(InteractionArea* area) const {
  // Both lists are searched, since an area may be registered once in total.
  if (defaultAreas.FindIndexLinear(area) != InvalidIndex) return true;
  for (const AreaInfo& info : areas) {
    if (info.area == area) return true;
  }
  return false;
}

void InteractionDispatcher::AddDefaultInteractionArea(InteractionArea* area) {
  o_assert(valid_);
  o_assert(!IsRepeatedArea(area));
  defaultAreas.Add(area);
}

void InteractionDispatcher::AddInteractionArea(InteractionArea* area, const glm::vec4& rect, int32 zOrder) {
  o_assert(valid_);
  o_assert(!IsRepeatedArea(area));
  // Goes after entries of equal or lower zOrder, so of two equal areas the later one is hit first.
  // With 0, 5, 5 in the list, a new 5 lands at index 3 and a new 3 at index 1.
  int32 index = 0;
  while (index < areas.Size() && areas[index].zOrder <= zOrder) index++;
  AreaInfo info;
  info.area = area;
  info.rect = rect;
  info.zOrder = zOrder;
  areas.Insert(index, info);
}

void InteractionDispatcher::RemoveInteractionArea(InteractionArea* area) {
  o_assert(valid_);
  const int32 d = defaultAreas.FindIndexLinear(area);
  if (d != InvalidIndex) {
    defaultAreas.Erase(d);
    return;
  }
  // An area found in neither list is ignored without a message.
  for (int32 i = 0; i < areas.Size(); i++) {
    if (areas[i].area == area) {
      areas.Erase(i);
      return;
    }
  }
}

void InteractionDispatcher::AdjustInteractionArea(InteractionArea* area, const glm::vec4& rect, int32 zOrder) {
  o_assert(valid_);
  const int32 d = defaultAreas.FindIndexLinear(area);
  if (d != InvalidIndex) {
    // A default area becomes a rectangle area. It must be erased first, because AddInteractionArea
    // asserts that the area is not registered yet.
    defaultAreas.Erase(d);
    AddInteractionArea(area, rect, zOrder);
    return;
  }
  for (AreaInfo& info : areas) {
    if (info.area == area) {
      info.rect = rect;
      info.zOrder = zOrder;
      return;
    }
  }
  Log::Warn("InteractionDispatcher no area: %p in dispatcher, adjust does nothing(%s, %d)\n",
            static_cast<void*>(area), glm::to_string(rect).c_str(), zOrder);
}

}  // namespace Oryol
