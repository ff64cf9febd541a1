// The colour half of the tracker: foreground and background colour
// histograms (bins^3 each, the fraction of masked pixels a bin) of the
// target's surroundings, a per-pixel foreground likelihood of a search patch
// and its mean over every target-sized window (the colour response).
//
// As in the correlation filter, the reference histograms kept at a training
// from scratch share the model's buffers and so always equal the model.
#pragma once

#include <opencv2/core.hpp>

namespace bva {

struct StapleParams;

// Mean of the map over every w x h window ((R - h + 1) x (C - w + 1) float).
void CentreLikelihood(const cv::Mat& map, cv::Size window, cv::Mat& output);

class StapleHistogramModel {
 public:
  explicit StapleHistogramModel(const StapleParams& params);

  void SetAreas(cv::Size target, cv::Size background, cv::Size foreground, cv::Size normalisedBackground);
  void Train(const cv::Mat& patch, bool fromScratch, bool frozen);
  void UpdateHistograms(bool newModel, const cv::Mat& patch, double rate);
  void LikelihoodMap(const cv::Mat& patch, bool useReference, cv::Mat& output) const;
  void Respond(cv::Mat& output, const cv::Mat& patch, cv::Size window, bool useReference);

  const cv::Mat& Foreground() const { return foreground_; }
  const cv::Mat& Background() const { return background_; }

 private:
  int bins_;
  double learningRate_;
  cv::Size target_, backgroundArea_, foregroundArea_, normalisedBackground_;
  cv::Mat background_, foreground_;
  cv::Mat refBackground_, refForeground_;
  cv::Mat map_, newBackground_, newForeground_;
};

}  // namespace bva
