// The two five-sample window filters that keep every window entry inside the
// deviation cone and the view boundary around its own raw sample.
//
// OrientNonLinearSlidingWindowFilter predicts each new entry from the
// window's rotation rate and pulls it towards the raw sample harder as the
// view nears its limits. OrientPathPlanSlidingWindowFilter moves from the
// newest entry towards the raw sample by a small rate that grows with the
// closeness to the limits and with how long the view has stayed close.
#pragma once

#include <deque>

#include "gyrostab/online/sliding_window_filter.h"

namespace cor {

class OrientNonLinearSlidingWindowFilter : public SlidingWindowFilterBase {
 public:
  void Reset() override;
  int PushQuaternion(const Eigen::Quaterniond& q, double t, double coneKey) override;

  int smoothingPasses = 20;
  // The stored raw sample of each window entry, aligned with `window`.
  std::deque<Eigen::Quaterniond> rawWindow;

 private:
  Eigen::Quaterniond Predict(const Eigen::Quaterniond& s);
};

class OrientPathPlanSlidingWindowFilter : public SlidingWindowFilterBase {
 public:
  void Reset() override;
  int PushQuaternion(const Eigen::Quaterniond& q, double t, double coneKey) override;

  // The step rate towards the raw sample for a closeness u in [0, 1] and a
  // counter value; the counter has no cap, so the rate may pass 1.
  static double CandidateRate(double u, int counter);

  int smoothingPasses = 20;
  std::deque<Eigen::Quaterniond> rawWindow;
  // Pushes near or beyond the limits, less pushes far from them; never below 0.
  int planCounter = 0;

 private:
  Eigen::Quaterniond Candidate(const Eigen::Quaterniond& s);
};

}  // namespace cor
