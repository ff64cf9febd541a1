// Match thresholds of the IOU tracker: a constant, or one learnt online from
// the costs of matched pairs and of the nearest detections tracks did not
// take (two Gaussians, the threshold where they are equally likely weighted
// by their counts), smoothed and clamped.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

namespace bva {

class TrackingThresholdEstimatorBase {
 public:
  virtual ~TrackingThresholdEstimatorBase() = default;
  virtual void AddMatchedCost(int32_t index, double cost) = 0;
  virtual void AddUnmatchedCost(int32_t index, double cost) = 0;
  virtual double GetThreshold() = 0;
  virtual double GetLowerBound() = 0;
  virtual double GetUpperBound() = 0;
};

class ConstantThresholdEstimator : public TrackingThresholdEstimatorBase {
 public:
  explicit ConstantThresholdEstimator(double value) : value(value) {}
  void AddMatchedCost(int32_t, double) override {}
  void AddUnmatchedCost(int32_t, double) override {}
  double GetThreshold() override { return value; }
  double GetLowerBound() override { return value; }
  double GetUpperBound() override { return value; }

  double value;
};

class GaussianThresholdEstimator : public TrackingThresholdEstimatorBase {
 public:
  GaussianThresholdEstimator(double minThreshold, double maxThreshold, double initial, double smoothing, int window);
  void AddMatchedCost(int32_t index, double cost) override;
  void AddUnmatchedCost(int32_t index, double cost) override;
  // Re-estimates (when both lists hold enough samples) and returns the
  // threshold; a not-a-number estimate keeps it, with a warning.
  double GetThreshold() override;
  double GetLowerBound() override { return min_threshold; }
  double GetUpperBound() override { return max_threshold; }
  // The crossing point of the two weighted Gaussians at the current
  // threshold.
  double Estimate() const;

  std::vector<std::pair<int32_t, double>> matched_costs;
  std::vector<std::pair<int32_t, double>> unmatched_costs;
  double min_threshold;
  double max_threshold;
  double initial_threshold;
  double threshold;
  double smoothing;
  int64_t window;
  uint64_t min_samples = 10;
  int32_t last_index = 0;

 private:
  void Reestimate();
};

}  // namespace bva
