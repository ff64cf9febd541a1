// Tells the tracker whether the colours inside the target box moved away
// from what the target looked like at the last reset: histograms of a coarse
// hue / saturation / value code of the foreground and the surroundings, a
// score of how much less foreground-like the centre is, and "changed" when
// the score rose by more than the threshold. An occlusion is a weak response
// with changed colours; a plain loss keeps its colours.
#pragma once

#include <opencv2/core.hpp>

namespace bva {

struct StapleParams;

// code = 16 x hue bin + 4 x saturation bin + value bin (hue bin 0 below
// saturation 15).
void QuantiseHsv(const cv::Mat& h, const cv::Mat& s, const cv::Mat& v, cv::Mat& output);

class StapleColourCheck {
 public:
  explicit StapleColourCheck(const StapleParams& params);

  void SetAreas(cv::Size target, cv::Size background, cv::Size foreground, cv::Size normalisedBackground);
  // True when the colours changed; the first run sets the reference.
  bool Run(const cv::Mat& patch, cv::Size window, bool first);
  void UpdateHistograms(const cv::Mat& code, bool first);
  void LogRatioMap(const cv::Mat& code, cv::Mat& output) const;
  float Score(const cv::Mat& map, cv::Size window) const;

  const cv::Mat& Foreground() const { return foreground_; }
  const cv::Mat& Background() const { return background_; }
  float ReferenceScore() const { return referenceScore_; }
  bool BlendsForeground() const { return blendForeground_; }

 private:
  float threshold_;
  float foregroundRate_;
  float gateFactor_;
  int bins_ = 256;
  cv::Size target_, foregroundArea_, backgroundArea_, normalisedBackground_;
  cv::Mat background_, foreground_;
  float referenceScore_ = 0.0f;
  // Off until a comparison decides it: the first comparison after a reset
  // keeps the reference's foreground.
  bool blendForeground_ = false;
  cv::Size lastTarget_{0, 0};
  cv::Mat balanced_, hsv_, code_, map_, histogram_;
};

}  // namespace bva
