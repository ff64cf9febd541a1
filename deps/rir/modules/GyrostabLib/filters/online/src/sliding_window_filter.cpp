/*
 * Holds the state and queries that the online filters share, and creates a filter by code. Filters
 * put finished orientations into a bounded history through EmitOutput; queries interpolate that
 * history by time and multiply the view correction on the right. Output times must not decrease,
 * because the lookup bisects them. Changing the lens model clears the window and history, while
 * the cone selection and the pitch/yaw reference survive a base Reset.
 */
#include "gyrostab/online/sliding_window_filter.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "gyrostab/online/gimbal_filter.h"
#include "gyrostab/online/nonlinear_filter.h"
#include "gyrostab/online/nonlinear_window_filters.h"
#include "gyrostab/online/rate_averaging_filter.h"
#include "gyrostab/orientation_windows.h"

namespace cor {
namespace {

// Half-angles of the selectable deviation cones, in degrees.
constexpr std::array<double, 6> kConeHalfAnglesDegrees = {0.25, 0.5, 1.0, 2.0, 3.0, 5.0};

}  // namespace

SlidingWindowFilterBase::SlidingWindowFilterBase() {
  for (double degrees : kConeHalfAnglesDegrees) coneCosTable.push_back(std::cos(degrees * M_PI / 180.0));
}

bool SlidingWindowFilterBase::SetSourceLensOffset(const std::string& offset) {
  boundary->SetSourceLensOffset(offset);
  Reset();
  return true;
}

bool SlidingWindowFilterBase::SetLensParameters(const Stabilizer::LensCalibration& lens) {
  boundary->SetLensParameters(lens);
  Reset();
  return true;
}

void SlidingWindowFilterBase::Reset() {
  window.clear();
  windowTimes.clear();
  outputs.clear();
  outputTimes.clear();
  marked = false;
}

void SlidingWindowFilterBase::EmitOutput(const Eigen::Quaterniond& q, double t) {
  outputs.push_back(q);
  outputTimes.push_back(t);
  if (static_cast<int>(outputs.size()) > historyLength) {
    outputs.pop_front();
    outputTimes.pop_front();
  }
}

void SlidingWindowFilterBase::SelectCone(double coneKey) {
  // Zero, negative and NaN keys leave the previous selection in place.
  if (!(coneKey > 0)) return;
  double looked = 0.0;
  if (coneKey >= 12) {
    // A key of 20 gives 13.4 * 0.25 + 0.5 = 3.85, so index 3, the 2-degree cone; larger keys pick
    // narrower cones until index 0.
    int i = static_cast<int>(std::trunc((33.4 - coneKey) * 0.25 + 0.5));
    if (i <= 0) i = 0;
    i = std::min(i, static_cast<int>(coneCosTable.size()) - 1);
    looked = coneCosTable[i];
  }
  // A larger cosine is a narrower cone, so the floor caps how wide the cone gets; keys below 12
  // land on it.
  coneCos = std::max(coneCosFloor, looked);
}

// Bisects towards the last time not after t. Needs lo + 1 < n; a t equal to the last time gives n
// - 1, which the caller handles apart since no interval follows it.
int SlidingWindowFilterBase::FindInterval(double t, int lo, int n) const {
  if (lo < 0 || lo >= n) return -1;
  int hi = n - 1;
  int mid = static_cast<int>(std::trunc((static_cast<double>(lo) + hi) / 2));
  while (lo + 1 < hi) {
    if (t >= outputTimes[mid])
      lo = mid;
    else
      hi = mid;
    mid = static_cast<int>(std::trunc((static_cast<double>(lo) + hi) / 2));
  }
  return t >= outputTimes[lo + 1] ? lo + 1 : lo;
}

int SlidingWindowFilterBase::GetFilteredQuaternion(double t, Eigen::Quaterniond& out, int /*stabType*/) {
  const int n = static_cast<int>(outputTimes.size());
  Eigen::Quaterniond chosen = Eigen::Quaterniond::Identity();
  // Status 0 means t lies within the history, 2 fewer than two outputs, 3 after the newest and 5
  // before the oldest. Times out of range get the nearest output, an empty history identity.
  int status = 0;
  if (n == 0) {
    status = 2;
  } else if (n == 1) {
    chosen = outputs.front();
    status = 2;
  } else if (t > outputTimes.back()) {
    chosen = outputs.back();
    status = 3;
  } else if (t < outputTimes.front()) {
    chosen = outputs.front();
    status = 5;
  } else if (outputs.size() < 2) {
    status = 0;
  } else {
    const int h = FindInterval(t, 0, n);
    if (h < 0) {
      chosen = outputs.front();
    } else if (h > n - 2) {
      chosen = outputs.back();
    } else {
      const double span = outputTimes[h + 1] - outputTimes[h];
      if (!(span > 0)) {
        // Two outputs at one time: the later one holds.
        chosen = outputs[h + 1];
      } else {
        const double r = std::max(0.0, (t - outputTimes[h]) / span);
        chosen = outputs[h].slerp(r, outputs[h + 1]);
      }
    }
  }
  out = chosen * boundary->correction;
  return status;
}

int SlidingWindowFilterBase::getSmoothedFootageQuaternion(double t, Eigen::Quaterniond& out, int stabType) {
  const int status = GetFilteredQuaternion(t, out, stabType);
  if (stabType != 1 && stabType != 2) return status;
  const Eigen::Quaterniond c = boundary->correction;
  // The correction is taken off before pitch and yaw are resolved and put back afterwards, so
  // dropping roll or pitch acts on the smoothed orientation alone.
  const Eigen::Quaterniond r = out * c.conjugate();
  const auto [pitch, yaw] = ResolvePitchYaw(r, pitchYawRef);
  // Carried into the next query, so results can depend on the order of queries.
  pitchYawRef = {pitch, yaw};
  out = YawPitchQuaternion(stabType == 2 ? pitch : 0.0, yaw) * c;
  return status;
}

Eigen::Quaterniond YawPitchQuaternion(double pitch, double yaw) {
  const Eigen::Quaterniond ry(std::cos(pitch / 2), 0.0, std::sin(pitch / 2), 0.0);
  const Eigen::Quaterniond rz(std::cos(yaw / 2), 0.0, 0.0, std::sin(yaw / 2));
  return rz * ry;
}

std::shared_ptr<SlidingWindowFilterBase> CreateOnlineFilter(int code) {
  switch (code) {
    case 0:
      return std::make_shared<GimbalFilter>();
    case 1:
      return std::make_shared<OrientNonLinearSlidingWindowFilter>();
    case 2:
      return std::make_shared<OrientNonLinearFilter>();
    case 3:
      return std::make_shared<OrientNonLinearSlidingWindowFilterPro>();
    case 4:
      return std::make_shared<OrientPathPlanSlidingWindowFilter>();
    default:
      return nullptr;
  }
}

}  // namespace cor
