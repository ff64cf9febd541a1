// Averages 8-bit BGRA images, each pixel weighted by its own alpha: Feed adds
// colour × alpha and alpha per pixel, Normalize writes the weighted mean.
//
// Fed images must be CV_8UC4 and at least as large as the accumulator; a
// non-empty output must be at least as large. Anything else raises a
// cv::Exception and changes nothing.
//
// The sums are 32-bit: a pixel's weight sum may reach kMaxWeightSum (33025
// opaque images), which keeps its colour sums, at most 255 times the weight,
// in range. A feed that would take any weight sum past it raises a
// cv::Exception (cv::Error::StsOutOfRange) and changes nothing; Reset starts
// a new series.
#pragma once

#include <opencv2/core.hpp>

namespace steadix {

class WeightedBlender {
 public:
  static constexpr int kMaxWeightSum = 2147483647 / 255;  // 8421504

  WeightedBlender(int width, int height);

  void Reset();
  void Feed(cv::InputArray image);
  // An empty output becomes height × width of CV_8UC3; a non-empty one keeps
  // its size and type: three channels get the means, four also alpha 255,
  // other channel counts are left as they are. The sums stay as they are.
  void Normalize(cv::OutputArray output) const;

  const cv::Mat& ColourSums() const { return colour_sums_; }
  const cv::Mat& WeightSums() const { return weight_sums_; }
  // Replaces the sums with a saved state: CV_32SC3 and CV_32SC1 of the
  // accumulator's size, weights in [0, kMaxWeightSum]; anything else raises a
  // cv::Exception and changes nothing.
  void SetSums(const cv::Mat& colourSums, const cv::Mat& weightSums);

 private:
  cv::Mat colour_sums_;  // CV_32SC3, channels as fed
  cv::Mat weight_sums_;  // CV_32SC1
  // At least the largest weight sum: every feed adds 255 until the exact
  // check is needed near the limit.
  int weight_bound_ = 0;
};

}  // namespace steadix
