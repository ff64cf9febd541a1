// The per-pixel rule of the CUDA denoise kernel, for the device and, in the
// tests, for the host: the inside test of a displaced neighbour sample, the
// nearest pixel, the weighted sum and the rounding. Multiplications and
// additions stay separate (the kernel is built without contracted
// multiply-adds), so the host gives the CPU back end's bytes.
#pragma once

#include <cstdint>

#if defined(__CUDACC__)
#define RIR_DN_HD __host__ __device__
#else
#define RIR_DN_HD
#endif

namespace rir::dn_cuda {

// (sx, sy) = pixel centre + flow: outside when left of the first or right
// of the last pixel centre's column (or row).
RIR_DN_HD inline bool sampleInside(float sx, float sy, int width, int height) {
  return !(sx < 0.0f || sx > static_cast<float>(width - 1) || sy < 0.0f || sy > static_cast<float>(height - 1));
}

// The pixel nearest to a displaced centre position (halves going up),
// clamped to the last one.
RIR_DN_HD inline int sampleIndex(float s, int size) {
  const int i = static_cast<int>(s);
  return i < size - 1 ? i : size - 1;
}

// One neighbour sample h (0 for a sample outside the frame) added with the
// weight of its difference from the reference.
RIR_DN_HD inline void addSample(int ref, int h, const float* weights, float& sum, float& wsum) {
  const float w = weights[ref + 256 - h];
  sum += static_cast<float>(h) * w;
  wsum += w;
}

// trunc(sum / wsum + 0.5), clamped to 0..255.
RIR_DN_HD inline uint8_t finishPixel(float sum, float wsum) {
  float q = sum / wsum + 0.5f;
  q = q < 0.0f ? 0.0f : (q > 255.0f ? 255.0f : q);
  return static_cast<uint8_t>(static_cast<int>(q));
}

}  // namespace rir::dn_cuda
