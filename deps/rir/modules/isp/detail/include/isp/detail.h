// The detail steps of the raw pipeline on an 8-bit single-channel plane (the
// lightness of a Lab picture), in place.
//
// Status codes: 0 success; −10 for a plane that is not CV_8UC1 ("only
// support 8UC1" at V) and for an empty plane, the plane untouched.
#pragma once

#include <cstdint>

#include <opencv2/core.hpp>

#include "rir/status.h"

namespace rir::isp {

// Edge-adaptive unsharp mask: 1.6 e − 0.6 · (11 × 11 Gaussian) blended in by
// min(amount · 128, logistic(gradient − threshold) · 128) / 128; the two
// outermost rows and columns stay, as do planes of 4 rows or fewer.
Status Sharpening(cv::Mat& plane, float amount, float threshold);

// g + (g − self-guided smoothing) · strength, scaled by the gain of its sign
// and a mid-tone weight (64 in 63..191, 0 at 255); strength and gains in
// −1..1.
Status LocalContrast(cv::Mat& plane, float strength, int32_t radius, float negativeGain, float positiveGain);

// The sharpening weight of a gradient magnitude i (the 256-entry table).
uint8_t SharpeningWeight(float threshold, int i);

// Every 2 × 2 block of a continuous CV_16UC1 plane with a value above
// `limit` set to the limit; the mask ((rows / 2) × (cols / 2), CV_8UC1)
// marks those blocks with 1.
cv::Mat ClipHighlightBlocks(cv::Mat& plane, uint16_t limit);
// The marked blocks copied back from `source` into `target` (both 16-bit,
// one size, continuous).
void RestoreHighlightBlocks(cv::Mat& target, const cv::Mat& source, const cv::Mat& mask);

}  // namespace rir::isp
