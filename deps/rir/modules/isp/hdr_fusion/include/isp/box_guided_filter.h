// The guided filter from normalised box means (reflect-101 borders), on
// float copies of the inputs scaled by 1/255. Multi-channel images are
// filtered channel by channel, each guided by its own channel.
#pragma once

#include <opencv2/core.hpp>

namespace rir {

// The core every guided filter shares: the box means (window 2 radius + 1,
// reflect-101) of the linear model's coefficients a and b of p under I,
// continuous float images of one layout on any scale (eps on the square of
// that scale). When p is I (same data) the self-guided form: four box means
// instead of six.
void GuidedMeans(const cv::Mat& I, const cv::Mat& p, unsigned radius, float eps, cv::Mat& meanA, cv::Mat& meanB);

// q = guided filter of p under I (float, 1/255 scale).
void GuidedFilterPair(const cv::Mat& guide, const cv::Mat& input, unsigned radius, double eps, cv::Mat& q);
// q = guided filter of I under itself (float, 1/255 scale), four box means.
void SelfGuidedFilter(const cv::Mat& image, unsigned radius, double eps, cv::Mat& q);
// An 8-bit image replaced by its self-guided smoothing, rounded.
void SelfGuidedFilterInPlace(cv::Mat& image, unsigned radius, double eps);
// A float image blended with its own smoothing (radius 21, eps 0.05):
// image = x * image + (1 - x) * 255 * q.
void GuidedDetailBlend(cv::Mat& image, float x);

}  // namespace rir
