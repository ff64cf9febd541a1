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
// curve entry min(value, curveSize). Host or OpenCL pairs (the OpenCL pair
// runs on the host through copies); a CUDA pair returns −2; other pairs −10;
// wrong types ("input.type == CV_16UC1 && output.type == CV_8UC1") and sizes
// ("Size not matching") −10, output untouched. Odd rows or columns of the
// input lie outside every cell.
Status FastGoodGray(cv::InputArray input, cv::OutputArray output, int32_t rawType,
                    int32_t curveSize, bool fullSize);

}  // namespace rir::isp
