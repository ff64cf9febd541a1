// Histogram-of-oriented-gradient features in Felzenszwalb's form: 2n
// contrast-sensitive and n contrast-insensitive orientation channels and four
// texture channels per cell, each normalised over the four 2 x 2 cell blocks
// around the cell. The correlation tracker takes them as a 28-channel map with
// a grey-level channel and a cosine window (MakeFhogFeatureMap) and, for its
// scale samples, in the 31-channel form (ComputeFhog31).
//
// Input images are 8-bit BGR (a one-channel image is taken as grey in all
// three colour planes); values enter unscaled. A grid of fewer than 2 x 2
// cells has no block to normalise over and gives an all-zero map of the
// grid's size.
//
// The working layout is single-precision planes stored column by column (row
// y, column x at x * rows + y), colour planes in red, green, blue order.
#pragma once

#include <vector>

#include <opencv2/core.hpp>

namespace bva {

// The feature planes of one image: planeCount planes of rows x cols cells,
// plane p's cell (y, x) at data[p * rows * cols + x * rows + y].
struct FhogPlanes {
  int rows = 0;
  int cols = 0;
  int planeCount = 0;
  std::vector<float> data;
  float* Plane(int p) { return data.data() + size_t(p) * rows * cols; }
  const float* Plane(int p) const { return data.data() + size_t(p) * rows * cols; }
};

// The arc-cosine table of the orientation step: entry k (-10010 <= k < 10010)
// is arccos(k / 10^4) for |k| < 10^4, 0 above, pi below, capped at pi - 10^-6.
// Built once per process on first use.
const float* ArcCosineTable();

// Gradient of a multi-plane image (planes column by column, h x w each, at
// least 2 x 2): per pixel the plane with the largest squared gradient (ties to
// the earlier plane) gives the magnitude (fast reciprocal square root) and the
// orientation, in 0..2pi when full, else 0..pi. mag and ori get h * w values.
void GradientMagnitude(const float* planes, int h, int w, int planeCount, bool full, float* mag, float* ori);

// Per-cell orientation histograms (bins planes of the cell grid, column by
// column) of a magnitude and orientation plane. binning is the mode: negative
// or even picks the nearest bin (negative) or splits between two (otherwise);
// odd spreads the weight bilinearly over the surrounding cells (when the cell
// is larger than one pixel) and scales the border cells by 8/7.
void GradientHistogram(const float* mag, const float* ori, int h, int w, int cell, int bins, bool full,
                       int binning, float* hist);

// The (wb + 1) x (hb + 1) block normalisers of histograms of a wb x hb grid
// (column by column: entry (i, j) at i * (hb + 1) + j).
void HogNormalisers(const float* hist, int bins, int hb, int wb, int cell, float* norm);

enum class HogChannelMode { Summing, Texture, Plain };
// Normalised channels of histograms with the block normalisers: summing (one
// plane a bin), texture (four planes) or plain (four planes a bin).
void HogChannels(const float* hist, const float* norm, int bins, int hb, int wb, float clip, HogChannelMode mode,
                 float* out);

// The FHOG planes (3n + 5 of them, the last always zero) from magnitude and
// orientation planes of the full circle; planes must hold zeros on entry.
void ComputeFhog(const float* mag, const float* ori, int h, int w, int cell, int orientations, float clip,
                 FhogPlanes& planes);

// Removes the first cell row and column, and the last ones where asked.
void CropFhogCells(FhogPlanes& planes, bool lastRow, bool lastCol);

// FHOG of a new zeroed plane array from given magnitude and orientation
// planes, cropped when asked as the packaged forms crop.
FhogPlanes ComputeFhogPlanes(const float* mag, const float* ori, int h, int w, int cell, int orientations,
                             float clip, bool crop);

// Plain HOG: 4 * bins planes (bin o of normaliser k at o + k * bins).
FhogPlanes ComputeHog(const float* mag, const float* ori, int h, int w, int cell, int bins, bool full, int binning,
                      float clip);

// M = M / (S + k) element by element over n values.
void NormalizeGradientMagnitude(float* mag, const float* smoothed, int n, float k);

// Column and row differences of every plane (central inside, one-sided at
// the borders), gx and gy each planeCount * h * w values.
void ImageGradients(const float* planes, int h, int w, int planeCount, float* gx, float* gy);

// Packaged features of an image (rows = h / cell, cols = w / cell, less the
// cropped cells): 28 channels (0 zero, 1..27 planes 0..26), 31 (planes 0..30)
// or 32 (all planes, nine orientations only).
void ComputeFhog28(cv::Mat& out, const cv::Mat& image, int cell, int orientations, float clip, bool crop);
void ComputeFhog31(cv::Mat& out, const cv::Mat& image, int cell, int orientations, float clip, bool crop);
void ComputeFhog32(cv::Mat& out, const cv::Mat& image, int cell, int orientations, float clip, bool crop);

// The translation filter's features: ComputeFhog28 of the patch with channel
// 0 replaced by the grey level ((g / 255 - 0.5)), all 28 channels times the
// window (size.height x size.width float). size must be the FHOG grid.
void MakeFhogFeatureMap(const cv::Mat& patch, cv::Size size, const cv::Mat& window, int cell, cv::Mat& out);

// Appends one two-channel (real, 0) matrix per channel of a float matrix.
void SplitToComplexPlanes(const cv::Mat& features, std::vector<cv::Mat>& planes);

}  // namespace bva
