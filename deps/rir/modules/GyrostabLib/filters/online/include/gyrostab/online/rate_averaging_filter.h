// A window filter over a planned path: each planned entry continues the
// previous one with the strongly damped mean rotation step of the last 50 raw
// samples and a persistent correction that steers back towards the raw view,
// harder while the view sits close to the boundary. The plan is smoothed after
// every push and kept 20 margin units inside the boundary.
#pragma once

#include <deque>

#include <Eigen/Core>
#include <Eigen/Geometry>

#include "gyrostab/online/sliding_window_filter.h"

namespace cor {

class OrientNonLinearSlidingWindowFilterPro : public SlidingWindowFilterBase {
 public:
  OrientNonLinearSlidingWindowFilterPro();
  void Reset() override;
  int PushQuaternion(const Eigen::Quaterniond& q, double t, double coneKey) override;

  // One planned orientation per window entry, aligned with `window`.
  std::deque<Eigen::Quaterniond> plan;
  std::deque<Eigen::Quaterniond> stepHistory;
  // Identity plus the outer products of the steps in stepHistory.
  Eigen::Matrix4d stepScatter = Eigen::Matrix4d::Identity();
  Eigen::Quaterniond meanStep = Eigen::Quaterniond::Identity();
  Eigen::Quaterniond dampedStep = Eigen::Quaterniond::Identity();
  Eigen::Quaterniond correction = Eigen::Quaterniond::Identity();
  int tightCounter = 0;

  int stepHistoryLength = 50;
  double rateUnit = 0.006981317007977318;         // 0.4 degrees
  double correctionUnit = 0.0005235987755982988;  // 0.03 degrees
  int tightCounterMax = 30;
  double tightCos = 0.9848077922491802;
  double marginFraction = 0.28;

 private:
  void PlanStep(const Eigen::Quaterniond& s);
  void SmoothPlan();
};

}  // namespace cor
