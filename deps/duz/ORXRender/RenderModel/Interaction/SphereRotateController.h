#pragma once
// Dragging across the flat panorama turns the content sphere behind it: the
// whole width of the view turns it once about the vertical axis, the whole
// height half a turn about the horizontal axis, always from the rotation at
// the start of the drag (a drag back to its start restores it). The owner
// (the plane-stitching model) sets the rectangle before pans arrive; pans
// while it has no area are ignored. Render thread only.
#include <cstdint>
#include <functional>
#include <memory>

#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec4.hpp>

#include "Engine/Control/InteractionDispatcher.h"

namespace orxrender {

// What the controller turns: the content rotation of its owner.
class SphereRotationOwner {
 public:
  virtual glm::mat4 GetRotationMatrix() const = 0;
  virtual void SetRotationMatrix(const glm::mat4& rotation) = 0;
  virtual ~SphereRotationOwner() = default;
};

class SphereRotateController : public Oryol::InteractionArea {
 public:
  struct RotateEnd {
    int32_t eventType = 0;
    glm::mat4 rotation{1.0f};
  };
  using RotateEndCallback = std::function<void(const RotateEnd&)>;

  explicit SphereRotateController(SphereRotationOwner* owner) : owner_(owner) {}

  void OnInputEvent(const Oryol::InputEvent& event) override;
  void Activate() override { active_ = true; }
  void DeActivate() override { active_ = false; }
  bool IsActive() override { return active_; }
  void OnUpdate() override {}
  void CancelAll() override {}

  // x, y, width, height in the dispatcher's coordinates.
  void SetArea(const glm::vec4& area) { area_ = area; }
  void SetRotateEndCallback(RotateEndCallback callback) { rotateEndCallback_ = std::move(callback); }

  // Ry(yaw) * Rx(pitch), right-handed about +Y and +X.
  static glm::mat4 DragRotation(float yaw, float pitch);

 private:
  struct DragState {
    glm::mat4 startRotation{1.0f};
    glm::vec2 startPoint{0.0f};
  };

  SphereRotationOwner* owner_;
  bool active_ = true;
  RotateEndCallback rotateEndCallback_;
  glm::vec4 area_{0.0f};
  std::unique_ptr<DragState> dragState_;
};

}  // namespace orxrender
