// Side directions of the full-directional type: the horizontal perpendicular
// of each forward axis, bridged where the camera looks nearly straight up or down.
#include <functional>

#include "gyrostab/footage/footage_filters.h"
#include "gyrostab/orientation.h"

namespace cor {

namespace {
const Eigen::Vector3d kUp(0, 0, 1);
const Eigen::Vector3d kSide(0, 1, 0);
}  // namespace

namespace {

// Holds references only, so the orientations, forward vector and side list must outlive it.
struct LockPath {
  const std::vector<Eigen::Quaterniond>& orientations;
  const Eigen::Vector3d& forward;
  std::vector<Eigen::Vector3d>& sideDirections;

  Eigen::Vector3d ForwardAt(int j) const { return orientations[static_cast<std::size_t>(j)] * forward; }

  // Sets the entries strictly between a and b, whose own values must already be set. Each midpoint
  // becomes an end for the two halves: for 0 and 4 the order is 2, 1, 3. b must be at least a + 2,
  // as adjacent ends would make m equal a and overwrite it.
  void Fill(int a, int b) {
    const int m = (a + b) / 2;
    Eigen::Vector3d mid;
    SlerpUnitVector(sideDirections[static_cast<std::size_t>(a)], sideDirections[static_cast<std::size_t>(b)], mid,
                    0.5);
    const Eigen::Vector3d F = -ForwardAt(m);
    // The double cross product removes the part of mid along F, so the side stays perpendicular to
    // the view.
    sideDirections[static_cast<std::size_t>(m)] = NormalizedOrSame(F.cross(mid).cross(F));
    if (a + 1 < m) Fill(a, m);
    if (m + 1 < b) Fill(m, b);
  }
};

}  // namespace

Eigen::Vector3d FootageMotionOrientFilter_FIR::ForwardAt(int j) const {
  Eigen::Vector3d r = referenceDirection;
  // Type 2 sets the x axis, the same vector EvaluateQuaternion rotates for that type.
  ReferenceDirectionForType(2, r);
  return smoothed[static_cast<std::size_t>(j)] * r;
}

void FootageMotionOrientFilter_FIR::FillSideDirections(int a, int b) {
  Eigen::Vector3d r = referenceDirection;
  ReferenceDirectionForType(2, r);
  LockPath{smoothed, r, sideDirections}.Fill(a, b);
}

void FootageMotionOrientFilter_FIR::ComputeSideDirections() {
  const std::size_t n = std::min(raw.size(), smoothed.size());
  const std::vector<Eigen::Quaterniond> path(smoothed.begin(), smoothed.begin() + static_cast<std::ptrdiff_t>(n));
  Eigen::Vector3d r = referenceDirection;
  ReferenceDirectionForType(2, r);
  sideDirections = ProcessLockPath(path, r, crossThreshold, minRunLength);
}

// Returns one side per orientation. It first marks samples whose forward axis is too near
// vertical, then drops short usable runs, then walks the gaps and bridges each from its usable
// ends. Empty input gives an empty list.
std::vector<Eigen::Vector3d> ProcessLockPath(const std::vector<Eigen::Quaterniond>& orientations,
                                             const Eigen::Vector3d& forward, double threshold, int gapLimit) {
  std::vector<Eigen::Vector3d> sideDirections;
  LockPath path{orientations, forward, sideDirections};
  auto ForwardAt = [&](int j) { return path.ForwardAt(j); };
  const int n = static_cast<int>(orientations.size());
  sideDirections.resize(static_cast<std::size_t>(n));
  std::vector<bool> unusable(static_cast<std::size_t>(n), false);
  std::vector<bool> written(static_cast<std::size_t>(n), false);
  auto set = [&](int j, const Eigen::Vector3d& v) {
    sideDirections[static_cast<std::size_t>(j)] = v;
    written[static_cast<std::size_t>(j)] = true;
  };
  // Uses the camera's own axis, which needs no horizon. For a level camera looking along x it
  // gives (0, -1, 0), the same as forward cross up, so the two kinds of side agree in sign.
  auto ownSide = [&](int j) { set(j, -(orientations[static_cast<std::size_t>(j)] * kSide)); };
  // Keeps the length of the cross product, which shrinks as the view nears vertical.
  auto rawCross = [&](int j) { set(j, ForwardAt(j).cross(kUp)); };
  auto fill = [&](int a, int b) {
    path.Fill(a, b);
    for (int j = a + 1; j < b; ++j) written[static_cast<std::size_t>(j)] = true;
  };

  for (int j = 0; j < n; ++j) {
    const Eigen::Vector3d h = ForwardAt(j).cross(kUp);
    // For a unit forward vector the norm is the sine of its angle to the vertical, so a threshold
    // of 0.1 would reject views within about 5.7 degrees of it.
    if (h.norm() < threshold)
      unusable[static_cast<std::size_t>(j)] = true;
    else
      set(j, h / h.norm());
  }

  // Usable runs shorter than minRunLength between unusable samples are unusable too.
  int count = 0;
  for (int j = 0; j < n; ++j) {
    if (!unusable[static_cast<std::size_t>(j)]) {
      ++count;
      continue;
    }
    // With gapLimit 10, runs of 1 to 9 are dropped, including one at the very start. A run that
    // reaches the last sample stays usable because nothing after it triggers this check.
    if (count >= 1 && count <= gapLimit - 1)
      for (int k = j - count; k < j; ++k) unusable[static_cast<std::size_t>(k)] = true;
    count = 0;
  }

  // g is the last usable index before the gap, p the first unusable one and e the next usable one;
  // -1 means there is none.
  int g = -1;
  for (int p = 0; n - 1 > 0 && p < n - 1;) {
    if (!unusable[static_cast<std::size_t>(p)]) {
      g = p++;
      continue;
    }
    int e = -1;
    for (int k = p + 1; k < n; ++k)
      if (!unusable[static_cast<std::size_t>(k)]) {
        e = k;
        break;
      }
    if (g >= 0 && e >= 0) {
      if (e < g + 120) {
        fill(g, e);
      } else {
        // Long gaps use the camera's own side in the middle and blend at both ends. For g = 100
        // and e = 300, samples 145 to 254 are set here first, because the fills read 145 and 254
        // as their ends.
        for (int j = g + 45; j <= e - 46; ++j) ownSide(j);
        fill(g, g + 45);
        fill(e - 46, e);
      }
      p = e;
    } else if (g < 0 && e >= 0) {
      if (e <= 60) {
        for (int j = 0; j < e; ++j) rawCross(j);
      } else {
        // With no usable start, only the far end is blended: e = 100 sets 0 to 39 here, and the
        // fill covers 40 to 99.
        for (int j = 0; j <= e - 61; ++j) ownSide(j);
        fill(e - 61, e);
      }
      p = e;
    } else if (g >= 0) {
      if (n - p - 1 >= 60) {
        // The gap runs to the end of the path, so the blend goes from g to p + 60 and the own side
        // holds from there on.
        for (int j = p + 60; j < n; ++j) ownSide(j);
        fill(g, p + 60);
      } else {
        for (int j = g; j < n; ++j) rawCross(j);
      }
      break;
    } else {
      // Reached only when no sample is usable, so p is 0 and the whole path takes its own side.
      for (int j = p; j < n; ++j) ownSide(j);
      break;
    }
  }

  // A flagged sample the walk never reached (a single sample, or a last
  // sample after a usable one) takes the side of its nearest set neighbour,
  // or its own side axis when no sample is set.
  for (int j = 0; j < n; ++j) {
    if (written[static_cast<std::size_t>(j)]) continue;
    int nearest = -1;
    for (int d = 1; d < n && nearest < 0; ++d) {
      // The earlier neighbour is tested first and wins at equal distance.
      if (j - d >= 0 && written[static_cast<std::size_t>(j - d)]) nearest = j - d;
      else if (j + d < n && written[static_cast<std::size_t>(j + d)]) nearest = j + d;
    }
    if (nearest >= 0)
      sideDirections[static_cast<std::size_t>(j)] = sideDirections[static_cast<std::size_t>(nearest)];
    else
      ownSide(j);
  }
  return sideDirections;
}

}  // namespace cor
