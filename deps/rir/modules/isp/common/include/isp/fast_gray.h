// Fast grey previews of 16-bit Bayer mosaics: every 2 × 2 cell folds into one
// Rec. 709 luma value, mapped through the 8-bit contrast curve (sRGB-type
// encoding and S-curve) without demosaicing.
#pragma once

#include <cstdint>

#include <opencv2/core.hpp>

#include "rir/status.h"

namespace rir::isp {

// Input CV_16UC1 mosaic of raw type `rawType`; output allocated by the caller
// as CV_8UC1, of the input's size when `fullSize` is set (the half-size
// preview resized bilinearly), else exactly half of it. Cell value
// (R·13933 + G·23435 + B·4732) >> 16 with G the sum of both greens, then
// curve entry min(value, curveSize). Host, OpenCL or CUDA pairs (device pairs
// run on the host through copies; a CUDA pair returns −1 when no device
// answers, −2 in a build without CUDA); other pairs −10;
// wrong types ("input.type == CV_16UC1 && output.type == CV_8UC1") and sizes
// ("Size not matching") −10, output untouched. Odd rows or columns of the
// input lie outside every cell.
Status FastGoodGray(cv::InputArray input, cv::OutputArray output, int32_t rawType,
                    int32_t curveSize, bool fullSize);

// Half-size grey of a CV_16UC1 mosaic (host matrices only): cell (y, x) is
// the truncated mean of the four samples at rows 2y, 2y+1 and columns 2x,
// 2x+1, whatever their colours, mapped through the S-curve contrast table of
// `curveSize` (entry min(mean, curveSize)). The output becomes ⌊rows/2⌋ ×
// ⌊cols/2⌋ CV_8UC1; a last odd row or column is left out. Another kind −10;
// another input type or a curve size below 1 −10 with a log line; the output
// is untouched on failure.
Status FastHalfGray(cv::InputArray input, cv::OutputArray output, int32_t curveSize);

// Half-size grey brightened so that a cell at the image's mean lands at
// 0.1842 of white − black before the contrast table of that size (about 116
// in the output). Empty when the mean is not above the black level ("?"),
// when white is not above black, or when the raw is not a non-empty CV_16UC1
// of at least 2 × 2.
cv::Mat FastBrightHalfGray(const cv::Mat& raw, int32_t white, int32_t black);

}  // namespace rir::isp
