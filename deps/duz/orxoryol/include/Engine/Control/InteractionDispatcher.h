#pragma once
// Routes input events to interaction areas: pointer events go to the
// topmost positioned area whose rectangle holds the event's point (or to
// every default area when none does); key events and the two cancellations
// go to every area. Also relays a per-frame update. Render thread only.
#include <glm/vec4.hpp>

#include "Core/Containers/Array.h"
#include "Core/RunLoop.h"
#include "Core/Types.h"
#include "Input/InputEvent.h"

namespace Oryol {

class AppContext;
class Core;
class Input;

class InteractionArea {
 public:
  virtual void OnInputEvent(const InputEvent& event) = 0;
  virtual void Activate() = 0;
  virtual void DeActivate() = 0;
  virtual bool IsActive() = 0;
  // Once per frame, before the frame's work.
  virtual void OnUpdate() = 0;
  virtual ~InteractionArea() = default;
  // Drops any gesture in progress; areas without such state keep the default.
  virtual void CancelAll() {}
};

class InteractionDispatcher : public InteractionArea {
 public:
  struct AreaInfo {
    InteractionArea* area = nullptr;
    glm::vec4 rect{0.0f};  // x, y, width, height in event coordinates
    int32 zOrder = 0;
  };

  // With subscribes, activation subscribes to the Input module's events and
  // to the core's pre-run loop. Activates at once when Input is set up.
  InteractionDispatcher(bool subscribes, AppContext* ctx);
  InteractionDispatcher(InteractionDispatcher&& rhs) noexcept;
  InteractionDispatcher& operator=(InteractionDispatcher&& rhs) noexcept;
  InteractionDispatcher(const InteractionDispatcher&) = delete;
  InteractionDispatcher& operator=(const InteractionDispatcher&) = delete;
  ~InteractionDispatcher() override;

  void OnInputEvent(const InputEvent& event) override;
  void Activate() override;
  void DeActivate() override;
  bool IsActive() override { return active; }
  void OnUpdate() override;

  // The dispatcher does not own its areas; remove an area before destroying it.
  void AddDefaultInteractionArea(InteractionArea* area);
  void AddInteractionArea(InteractionArea* area, const glm::vec4& rect, int32 zOrder);
  void RemoveInteractionArea(InteractionArea* area);
  void AdjustInteractionArea(InteractionArea* area, const glm::vec4& rect, int32 zOrder);
  bool IsRepeatedArea(InteractionArea* area) const;

  Input* input() const;
  Core* core() const;

  const Array<InteractionArea*>& DefaultAreas() const { return defaultAreas; }
  const Array<AreaInfo>& Areas() const { return areas; }
  bool IsValid() const { return valid_; }

 private:
  void takeOver(InteractionDispatcher& rhs);
  void broadcast(const InputEvent& event);

  bool valid_ = true;
  bool active = false;
  bool subscribes = false;
  int32 inputCallbackId = -1;
  RunLoop::Id preRunLoopCallbackId = RunLoop::InvalidId;
  Array<InteractionArea*> defaultAreas;
  Array<AreaInfo> areas;
  AppContext* appContext = nullptr;
};

}  // namespace Oryol
