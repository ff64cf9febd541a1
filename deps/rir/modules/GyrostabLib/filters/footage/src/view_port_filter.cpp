// Adaptive view-port filter: the smoothed orientation path turned into a
// continuous path of (pitch, yaw) views.
#include <cmath>

#include "gyrostab/footage/footage_filters.h"
#include "gyrostab/online/sliding_window_filter.h"
#include "gyrostab/orientation.h"
#include "gyrostab/orientation_windows.h"

namespace cor {

namespace {

Eigen::Quaterniond ViewQuaternion(const std::pair<double, double>& view) {
  return YawPitchQuaternion(view.first, view.second);
}
}  // namespace

int AdaptiveViewPortFilter::GetFilteredQuaternion(double t, Eigen::Quaterniond& out, int) {
  return EvaluateQuaternion(out, t);
}

int AdaptiveViewPortFilter::EvaluateMatrix(Eigen::Matrix3d& out, double t) {
  Eigen::Quaterniond q = Eigen::Quaterniond::Identity();
  const int status = EvaluateQuaternion(q, t);
  out = q.toRotationMatrix();
  return status;
}

void AdaptiveViewPortFilter::Process() {
  if (raw.empty()) return;
  smoothed = raw;
  AverageOrientationsBounded(smoothed, raw, limits, boundary, 35);
  SmoothOrientationsBounded(smoothed, raw, limits, boundary, 200);
  // The first smoothed sample's x axis fixes the start view; BuildViewPath derives the others from
  // rotations relative to its anchor sample.
  const Eigen::Vector3d v = NormalizedOrSame(smoothed[0] * Eigen::Vector3d(1, 0, 0));
  Eigen::Matrix3d m;
  LookAtMatrix(m, -v, Eigen::Vector3d(0, 0, 1));
  const auto view = PitchYawOfMatrix(m);
  BuildViewPath(times[0], view.first, view.second);
}

void AdaptiveViewPortFilter::BuildViewPath(double t0, double pitch, double yaw) {
  const int n = static_cast<int>(std::min(times.size(), smoothed.size()));
  if (n == 0) return;
  int d = 0;
  // A lone sample has no interval to search, so d stays 0. Otherwise d moves to the interval's
  // upper end once t0 reaches it: with lo = 0 and times 0, 0, 1, t0 = 0 gives d = 1, and the
  // second loop fills entry 0.
  if (n >= 2) {
    const int lo = BisectInterval(times, n, t0);
    d = t0 >= times[static_cast<std::size_t>(lo) + 1] ? lo + 1 : lo;
  }
  viewPath.resize(static_cast<std::size_t>(n), {0.0, 0.0});
  viewPath[static_cast<std::size_t>(d)] = {pitch, yaw};
  const Eigen::Quaterniond Q = YawPitchQuaternion(pitch, yaw);
  // smoothed[i] * c is the turn from sample d to sample i, applied on the left of the start view
  // Q.
  const Eigen::Quaterniond c = smoothed[static_cast<std::size_t>(d)].conjugate();
  // Both loops walk outward from d because ResolvePitchYaw needs a neighbour that is already
  // resolved; yaw can then run on from 179 to 181 degrees instead of jumping to -179.
  for (int i = d + 1; i < n; ++i)
    viewPath[static_cast<std::size_t>(i)] =
        ResolvePitchYaw((smoothed[static_cast<std::size_t>(i)] * c) * Q, viewPath[static_cast<std::size_t>(i) - 1]);
  for (int j = d - 1; j >= 0; --j)
    viewPath[static_cast<std::size_t>(j)] =
        ResolvePitchYaw((smoothed[static_cast<std::size_t>(j)] * c) * Q, viewPath[static_cast<std::size_t>(j) + 1]);
}

int AdaptiveViewPortFilter::EvaluateQuaternion(Eigen::Quaterniond& out, double t) {
  // Only the processed path: samples added since the last Process are not read.
  const int n = static_cast<int>(std::min(viewPath.size(), times.size()));
  if (n == 0) {
    out = Eigen::Quaterniond::Identity();
    return 2;
  }
  if (n == 1) {
    out = ViewQuaternion(viewPath[0]);
    return 6;
  }
  const int lo = BisectInterval(times, n, t);
  const int i = t >= times[static_cast<std::size_t>(lo) + 1] ? lo + 1 : lo;
  if (i < n - 1) {
    // Times 0 and 0.04 with t = 0.01 give f = 0.25. When t lies before times[i], f is negative and
    // slerp extrapolates.
    const double f = (t - times[static_cast<std::size_t>(i)]) / GuardedSpan(times, i);
    out = ViewQuaternion(viewPath[static_cast<std::size_t>(i)])
              .slerp(f, ViewQuaternion(viewPath[static_cast<std::size_t>(i) + 1]));
    return 0;
  }
  out = ViewQuaternion(viewPath[static_cast<std::size_t>(n) - 1]);
  return 3;
}

void AdaptiveViewPortFilter::ClearSamples() {
  // Views left here would be paired with the times of new samples before the next Process.
  viewPath.clear();
  FootageFilterBase_FIR::ClearSamples();
}

}  // namespace cor
