// Rotation-axis analysis of type 22: the longest stretch in which the camera
// keeps turning about a steady axis gives a horizontal side axis.
#include <cmath>

#include "gyrostab/footage/footage_filters.h"
#include "gyrostab/orientation.h"

namespace cor {

namespace {
const Eigen::Vector3d kUp(0, 0, 1);
// Compared with the z part of a unit vector, this marks directions more than 9 degrees off the
// horizontal.
constexpr double kCos81 = 0.15643446504023092;
}  // namespace

// Collects runs of at least ten ones as inclusive index pairs. t is the start of the current run
// and v the last one seen; a zero at u - 1 closes the run. With ones at 1 to 10 and zeros at 0, 11
// and 12, the pair (1, 10) is stored at u = 12.
std::vector<std::pair<int, int>> SteadySegments(const std::vector<int>& steady) {
  std::vector<std::pair<int, int>> segments;
  int t = 0, v = 0;
  for (int u = 1; u < static_cast<int>(steady.size()); ++u) {
    if (steady[static_cast<std::size_t>(u)] == 1) v = u;
    if (steady[static_cast<std::size_t>(u) - 1] == 0) {
      if (v - t >= 9) segments.emplace_back(t, v);
      t = u;
    }
  }
  return segments;
}

// Needs a non-empty list; on a tie the earliest segment wins. The pair (10, 30) gives 32.
int SegmentCentre(const std::vector<std::pair<int, int>>& segments, std::pair<int, int>& chosen) {
  chosen = segments.front();
  for (const auto& s : segments)
    if (s.second - s.first > chosen.second - chosen.first) chosen = s;
  // 12 is the offset of a window's centre from its steady index.
  return 12 + (chosen.first + chosen.second) / 2;
}

// Returns 0 when forward and side are set, and 1 when the path is too level or empty, in which
// case side is left untouched.
int FootageMotionOrientFilter_FIR::AnalyseRotationAxis(Eigen::Vector3d& forward, Eigen::Vector3d& side) const {
  const std::size_t n = std::min(raw.size(), smoothed.size());
  if (n == 0) {
    forward = kUp;
    return 1;
  }
  auto f = [&](std::size_t j) { return Eigen::Vector3d(smoothed[j] * referenceDirection); };
  int tilted = 0;
  for (std::size_t j = 0; j < n; ++j)
    if (std::abs(NormalizedOrSame(f(j)).z()) > kCos81) ++tilted;
  if (tilted <= 50) {
    forward = kUp;
    return 1;
  }

  std::vector<Eigen::Vector3d> axes;
  axes.reserve(n);
  // Normalising the vector part drops the turn angle and keeps the axis; entry k - 1 describes the
  // step from sample k - 1 to k.
  for (std::size_t k = 1; k < n; ++k) axes.push_back(NormalizedOrSame((raw[k] * raw[k - 1].conjugate()).vec()));
  std::vector<int> classes;
  for (std::size_t k = 1; k < axes.size(); ++k) {
    const double d = (axes[k] - axes[k - 1]).norm();
    // Scores how little the axis moved between steps: 2 for nearly still, 1 for slight drift, 0
    // otherwise.
    classes.push_back(d < 0.05 ? 2 : d < 0.15 ? 1 : 0);
  }
  // Running sums let the next loop get each 20-score total with one subtraction; a total of 20
  // means an average score of 1.
  for (std::size_t m = 1; m < classes.size(); ++m) classes[m] += classes[m - 1];
  std::vector<int> steady;
  for (std::size_t m = 20; m < classes.size(); ++m) steady.push_back(classes[m] - classes[m - 20] >= 20 ? 1 : 0);

  const auto segments = SteadySegments(steady);
  if (segments.empty()) {
    forward = kUp;
    const Eigen::Vector3d g = -f(0);
    side = -(g.cross(forward));
    // Leaves the part of world up that is perpendicular to the first view direction.
    forward = g.cross(side);
    return 0;
  }
  std::pair<int, int> s;
  const int c = SegmentCentre(segments, s);
  const Eigen::Vector3d& axis = axes[static_cast<std::size_t>(c)];
  side = NormalizedOrSame(Eigen::Vector3d(axis.x(), axis.y(), 0));
  forward = kUp;
  Eigen::Vector3d acc = Eigen::Vector3d::Zero();
  for (int I = s.first + 12; I <= s.second + 11; ++I) {
    const Eigen::Vector3d h = forward.cross(-f(static_cast<std::size_t>(I)));
    // Flips terms that oppose the flattened axis, so that perpendiculars of opposite sign add up
    // instead of cancelling.
    if (h.dot(side) < 0)
      acc -= h;
    else
      acc += h;
  }
  side = NormalizedOrSame(acc);
  return 0;
}

}  // namespace cor
