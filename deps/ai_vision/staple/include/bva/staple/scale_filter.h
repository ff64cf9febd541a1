// The tracker's scale estimate: a one-dimensional correlation filter over a
// pyramid of patches scaled by step^(c - i) around the target (31-channel
// FHOG of each, windowed across the scales), trained after every frame and
// asked for the scale change after every translation step.
#pragma once

#include <vector>

#include <opencv2/core.hpp>

namespace bva {

struct StapleParams;

class StapleScaleFilter {
 public:
  explicit StapleScaleFilter(const StapleParams& params);

  void Init(cv::Size target, cv::Size normalisedTarget, cv::Size background, const cv::Mat& frame);
  // D x n complex: column i the windowed FHOG of scale i, cell by cell.
  void Sample(const cv::Mat& frame, cv::Point2f centre, cv::Mat& output);
  void Train(const cv::Mat& frame, cv::Point2f centre, bool fromScratch, bool frozen);
  double Estimate(const cv::Mat& frame, cv::Point2f centre);

  float ScaleFactor() const { return scaleFactor_; }
  const std::vector<float>& Factors() const { return factors_; }
  const std::vector<float>& Window() const { return window_; }
  const cv::Mat& Label() const { return label_; }
  cv::Size ModelSize() const { return modelSize_; }
  double ModelFactor() const { return modelFactor_; }
  float MinimumFactor() const { return minFactor_; }
  float MaximumFactor() const { return maxFactor_; }

 private:
  int cell_;
  double learningRate_;
  double sigmaFactor_;
  int count_;
  double modelFactor_;
  double step_;
  double maxArea_;
  double regularisation_;
  float scaleFactor_ = 1.0f;
  cv::Size base_;
  std::vector<float> window_, factors_;
  cv::Mat label_;       // 1 x n complex, transformed
  cv::Mat labelRows_;   // the label on every row of a sample
  cv::Size modelSize_;
  float minFactor_ = 1.0f, maxFactor_ = 1.0f;
  cv::Mat numerator_, denominator_;
  // Work matrices of every frame, reused.
  cv::Mat sample_, spectrum_, product_, energy_, response_, patch_, features_;
};

}  // namespace bva
