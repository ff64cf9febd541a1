// Per-pixel rules of the CUDA back end's kernels. Each kernel is a thin
// loop around these functions; they are plain C++ as well, so the host (and
// the tests, on machines without a CUDA device) runs the rule the device
// runs. The device compiles them with fast math (approximate division and
// square root); the host's are exact, and the fused steps are std::fma on
// both.
#pragma once

#include <cmath>
#include <cstdint>

#if defined(__CUDACC__)
#define COR_HDR_HD __host__ __device__
#else
#define COR_HDR_HD
#endif

namespace rir::hdrcuda {

COR_HDR_HD inline float clampf(float v, float lo, float hi) { return fmaxf(fminf(v, hi), lo); }
COR_HDR_HD inline int32_t clampi(int32_t v, int32_t lo, int32_t hi) { return v > hi ? hi : (v < lo ? lo : v); }

// An 8-bit value from 0..255: + 0.5, clamped, truncated (a channel mean of
// 127.5 gives 128, a grey of 99.49 gives 99).
COR_HDR_HD inline uint8_t roundToByte(float v) { return static_cast<uint8_t>(clampf(v + 0.5f, 0.0f, 255.0f)); }

// Columns (or rows) of destination cell d for a source-to-destination scale:
// [ceil(d s), ceil((d + 1) s)).
struct CellSpan {
  int32_t begin, end;
};
COR_HDR_HD inline CellSpan cellSpan(int32_t d, float scale) {
  return {static_cast<int32_t>(ceilf(static_cast<float>(d) * scale)),
          static_cast<int32_t>(ceilf(static_cast<float>(d + 1) * scale))};
}

// The source texel a cell without texels (destination above the source)
// takes: the nearest one to the cell's centre.
COR_HDR_HD inline int32_t nearestSource(int32_t d, float scale, int32_t srcSize) {
  return clampi(static_cast<int32_t>((static_cast<float>(d) + 0.5f) * scale), 0, srcSize - 1);
}

// The mean of one channel's sum over count samples, as an 8-bit value.
COR_HDR_HD inline uint8_t areaMean(float sum, int32_t count) {
  return roundToByte(sum / static_cast<float>(count));
}

// Grey 0.114 B + 0.587 G + 0.299 R (fused, in that order), as an 8-bit value.
COR_HDR_HD inline uint8_t grayOf(float b, float g, float r) {
  float grey = g * 0.587f;
  grey = fmaf(b, 0.114f, grey);
  grey = fmaf(r, 0.299f, grey);
  return roundToByte(grey);
}

// Skin confidence of a colour on the 0..255 scale: brightness weight (norm
// from 40 to 60) times skin-tone weight (cosine to the skin direction from
// 0.99 to 0.993).
COR_HDR_HD inline float skinWeight(float b, float g, float r) {
  float n = sqrtf(fmaf(r, r, fmaf(b, b, g * g)));
  n = static_cast<float>(static_cast<double>(n) + 0.001);
  const float bright = clampf((n - 40.0f) / (60.0f - 40.0f), 0.0f, 1.0f);
  const float c = fmaf(r, 0.71711814f, fmaf(b, 0.47819653f, g * 0.50702041f)) / n;
  const float tone = clampf((c - 0.99f) / (0.993f - 0.99f), 0.0f, 1.0f);
  return bright * tone;
}

// The enhancement ratio (E + 1) / (I x 255 + 1), I the grey 0..1 and E the
// enhanced grey 0..255.
COR_HDR_HD inline float enhanceRatio(float i, float e) { return (e + 1.0f) / fmaf(i, 255.0f, 1.0f); }

// One channel s (0..255) brightened by ratio and blended with itself by the
// effect weight: v = truncate(s ratio) clamped to 0..255, out = (1 - weight)
// s + v weight (fused), clamped and truncated.
COR_HDR_HD inline uint8_t enhanceChannel(float s, float ratio, float weight) {
  const int32_t v = clampi(static_cast<int32_t>(s * ratio), 0, 255);
  const float out = fmaf(static_cast<float>(v), weight, (1.0f - weight) * s);
  return static_cast<uint8_t>(clampf(out, 0.0f, 255.0f));
}

}  // namespace rir::hdrcuda
