/*
 * Moves the camera from two entry points: OnInputEvent turns an event into a pose change or starts
 * a motion, and OnUpdate advances whatever motion is running. A fling, spring-back or view
 * animation reaches the pose only through OnUpdate, which then makes one Notify call for the
 * frame. Gestures work against limits_, which SetViewMode and SetLimits replace, while animated
 * values are written as they come. Methods nest freely because the lock is recursive, but the
 * callback sites give up just one hold, so a caller that already holds the lock keeps other
 * threads out during the callback.
 */
#include "Util/CameraController.h"

#include <cmath>
#include <mutex>

#include "Core/Log.h"
#include "Core/Time/EngineClock.h"
#include "Input/Key.h"

namespace orxrender {
namespace {

constexpr float kPi = 3.14159265358979323846f;
// 5 degrees in radians, about 0.087.
constexpr float kKeyTurn = 5.0f * kPi / 180.0f;
constexpr float kKeyStep = 0.0125f;

// Holds the controller's lock for a scope.
class Locked {
 public:
  explicit Locked(BaseCameraController& c) : c_(c) { c_.Lock(); }
  ~Locked() { c_.Unlock(); }

 private:
  BaseCameraController& c_;
};

// Raised to lo (NaN too), then lowered to hi.
float Bound(float v, float lo, float hi) {
  // The negated test is what catches NaN: comparisons with NaN are false, so "v < lo" would let it
  // through. A pinch yields NaN when both finger spans are zero (0 / 0).
  if (!(v >= lo)) v = lo;
  if (v > hi) v = hi;
  return v;
}

}  // namespace

CameraController::CameraController(const SphereViewMode& mode) : BaseCameraController(1) {
  limits_ = mode.GetLimits();
  SetPose(mode.GetPose());
  SetFov(mode.GetFov());
  viewModeType_ = mode.GetType();
  if (mode.GetType() == SphereViewMode::kCustomType) customViewMode_ = std::make_shared<SphereViewMode>(mode);
  ResetAnimations();
}

CameraController::~CameraController() = default;

// The fling is given this time on each call, whereas the animators hold a source of their own.
int64_t CameraController::Now() const { return timeSource_ ? timeSource_() : Oryol::EngineClock::Now(); }

void CameraController::SetTimeSource(Oryol::TimeSource source) {
  Locked hold(*this);
  timeSource_ = std::move(source);
  springBack_.SetTimeSource(timeSource_);
  viewAnimation_.SetTimeSource(timeSource_);
}

// Assigning fresh animators drops their duration and time source, so both must be set again here.
void CameraController::ResetAnimations() {
  springBack_ = SpringAnimator();
  springBack_.SetDuration(kAnimationDuration);
  springBack_.SetTimeSource(timeSource_);
  viewAnimation_ = ViewAnimator();
  viewAnimation_.SetDuration(kAnimationDuration);
  viewAnimation_.SetTimeSource(timeSource_);
}

void CameraController::Reset() {
  Locked hold(*this);
  fling_.Stop();
  ResetAnimations();
}

void CameraController::ResetTo(const ViewState& s) {
  Locked hold(*this);
  // Comes before the setters: a motion left running would overwrite the new pose at the next
  // OnUpdate. The nested lock is fine, as the lock is recursive.
  Reset();
  SetYaw(std::get<3>(s));
  SetPitch(std::get<2>(s));
  SetDistance(std::get<1>(s));
  SetFov(std::get<0>(s));
}

CameraController::ViewState CameraController::GetViewState() {
  Locked hold(*this);
  return ViewState(GetFov(), GetDistance(), GetPitch(), GetYaw());
}

void CameraController::SetLimits(const ViewLimits& limits) {
  Locked hold(*this);
  limits_ = limits;
}

ViewLimits CameraController::GetLimits() {
  Locked hold(*this);
  return limits_;
}

int32_t CameraController::GetViewModeType() {
  Locked hold(*this);
  return viewModeType_;
}

// Hands out the stored object itself, not a copy, so changes made through it show up when
// NextViewMode returns to the custom mode. It is null until a custom mode has been set, and
// outlasts a switch to another type.
std::shared_ptr<SphereViewMode> CameraController::GetCustomViewMode() {
  Locked hold(*this);
  return customViewMode_;
}

// Takes the animator as given and does not start it; OnUpdate advances it only while it reports
// that it is running. Its own time source stays unless the controller has one.
void CameraController::PlayAnimation(const ViewAnimator& animator) {
  Locked hold(*this);
  Reset();
  viewAnimation_ = animator;
  if (timeSource_) viewAnimation_.SetTimeSource(timeSource_);
  viewAnimationFromViewMode_ = false;
}

void CameraController::SetViewMode(const SphereViewMode& mode, bool applyYaw) {
  Locked hold(*this);
  viewModeType_ = mode.GetType();
  if (mode.GetType() == SphereViewMode::kCustomType) customViewMode_ = std::make_shared<SphereViewMode>(mode);
  limits_ = mode.GetLimits();
  const CameraPose& pose = mode.GetPose();
  if (!mode.IsAnimated()) {
    if (applyYaw) SetYaw(pose.yaw);
    SetPitch(pose.pitch);
    SetDistance(pose.distance);
    SetFov(mode.GetFov());
    return;
  }
  // Without applyYaw the target yaw is the current one, so the user keeps looking the same way.
  // The animation begins at the current pose, so a switch made halfway through another one does
  // not jump.
  const ViewState to(mode.GetFov(), pose.distance, pose.pitch, applyYaw ? pose.yaw : GetYaw());
  viewAnimation_.BeginWith(GetViewState())
      .Keyframe(1.0f, to, std::make_shared<Oryol::AccelerateDecelerateInterpolator>());
  viewAnimation_.SetDuration(kViewModeDuration);
  viewAnimation_.Start();
  viewAnimationFromViewMode_ = true;
}

void CameraController::SetTransformListener(TransformListener listener) {
  Locked hold(*this);
  listener_ = std::move(listener);
}

void CameraController::SetTransformListener(std::function<void(CameraController&)> listener) {
  SetTransformListener(TransformListener(
      [listener = std::move(listener)](CameraController& c, TransformReason) { listener(c); }));
}

void CameraController::ClearTransformListener() {
  Locked hold(*this);
  listener_ = nullptr;
}

void CameraController::SetInputFilter(InputFilter filter) {
  Locked hold(*this);
  inputFilter_ = std::move(filter);
}

void CameraController::ClearInputFilter() {
  Locked hold(*this);
  inputFilter_ = nullptr;
}

// Ids count up from 0, so 0 is a valid id and cannot stand for "no callback".
uint32_t CameraController::AddFrameCallback(std::function<void()> callback) {
  Locked hold(*this);
  const uint32_t id = nextCallbackId_++;
  frameCallbacks_.push_back(FrameCallback{id, std::move(callback)});
  return id;
}

// An unknown id is ignored, so removing twice does no harm.
void CameraController::RemoveFrameCallback(uint32_t id) {
  Locked hold(*this);
  for (auto it = frameCallbacks_.begin(); it != frameCallbacks_.end(); ++it) {
    if (it->id == id) {
      frameCallbacks_.erase(it);
      return;
    }
  }
}

// Scales the turn with the visible angle v = fov + 2 * asin(distance * sin(fov / 2)), so that a
// drag turns less when zoomed in. kReference is v at a 90 degree field of view and distance
// 0.8125, about 2.795, where the result is 0.002. At distance 0 and the same field of view v is
// 1.571, giving about 0.0011.
float CameraController::GetRadiansPerPixel() {
  Locked hold(*this);
  static const float kReference = 2.0f * (std::asin(std::sin(kPi / 4.0f) * 0.8125f) + kPi / 4.0f);
  const float fov = GetFov();
  float v = 2.0f * (fov / 2.0f + std::asin(GetDistance() * std::sin(fov / 2.0f)));
  // asin gives NaN once its argument passes 1, for example distance 1.5 at 90 degrees (1.06); v is
  // then taken as pi, giving about 0.00225.
  if (std::isnan(v)) v = kPi;
  return v / kReference * 0.002f;
}

void CameraController::Activate() {
  Locked hold(*this);
  active_ = true;
}

void CameraController::DeActivate() {
  Locked hold(*this);
  active_ = false;
}

bool CameraController::IsActive() {
  Locked hold(*this);
  return active_;
}

// Must be called with the lock held, and returns with it held, so that the caller's Locked stays
// balanced. The copy keeps the callable alive if the listener clears or replaces itself during the
// call.
void CameraController::Notify(TransformReason reason) {
  const TransformListener listener = listener_;
  if (!listener) return;
  Unlock();
  listener(*this, reason);
  Lock();
}

void CameraController::OnInputEvent(const Oryol::InputEvent& event) {
  Locked hold(*this);
  // Input is dropped while the spring-back runs, so a gesture cannot fight it over field of view
  // and distance. A running view animation does not block input.
  if (!active_ || springBack_.IsRunning()) return;
  if (inputFilter_) {
    const InputFilter filter = inputFilter_;
    Unlock();
    const bool consumed = filter(event);
    Lock();
    if (consumed) return;
  }
  if (HandleEvent(event)) Notify(USER_INPUT);
}

void CameraController::ClampPitchToLimits() {
  const float pitch = GetPitch();
  if (pitch < limits_.pitchMin || pitch > limits_.pitchMax) SetPitch(limits_.ClampPitch(pitch));
}

bool CameraController::HandleEvent(const Oryol::InputEvent& e) {
  using Oryol::InputEvent;
  // A press during a fling only stops it; the event does nothing else.
  if (fling_.IsFlinging() && (e.Type == InputEvent::MouseButtonDown || e.Type == InputEvent::TouchBegan)) {
    fling_.Stop();
    return true;
  }
  switch (e.Type) {
    case InputEvent::KeyDown:
      switch (e.KeyCode) {
        case Oryol::Key::Enter:
          NextViewMode();
          return true;
        case Oryol::Key::Down:
          SetDistance(limits_.ClampDistance(GetDistance() + kKeyStep));
          return true;
        case Oryol::Key::Up:
          SetDistance(limits_.ClampDistance(GetDistance() - kKeyStep));
          return true;
        case Oryol::Key::Num4:
          RotateYaw(-kKeyTurn);
          return false;
        case Oryol::Key::Num6:
          RotateYaw(kKeyTurn);
          return false;
        case Oryol::Key::Num2:
          RotatePitch(-kKeyTurn);
          return false;
        case Oryol::Key::Num8:
          RotatePitch(kKeyTurn);
          return false;
        default:
          return false;
      }
    case InputEvent::DoubleTapped:
      NextViewMode();
      return true;
    case InputEvent::Panning: {
      // The input module puts a drag's step in the first touch movement,
      // for the mouse as for a finger.
      const float k = GetRadiansPerPixel();
      RotateYaw(k * e.TouchMovement[0].x);
      RotatePitch(k * e.TouchMovement[0].y);
      ClampPitchToLimits();
      return true;
    }
    case InputEvent::MouseScrolling: {
      const float fov = limits_.ClampFov(GetFov() - 0.1f * e.Scroll.y);
      SetFov(fov);
      const float dMin = limits_.distanceMin, dMax = limits_.distanceMax;
      const float dSpan = dMax - dMin;
      // Limits that fix the distance leave it untouched, and the division by dSpan below is never
      // reached.
      if (dSpan > 1e-6f) {
        const float fSpan = limits_.fovMax - limits_.fovMin;
        float d;
        if (fSpan > 1e-6f) {
          // Puts the distance at the same relative place in its range as the field of view. With
          // fov limits 1 to 2, distance limits 0 to 0.8 and fov 1.5, d is 0.4.
          d = dMin + dSpan * (fov - limits_.fovMin) / fSpan;
        } else {
          d = dMin + dSpan * ((GetDistance() - dMin) / dSpan + 0.2f);
        }
        SetDistance(limits_.ClampDistance(d));
      }
      return true;
    }
    case InputEvent::PinchingStarted:
      // The pinch is measured from these start values rather than from the previous event, so
      // rounding does not build up.
      pinching_ = true;
      pinchStartFov_ = GetFov();
      pinchStartDistance_ = GetDistance();
      return false;
    case InputEvent::Pinching: {
      if (!pinching_) return false;
      const float span = glm::length(e.TouchPosition[0] - e.TouchPosition[1]);
      const float startSpan = glm::length(e.TouchStartPosition[0] - e.TouchStartPosition[1]);
      // The logarithm makes spreading and closing by the same factor equal and opposite. With fov
      // limits 1 to 2, fovLo is 0.4 and fovHi 2.1; doubling the span gives r = 0.1155, so fov
      // falls by 0.1155 * 5.25 = 0.606, from 1.5 to 0.894. That is below the limit of 1 but above
      // fovLo, and the end of the pinch springs it back to 1.
      const float r = std::log(span / startSpan) / 6.0f;
      const float fovHi = overshoot_ * limits_.fovMax, fovLo = undershoot_ * limits_.fovMin;
      const float dHi = overshoot_ * limits_.distanceMax, dLo = undershoot_ * limits_.distanceMin;
      SetFov(Bound(pinchStartFov_ - r * fovHi / fovLo, fovLo, fovHi));
      SetDistance(Bound(pinchStartDistance_ - r * dHi / dLo, dLo, dHi));
      return true;
    }
    case InputEvent::PinchingEnded:
    case InputEvent::PinchingCancelled: {
      pinching_ = false;
      const float fov = GetFov(), d = GetDistance();
      const bool fovInside = fov >= limits_.fovMin && fov <= limits_.fovMax;
      const bool dInside = d >= limits_.distanceMin && d <= limits_.distanceMax;
      if (fovInside && dInside) return false;
      const float fovTo = fov > limits_.fovMax ? limits_.fovMax : std::max(limits_.fovMin, fov);
      const float dTo = d > limits_.distanceMax ? limits_.distanceMax : std::max(limits_.distanceMin, d);
      springBack_.BeginWith(std::make_tuple(fov, d))
          .Keyframe(1.0f, std::make_tuple(fovTo, dTo), std::make_shared<Oryol::DecelerateInterpolator>(1.0f));
      springBack_.SetDuration(kAnimationDuration);
      springBack_.Start();
      return true;
    }
    case InputEvent::Fling: {
      float vx = e.Velocity.x, vy = e.Velocity.y;
      // Keeps the stronger axis only, so a fling runs straight: (1200, -300) becomes (1200, 0). A
      // tie goes to the horizontal.
      if (std::fabs(vx) >= std::fabs(vy)) {
        vy = 0.0f;
      } else {
        vx = 0.0f;
      }
      vx = ViewLimits::Clamp(vx, -4000.0f, 4000.0f);
      vy = ViewLimits::Clamp(vy, -4000.0f, 4000.0f);
      fling_.Fling(e.Position.x, e.Position.y, vx, vy, -100000.0f, 100000.0f, -100000.0f, 100000.0f, Now());
      // Makes the first OnUpdate measure from this fling's start, not from where an earlier fling
      // ended.
      hasLastFlingPosition_ = false;
      Oryol::Log::Info("fling: position: %.2f, %.2f, vx: %.2f, vy: %.2f, clamped vx: %.2f, clamped vy: %.2f\n",
                       e.Position.x, e.Position.y, e.Velocity.x, e.Velocity.y, vx, vy);
      return true;
    }
    default:
      return false;
  }
}

// Steps through types 0, 1, 2 and 3, then the stored custom mode if there is one, then 0 again.
// Other types also lead to 0. The yaw is kept throughout.
void CameraController::NextViewMode() {
  int32_t next = 0;
  if (viewModeType_ >= 0 && viewModeType_ <= 2) {
    next = viewModeType_ + 1;
  } else if (viewModeType_ == 3 && customViewMode_) {
    // The copy is needed: SetViewMode reads the mode by reference and may replace customViewMode_,
    // which could free the object being read.
    SetViewMode(SphereViewMode(*customViewMode_), false);
    return;
  }
  SetViewMode(SphereViewMode::OfType(next, true), false);
}

void CameraController::OnUpdate() {
  Locked hold(*this);
  // Works on a copy because callbacks run unlocked and may add or remove entries. One removed
  // during this pass is still called in it; one added waits for the next frame.
  const std::vector<FrameCallback> callbacks = frameCallbacks_;
  for (const FrameCallback& c : callbacks) {
    Unlock();
    c.callback();
    Lock();
  }
  bool changed = false;
  TransformReason reason = USER_INPUT;
  if (fling_.IsFlinging()) {
    fling_.Update(Now());
    const glm::vec2 now(fling_.GetCurrX(), fling_.GetCurrY());
    const glm::vec2 previous =
        hasLastFlingPosition_ ? lastFlingPosition_ : glm::vec2(fling_.GetStartX(), fling_.GetStartY());
    const float k = GetRadiansPerPixel();
    // Applies only the distance covered since the last frame: 12 pixels at 0.002 turn the camera
    // by 0.024 radians.
    RotateYaw(k * (now.x - previous.x));
    RotatePitch(k * (now.y - previous.y));
    ClampPitchToLimits();
    lastFlingPosition_ = now;
    hasLastFlingPosition_ = true;
    changed = true;
  } else {
    hasLastFlingPosition_ = false;
  }
  if (springBack_.IsRunning()) {
    const auto v = springBack_.Advance();
    SetFov(std::get<0>(v));
    SetDistance(std::get<1>(v));
    changed = true;
  }
  // Comes last, so in a frame where several motions run the view animation decides both the pose
  // and the reason reported.
  if (viewAnimation_.IsRunning()) {
    const ViewState v = viewAnimation_.Advance();
    SetYaw(std::get<3>(v));
    SetPitch(std::get<2>(v));
    SetFov(std::get<0>(v));
    SetDistance(std::get<1>(v));
    changed = true;
    reason = viewAnimationFromViewMode_ ? VIEW_MODE_ANIMATION : APPLICATION_ANIMATION;
  }
  if (changed) Notify(reason);
}

}  // namespace orxrender
