// The per-pixel weighted average of the multi-frame denoiser: the
// reference's luma with its aligned neighbours, each neighbour sample
// weighted by the table entry of its difference from the reference.
#pragma once

#include <cstddef>
#include <cstdint>

namespace rir {

// Pixels [first, end) of `out`: d = ref[p]; sum = d, wsum = 1; for each
// neighbour k in order: w = weights[256 + d - h], sum += h * w, wsum += w;
// out[p] = trunc(sum / wsum + 0.5), all in single precision. Eight pixels
// at a time where the processor has AVX2, giving the bytes of the scalar
// loop (averageLumaRangeScalar).
void averageLumaRangeScalar(const uint8_t* ref, const uint8_t* const* neighbours, int count, const float* weights,
                            uint8_t* out, size_t first, size_t end);
void averageLumaRange(const uint8_t* ref, const uint8_t* const* neighbours, int count, const float* weights,
                      uint8_t* out, size_t first, size_t end);

// The whole plane of `pixels` samples, in parallel over row bands of
// `rowPixels` samples (bit for bit the result of averageLumaRange over any
// split).
void averageLuma(const uint8_t* ref, const uint8_t* const* neighbours, int count, const float* weights,
                 uint8_t* out, size_t pixels, size_t rowPixels);

}  // namespace rir
