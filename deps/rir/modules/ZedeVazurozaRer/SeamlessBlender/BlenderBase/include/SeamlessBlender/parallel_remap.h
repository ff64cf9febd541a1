// Parallel remaps of the seamless blender: an 8-bit single-channel image
// resampled through a two-float map, the destination rows cut into
// rounded-up bands on the process-wide remap pool (10 workers).
//
//   sampler: entry border + 4 · normalised of kSeamlessSamplerTable
//            (seamless_samplers.h): border 0 clamps both axes, 1 wraps y,
//            2 wraps x, 3 wraps both; normalised 1 reads 0..1 positions;
//   map:     of the destination's size, entry (i, j) is read directly;
//            otherwise it is sampled with bilinearSampleWrapX at
//            (j · map.cols / dst.cols, i · map.rows / dst.rows);
//   (0, 0):  an entry of exactly (0, 0) (−0 included, NaN not) keeps the
//            destination pixel (parallelRemap) or writes the fill byte
//            (parallelRemapWithFill).
// The destination must already have its size. The call returns when every
// band has finished; an exception of a band reaches the caller after all
// bands have ended.
#pragma once

#include <cstdint>

#include <opencv2/core/mat.hpp>

#include "knifebase/ThreadPool.h"

namespace cor {

void parallelRemap(const cv::Mat& src, cv::Mat& dst, const cv::Mat& map, int border,
                   int normalised, int jobs);
void parallelRemapWithFill(const cv::Mat& src, cv::Mat& dst, const cv::Mat& map,
                           const uint8_t* fill, int border, int normalised, int jobs);

// The positions parallelRemap reads through `map` for a destination of
// rows x cols (the map itself where the sizes agree), as a CV_32FC2 map of
// that size: a plan built from it samples the very pixels of that remap.
void remapPositions(const cv::Mat& map, int rows, int cols, cv::Mat& positions);

// The process-wide remap pool (10 workers, empty name), created on first use.
ThreadPool& seamlessRemapPool();

}  // namespace cor
