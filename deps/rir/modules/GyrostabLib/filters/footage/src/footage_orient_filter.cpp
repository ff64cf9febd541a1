// Footage orientation filter: smooths the orientation path of a clip within
// the view boundary's deviation and builds the view by stabilisation type.
#include <cmath>

#include "gyrostab/footage/footage_filters.h"
#include "gyrostab/orientation.h"
#include "gyrostab/orientation_windows.h"

namespace cor {

namespace {
constexpr double kPi = 3.141592653589793;
const Eigen::Vector3d kUp(0, 0, 1);
const Eigen::Quaterniond kHalfTurnZ(0.0, 0.0, 0.0, 1.0);  // w, x, y, z
}  // namespace

void FootageMotionOrientFilter_FIR::SetSampleInterval(double seconds) {
  if (seconds > 0) {
    sampleInterval = seconds;
    sampleRate = 1.0 / seconds;
  }
}

void FootageMotionOrientFilter_FIR::Process() {
  // Restarting from raw makes repeated calls independent of earlier smoothing. With zero deviation
  // or fewer than two samples, this plain copy is the result.
  smoothed = raw;
  const double a = boundary->MaxDeviation();
  if (a > 0 && smoothed.size() >= 2) {
    if (stabType >= 1 && stabType <= 4) {
      // Types 1 to 4 are averaged first and then smoothed, both times with raw as the reference
      // path.
      AverageOrientationsBounded(smoothed, raw, limits, boundary, 35);
      SmoothOrientationsBounded(smoothed, raw, limits, boundary, 200);
    } else if (stabType >= 5 && stabType <= 7) {
      SmoothOrientationsBounded(smoothed, raw, limits, boundary, 20);
    } else {
      SmoothOrientationsBounded(smoothed, raw, limits, boundary, 1);
    }
  }
  // Both steps read smoothed, so they have to follow the smoothing.
  if (stabType == 2) ComputeSideDirections();
  if (stabType == 22) analysisResult = AnalyseRotationAxis(analysisForward, analysisSide);
}

void FootageMotionOrientFilter_FIR::ClearSamples() {
  sideDirections.clear();
  FootageFilterBase_FIR::ClearSamples();
}

// Needs a non-empty smoothed list, which EvaluateQuaternion checks beforehand. Times outside the
// sampled span hold the first or last orientation.
void FootageMotionOrientFilter_FIR::InterpolateSmoothed(Eigen::Quaterniond& out, double t) const {
  const int n = static_cast<int>(std::min(smoothed.size(), times.size()));
  if (n >= 2 && times[0] < t && t < times[static_cast<std::size_t>(n) - 1]) {
    const int i = BisectInterval(times, n, t);
    const double f = (t - times[static_cast<std::size_t>(i)]) / GuardedSpan(times, i);
    out = smoothed[static_cast<std::size_t>(i)].slerp(f, smoothed[static_cast<std::size_t>(i) + 1]);
  } else {
    out = (times.empty() || t <= times[0]) ? smoothed.front() : smoothed[static_cast<std::size_t>(n) - 1];
  }
}

int FootageMotionOrientFilter_FIR::InterpolateSmoothedAndSide(double t, Eigen::Quaterniond& q,
                                                              Eigen::Vector3d& side) const {
  return InterpolateOrientation(smoothed, times, &sideDirections, t, q, &side);
}

// Interpolates orientation and, when given, direction with the same index and fraction so that
// they stay in step. Returns -1 and writes nothing when a list it needs is empty.
int InterpolateOrientation(const std::vector<Eigen::Quaterniond>& orientations, const std::vector<double>& times,
                           const std::vector<Eigen::Vector3d>* directions, double t, Eigen::Quaterniond& q,
                           Eigen::Vector3d* direction) {
  std::size_t count = std::min(orientations.size(), times.size());
  // Counting the shortest list keeps both i and i + 1 valid in each of them.
  if (directions) count = std::min(count, directions->size());
  if (count == 0) return -1;
  const int n = static_cast<int>(count);
  if (n >= 2 && times[0] < t && t < times[count - 1]) {
    const auto i = static_cast<std::size_t>(BisectInterval(times, n, t));
    const double f = (t - times[i]) / GuardedSpan(times, static_cast<int>(i));
    q = orientations[i].slerp(f, orientations[i + 1]);
    if (directions && direction) SlerpUnitVector((*directions)[i], (*directions)[i + 1], *direction, f);
  } else {
    const std::size_t k = (times.empty() || t <= times[0]) ? 0 : count - 1;
    q = orientations[k];
    if (directions && direction) *direction = (*directions)[k];
  }
  return 0;
}

// Takes the rotation from t - 0.05 to t + 0.05 and divides by that 0.1 span: a turn of 0.02 rad
// gives 0.2. When both times fall before the first sample they hold the same orientation, so the
// rate is zero. Smoothed must not be empty.
void FootageMotionOrientFilter_FIR::AngularVelocityAt(Eigen::Vector3d& out, double t) const {
  Eigen::Quaterniond a, b;
  InterpolateSmoothed(a, t + 0.05);
  InterpolateSmoothed(b, t - 0.05);
  QuaternionToRotationVector(a * b.conjugate(), out);
  out /= 0.1;
}

int FootageMotionOrientFilter_FIR::EvaluateMatrix(Eigen::Matrix3d& out, double t) {
  // Gives out a valid rotation even when the evaluation returns 2 without writing q.
  Eigen::Quaterniond q = Eigen::Quaterniond::Identity();
  const int status = EvaluateQuaternion(q, t);
  out = q.toRotationMatrix();
  return status;
}

// Type 0 answers without samples; other types return 2 and leave out unwritten until Process has
// filled smoothed. Type 4 adjusts the smoothed quaternion directly, type 22 builds its axes from
// the rotation analysis, and the rest aim a look-at matrix along the rotated reference direction.
int FootageMotionOrientFilter_FIR::EvaluateQuaternion(Eigen::Quaterniond& out, double t) {
  if (stabType == 0) {
    out = kHalfTurnZ;
    return 0;
  }
  if (smoothed.empty()) return 2;
  Eigen::Quaterniond q;
  Eigen::Vector3d side(0, 1, 0);
  // Side directions are used only when there is one for each smoothed sample; otherwise side keeps
  // its y axis default.
  if (!sideDirections.empty() && sideDirections.size() >= smoothed.size())
    InterpolateSmoothedAndSide(t, q, side);
  else
    InterpolateSmoothed(q, t);

  if (stabType == 4) {
    RotateAboutFrameX(out, q * boundary->correction, rollOffset, kHalfTurnZ);
    return 0;
  }
  Eigen::Matrix3d m;
  if (stabType == 22) {
    const Eigen::Vector3d v = q * referenceDirection;
    Eigen::Vector3d s = -v;
    // A nonzero result means the analysis found no axis, so world up fixes the roll instead.
    if (analysisResult != 0) {
      LookAtMatrix(m, s, kUp);
    } else {
      s = NormalizedOrSame(s);
      // y is perpendicular to both the view and the side axis, and y cross s completes a
      // right-handed frame. With s = (1, 0, 0) and side (0, 1, 0), y is (0, 0, 1) and z is (0, 1,
      // 0), giving the identity matrix.
      Eigen::Vector3d y = s.cross(analysisSide);
      // The cross product vanishes when s runs along analysisSide. For s = (0, 1, 0) the small x
      // offset then yields (0, 0, 1e-6), which normalises to up.
      if (y.norm() <= 2.220446049250313e-16) y = -(s.cross(y + Eigen::Vector3d(1e-6, 0, 0)));
      y = NormalizedOrSame(y);
      const Eigen::Vector3d z = NormalizedOrSame(y.cross(s));
      m.col(0) = s;
      m.col(1) = z;
      m.col(2) = y;
    }
  } else {
    // The stored reference stays in force for types that ReferenceDirectionForType does not cover,
    // such as 3.
    Eigen::Vector3d r = referenceDirection;
    ReferenceDirectionForType(stabType, r);
    const Eigen::Vector3d v = q * r;
    const int keepElevation = (stabType == 1 || stabType == 7) ? 0 : 1;
    if (stabType == 2)
      LookAtMatrixSideUp(m, v, side);
    else
      LookAtMatrixLevelledWithFallback(m, v, kUp, analysisForward, side, keepElevation, crossThreshold);
  }
  out = Eigen::Quaterniond(m);
  return 0;
}

// Returns the share of smoothed samples in which v points more than angle above or below the
// horizon. The bound equals sin(angle): 0.5236 rad gives 0.5, and 30 hits in 120 samples return
// 0.25.
double FootageMotionOrientFilter_FIR::CheckLookUpRate(double angle, const Eigen::Vector3d& v) {
  // Avoids dividing zero by zero.
  if (smoothed.empty()) return 0.0;
  const double c = std::cos(kPi / 2 - angle);
  std::size_t count = 0;
  for (const Eigen::Quaterniond& q : smoothed)
    if (std::abs(NormalizedOrSame(q * v).z()) > c) ++count;
  return static_cast<double>(count) / static_cast<double>(smoothed.size());
}

int FootageMotionOrientFilter_FIR::SerializeState(uint8_t**) {
  return static_cast<int>((4 * (smoothed.size() + raw.size()) + times.size() + 52) * 8);
}

}  // namespace cor
