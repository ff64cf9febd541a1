/*
 * Builds the running path, seeds every output with its raw step and zero deviation, then
 * overwrites just the entries whose window fits inside the sequence.
 */
#include "maps/direction_blend.h"

#include <algorithm>
#include <cmath>

#include "gyrostab/orientation.h"

namespace cor {

void blendDirectionsByPathDeviation(const std::vector<Eigen::Vector3d>& steps,
                                    std::vector<Eigen::Vector3d>& directions,
                                    std::vector<double>& deviations, int halfWindow, double lower,
                                    double upper) {
  const int count = static_cast<int>(steps.size());
  directions.resize(steps.size());
  deviations.resize(steps.size());
  const int n = std::clamp(halfWindow, 0, count);

  std::vector<Eigen::Vector3d> path(steps.size());
  for (int i = 0; i < count; ++i) path[i] = i == 0 ? steps[0] : path[i - 1] + steps[i];

  for (int i = 0; i < count; ++i) {
    directions[i] = steps[i];
    deviations[i] = 0.0;
  }
  // With 7 steps and n = 4 the range 4 to 2 is empty, so the seeded values stand.
  for (int i = n; i < count - n; ++i) {
    const Eigen::Vector3d middle = 0.5 * path[i + n] + 0.5 * path[i - n];
    const Eigen::Vector3d d = middle - path[i];
    const double h = d.norm();
    if (lower > h) {
      directions[i] = steps[i];
    } else if (h > upper || upper <= lower) {
      // An empty band ends here, so the divisor below stays positive; h = 0, possible when lower
      // <= 0, gives a zero vector, not NaN.
      directions[i] = h > 0.0 ? Eigen::Vector3d(d / h) : d;
    } else {
      // With h = 1, lower = 0.5 and upper = 1.5 the fraction is 0.5.
      SlerpUnitVector(steps[i], d, directions[i], (h - lower) / (upper - lower));
    }
    deviations[i] = h;
  }
}

}  // namespace cor
