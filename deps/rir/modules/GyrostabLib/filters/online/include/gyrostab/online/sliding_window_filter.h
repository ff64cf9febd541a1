// Base of the online filters: a smoothing window of the newest samples, a
// history of emitted outputs with their times, the time query, the
// heading-only corrections and the deviation cone.
//
// Every filter stores and smooths the conjugate of each pushed orientation, so
// outputs and query results are smoothed inverses of what was pushed.
#pragma once

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include <Eigen/Geometry>

#include "gyrostab/filter_interf.h"

namespace cor {

class SlidingWindowFilterBase : public FilterInterf {
 public:
  SlidingWindowFilterBase();
  ~SlidingWindowFilterBase() override = default;

  // Forward to the boundary, reset, and report true.
  bool SetSourceLensOffset(const std::string& offset) override;
  bool SetLensParameters(const Stabilizer::LensCalibration& lens) override;
  // 2 with no output or a single one, 3 after the last output time, 5 before
  // the first, else 0 (interpolated); the result carries the boundary's
  // view-mode correction on the right. stabType is not read.
  int GetFilteredQuaternion(double t, Eigen::Quaterniond& out, int stabType) override;
  // Empties the window and the history and clears the mark; the cone, the
  // boundary and pitchYawRef stay.
  void Reset() override;
  // -2 (nothing changes) while the boundary has no lens model, else 0.
  virtual int PushQuaternion(const Eigen::Quaterniond& q, double t, double coneKey) = 0;
  virtual void Flush() {}
  virtual void Mark() { marked = true; }
  virtual bool IsMarked() const { return marked; }

  // GetFilteredQuaternion, then for stabType 2 (full directional) the result
  // reduced to pitch and yaw, for 1 (z directional) to yaw alone.
  int getSmoothedFootageQuaternion(double t, Eigen::Quaterniond& out, int stabType);

  // Index of the output interval holding t, in [lo, n); -1 for a bad lo.
  int FindInterval(double t, int lo, int n) const;
  // For a positive key: the cone cosine it selects, never below the floor.
  void SelectCone(double coneKey);
  bool HasLensModel() const { return boundary && boundary->geometry; }
  // Appends an output and trims the history to historyLength.
  void EmitOutput(const Eigen::Quaterniond& q, double t);

  std::deque<Eigen::Quaterniond> window;
  std::deque<double> windowTimes;
  std::deque<Eigen::Quaterniond> outputs;
  std::deque<double> outputTimes;
  // Cosines of 0.25, 0.5, 1, 2, 3 and 5 degrees.
  std::vector<double> coneCosTable;
  int windowLength = 5;
  int historyLength = 21;
  bool marked = false;
  double coneCosFloor = 0.9063077870366499;  // cos 25 degrees
  // A deviation d lies inside the cone when |d.w| > coneCos.
  double coneCos = 0.9063077870366499;
};

// Rz(yaw) * Ry(pitch).
Eigen::Quaterniond YawPitchQuaternion(double pitch, double yaw);

// 0 gimbal, 1 non-linear sliding window, 2 non-linear recursive, 3 rate
// averaging, 4 path planning; empty for any other code.
std::shared_ptr<SlidingWindowFilterBase> CreateOnlineFilter(int code);

}  // namespace cor
