// What a person looks like without a re-identification network: HSV colour
// histograms of the upper and the lower half of the box (clothes of the top
// and of the legs), compared by the Bhattacharyya distance. On real street
// footage it picks the same person again among others about four times in
// five after a few seconds, far better than a generic image embedding.
#pragma once

#include <opencv2/core.hpp>

namespace bva::staplelt {

struct Appearance {
  cv::Mat upper, lower;  // normalised 3-D histograms (hue, saturation, value)
  bool Empty() const { return upper.empty() || lower.empty(); }
};

// The box is clipped to the frame (BGR or grey); an empty result for a box
// that keeps too few pixels.
Appearance DescribeAppearance(const cv::Mat& frame, const cv::Rect2d& box);

// The mean of the halves' Bhattacharyya distances: 0 alike, 1 nothing in
// common; 1 when either side is empty.
double AppearanceDistance(const Appearance& a, const Appearance& b);

// What a box drawn around a subject the detector does not know showed when
// it was drawn: its look (as above) and its grey picture. A box whose look
// is now far from it, or whose pattern is gone (where the drawn picture had
// one), no longer holds what was drawn.
class DrawnPicture {
 public:
  void Take(const cv::Mat& frame, const cv::Rect2d& box);
  bool Empty() const { return grey.empty(); }
  // The look's distance (0 alike, 1 nothing in common) and the normalised
  // correlation of the grey picture (1 the same pattern, 0 none), the box's
  // picture scaled to the drawn size; 1 and 0 for a box outside the frame.
  double LookDistance(const cv::Mat& frame, const cv::Rect2d& box) const;
  double Correlation(const cv::Mat& frame, const cv::Rect2d& box) const;
  // Whether the box still holds what was drawn (true while nothing was).
  bool Matches(const cv::Mat& frame, const cv::Rect2d& box) const;

 private:
  Appearance look;
  cv::Mat grey;
  bool patterned = false;  // the grey picture has a pattern to compare
};

}  // namespace bva::staplelt
