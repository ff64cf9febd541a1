/*
 * Smooths a stream of orientations by steering a virtual gimbal with limited rates and rate
 * changes. Pushes queue inverted samples; the first sets the gimbal's starting pose, and once the
 * queue is full each push turns the gimbal one step and emits it under the oldest sample's time.
 * Step measures the queued samples relative to the gimbal and turns their offsets into one rate
 * per axis. Flush empties the queue with ever shorter windows.
 */
#include "gyrostab/online/gimbal_filter.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "window_ops.h"

namespace cor {

using Eigen::Quaterniond;

namespace {

// Axis controller limits in degrees (rates per sample), yaw, pitch and roll.
constexpr std::array<GimbalFilter::AxisParams, 3> kAxisDegrees = {{
    // zoneNear, zoneMid, catchUpLimit, rateSlow, rateMid, rateFast, accelTiny, accelSmall, accelMid, accelLarge
    {8, 13, 16, 0.1, 0.8, 3, 0.003, 0.05, 0.2, 0.5},
    {8, 13, 16, 0.1, 0.8, 3, 0.003, 0.05, 0.2, 0.5},
    {10, 15, 25, 0.1, 0.5, 2, 0.003, 0.05, 0.2, 0.5},
}};

GimbalFilter::AxisParams InHalfTurns(const GimbalFilter::AxisParams& p) {
  return {p.zoneNear / 180,  p.zoneMid / 180,   p.catchUpLimit / 180, p.rateSlow / 180,  p.rateMid / 180,
          p.rateFast / 180,  p.accelTiny / 180, p.accelSmall / 180,   p.accelMid / 180, p.accelLarge / 180};
}

// Rotations by a half-turns about z, y and x.
Quaterniond Rz(double a) { return Quaterniond(std::cos(a * M_PI / 2), 0, 0, std::sin(a * M_PI / 2)); }
Quaterniond Ry(double a) { return Quaterniond(std::cos(a * M_PI / 2), 0, std::sin(a * M_PI / 2), 0); }
Quaterniond Rx(double a) { return Quaterniond(std::cos(a * M_PI / 2), std::sin(a * M_PI / 2), 0, 0); }

// True when u points away from the mean offset m, or when one step of u would already carry past
// it, as with u = 2 and m = 1.
bool RunsAgainst(double m, double u) { return std::abs(u) > std::abs(m) || (m > 0 && u < 0) || (m < 0 && u > 0); }

// The change limit B and rate limit T of the middle zone, the same for every axis.
void MiddleZoneLimits(const GimbalFilter::AxisParams& p, double A, double u, bool against, double& B, double& T) {
  if (A < p.rateSlow) {
    B = std::max(p.rateSlow - A, p.accelMid);
    // Below rateSlow the rate may at most double, though rateSlow itself is always allowed: 0.08
    // degrees gives a limit of 0.16, rest gives 0.1.
    T = std::max(std::abs(2 * u), p.rateSlow);
  } else {
    B = p.accelSmall;
    T = p.rateMid;
  }
  // The change cannot exceed the present rate, so a rate running against the offset can fall to
  // zero but not reverse in one step.
  if (against) B = std::min(A, p.rateMid);
}

// Catch-up of one axis: when the front sample runs more than the limit L ahead
// of the new rate v (or behind it), v takes the excess at once and that side's
// counter rises; L shrinks by `step` per count (plus g), never below `floor`.
void CatchUp(double f, double& v, int& pos, int& neg, double limit, double g, double step, double floor,
             bool relaxOpposite) {
  // In degrees, with limit 16, step 0.5, floor 8, pos = 4 and g = 0, L is 14. For f = 20 and v = 3
  // the lead is 17, so v becomes 6, the lead shrinks to 14 and pos rises to 5.
  const double d = f - v;
  if (d > 0) {
    const double L = std::max(limit - (pos + g) * step, floor);
    if (d > L) {
      v += d - L;
      ++pos;
    } else if (pos > 0) {
      --pos;
    }
    if (relaxOpposite && neg > 0) --neg;
  } else {
    const double L = std::max(limit - (neg + g) * step, floor);
    if (d < -L) {
      v -= -d - L;
      ++neg;
    } else if (neg > 0) {
      --neg;
    }
    if (relaxOpposite && pos > 0) --pos;
  }
}

}  // namespace

GimbalFilter::GimbalFilter() {
  for (int i = 0; i < 3; ++i) params[i] = InHalfTurns(kAxisDegrees[i]);
}

void GimbalFilter::Reset() {
  SlidingWindowFilterBase::Reset();
  started = false;
  gimbal = Quaterniond::Identity();
  yawRate = pitchRate = rollRate = 0.0;
  yawPosCount = yawNegCount = pitchPosCount = pitchNegCount = rollPosCount = rollNegCount = 0;
  gimbalWindow.clear();
  gimbalTimes.clear();
}

int GimbalFilter::PushQuaternion(const Quaterniond& q, double t, double /*coneKey*/) {
  if (!HasLensModel()) return -2;
  gimbalWindow.push_back(q.conjugate());
  gimbalTimes.push_back(t);
  if (!started) {
    yawRate = pitchRate = rollRate = 0.0;
    yawPosCount = yawNegCount = pitchPosCount = pitchNegCount = rollPosCount = rollNegCount = 0;
    gimbal = gimbalWindow.back();
    started = true;
  } else if (static_cast<int>(gimbalWindow.size()) >= gimbalWindowLength) {
    // With a length of 10 the queue fills on the tenth push and falls back to 9, so an output
    // trails its input by nine samples.
    ProcessFront();
  }
  return 0;
}

void GimbalFilter::Flush() {
  while (!gimbalWindow.empty()) ProcessFront();
  // The next push then sets a new starting pose instead of turning on from the last one.
  started = false;
}

void GimbalFilter::ProcessFront() {
  const double t = gimbalTimes.front();
  // Step reads the front sample, so it must run before the pop. Its result is relative to the
  // gimbal and therefore multiplies on the right.
  gimbal = online::Normalised(gimbal * Step());
  gimbalWindow.pop_front();
  gimbalTimes.pop_front();
  EmitOutput(gimbal, t);
}

Eigen::Vector3d GimbalFilter::AxisAngles(const Quaterniond& r) {
  // Roll leaves the x axis alone, so v = (cos p cos y, -cos p sin y, sin p) for pitch p and yaw y.
  const Eigen::Vector3d v = r.conjugate() * Eigen::Vector3d::UnitX();
  const double pitch = std::asin(std::clamp(v.z(), -1.0, 1.0)) / M_PI;
  const double c = std::cos(pitch * M_PI);
  double X, Y;
  if (c > 1e-10) {
    X = std::clamp(v.x() / c, -1.0, 1.0);
    Y = std::clamp(-v.y() / c, -1.0, 1.0);
  } else {
    // At a pitch of 90 degrees either way, dividing by c would blow up; signs alone still give a
    // finite yaw.
    X = v.x() < 0 ? -1.0 : 1.0;
    Y = v.y() < 0 ? -1.0 : 1.0;
  }
  const double yaw = std::atan2(Y, X) / M_PI;
  // Undoing yaw and pitch leaves Rx(roll) alone.
  const Quaterniond rho = r * Rz(yaw).conjugate() * Ry(pitch).conjugate();
  const double roll = 2 * std::atan2(rho.x(), rho.w()) / M_PI;
  return {yaw, pitch, roll};
}

Quaterniond GimbalFilter::Step() {
  const int n = static_cast<int>(gimbalWindow.size());
  // Averages the older half plus one: 6 of 10 samples, 1 of 1, so V never exceeds n.
  const int V = n / 2 + 1;
  const Quaterniond inverse = gimbal.conjugate();
  Eigen::Vector3d mean = Eigen::Vector3d::Zero();
  for (int i = 0; i < V; ++i) mean += AxisAngles(inverse * gimbalWindow[i]);
  mean /= V;
  const Eigen::Vector3d front = AxisAngles(inverse * gimbalWindow.front());
  // Yaw and pitch come first because StepRoll reads their new rates; they in turn see the roll
  // counters of the previous sample.
  StepAxis(kYaw, mean[0], front[0], n);
  StepAxis(kPitch, mean[1], front[1], n);
  StepRoll(mean[2], front[2], front[0], front[1], n);
  return Rx(rollRate) * Ry(pitchRate) * Rz(yawRate);
}

// In degrees, from rest with n = 10 and before catch-up: a mean of 5 gives a rate of 0.003, 10
// gives 0.1 (held by T), 15 gives 0.5 and 20 gives 0.8.
void GimbalFilter::StepAxis(Axis axis, double m, double f, int n) {
  const AxisParams& p = params[axis];
  double& u = axis == kYaw ? yawRate : pitchRate;
  int& pos = axis == kYaw ? yawPosCount : pitchPosCount;
  int& neg = axis == kYaw ? yawNegCount : pitchNegCount;
  // e is what would remain of the mean offset after n steps at the current rate.
  const double a = std::abs(m), A = std::abs(u), e = m - n * u;
  const bool against = RunsAgainst(m, u);

  double B = 0, T = 0;
  if (a < p.zoneNear) {
    if (A < p.rateSlow) {
      B = p.accelTiny;
      T = p.rateSlow;
    } else {
      B = p.accelSmall;
      T = p.rateMid;
    }
    if (against) B = std::min(A, p.rateSlow);
  } else if (a < p.zoneMid) {
    MiddleZoneLimits(p, A, u, against, B, T);
  } else {
    T = p.rateFast;
    if (std::abs(e) < p.catchUpLimit) {
      B = A < p.rateMid ? std::max(p.rateMid / 2 - A, p.accelLarge) : p.accelMid;
      if (against) B = p.accelLarge;
    } else {
      B = A < p.rateMid ? std::max(p.rateMid - A, p.accelLarge) : p.accelLarge;
    }
  }
  double v = std::clamp(u + std::clamp(e, -B, B), -T, T);

  // Applied after the clamp, so catching up may push the rate beyond T.
  if (catchUpEnabled) {
    const double g = 0.5 * std::max(rollPosCount, rollNegCount);
    CatchUp(f, v, pos, neg, p.catchUpLimit, g, counterStep, p.zoneNear, axis == kYaw);
  }
  u = v;
}

void GimbalFilter::StepRoll(double m, double f, double fYaw, double fPitch, int n) {
  const AxisParams& p = params[kRoll];
  double& u = rollRate;
  const double a = std::abs(m), A = std::abs(u), e = m - n * u;
  const bool against = RunsAgainst(m, u);
  // Lag left on yaw or pitch eats into the roll allowance: 10 degrees leaves 15 of 25. N may turn
  // negative; CatchUp then uses its floor, zoneNear.
  const double N = p.catchUpLimit - std::max(std::abs(fPitch - pitchRate), std::abs(fYaw - yawRate));

  double B = 0, T = 0;
  if (a < p.zoneNear) {
    B = p.accelMid;
    T = p.rateMid;
    if (A < p.rateSlow) {
      B = p.accelTiny;
      T = p.rateSlow;
    }
    if (against) B = std::min(A, p.rateSlow);
  } else if (a < p.zoneMid) {
    MiddleZoneLimits(p, A, u, against, B, T);
  } else {
    T = p.rateFast;
    B = A < p.rateMid ? std::max(p.rateMid / 2 - A, p.accelLarge) : p.accelMid;
    if (against) B = p.accelLarge;
    if (std::abs(e) > N) B = p.accelLarge;
  }
  double v = std::clamp(u + std::clamp(e, -B, B), -T, T);

  if (catchUpEnabled) CatchUp(f, v, rollPosCount, rollNegCount, N, 0.0, counterStep, p.zoneNear, false);
  u = v;
}

}  // namespace cor
