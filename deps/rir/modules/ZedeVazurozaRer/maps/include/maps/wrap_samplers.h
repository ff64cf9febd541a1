// Wrap-around bilinear samplers on raw interleaved buffers, the 2×2 maximum
// sampler of masks, and the map operations built on them.
//
// Raw image: W × H pixels of C interleaved elements; pixel (x, y) starts at
// element (y·W + x)·C, or y·S + x·C with an explicit row pitch S (elements).
// Both axes wrap: x < 0 reads from the right, x ≥ W from the left, and the
// right neighbour of the last column is the first column (rows likewise). A
// wrapped coordinate that cannot land inside the image (an exact negative
// multiple of the size, a tiny negative that rounds up to the size, NaN or an
// infinity) reads column (row) 0. The samplers check no arguments.
//
// Maps hold one (x, y) float pair per entry, rows one after another. A map
// entry in pixels, or normalised to 0..1 where a flag says so (then x is
// multiplied by W − 1 and y by H − 1 of the sampled image).
//
// Operations ending in New return a zero-filled array allocated with new[];
// the caller frees it with delete[].
#pragma once

#include <cstddef>
#include <cstdint>

#include <opencv2/core/mat.hpp>

namespace cor {

// The largest of the four bytes around (x, y), both coordinates clamped to the
// mask first; no interpolation.
void sampleMaskMax2x2(const cv::Mat& mask, float x, float y, unsigned char& out);

// Float source, C floats out.
void bilinearSampleWrap(const float* src, float x, float y, float* out, int W, int H, int C);
// Float source with a row pitch of S elements.
void bilinearSampleWrapStrided(const float* src, float x, float y, float* out, int W, int H, int C,
                               int S);
// 8-bit source, C floats out.
void bilinearSampleWrapBytes(const uint8_t* src, float x, float y, float* out, int W, int H, int C);
// 8-bit source stepped by C bytes per pixel, the first min(nOut, C) channels
// out as floats.
void bilinearSampleWrapBytesLimited(const uint8_t* src, float x, float y, float* out, int W, int H,
                                    int C, int nOut);
// As above with byte output, each value truncated toward zero.
void bilinearSampleWrapToBytes(const uint8_t* src, float x, float y, uint8_t* out, int W, int H,
                               int C, int nOut);

// One pixel through a map of Wm × Hm entries: the map sampled at (x, y), scaled
// when normalised is 1, then the 8-bit W × H image sampled there.
void remapPixel(const uint8_t* image, const float* map, float x, float y, float* out, int W, int H,
                int Wm, int Hm, int C, int normalised);
void remapPixelLimited(const uint8_t* image, const float* map, float x, float y, float* out, int W,
                       int H, int Wm, int Hm, int C, int nOut, int normalised);
void remapPixelToBytes(const uint8_t* image, const float* map, float x, float y, uint8_t* out,
                       int W, int H, int Wm, int Hm, int C, int nOut, int normalised);

// out[r·cols + c] = the one-channel sample of src (W × H) at points (c, r).
void sampleGrid(const float* src, float* out, const float* points, int W, int H, int cols,
                int rows);
float* sampleGridNew(const float* src, const float* points, int W, int H, int cols, int rows);

// out = outer ∘ inner: entry (c, r) is the two-channel sample of the outer map
// (Wo × Ho) at the inner map's position (c, r).
void composeMaps(const float* inner, const float* outer, float* out, int cols, int rows, int Wo,
                 int Ho);
float* composeMapsNew(const float* inner, const float* outer, int cols, int rows, int Wo, int Ho);
// The same with a row pitch in floats for each array.
void composeMapsStrided(const float* inner, const float* outer, float* out, int cols, int rows,
                        int Wo, int Ho, int innerPitch, int outerPitch, int outPitch);

}  // namespace cor
