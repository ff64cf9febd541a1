// Ghost regions of an exposure bracket: where three brackets of one photo
// disagree once their brightness is matched (moving subjects), as connected
// regions of pixel positions.
//
// Inputs are 8-bit three-channel (B, G, R) images of one size, continuous.
// The region list is indexed by label: list 0 holds the background, list 1
// the foreground pixels on the outermost rows and columns (never labelled),
// lists 2 and up one region each; labels that were merged into another have
// empty lists. Positions are (column, row) in raster order.
#pragma once

#include <cstdint>
#include <vector>

#include <opencv2/core.hpp>

namespace rir {

using GhostRegions = std::vector<std::vector<cv::Point>>;

// The three brackets in any order; they are sorted by the mean of their first
// channel, the dark and middle pair and the middle and bright pair masked,
// the masks dilated (5 x 5) and joined, then labelled.
void findGhostRegions(const cv::Mat& a, const cv::Mat& b, const cv::Mat& c, GhostRegions& out);

// Maps every byte of `target` (all channels, in place) through one
// non-decreasing table so that its distribution follows `reference`'s, both
// sampled on a grid (800 columns from a width of 3200 up, else width / 4).
void matchHistogram(const cv::Mat& reference, cv::Mat& target);

// The ghost mask (0 or 255) of a bracket pair, `a` being the darker image.
void motionMask(const cv::Mat& a, const cv::Mat& b, cv::Mat& mask);

// Labels the 4-connected regions of the interior of `mask` with 2, 3, ...
// (CV_32SC1 `labels`); returns the highest label used, 1 when none.
int32_t labelRegions(const cv::Mat& mask, cv::Mat& labels);

// Gathers the positions of every label 0 .. highest into `out`.
void collectRegions(const cv::Mat& labels, GhostRegions& out, int32_t highest);

}  // namespace rir
