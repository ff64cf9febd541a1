// A three-axis gimbal: its own orientation turns by one rate-controlled step
// about z, y and x for every sample that leaves a ten-sample look-ahead
// window. Angles and rates are in half-turns (radians / pi) per sample.
#pragma once

#include <deque>

#include <Eigen/Geometry>

#include "gyrostab/online/sliding_window_filter.h"

namespace cor {

class GimbalFilter : public SlidingWindowFilterBase {
 public:
  // Limits of one axis controller, in half-turns (rates per sample).
  struct AxisParams {
    double zoneNear, zoneMid, catchUpLimit;
    double rateSlow, rateMid, rateFast;
    double accelTiny, accelSmall, accelMid, accelLarge;
  };
  enum Axis { kYaw = 0, kPitch = 1, kRoll = 2 };

  GimbalFilter();
  void Reset() override;
  int PushQuaternion(const Eigen::Quaterniond& q, double t, double coneKey) override;
  // Processes every waiting sample, then lets the next push start afresh.
  void Flush() override;

  // (yaw, pitch, roll) of a relative orientation r = Rx(roll) Ry(pitch) Rz(yaw).
  static Eigen::Vector3d AxisAngles(const Eigen::Quaterniond& r);

  std::deque<Eigen::Quaterniond> gimbalWindow;
  std::deque<double> gimbalTimes;
  int gimbalWindowLength = 10;
  bool catchUpEnabled = true;
  bool started = false;
  Eigen::Quaterniond gimbal = Eigen::Quaterniond::Identity();
  double yawRate = 0.0, pitchRate = 0.0, rollRate = 0.0;
  int yawPosCount = 0, yawNegCount = 0;
  int pitchPosCount = 0, pitchNegCount = 0;
  int rollPosCount = 0, rollNegCount = 0;
  double counterStep = 0.5 / 180.0;
  AxisParams params[3];

 private:
  void ProcessFront();
  Eigen::Quaterniond Step();
  void StepAxis(Axis axis, double m, double f, int n);
  void StepRoll(double m, double f, double fYaw, double fPitch, int n);
};

}  // namespace cor
