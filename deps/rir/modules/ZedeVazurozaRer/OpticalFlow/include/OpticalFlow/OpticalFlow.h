// Stereo parallax of a band pair and the guided filter.
#pragma once

#include <opencv2/core/mat.hpp>

namespace cor {

// Semi-global matching of (left, right), 8-bit images of equal size, over
// disparities −16 to 15; every row of `flow` becomes (row mean of the
// disparities, 0), invalid matches counting as −17. `flow` must already be a
// CV_32FC2 field of the images' size (a cv::Exception otherwise). Prints
// "cor::computeParallax time:" and the seconds taken.
void computeParallax(cv::Mat left, cv::Mat right, cv::Mat& flow);

// Guided filter of a 1-, 2- or 3-channel input steered by a one-channel guide
// of the same size, radius r (box of 2r + 1) and regulariser eps, in double
// precision; the result is CV_64F with the input's channels.
cv::Mat myGuidedFilter_GrayGuided(cv::Mat guidedImg, cv::Mat inputImg, int r, double eps);

// One channel of the guided filter, the box means taken at depth ddepth.
cv::Mat guidedFilterChannel(const cv::Mat& I, const cv::Mat& p, int ddepth, int r, double eps);

}  // namespace cor
