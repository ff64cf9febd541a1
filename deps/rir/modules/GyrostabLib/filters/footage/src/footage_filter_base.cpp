/*
 * Supplies what the footage filters share: sample storage, the angle limit lookup, the interval
 * search over timestamps and the factory that picks a filter by code. A view angle request runs
 * through GetFilteredQuaternion into the filter's EvaluateQuaternion, then through a matrix into
 * pitch and yaw. Samples are kept in parallel lists matched by index, so timestamps have to be
 * appended in ascending order for the search to work.
 */
#include <cmath>

#include "gyrostab/footage/footage_filters.h"

namespace cor {

namespace {
constexpr double kPi = 3.141592653589793;
constexpr double kSmallestNormal = 2.2250738585072014e-308;
}  // namespace

FootageFilterBase_FIR::FootageFilterBase_FIR()
    : limitTable{0.004363323129985824, 0.008726646259971648, 0.017453292519943295,
                 0.05235987755982988,  0.10471975511965977,  0.20943951023931953} {}

int FootageFilterBase_FIR::GetFilteredQuaternion(double t, Eigen::Quaterniond& out, int) {
  EvaluateQuaternion(out, t);
  return 0;
}

int FootageFilterBase_FIR::GetViewAngles(double t, std::pair<double, double>& out) {
  // Identity remains when the evaluation leaves q unwritten, so the angles are then those of no
  // rotation.
  Eigen::Quaterniond q = Eigen::Quaterniond::Identity();
  const int status = GetFilteredQuaternion(t, q, 0);
  out = PitchYawOfMatrix(q.toRotationMatrix());
  return status;
}

// Returns pitch first, yaw second. The same rotation has two Euler triples; when roll lies more
// than about 135 degrees from zero, the other triple (yaw + pi, pi - pitch) is taken. The sums are
// not wrapped back into a range.
std::pair<double, double> PitchYawOfMatrix(const Eigen::Matrix3d& m) {
  const Eigen::Vector3d a = m.eulerAngles(2, 1, 0);
  if (std::cos(a[2]) < -0.707) return {kPi - a[1], a[0] + kPi};
  return {a[1], a[0]};
}

void FootageFilterBase_FIR::ClearSamples() {
  smoothed.clear();
  raw.clear();
  times.clear();
  limits.clear();
}

double FootageFilterBase_FIR::CheckLookUpRate(double, const Eigen::Vector3d&) { return 0.0; }

int FootageFilterBase_FIR::SerializeState(uint8_t**) { return 0; }

int FootageFilterBase_FIR::DeserializeState(const uint8_t*) { return 0; }

// Higher keys give tighter limits. Key 20 gives 13.4 * 0.25 + 0.5 = 3.85, so entry 3; key 12 gives
// 5.85, so entry 5, the last one. Large keys go negative and are held at entry 0.
double FootageFilterBase_FIR::AngleLimitForKey(double key) const {
  if (key < 12) return 1.57;
  int i = static_cast<int>(std::trunc((33.4 - key) * 0.25 + 0.5));
  if (i < 1) i = 0;
  return limitTable[static_cast<std::size_t>(i)];
}

void FootageFilterBase_FIR::AppendOrientationSample(const Eigen::Quaterniond& q, double t,
                                                   double limitKey) {
  raw.push_back(q.conjugate());
  times.push_back(t);
  if (limitKey > 0) limits.push_back(AngleLimitForKey(limitKey));
}

// Keeps times[lo] <= t < times[hi], which callers ensure by testing that t lies strictly inside
// the range. With two or more entries the result is at most n - 2, so index + 1 is valid. For
// times 0, 1, 2, 3 and t = 1.5 it returns 1.
int BisectInterval(const std::vector<double>& times, int n, double t) {
  int lo = 0, hi = n - 1;
  while (hi - lo > 1) {
    const int mid = lo + (hi - lo) / 2;
    if (times[static_cast<std::size_t>(mid)] <= t)
      lo = mid;
    else
      hi = mid;
  }
  return lo;
}

double GuardedSpan(const std::vector<double>& times, int i) {
  double d = times[static_cast<std::size_t>(i) + 1] - times[static_cast<std::size_t>(i)];
  // Equal timestamps would give a zero span, and callers divide by it.
  if (d <= 0) d += kSmallestNormal;
  return d;
}

// Other types leave v as it was, so callers load their default into it first.
void ReferenceDirectionForType(int type, Eigen::Vector3d& v) {
  if (type >= 5 && type <= 7)
    v = Eigen::Vector3d(0, 0, 1);
  else if (type == 1 || type == 2)
    v = Eigen::Vector3d(1, 0, 0);
}

void CrossProduct(const Eigen::Vector3d& a, Eigen::Vector3d& out, const Eigen::Vector3d& b) {
  out = a.cross(b);
}

std::shared_ptr<FootageFilterBase_FIR> CreateFootageFirFilter(int code) {
  switch (code) {
    case 0:
      return std::make_shared<FootageMotionFilter_FIR>();
    case 1:
      return std::make_shared<FootageMotionOrientFilter_FIR>();
    case 2:
      return std::make_shared<AdaptiveViewPortFilter>();
    default:
      return nullptr;
  }
}

}  // namespace cor
