// Remaps through normalised coordinate maps and lens maps on OpenCV's default
// OpenCL device (program text built once at run time, kernels cached).
//
// Every image is a cv::UMat that the kernels read as a dense row-major array
// from its first element: whole, continuous matrices only. Before a launch
// each function checks its images; one of the wrong type is refused with a log
// line and −5, one of the wrong size (or a region of a larger matrix) with −3.
// Otherwise the result is 0, −2 (kernel not created), −3 (argument not set) or
// −4 (run failed). Every call waits for its kernel.
//
// Normalised maps hold two floats per element (x first), fractions of the
// source image; stacked maps hold planes of map width × map height one after
// another. Samplers (bilinear on the integer parts and the next column / row):
//   map sampler    x modulo the map width (next column wraps to 0), y clamped;
//   8-bit sampler  x and y clamped, next column and row clamped;
//   16-bit sampler x and y clamped, next column wraps to 0, next row clamped.
#pragma once

#include <opencv2/core/mat.hpp>

namespace cor::opencl_cor {

// Output 8-bit with one or two channels, source of the same type. Each output
// pixel takes its map value directly when the map has the output's size,
// otherwise from the map sampler at (x·mapW / outW, y·mapH / outH); the colour
// is the 8-bit sampler at (u·source width, v·source height), truncated.
int mapImageNorm(const cv::UMat& src, cv::UMat& out, const cv::UMat& map);

// Output 8-bit three channels or 16-bit one channel, of the source's type;
// `map` holds planes of the mask's size, `mask` is 8-bit one channel. Pixels
// whose mask value is 0 keep what the caller put there; the others take the
// sampler (8-bit for three channels, 16-bit for one) at
// (u·(source width − 1), v·(source height − 1)) of plane `index`.
int mapMaskImageNorm(const cv::UMat& src, cv::UMat& out, const cv::UMat& map,
                     const cv::UMat& mask, int index);

// Map of the output's size in source pixels (two floats); 8-bit one or three
// channels, source of the output's type. Positions are clamped to the source;
// the next column and row wrap to 0.
int mapImage(const cv::UMat& src, cv::UMat& out, const cv::UMat& map);

// Bit i of each index pixel is set where plane i of the stacked alphas
// (vectSize planes of outWidth × outHeight floats) is above 0; bits 0 to 7.
// An empty index image is created (8-bit one channel); it is zeroed first.
int getAlphaIndex(const cv::UMat& alphaVect, cv::UMat& alphaIndex, int outWidth, int outHeight,
                  int vectSize);

// Lens map of the panorama rectangle (x, y, width, height) into `map`
// (rectangle-sized, two floats; created zero-filled when empty). A rectangle
// with width or height 0 is the whole panorama; field of view 0 is the lens
// type's nominal one. Directions within half the field of view become (u, v)
// when both lie in [0, 1), else (0, 0); the rest is not written. `rotation` is
// 3 × 3 single precision.
int getMapNorm(cv::UMat& map, float centerX, float centerY, float radius, int lensWidth,
               int lensHeight, int panoramaWidth, int panoramaHeight, int lensType,
               cv::InputArray rotation, int rectX, int rectY, int rectWidth, int rectHeight,
               int unused, float fovDegrees);

}  // namespace cor::opencl_cor
