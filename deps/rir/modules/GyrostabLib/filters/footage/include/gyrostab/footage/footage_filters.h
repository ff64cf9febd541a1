// Footage filters: smooth the orientation path of a whole clip after the fact.
// The caller adds every raw orientation with its time, calls Process once, and
// then asks for the smoothed orientation at any frame time.
//
// Like the online filters, they store and smooth the conjugate of every given
// orientation, so their results are smoothed inverses.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include <Eigen/Core>
#include <Eigen/Geometry>

#include "gyrostab/filter_interf.h"

namespace cor {

class FootageFilterBase_FIR : public FilterInterf {
 public:
  FootageFilterBase_FIR();
  ~FootageFilterBase_FIR() override = default;

  // Evaluates at t and returns 0 whatever the evaluation reported; stabType is not read.
  int GetFilteredQuaternion(double t, Eigen::Quaterniond& out, int stabType) override;
  void Reset() override { ClearSamples(); }

  virtual int EvaluateMatrix(Eigen::Matrix3d& out, double t) = 0;
  virtual int EvaluateQuaternion(Eigen::Quaterniond& out, double t) = 0;
  // (pitch, yaw) of the filtered orientation at t; the status of GetFilteredQuaternion.
  virtual int GetViewAngles(double t, std::pair<double, double>& out);
  virtual void SetFlag(bool value) { flag = value; }
  virtual void SetRollOffset(double angle) { rollOffset = angle; }
  virtual void SetStabType(int type) = 0;
  virtual void SetSampleInterval(double seconds) = 0;
  virtual void SetReferenceDirection(const Eigen::Vector3d& v) = 0;
  virtual void AddSample(const Eigen::Quaterniond& q, double t, double limitKey) = 0;
  virtual void Process() = 0;
  // Empties the paths; settings, boundary and capacity stay.
  virtual void ClearSamples();
  virtual double CheckLookUpRate(double angle, const Eigen::Vector3d& v);
  // The state as a buffer from the C allocator (free it with std::free); its size.
  virtual int SerializeState(uint8_t** out);
  virtual int DeserializeState(const uint8_t* buffer);

  void SetLimitTable(const std::vector<double>& table) { limitTable = table; }
  double GetMaxDeviation() const { return boundary->MaxDeviation(); }
  // The per-sample deviation limit (radians) a positive limit key selects.
  double AngleLimitForKey(double key) const;

  // Orientation-path feed: conj(q) to raw, t to times, a limit for a positive key.
  void AppendOrientationSample(const Eigen::Quaterniond& q, double t, double limitKey);

  bool flag = false;
  double rollOffset = 0.0;
  std::vector<double> limitTable;
  std::vector<Eigen::Quaterniond> smoothed;
  std::vector<Eigen::Quaterniond> raw;
  std::vector<double> times;
  std::vector<double> limits;
};

// Index lo in [0, max(n - 2, 0)] with times[lo] <= t < times[lo + 1] by
// bisection over the first n times (0 when n < 2).
int BisectInterval(const std::vector<double>& times, int n, double t);
// times[i + 1] - times[i], nudged by the smallest normal double when not positive.
double GuardedSpan(const std::vector<double>& times, int i);

// The orientation at t over orientations with ascending times (bisection, the
// spherical blend by the fraction of t between two entries, the ends held)
// and, when `directions` is given, the matching direction blended by the same
// fraction; over the first min(sizes) entries. -1 (nothing written) for none.
int InterpolateOrientation(const std::vector<Eigen::Quaterniond>& orientations, const std::vector<double>& times,
                           const std::vector<Eigen::Vector3d>* directions, double t, Eigen::Quaterniond& q,
                           Eigen::Vector3d* direction);

// The lock direction of every orientation: the unit cross product of the
// turned `forward` axis and (0, 0, 1); where that is shorter than `threshold`
// (near the poles), and over usable runs shorter than `gapLimit` that end
// right before such a sample, bridged from the usable neighbours.
std::vector<Eigen::Vector3d> ProcessLockPath(const std::vector<Eigen::Quaterniond>& orientations,
                                             const Eigen::Vector3d& forward, double threshold, int gapLimit);

// (pitch, yaw) of a view matrix from its z-y-x Euler angles, the solution
// with the upright roll.
std::pair<double, double> PitchYawOfMatrix(const Eigen::Matrix3d& m);

// Sets v to (0, 0, 1) for types 5 to 7 and to (1, 0, 0) for types 1 and 2.
void ReferenceDirectionForType(int type, Eigen::Vector3d& v);
void CrossProduct(const Eigen::Vector3d& a, Eigen::Vector3d& out, const Eigen::Vector3d& b);

// Smooths the direction a reference vector takes in each camera orientation and
// turns the view toward it: about z alone, or about z and then the pitch axis.
class FootageMotionFilter_FIR : public FootageFilterBase_FIR {
 public:
  int EvaluateMatrix(Eigen::Matrix3d& out, double t) override;
  int EvaluateQuaternion(Eigen::Quaterniond& out, double t) override;
  void SetStabType(int type) override;
  void SetSampleInterval(double seconds) override;
  void SetReferenceDirection(const Eigen::Vector3d& v) override;
  void AddSample(const Eigen::Quaterniond& q, double t, double limitKey) override;
  void Process() override;
  void ClearSamples() override;
  int SerializeState(uint8_t** out) override;
  int DeserializeState(const uint8_t* buffer) override;

