// The guided filter (a local linear model of the source in the guide) with a
// grey or a colour guide. Source and guide are taken × 1/255 as float; every
// mean is a normalised (2r + 1) × (2r + 1) box with replicated borders; the
// result × 255 is written in the source's type (rounded and saturated for
// integer types). The output may be the source itself.
#pragma once

#include <opencv2/core.hpp>

namespace rir::imageProc {

// By channel counts: radius 0 copies; a one-channel source takes the filter
// of its guide (three channels: colour, one: grey); a three-channel source
// is filtered plane by plane; other combinations leave the output alone.
void guidedFilter(const cv::Mat& src, const cv::Mat& guide, cv::Mat& dst, int radius, float eps);

// One-channel source and one-channel guide.
void guidedFilterGray(const cv::Mat& src, const cv::Mat& guide, cv::Mat& dst, int radius, float eps);

// One-channel source and three-channel guide (B, G, R); otherwise a line on
// standard output and the output left alone.
void guidedFilterColor(const cv::Mat& src, const cv::Mat& guide, cv::Mat& dst, int radius, float eps);

}  // namespace rir::imageProc
