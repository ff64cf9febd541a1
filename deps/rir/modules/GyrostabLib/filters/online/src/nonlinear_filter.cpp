/*
 * Smooths orientation recursively, without a window: a push turns the last output a small fraction
 * towards the conjugated sample and emits the result at once. After Reset the first sample passes
 * through unchanged. The fraction grows near the cone's edge and with holdCounter.
 */
#include "gyrostab/online/nonlinear_filter.h"

#include <cmath>

#include "window_ops.h"

namespace cor {

using Eigen::Quaterniond;

OrientNonLinearFilter::OrientNonLinearFilter() { coneCosFloor = 0.9781476007338057; }  // cos 12 degrees

void OrientNonLinearFilter::Reset() {
  SlidingWindowFilterBase::Reset();
  pushCount = 0;
  holdCounter = 0;
}

int OrientNonLinearFilter::PushQuaternion(const Quaterniond& q, double t, double coneKey) {
  if (!HasLensModel()) return -2;
  SelectCone(coneKey);
  const Quaterniond s = q.conjugate();
  Quaterniond out = s;
  if (pushCount > 0) {
    const auto inCone = [this](const Quaterniond& d) { return std::abs(d.w()) > coneCos; };
    const Quaterniond d = s.conjugate() * lastOutput;
    double o = 1.0;
    if (inCone(d)) {
      o = online::Proximity(d, inCone, inCone);
      if (holdCounter != 0) --holdCounter;
    } else {
      ++holdCounter;
    }
    double rate = 0.003;
    // Continuous at o = 0.5, where 0.06 * 0.05 = 0.003; at o = 1 it reaches 0.053.
    if (o > 0.5) rate = (std::pow((o - 0.5) * 2, 2) + 0.06) * 0.05;
    if (holdCounter != 0) rate *= 1 + 0.05 * holdCounter;
    out = lastOutput.slerp(rate, s);
  }
  lastOutput = out;
  ++pushCount;
  EmitOutput(out, t);
  return 0;
}

}  // namespace cor
