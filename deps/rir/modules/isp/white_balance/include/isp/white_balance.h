// White balance and black level of 16-bit Bayer raws (CV_16UC1, even width
// and height, handled in 2 × 2 blocks) and of the 16-bit BGR images made from
// them. Position k = 2 × (row mod 2) + (column mod 2) of a site picks its
// black level and gain-map plane; the raw type (the record's bayerPattern)
// gives its colour through the filter code. Neutral values are (red, green,
// blue), the raw response to grey: colour c is divided by n[c] / n[green].
//
// Every step returns a rir::Status with an empty message (except the CUDA
// error, which carries CUDA's text): 0 success, −1 GPU error, −2 not a host
// matrix where said, −3 unsupported kind of array, −5 nothing to compute
// from, −10 invalid input, −11 mismatched or missing output. Reasons go to
// the log at V. Host matrices run on the CPU workers; a cv::UMat goes through
// a host copy where said; a cv::cuda::GpuMat cannot hold memory with this
// OpenCV, so CUDA runs through the rir::CUMat overloads.
#pragma once

#include <cstdint>

#include <opencv2/core.hpp>

#include "rir/dng_image_params.h"
#include "rir/status.h"

#if COR_WITH_CUDA
#include <cuda_runtime_api.h>

#include "cumat/cumat.h"
#endif

