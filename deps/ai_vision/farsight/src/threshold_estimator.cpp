/*
 * Learns the cost limit that separates matches from non-matches out of recent costs of both kinds.
 * Callers add costs with their index, and GetThreshold refits two normal distributions, takes the
 * point where they cross and moves the threshold towards it. The current threshold also selects
 * the costs for the next fit, so each estimate depends on the ones before.
 */
#include "bva/farsight/threshold_estimator.h"

#include <algorithm>
#include <cmath>

#include <opencv2/core/utils/logger.hpp>

namespace bva {
namespace {

// Mean and deviation (count as divisor) of the costs on one side of t, with
// the list's first two costs added when fewer than two qualify.
void Moments(const std::vector<std::pair<int32_t, double>>& list, double t, bool below, double& n, double& mean,
             double& sigma) {
  std::vector<double> costs;
  for (const auto& [index, c] : list) {
    if (below ? c < t : c > t) costs.push_back(c);
  }
  if (costs.size() < 2) {
    for (size_t i = 0; i < 2 && i < list.size(); i++) costs.push_back(list[i].second);
  }
  n = double(costs.size());
  mean = 0;
  for (double c : costs) mean += c;
  mean /= n;
  double var = 0;
  for (double c : costs) var += (c - mean) * (c - mean);
  sigma = std::sqrt(var / n);
}

// Stops at the first recent entry, so indexes must be added in ascending order. Removal is all or
// nothing: with 30 costs, 25 of them old, and a minimum of 10, the list stays whole.
void Prune(std::vector<std::pair<int32_t, double>>& list, int64_t cutoff, uint64_t minSamples) {
  size_t old = 0;
  while (old < list.size() && int64_t(list[old].first) <= cutoff) old++;
  if (old != 0 && list.size() - old > minSamples) list.erase(list.begin(), list.begin() + ptrdiff_t(old));
}

}  // namespace

GaussianThresholdEstimator::GaussianThresholdEstimator(double minThreshold, double maxThreshold, double initial,
                                                       double smoothingWeight, int windowSize)
    : min_threshold(minThreshold),
      max_threshold(maxThreshold),
      initial_threshold(initial),
      threshold(initial),
      smoothing(smoothingWeight),
      window(windowSize) {}

void GaussianThresholdEstimator::AddMatchedCost(int32_t index, double cost) {
  matched_costs.emplace_back(index, cost);
  last_index = index;
}

void GaussianThresholdEstimator::AddUnmatchedCost(int32_t index, double cost) {
  unmatched_costs.emplace_back(index, cost);
  last_index = index;
}

double GaussianThresholdEstimator::GetThreshold() {
  // Each call smooths once more, so repeated calls can move the threshold without new costs.
  Reestimate();
  return threshold;
}

double GaussianThresholdEstimator::Estimate() const {
  double nP, muP, sP, nN, muN, sN;
  Moments(matched_costs, threshold, true, nP, muP, sP);
  Moments(unmatched_costs, threshold, false, nN, muN, sN);
  // Setting the two count-weighted densities equal and taking logarithms gives h x^2 + g x + k =
  // 0. Means 0.2 and 0.8, deviations 0.1 and 0.2 and equal counts give g = 0, h = -37.5, k = 6.69,
  // so the roots are -0.42 and 0.42, and 0.42 is returned.
  const double g = muP / (sP * sP) - muN / (sN * sN);
  const double h = 1.0 / (2 * sN * sN) - 1.0 / (2 * sP * sP);
  const double k = muN * muN / (2 * sN * sN) - muP * muP / (2 * sP * sP) - std::log(sP / sN) + std::log(nP / nN);
  const double r = std::sqrt(std::max(g * g - 4 * h * k, 0.0));
  const double x1 = (r - g) / (2 * h), x2 = (-g - r) / (2 * h);
  return (muP < x1 && x1 < muN) ? x1 : x2;
}

void GaussianThresholdEstimator::Reestimate() {
  if (matched_costs.size() < min_samples || unmatched_costs.size() < min_samples) return;
  // Widened to 64 bits so that the subtraction cannot overflow.
  const int64_t cutoff = int64_t(last_index) - window;
  Prune(matched_costs, cutoff, min_samples);
  Prune(unmatched_costs, cutoff, min_samples);
  const double e = Estimate();
  // Two lists without any spread have zero deviations and give NaN. It would pass both limits
  // below, as comparisons with NaN are false, and stay in the threshold for good.
  if (std::isnan(e)) {
    CV_LOG_WARNING(NULL, "Farsight_MOT: You've got NaN in threshold estimation.");
    return;
  }
  threshold = (1 - smoothing) * threshold + smoothing * e;
  if (threshold < min_threshold) threshold = min_threshold;
  if (threshold > max_threshold) threshold = max_threshold;
}

}  // namespace bva
