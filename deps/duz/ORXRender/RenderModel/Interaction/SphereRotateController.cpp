/*
 * Maps pan events to the owner's rotation: a start stores that rotation and the first touch point,
 * each move rebuilds the result from these two rather than from the previous move, and an end
 * drops them and reports.
 */
#include "RenderModel/Interaction/SphereRotateController.h"

#include <cmath>

#include "Input/InputEvent.h"

namespace orxrender {

namespace {

// Radians per full width or height of the area: a move to the right over half the width gives a
// yaw of -pi.
constexpr float kYawPerWidth = -6.2831855f;
constexpr float kPitchPerHeight = -3.1415927f;

}  // namespace

glm::mat4 SphereRotateController::DragRotation(float yaw, float pitch) {
  const float cy = std::cos(yaw), sy = std::sin(yaw), cp = std::cos(pitch), sp = std::sin(pitch);
  glm::mat4 r(1.0f);
  // glm is column-major: r[column][row].
  r[0][0] = cy;
  r[1][0] = sy * sp;
  r[2][0] = sy * cp;
  r[0][1] = 0.0f;
  r[1][1] = cp;
  r[2][1] = -sp;
  r[0][2] = -sy;
  r[1][2] = cy * sp;
  r[2][2] = cy * cp;
  return r;
}

void SphereRotateController::OnInputEvent(const Oryol::InputEvent& event) {
  if (!active_) return;
  const bool hasArea = area_.z != 0.0f && area_.w != 0.0f;
  auto normalised = [&] {
    const glm::vec2 p = event.TouchPosition[0];
    return glm::vec2((p.x - area_.x) / area_.z, (p.y - area_.y) / area_.w);
  };
  switch (event.Type) {
    case Oryol::InputEvent::PanningStarted:
      if (!hasArea) return;  // no rectangle yet: nothing to measure against
      dragState_ = std::make_unique<DragState>();
      dragState_->startRotation = owner_->GetRotationMatrix();
      dragState_->startPoint = normalised();
      return;
    case Oryol::InputEvent::Panning: {
      if (!dragState_ || !hasArea) return;
      const glm::vec2 n = normalised();
      const float yaw = (n.x - dragState_->startPoint.x) * kYawPerWidth;
      const float pitch = (n.y - dragState_->startPoint.y) * kPitchPerHeight;
      // Multiplied on the left, so the drag turns about the fixed axes, not about axes already
      // turned by the content.
      owner_->SetRotationMatrix(DragRotation(yaw, pitch) * dragState_->startRotation);
      return;
    }
    case Oryol::InputEvent::PanningEnded:
      dragState_.reset();
      // Reported for every end that arrives while active, even one without a drag.
      if (rotateEndCallback_) rotateEndCallback_(RotateEnd{event.Type, owner_->GetRotationMatrix()});
      return;
    default:
      return;
  }
}

}  // namespace orxrender