  void SetReferenceRotation(const Eigen::Quaterniond& q) { referenceRotation = q; }
  void SetReferenceRotationFromPair(const Eigen::Quaterniond& a, const Eigen::Quaterniond& b) {
    referenceRotation = (a * b).conjugate();
  }
  // The smoothed direction at t (the ends held); false without directions.
  bool InterpolateDirection(Eigen::Vector3d& out, double t) const;

  Eigen::Vector3d referenceDirection{-1.0, 0.0, 0.0};
  Eigen::Quaterniond referenceRotation = Eigen::Quaterniond::Identity();
  double sampleInterval = 0.033;
  int stabType = 2;
  double angleSetting = 0.7853981633974483;
  double sampleRate = 30.3030303030303;
  std::vector<Eigen::Vector3d> directions;
  std::vector<double> extraValues;
};

// Smooths the orientation path itself and builds the view from it by the
// stabilisation type.
class FootageMotionOrientFilter_FIR : public FootageFilterBase_FIR {
 public:
  int EvaluateMatrix(Eigen::Matrix3d& out, double t) override;
  int EvaluateQuaternion(Eigen::Quaterniond& out, double t) override;
  void SetStabType(int type) override { stabType = type; }
  void SetSampleInterval(double seconds) override;
  void SetReferenceDirection(const Eigen::Vector3d& v) override { referenceDirection = v; }
  void AddSample(const Eigen::Quaterniond& q, double t, double limitKey) override {
    AppendOrientationSample(q, t, limitKey);
  }
  void Process() override;
  void ClearSamples() override;
  // Share of smoothed orientations that turn v more than `angle` off the horizon.
  double CheckLookUpRate(double angle, const Eigen::Vector3d& v) override;
  // The size the state would take; writes nothing.
  int SerializeState(uint8_t** out) override;

  void InterpolateSmoothed(Eigen::Quaterniond& out, double t) const;
  int InterpolateSmoothedAndSide(double t, Eigen::Quaterniond& q, Eigen::Vector3d& side) const;
  void AngularVelocityAt(Eigen::Vector3d& out, double t) const;

  // Side directions for the full-directional type (run by Process for type 2).
  void ComputeSideDirections();
  void FillSideDirections(int a, int b);
  // Steady rotation axis of type 22 (run by Process): 0 with an axis, 1 without tilt.
  int AnalyseRotationAxis(Eigen::Vector3d& forward, Eigen::Vector3d& side) const;

  Eigen::Vector3d referenceDirection{0.0, 0.0, 1.0};
  double crossThreshold = 0.5;
  int minRunLength = 10;
  Eigen::Vector3d analysisForward{0.0, 0.0, 1.0};
  Eigen::Vector3d analysisSide{0.0, 1.0, 0.0};
  int analysisResult = -1;
  double sampleInterval = 0.033;
  double sampleRate = 30.3030303030303;
  std::vector<Eigen::Vector3d> sideDirections;
  int stabType = 4;

 private:
  Eigen::Vector3d ForwardAt(int j) const;
};

// Steady windows of the rotation-axis analysis to segments (start, end); a
// steady stretch that lasts to the end is not a segment.
std::vector<std::pair<int, int>> SteadySegments(const std::vector<int>& steady);
// Index of the step axis at the middle of the longest segment (the earliest on ties).
int SegmentCentre(const std::vector<std::pair<int, int>>& segments, std::pair<int, int>& chosen);

// Smooths the orientation path and turns it into a continuous path of (pitch, yaw) views.
class AdaptiveViewPortFilter : public FootageFilterBase_FIR {
 public:
  // Returns what EvaluateQuaternion returns.
  int GetFilteredQuaternion(double t, Eigen::Quaterniond& out, int stabType) override;
  int EvaluateMatrix(Eigen::Matrix3d& out, double t) override;
  // 2 (identity) before the first Process or without samples, 6 for one
  // sample, 3 at or after the last processed time, else 0.
  int EvaluateQuaternion(Eigen::Quaterniond& out, double t) override;
  void SetStabType(int) override {}
  void SetSampleInterval(double) override {}
  void SetReferenceDirection(const Eigen::Vector3d& v) override { referenceDirection = v; }
  void AddSample(const Eigen::Quaterniond& q, double t, double limitKey) override {
    AppendOrientationSample(q, t, limitKey);
  }
  void Process() override;
  void ClearSamples() override;
  void BuildViewPath(double t0, double pitch, double yaw);

  std::vector<std::pair<double, double>> viewPath;
  Eigen::Vector3d referenceDirection = Eigen::Vector3d::Zero();
};

// 0 motion, 1 orientation, 2 view port; empty for any other code.
std::shared_ptr<FootageFilterBase_FIR> CreateFootageFirFilter(int code);

}  // namespace cor
