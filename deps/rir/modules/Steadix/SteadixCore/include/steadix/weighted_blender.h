// Averages 8-bit BGRA images, each pixel weighted by its own alpha: Feed adds
// colour × alpha and alpha per pixel, Normalize writes the weighted mean.
//
// Fed images must be CV_8UC4 and at least as large as the accumulator; a
// non-empty output must be at least as large. Anything else raises a
// cv::Exception and changes nothing.
#pragma once

#include <opencv2/core.hpp>

namespace steadix {

class WeightedBlender {
 public:
  WeightedBlender(int width, int height);

  void Reset();
  void Feed(cv::InputArray image);
  // An empty output becomes height × width of CV_8UC3; a non-empty one keeps
  // its size and type: three channels get the means, four also alpha 255,
  // other channel counts are left as they are. The sums stay as they are.
  void Normalize(cv::OutputArray output) const;

  const cv::Mat& ColourSums() const { return colour_sums_; }
  const cv::Mat& WeightSums() const { return weight_sums_; }

 private:
  cv::Mat colour_sums_;  // CV_32SC3, channels as fed
  cv::Mat weight_sums_;  // CV_32SC1
};

}  // namespace steadix
