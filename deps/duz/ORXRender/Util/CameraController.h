// The camera controller of the spherical preview: turns drag, fling, wheel,
// pinch, double tap and a few keys into pose changes within the limits of the
// current view mode, animates view-mode switches and the spring-back after an
// over-pinch, and tells a listener about the changes it makes.
//
// Input and frame handling run on the render thread and take the recursive
// lock of the base; they release it around the input filter, the frame
// callbacks and the transform listener, which may call back into the
// controller. The application takes the same lock from its own thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <tuple>
#include <vector>

#include <glm/vec2.hpp>

#include "Engine/Animation/Animator.h"
#include "Engine/Control/FlingScroller.h"
#include "Engine/Control/InteractionDispatcher.h"
#include "Util/BaseCameraController.h"
#include "Util/SphereViewMode.h"

namespace orxrender {

class CameraController : public BaseCameraController, public Oryol::InteractionArea {
 public:
  enum TransformReason : int32_t {
    VIEW_MODE_ANIMATION = 0,   // the animation of a view-mode switch
    APPLICATION_ANIMATION = 1,  // an animation given by the application
    USER_INPUT = 2,             // gestures, keys, fling, spring-back
  };
  // Field of view, distance, pitch, yaw.
  using ViewState = std::tuple<float, float, float, float>;
  using ViewAnimator = Oryol::Animator<ViewState>;
  using SpringAnimator = Oryol::Animator<std::tuple<float, float>>;
  using TransformListener = std::function<void(CameraController&, TransformReason)>;
  using InputFilter = std::function<bool(const Oryol::InputEvent&)>;

  static constexpr int64_t kAnimationDuration = 300000;  // microseconds
  static constexpr int64_t kViewModeDuration = 1000000;

  explicit CameraController(const SphereViewMode& mode);
  ~CameraController() override;

  void SetViewMode(const SphereViewMode& mode, bool applyYaw);
  // Stops the fling and returns both animations to idle; the pose stays.
  void Reset();
  void ResetTo(const ViewState& state);
  ViewState GetViewState();
  void SetLimits(const ViewLimits& limits);
  ViewLimits GetLimits();
  void PlayAnimation(const ViewAnimator& animator);
  int32_t GetViewModeType();
  std::shared_ptr<SphereViewMode> GetCustomViewMode();

  void SetTransformListener(TransformListener listener);
  void SetTransformListener(std::function<void(CameraController&)> listener);
  void ClearTransformListener();
  void SetInputFilter(InputFilter filter);
  void ClearInputFilter();
  uint32_t AddFrameCallback(std::function<void()> callback);
  void RemoveFrameCallback(uint32_t id);

  // The turn per pixel of drag.
  float GetRadiansPerPixel();
  // Microseconds for the animations and the fling (the engine clock unless set).
  void SetTimeSource(Oryol::TimeSource source);

  void OnInputEvent(const Oryol::InputEvent& event) override;
  void Activate() override;
  void DeActivate() override;
  bool IsActive() override;
  void OnUpdate() override;

 private:
  struct FrameCallback {
    uint32_t id;
    std::function<void()> callback;
  };

  int64_t Now() const;
  // Under the lock; true when the listener is to be told.
  bool HandleEvent(const Oryol::InputEvent& event);
  void NextViewMode();
  void ClampPitchToLimits();
  void ResetAnimations();
  // Calls the listener with the lock released.
  void Notify(TransformReason reason);

  bool active_ = true;
  ViewLimits limits_;
  bool hasLastFlingPosition_ = false;
  glm::vec2 lastFlingPosition_{0.0f};
  Oryol::FlingScroller fling_;
  bool pinching_ = false;
  float pinchStartFov_ = 0.0f, pinchStartDistance_ = 0.0f;
  SpringAnimator springBack_;
  float overshoot_ = 1.05f, undershoot_ = 0.4f;
  bool viewAnimationFromViewMode_ = false;
  ViewAnimator viewAnimation_;
  TransformListener listener_;
  InputFilter inputFilter_;
  std::vector<FrameCallback> frameCallbacks_;
  uint32_t nextCallbackId_ = 0;
  int32_t viewModeType_ = SphereViewMode::kCustomType;
  std::shared_ptr<SphereViewMode> customViewMode_;
  Oryol::TimeSource timeSource_;
};

}  // namespace orxrender
