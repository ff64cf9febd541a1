// A first-order recursive orientation filter without a window: each push
// moves the previous output towards the raw sample by a rate that grows near
// the edge of the deviation cone and while samples keep falling outside it.
#pragma once

#include "gyrostab/online/sliding_window_filter.h"

namespace cor {

class OrientNonLinearFilter : public SlidingWindowFilterBase {
 public:
  OrientNonLinearFilter();
  void Reset() override;
  int PushQuaternion(const Eigen::Quaterniond& q, double t, double coneKey) override;

  Eigen::Quaterniond lastOutput = Eigen::Quaterniond::Identity();
  int pushCount = 0;
  // Pushes outside the cone around the last output, less pushes inside; never below 0.
  int holdCounter = 0;
};

}  // namespace cor
