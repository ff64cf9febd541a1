/*
 * Spreads the key points over six independent curves, one per slot, and samples them together;
 * until fit has run the curves have no knots and evaluate writes zeros.
 */
#include "smoothing/key_point_curve_set.h"

#include <utility>

namespace atelier {

KeyPointCurveSet::KeyPointCurveSet(std::vector<CurveKeyPoint> keyPoints)
    : keyPoints_(std::move(keyPoints)) {}

void KeyPointCurveSet::fit(bool unwrapAngles) {
  for (int k = 0; k < kSlotCount; ++k) {
    std::vector<CurveKnot>& list = lists_[k];
    list.clear();
    list.reserve(keyPoints_.size());
    for (const CurveKeyPoint& p : keyPoints_) list.push_back({p.time, static_cast<double>(p.slots[k])});
    // Must precede the curve fit, whose slopes come from differences between neighbouring values.
    if (unwrapAngles && isAngleSlot(k)) UnwrapAngles(list);
    curves_[k].fit(list);
  }
}

void KeyPointCurveSet::evaluate(double time, CurveKeyPoint& out, bool wrapAngles) const {
  out.time = time;
  for (int k = 0; k < kSlotCount; ++k) {
    double value = 0.0;
    curves_[k].evaluate(time, value);
    if (wrapAngles && isAngleSlot(k)) WrapAngle(value);
    out.slots[k] = static_cast<float>(value);
  }
}

}  // namespace atelier
