// Direction blend by path deviation.
//
// The steps v_0..v_{N−1} are summed into a path (P_0 = v_0, P_i = P_{i−1} + v_i).
// For step i with n steps on either side, the middle of the chord
// m = (P_{i−n} + P_{i+n}) / 2 gives the deviation d = m − P_i of length h:
//   h < a:       the direction is v_i (the path runs straight);
//   h > b:       the direction is d / h (towards the chord's middle);
//   otherwise:   the great-circle blend from v_i towards d at (h − a) / (b − a).
// Deviations are h; the first and last n steps (where the window leaves the
// sequence) keep their step vector and a deviation of 0.
//
// The half window is clamped to 0..N; with b <= a the blend band is empty and
// the result steps from v_i to d / h at h = a. Outputs are resized to N.
#pragma once

#include <vector>

#include <Eigen/Core>

namespace cor {

void blendDirectionsByPathDeviation(const std::vector<Eigen::Vector3d>& steps,
                                    std::vector<Eigen::Vector3d>& directions,
                                    std::vector<double>& deviations, int halfWindow, double lower,
                                    double upper);

}  // namespace cor
