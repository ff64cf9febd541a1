// Histograms of raws and of the images developed from them, as CurveLut
// records of uint32 counts. Images are read as host matrices; a mask is
// CV_8UC1 of the image's size and a pixel counts only where its byte is
// non-zero.
//
// Floating-point bins (the general form, the single-channel form and the
// BGR form): the table gets trunc((binWidth · 0.5 + maxValue) / binWidth + 1)
// bins, zero-filled before any check; sample v counts in bin
// trunc((v + binWidth · 0.5) / binWidth), clamped to the table. The grid is
// rows offset.y, offset.y + step, ... and in each the columns offset.x,
// offset.x + step, ... Four row bands are counted in parallel into tables of
// their own and then summed, so the result does not depend on scheduling.
#pragma once

#include <cstdint>

#include <opencv2/core.hpp>

#include "isp/curve.h"
#include "rir/dng_image_params.h"
#include "rir/status.h"

namespace rir::isp {

inline constexpr int HistogramChunkCount = 4;

// The histogram record of the raw development chains.
using Histogram = CurveLut<uint32_t>;

// Channel `channel` of a 1- or 3-channel image of element type T (uint8_t,
// uint16_t or float).
template <class T>
Status MakeHistogram(cv::InputArray src, CurveLut<uint32_t>& hist, float maxValue, float binWidth, int32_t step,
                     cv::InputArray mask = cv::noArray(), cv::Point offset = cv::Point(0, 0), int32_t channel = 0);
// A 16-bit image of 1 or 3 channels, offset = (start column, start row):
// the general form for uint16_t elements, counted the same way. −3 for an
// array that is not a host matrix; −10 for an empty image, a mask that is
// not CV_8UC1 of the image's size, a channel outside the image, a channel
// count other than 1 or 3, and for an image that is not 16-bit. A failing
// call still leaves the zeroed bins of its maximum and width.
Status MakeHistogram(cv::InputArray src, Histogram& hist, float maxValue, float binWidth, int32_t step,
                     cv::InputArray mask, const int32_t offset[2], int32_t channel);
// A one-channel image; its depth picks the element type (another depth
// leaves the table zero, status 0).
Status MakeHistogram(cv::InputArray src, CurveLut<uint32_t>& hist, float maxValue, float binWidth, int32_t step,
                     cv::InputArray mask, cv::Point offset);
// The three channels of a 3-channel image into hist[0], hist[1], hist[2].
Status MakeHistogramBGR(cv::InputArray src, CurveLut<uint32_t> hist[3], float maxValue, float binWidth,
                        int32_t step, cv::InputArray mask = cv::noArray());
// Integer bins: v >> s with s the smallest shift (0..3) that keeps
// (maxValue + 1) >> s at 8192 or below (8-bit images: 256 bins). Three
// channels count all elements and divide each bin by 3; 2 or 4 channels
// leave the table zero.
Status MakeHistogram(cv::InputArray src, uint16_t maxValue, CurveLut<uint32_t>& hist, int32_t step);
// Integer bins over the white level of `params`: a CV_16UC1 raw is white
// balanced first; a CV_16UC3 image is counted as above.
Status MakeHistogram(cv::InputArray src, const DngImageParams& params, CurveLut<uint32_t>& hist, int32_t step);

// The greens of a CV_16UC1 Bayer raw in 4096 bins of 16 values, every
// step-th row and column from the first green of each row. −10 with the
// counts untouched for any other type.
Status RawHistogramG(cv::InputArray src, const DngImageParams& params, uint32_t counts[4096], int32_t step);

}  // namespace rir::isp
