/*
 * Estimates a unit translation direction from bearing pairs by refining two spherical angles with
 * Ceres, then derives an inverse depth per pair from the result. Being inside cor::ceres, the code
 * must write ::ceres to reach the library.
 */
#include "gyrostab/vo/translation_direction.h"

#include <cmath>

#include <ceres/ceres.h>

namespace cor::ceres {

// Both bearing lists are indexed by the first one's length, so second needs at least as many
// entries.
bool estimateDirection(const std::vector<Eigen::Vector3d>& first, const std::vector<Eigen::Vector3d>& second,
                       std::vector<double>& inverseDepths, Eigen::Vector3d& direction, const Eigen::Vector3d& prior,
                       double weight) {
  const size_t n = first.size();
  Eigen::Vector3d s = Eigen::Vector3d::Zero();
  for (size_t i = 0; i < n; ++i) s += first[i] - second[i];
  // If the differences cancel, both angles become 0 and the start direction is (0, 0, 1).
  if (s.squaredNorm() > 0.0) s /= s.norm();
  double angles[2] = {std::atan2(std::hypot(s.x(), s.y()), s.z()), std::atan2(s.y(), s.x())};
  DirectionFromAngles(angles, direction.data());

  ::ceres::Problem problem;
  for (size_t i = 0; i < n; ++i) {
    problem.AddResidualBlock(new ::ceres::AutoDiffCostFunction<TransportationFunctor, 2, 2>(
                                 new TransportationFunctor(first[i], second[i])),
                             new ::ceres::TukeyLoss(0.005), angles);
  }
  if (prior.norm() > 0.0) {
    // The weight grows with the number of pairs: 60 pairs at 0.01 give 0.6.
    problem.AddResidualBlock(new ::ceres::AutoDiffCostFunction<ProcessFunctor, 1, 2>(
                                 new ProcessFunctor(prior, static_cast<double>(n) * weight)),
                             nullptr, angles);
  }
  // Done before the early return, so empty input also empties the depths.
  inverseDepths.resize(n);
  if (problem.NumResidualBlocks() == 0) return false;

  ::ceres::Solver::Options options;
  options.logging_type = ::ceres::SILENT;
  options.minimizer_progress_to_stdout = false;
  ::ceres::Solver::Summary summary;
  ::ceres::Solve(options, &problem, &summary);

  DirectionFromAngles(angles, direction.data());
  for (size_t i = 0; i < n; ++i) {
    double rho1 = 0.0, rho2 = 0.0;
    PairInverseDepths(first[i], second[i], direction.data(), rho1, rho2);
    inverseDepths[i] = rho1;
  }
  return summary.IsSolutionUsable();
}

}  // namespace cor::ceres
