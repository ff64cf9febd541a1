// Six key-point curves at once: one list of timed key points with six values
// each, one curve per value. Slots 3, 4 and 5 (slots[2..4]) may hold angles in
// radians, which fitting can unwrap and evaluation can wrap into one turn.
#pragma once

#include <array>
#include <vector>

#include "smoothing/key_point_curve.h"

namespace atelier {

// One key point: its time (milliseconds on the timeline) and six channel
// values; slot k of the key point is slots[k - 1].
struct CurveKeyPoint {
  double time = 0.0;
  std::array<float, 6> slots{};
};

class KeyPointCurveSet {
 public:
  static constexpr int kSlotCount = 6;

  explicit KeyPointCurveSet(std::vector<CurveKeyPoint> keyPoints);

  // Fills the six knot lists from the key points (replacing what an earlier
  // fit left) and fits the six curves. With unwrapAngles the angle slots are
  // made continuous first. An empty key-point list gives empty curves.
  void fit(bool unwrapAngles);

  // out.time = time and every slot the value of its curve at that time (a
  // time outside the key times gives the nearest end key point's values, a
  // set without key points zeros). With wrapAngles the angle slots are
  // brought into [-π', π'].
  void evaluate(double time, CurveKeyPoint& out, bool wrapAngles) const;

  const std::vector<CurveKeyPoint>& keyPoints() const { return keyPoints_; }
  // index 0..5 for slots 1..6.
  const KeyPointCurve& curve(int index) const { return curves_[index]; }
  const std::vector<CurveKnot>& knotList(int index) const { return lists_[index]; }

 private:
  static bool isAngleSlot(int index) { return index >= 2 && index <= 4; }

  std::vector<CurveKeyPoint> keyPoints_;
  std::array<KeyPointCurve, kSlotCount> curves_;
  std::array<std::vector<CurveKnot>, kSlotCount> lists_;
};

}  // namespace atelier
