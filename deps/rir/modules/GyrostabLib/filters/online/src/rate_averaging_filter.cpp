/*
 * Plans a smooth path by extrapolating a damped average of recent raw steps and steering it back
 * towards the samples. A push stores the raw sample, appends one plan entry, relaxes the plan's
 * interior and, past windowLength, emits the oldest entry. The window, its times and the plan stay
 * index-aligned, which smoothing needs to pair an entry with its raw sample. The step history,
 * damped step, correction and tight counter carry over between pushes until Reset.
 */
#include "gyrostab/online/rate_averaging_filter.h"

#include <algorithm>
#include <cmath>

#include "gyrostab/orientation_windows.h"
#include "window_ops.h"

namespace cor {

using Eigen::Quaterniond;
using online::Normalised;

namespace {

// The turn by `angle` about a unit axis; no turn for a zero axis.
Quaterniond AxisTurn(const Eigen::Vector3d& axis, double angle) {
  if (!(axis.squaredNorm() > 0)) return Quaterniond::Identity();
  const double s = std::sin(angle / 2);
  return Quaterniond(std::cos(angle / 2), s * axis[0], s * axis[1], s * axis[2]);
}

Eigen::Vector3d UnitOrSame(const Eigen::Vector3d& v) {
  const double n2 = v.squaredNorm();
  return n2 > 0 ? Eigen::Vector3d(v / std::sqrt(n2)) : v;
}

}  // namespace

OrientNonLinearSlidingWindowFilterPro::OrientNonLinearSlidingWindowFilterPro() { Reset(); }

void OrientNonLinearSlidingWindowFilterPro::Reset() {
  plan.clear();
  stepHistory.clear();
  stepScatter.setIdentity();
  meanStep = dampedStep = correction = Quaterniond::Identity();
  tightCounter = 0;
  SlidingWindowFilterBase::Reset();
}

int OrientNonLinearSlidingWindowFilterPro::PushQuaternion(const Quaterniond& q, double t, double /*coneKey*/) {
  if (!HasLensModel()) return -2;
  const Quaterniond s = q.conjugate();
  window.push_back(s);
  windowTimes.push_back(t);
  PlanStep(s);
  SmoothPlan();
  if (static_cast<int>(window.size()) > windowLength) {
    const Quaterniond out = plan.front();
    const double time = windowTimes.front();
    plan.pop_front();
    window.pop_front();
    windowTimes.pop_front();
    EmitOutput(out, time);
  }
  return 0;
}

void OrientNonLinearSlidingWindowFilterPro::PlanStep(const Quaterniond& s) {
  if (plan.empty()) {
    plan.push_back(s);
    return;
  }
  const size_t m = window.size();
  meanStep = Quaterniond::Identity();
  if (m > 1) {
    const Quaterniond step = window[m - 2].conjugate() * s;
    stepHistory.push_back(step);
    // The outer product is the same for q and -q, so step signs need no alignment. Subtracting the
    // evicted step's product below keeps this a running sum over the history.
    stepScatter += step.coeffs() * step.coeffs().transpose();
    if (static_cast<int>(stepHistory.size()) > stepHistoryLength) {
      const Eigen::Vector4d& c = stepHistory.front().coeffs();
      stepScatter -= c * c.transpose();
      stepHistory.pop_front();
    }
    meanStep = AverageQuaternion(stepScatter);
  }
  if (meanStep.w() < 0) meanStep.coeffs() = -meanStep.coeffs();
  const double alpha = std::acos(std::clamp(meanStep.w(), -1.0, 1.0));
  dampedStep = dampedStep.slerp(0.25, meanStep);
  // Starting from identity, a mean turn of 8 degrees gives 2 degrees and then 0.3, so the plan
  // leans strongly towards standing still.
  dampedStep = dampedStep.slerp(0.85, Quaterniond::Identity());
  const Quaterniond p = plan.back() * dampedStep;

  Quaterniond D = s.conjugate() * p;
  if (D.w() < 0) D.coeffs() = -D.coeffs();
  const Eigen::Vector2d margins = boundary->Margins(D);
  const Eigen::Vector2d rest = marginFraction * boundary->identityMargins;
  Quaterniond e;
  if (margins[0] > 0 && margins[1] > 0) {
    if (margins[0] < rest[0] || margins[1] < rest[1] || D.w() < tightCos)
      ++tightCounter;
    else
      --tightCounter;
    tightCounter = std::clamp(tightCounter, 1, tightCounterMax);
    const Eigen::Vector3d a = UnitOrSame(D.vec());
    // alpha is a half-angle, so 2 * alpha is the mean turn. The bracket equals max(1, 2 * alpha /
    // rateUnit): a turn of 1.5 units scales the correction by 1.5, slower ones by 1.
    const double beta = (std::max(0.0, 2 * alpha / rateUnit - 1) + 1) * tightCounter * correctionUnit;
    correction = correction.slerp(0.35, AxisTurn(-a, beta));
    e = p * correction;
  } else {
    const Quaterniond D2 = Normalised(s.conjugate() * p);
    const Eigen::Vector3d a = UnitOrSame(D2.vec());
    // Past the boundary the eased correction is bypassed and 35 percent of the deviation is undone
    // at once.
    e = p * AxisTurn(-a, 0.35 * 2 * std::acos(std::clamp(D2.w(), -1.0, 1.0)));
  }
  e = s * boundary->ShrinkToMargin(s.conjugate() * e, 20);
  plan.push_back(e);
}

void OrientNonLinearSlidingWindowFilterPro::SmoothPlan() {
  const size_t n = plan.size();
  if (n < 4) return;
  for (int pass = 0; pass < 30; ++pass) {
    for (size_t j = 1; j + 3 <= n; ++j) {
      // Writing in place lets entry j use the new j - 1. With six entries j runs from 1 to 3,
      // leaving the first and the last two unsmoothed.
      plan[j] = online::ThreePointMean(plan, j);
      plan[j] = window[j] * boundary->ShrinkToMargin(window[j].conjugate() * plan[j], 20);
    }
  }
}

}  // namespace cor
