// The label table, the field-of-view controller and its smoother.
#include "bva/stapleLt/tracker.h"

#include <algorithm>
#include <cmath>

namespace bva {

// Holds the label lookup and the zoom arithmetic: ComputeFov turns a box into the field of view
// that would bring it to the wanted share of the frame, and Filter smooths such values from call
// to call.
const std::map<int, std::string>& TrackedLabels() {
  static const std::map<int, std::string> kLabels = [] {
    std::map<int, std::string> m;
    for (const TrackedLabel& l : kTrackedLabels) m.emplace(l.key, l.label);
    return m;
  }();
  return kLabels;
}

namespace {
// Keeps a single-precision step from being widened by the compiler.
float F32(float v) {
  volatile float x = v;
  return x;
}
}  // namespace

float FOVController::ComputeFov(const cv::Rect2d& box) {
  float r;
  if (mode == 2) {
    if (box.width > 1.1 * box.height)
      r = static_cast<float>(box.width / frameWidth);
    else if (box.width <= 1.1 * box.height)
      r = static_cast<float>(box.height / frameHeight);
    else
      r = 0.5f;
  } else if (mode == 0) {
    r = static_cast<float>(box.width / frameWidth);
  } else {
    r = static_cast<float>(box.height / frameHeight);
  }
  const float pi = 3.1415927f;
  const float half = F32(std::tan(F32(fovDeg * pi / 360.f)));
  // At 60 degrees, a box filling 0.5 with a target of 0.25 doubles tan(30) from 0.577 to 1.155,
  // giving about 98 degrees.
  fovDeg = F32(std::atan(F32(half * (r / targetRatio))) * 360.f / pi);
  return fovDeg;
}

float FovSmoother::Filter(float& z) {
  const float p = variance + processNoise;
  if (!initialised) {
    value = z;
    initialised = true;
    variance = p;
  } else {
    const float s = std::exp(std::fabs(z - value));
    // sigma runs from 0.5 for no change towards 1 for a jump (3 gives 0.95), which lowers the gain
    // k.
    const float sigma = std::fabs(s / (s + 1.f));
    const float k = p / (sigma * noiseScale + p);
    value = value + k * (z - value);
    variance = (1.f - k) * p;
  }
  // Only the returned copy is clamped; value keeps the unclamped estimate.
  float out = value;
  if (out <= minValue) out = minValue;
  if (out >= maxValue) out = maxValue;
  return out;
}

}  // namespace bva
