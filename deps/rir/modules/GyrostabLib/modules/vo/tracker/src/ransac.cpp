/*
 * Searches for the model with the most inliers by fitting random minimal samples, then refits it
 * to those inliers. Up to five stages demand rising confidence, from 0.99 on, and share the best
 * hypothesis found so far; more than 25 inliers end the search early. The returned indices come
 * from the best hypothesis, not from the refit.
 */
#include <algorithm>
#include <cmath>
#include <ctime>
#include <numeric>
#include <random>

#include "gyrostab/vo/ransac.h"

namespace cor {
namespace {

int32_t CountWithin(const std::vector<double>& errors, double threshold) {
  int32_t c = 0;
  for (double e : errors) c += e <= threshold ? 1 : 0;  // a NaN error never counts
  return c;
}

}  // namespace

bool RunRansac(const RansacVectors& first, const RansacVectors& second, Eigen::Matrix3d& model,
               std::vector<int32_t>& inliers, double threshold, int maxIterations, int modelType) {
  inliers.clear();
  const std::shared_ptr<RansacModelBasic> estimator = CreateRansacModel(modelType);
  if (!estimator) return false;
  const int32_t k = estimator->sampleSize;
  const int32_t n = static_cast<int32_t>(first.size());
  if (n < k || second.size() < first.size()) return false;

  std::vector<int32_t> perm(static_cast<size_t>(n));
  std::iota(perm.begin(), perm.end(), 0);
  // Copied before any shuffling, so errors[i] always belongs to correspondence i.
  const std::vector<int32_t> all = perm;
  std::mt19937 rng(static_cast<uint32_t>(std::time(nullptr)));
  std::uniform_int_distribution<int32_t> draw(0, 2147483647);

  int32_t best = 0;
  std::vector<int32_t> bestSample;
  Eigen::Matrix3d bestModel = Eigen::Matrix3d::Identity();
  std::vector<int32_t> sample(static_cast<size_t>(k));
  std::vector<double> errors;
  constexpr double kMinQ = 2.220446049250313e-16;
  constexpr double kMaxQ = 1.0 - 2.220446049250313e-16;

  for (int stage = 0; stage < 5; ++stage) {
    const double confidence = 1.0 - 0.01 * std::pow(0.1, stage);
    double needed = 10.0;
    int t = 0;
    do {
      // A partial shuffle draws k distinct indices; perm remains a permutation, so it needs no
      // reset. The check n >= k keeps n - i positive.
      for (int32_t i = 0; i < k; ++i) {
        const int32_t j = i + draw(rng) % (n - i);
        std::swap(perm[i], perm[j]);
      }
      std::copy(perm.begin(), perm.begin() + k, sample.begin());
      Eigen::Matrix3d hypothesis;
      estimator->Fit(first, second, sample, hypothesis);
      errors.clear();
      estimator->ComputeErrors(hypothesis, first, second, all, errors);
      const int32_t c = CountWithin(errors, threshold);
      if (c > best) {
        best = c;
        bestSample = sample;
        bestModel = hypothesis;
        const double ratio = static_cast<double>(c) / n;
        // The clamp keeps log(q) finite and non-zero. At confidence 0.99, half inliers give q =
        // 0.75 and needed of about 16.01, so the stage stops after 17 draws.
        const double q = std::clamp(1.0 - ratio * ratio, kMinQ, kMaxQ);
        needed = std::log(1.0 - confidence) / std::log(q);
      }
      ++t;
      if (t > maxIterations) break;
    } while (needed > t);
    if (best > 25) break;
  }
  if (bestSample.empty()) return false;

  errors.clear();
  estimator->ComputeErrors(bestModel, first, second, all, errors);
  for (int32_t i = 0; i < n; ++i) {
    if (errors[i] <= threshold) inliers.push_back(i);
  }
  estimator->Fit(first, second, inliers, model);
  return true;
}

}  // namespace cor
