#pragma once
// Keyframe animation of a tuple of floats: keyframes (fraction, value,
// interpolator) after a start value at fraction 0, a duration in
// microseconds, and a time source (the engine clock unless set). The owner
// advances it once per frame.
#include <cmath>
#include <functional>
#include <memory>
#include <tuple>
#include <utility>
#include <vector>

#include "Core/Assertion.h"
#include "Core/Log.h"
#include "Core/Time/EngineClock.h"
#include "Core/Types.h"

namespace Oryol {

class TimeInterpolator {
 public:
  virtual ~TimeInterpolator() = default;
  // Maps a segment fraction in 0..1 onto the eased fraction.
  virtual float32 GetInterpolation(float32 t) const = 0;
};

class AccelerateDecelerateInterpolator : public TimeInterpolator {
 public:
  float32 GetInterpolation(float32 t) const override;
};

class DecelerateInterpolator : public TimeInterpolator {
 public:
  explicit DecelerateInterpolator(float32 factor = 1.0f) : factor(factor) {}
  float32 GetInterpolation(float32 t) const override;

 private:
  float32 factor;
};

// Element-wise a + (b - a) * f.
template <typename Tuple>
struct DefaultEvaluator;

template <typename... T>
struct DefaultEvaluator<std::tuple<T...>> {
  std::tuple<T...> operator()(const std::tuple<T...>& a, const std::tuple<T...>& b, float32 f) const {
    return mix(a, b, f, std::index_sequence_for<T...>());
  }

 private:
  template <size_t... I>
  static std::tuple<T...> mix(const std::tuple<T...>& a, const std::tuple<T...>& b, float32 f,
                              std::index_sequence<I...>) {
    return std::tuple<T...>((std::get<I>(a) + (std::get<I>(b) - std::get<I>(a)) * f)...);
  }
};

// Microseconds since a fixed start.
using TimeSource = std::function<int64()>;

template <typename Value, typename Evaluator = DefaultEvaluator<Value>>
class Animator {
 public:
  struct Key {
    float32 fraction;
    Value value;
    std::shared_ptr<TimeInterpolator> interpolator;
  };

  // Clears keyframes and state; `value` at fraction 0.
  Animator& BeginWith(const Value& value) {
    keys.clear();
    started = false;
    finished = false;
    keys.push_back(Key{0.0f, value, nullptr});
    return *this;
  }
  Animator& Keyframe(float32 fraction, const Value& value, std::shared_ptr<TimeInterpolator> interpolator) {
    if (keys.empty()) o_error("Animator: must call BeginWith before @method Keyframe\n");
    if (!(fraction > keys.back().fraction)) {
      Log::Error("Animator: Keyframe fraction small than the previous one, current: %.2f, prev: %.2f\n", fraction,
                 keys.back().fraction);
    }
    keys.push_back(Key{fraction, value, std::move(interpolator)});
    return *this;
  }
  void SetDuration(int64 microseconds) { duration = microseconds; }
  int64 GetDuration() const { return duration; }
  void Start() {
    if (started) Log::Info("Animator: start again\n");
    started = true;
    startTime = Now();
  }
  bool IsStarted() const { return started; }
  bool IsFinished() const { return finished; }
  bool IsRunning() const { return started && !finished; }
  int64 GetStartTime() const { return startTime; }
  const std::vector<Key>& GetKeyframes() const { return keys; }

  // The value at fraction t of the whole animation.
  Value Evaluate(float32 t) const {
    if (keys.size() < 2) o_error("Animator: must set at least one keyframe with @method Keyframe\n");
    size_t i = 1;
    while (i + 1 < keys.size() && !(keys[i].fraction > t)) ++i;
    const Key& a = keys[i - 1];
    const Key& b = keys[i];
    const float32 span = b.fraction - a.fraction;
    float32 f = span != 0.0f ? (t - a.fraction) / span : 1.0f;
    if (b.interpolator) f = b.interpolator->GetInterpolation(f);
    return evaluator(a.value, b.value, f);
  }
  // t = (now - start) / duration; at t >= 1 the animation is finished and
  // evaluated at 1.
  Value Advance() {
    float32 t = duration > 0 ? float32(double(Now() - startTime) / double(duration)) : 1.0f;
    if (t >= 1.0f) {
      finished = true;
      t = 1.0f;
    }
    return Evaluate(t);
  }

  void SetTimeSource(TimeSource source) { timeSource = std::move(source); }
  int64 Now() const { return timeSource ? timeSource() : EngineClock::Now(); }

 private:
  std::vector<Key> keys;
  int64 duration = 0;
  int64 startTime = 0;
  bool started = false;
  bool finished = false;
  TimeSource timeSource;
  Evaluator evaluator;
};

}  // namespace Oryol