namespace rir::isp {

// ---- black level and the development step -------------------------------

// out = max(0, in − trunc(black[k])).
Status RawSubtractBlack(cv::InputArray input, cv::OutputArray output, const DngImageParams& params);
// out = in + trunc(black[k]), at most the white level truncated.
Status RawAddBackBlack(cv::InputArray input, cv::OutputArray output, const DngImageParams& params);
// out = max(in, trunc(black[k])).
Status RawFillBlack(cv::InputArray input, cv::OutputArray output, const DngImageParams& params);
// out = how far in lies below trunc(black[k]), 0 at or above it.
Status RawBlackAbsDiff(cv::InputArray input, cv::OutputArray output, const DngImageParams& params);

// Black level, white balance and lens shading in one pass: (in − black[k]) /
// (n[c] / n[green]) · v[k], rounded, saturated. A gain map (CV_32FC1, four
// planes stacked vertically) is split into its common part, whose square
// root goes to gainRoot (plane size, capped at √1000), and the colour part
// that is applied here; gainRoot is left alone without a map.
Status RawProcess(cv::InputArray input, cv::OutputArray output, int32_t rawType, const float neutral[3],
                  const float black[4], const cv::Mat& gainMap, cv::Mat& gainRoot);
Status RawProcess(cv::InputArray input, cv::OutputArray output, const DngImageParams& params, cv::Mat& gainRoot);

// ---- manual white balance ------------------------------------------------

// Black removed, colours divided by their ratio, black..W16 (the white level
// down to a multiple of 16) stretched to 0..W; a UMat through a host copy.
Status RawWhiteBalancing(cv::InputArray input, cv::OutputArray output, int32_t rawType, const float black[4],
                         float white, const float neutral[3]);
Status RawWhiteBalancing(cv::InputArray input, cv::OutputArray output, const DngImageParams& params);
// Back to the camera's scale with the black level restored (0..W maps to
// black..W). The host output must be CV_16UC1 of the input's size (it may
// be the input); a UMat output is allocated.
Status InvRawWhiteBalancing(cv::InputArray input, cv::OutputArray output, int32_t rawType, const float black[4],
                            float white, const float neutral[3]);
Status InvRawWhiteBalancing(cv::InputArray input, cv::OutputArray output, const DngImageParams& params);
// The same on a CV_16UC3 BGR image, one black level per colour (that of its
// first position).
Status BgrWhiteBalancing(cv::InputArray input, cv::OutputArray output, int32_t rawType, const float black[4],
                         float white, const float neutral[3]);
Status BgrWhiteBalancing(cv::InputArray input, cv::OutputArray output, const DngImageParams& params);

#if COR_WITH_CUDA
// The raw mappings on device memory: one black level (black[0]) for every
// position; the output must have the input's size. Asynchronous on `stream`
// (the null stream by default).
Status RawWhiteBalancing(const rir::CUMat& input, rir::CUMat& output, int32_t rawType, const float black[4],
                         float white, const float neutral[3], cudaStream_t stream = nullptr);
Status InvRawWhiteBalancing(const rir::CUMat& input, rir::CUMat& output, int32_t rawType, const float black[4],
                            float white, const float neutral[3], cudaStream_t stream = nullptr);
#endif

// ---- automatic white balance ---------------------------------------------

// The trimmed grey-world ratios (red/green, 1, blue/green) of a raw over a
// 4 × 4 grid of blocks without their clipped tiles, the two most extreme
// blocks of each ratio left out; `ratio` is written only on success. A UMat
// goes through a host copy.
Status RawAutoWhiteBalancing(cv::InputArray input, const DngImageParams& params, float ratio[3]);
// The same ratios of a CV_16UC3 BGR image with maximum value M.
Status BgrAutoWBAnalyze(cv::InputArray input, int32_t maximum, float ratio[3]);
// Divides blue, green and red by ratio[2], ratio[1], ratio[0], limited to M.
Status BgrAutoWBApply(cv::InputArray input, cv::OutputArray output, int32_t maximum, const float ratio[3]);
Status BgrAutoWhiteBalancing(cv::InputArray input, cv::OutputArray output, int32_t maximum);
// The raw ratios, then the balanced raw normalised to 0..Wc.
Status RawAutoWhiteBalancingApply(cv::InputArray input, cv::OutputArray output, const DngImageParams& params);

// The ratios on a BGR image with a fade-in below M / 100 and chroma
// compression where red or blue would rise far above the input's brightest
// channel.
Status UnderwaterAutoWBApply(cv::InputArray input, cv::OutputArray output, int32_t maximum, const float ratio[3]);

// ---- residual black level ---------------------------------------------------

// Removes a red or blue cast of the shadows of a developed CV_16UC3 image in
// place: the excess of red and blue over green among the darkest sampled
// pixels (blurred 11 × 11; the darkest `fraction` of the masked green
// histogram, at most level 100), on the camera's scale through `neutral`
// (red, green, blue), is subtracted when both are at least 1 and within a
// factor 7 of each other. −10 for anything but a non-empty CV_16UC3 host
// image, −3 for another kind of array.
Status BgrBlackLevelFix(cv::InputOutputArray image, const float neutral[3], float fraction,
                        cv::InputArray mask = cv::noArray());

// ---- simple estimators -----------------------------------------------------

// Grey world on the mosaic, in place: red and blue scaled to green's mean
// (after `black`), limited to 0..maximum. Another raw type prints a line and
// leaves the raw alone.
void whiteBalance(cv::Mat& raw, int32_t black, int32_t maximum, int32_t rawType);
// Per-channel stretch of a CV_16UC3 image between its low and high
// fractions of a c-bin histogram, to 0..c − 2.
void BgrAutoLevels(cv::Mat& bgr, float low, float high, int32_t bins);
// Grey world of a CV_16UC3 image in place from its central unclipped tiles,
// then cut at the maximum (low four bits cleared).
Status BgrGrayWorld(cv::InputOutputArray image, int32_t maximum);
// Neutral ratios of a raw from its central unclipped tiles (8 × 8, at least
// 128 samples from every side); −5 (ratio untouched) when no tile has a
// positive mean of every colour: a raw of 256 or fewer rows or columns, or
// one clipped or black everywhere.
Status RawGrayWorldEstimate(const cv::Mat& raw, const DngImageParams& params, float ratio[3]);
// The same with the red/blue ratio of its near-white blocks; −5 (ratio
// untouched) when no block qualifies.
Status RawWhitePointEstimate(const cv::Mat& raw, const DngImageParams& params, float ratio[3]);

namespace internal {

Status RawProcessCPU(const cv::Mat& input, cv::OutputArray output, int32_t rawType, const float neutral[3],
                     const float black[4], const cv::Mat& gainMap, cv::Mat& gainRoot);
Status RawWhiteBalancingCPU(const cv::Mat& input, cv::OutputArray output, int32_t rawType, const float black[4],
                            float white, const float neutral[3]);
Status InvRawWhiteBalancingCPU(const cv::Mat& input, cv::OutputArray output, int32_t rawType,
                               const float black[4], float white, const float neutral[3]);
Status BgrWhiteBalancingCPU(const cv::Mat& input, cv::OutputArray output, int32_t rawType, const float black[4],
                            float white, const float neutral[3]);
// 16-bit BGR divided by (red, green, blue) gains, limited to the maximum;
// the output must be allocated by the caller.
Status WhiteBalancing16U(cv::InputArray input, cv::OutputArray output, int32_t maximum, const float gains[3]);
Status WhiteBalancing16UCPU(const cv::Mat& input, cv::Mat& output, int32_t maximum, const float gains[3]);
Status RawAutoWhiteBalancingCPU(const cv::Mat& raw, const DngImageParams& params, float ratio[3]);
// The per-block (red, green, blue) sums of the raw analysis, block order
// row by row, each starting at 0.001.
void RawAutoWhiteBalancingBlocks(const cv::Mat& raw, const DngImageParams& params, float sums[16][3]);
#if COR_WITH_CUDA
Status RawWhiteBalancingCUDA(const rir::CUMat& input, rir::CUMat& output, int32_t rawType, const float black[4],
                             float white, const float neutral[3], bool inverse, cudaStream_t stream);
#endif

}  // namespace internal

}  // namespace rir::isp
