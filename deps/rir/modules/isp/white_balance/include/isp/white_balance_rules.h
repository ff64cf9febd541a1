// Per-pixel rules of the white-balance steps, shared by the host workers and
// the CUDA kernels (plain C++ on the host, __host__ __device__ under nvcc),
// so the host runs, and the tests check without a device, exactly what each
// kernel computes.
//
// Raw sites are 16-bit samples; k = 2 × (row mod 2) + (column mod 2) is a
// site's position in its 2 × 2 block and (filter >> 2k) & 3 its colour
// (0 red, 1 green, 2 blue). Every rule is NaN-safe: a result that is not a
// number stores 0.
#pragma once

#include <cmath>
#include <cstdint>

#include "isp/demosaic_rules.h"

namespace rir::isp::rules {

// A float limited to lo..hi, lo for NaN (branch-free, so that host loops
// vectorise).
COR_ISP_HD inline float clampF(float v, float lo, float hi) {
  const float a = v > lo ? v : lo;
  return a < hi ? a : hi;
}
// The same, truncated toward zero.
COR_ISP_HD inline int64_t truncClamp(float v, float lo, float hi) { return static_cast<int64_t>(clampF(v, lo, hi)); }
COR_ISP_HD inline uint16_t sat16(int64_t v) {
  return static_cast<uint16_t>(v < 0 ? 0 : (v > 65535 ? 65535 : v));
}
// The white level as a 16-bit integer (truncated, then saturated).
COR_ISP_HD inline int32_t whiteInt(float white) {
  return static_cast<int32_t>(sat16(truncClamp(white, 0.0f, 65535.0f)));
}
// The white level truncated and rounded toward zero to a multiple of 16.
COR_ISP_HD inline int32_t white16(float white) { return whiteInt(white) & ~15; }

// n[c] / n[green] of a colour.
COR_ISP_HD inline float neutralRatio(int colour, float red, float green, float blue) {
  return (colour == 0 ? red : (colour == 2 ? blue : green)) / green;
}
// Scale of the forward raw mapping: (W16 − black) · ratio / W.
COR_ISP_HD inline float forwardScale(float black, float ratio, float white) {
  return (static_cast<float>(white16(white)) - black) * ratio / white;
}
// Scale of the inverse raw mapping: (W − black) · ratio / W.
COR_ISP_HD inline float inverseScale(float black, float ratio, float white) {
  return (white - black) * ratio / white;
}
// (in − black) / scale + 0.5, limited to 0..W, truncated.
COR_ISP_HD inline uint16_t forwardPixel(uint16_t in, float black, float scale, float white) {
  const float v = (static_cast<float>(in) - black) / scale + 0.5f;
  return static_cast<uint16_t>(static_cast<int32_t>(clampF(v, 0.0f, white < 65535.0f ? white : 65535.0f)));
}
// trunc(in · iscale + black), at least trunc(black), at most trunc(W).
COR_ISP_HD inline uint16_t inversePixel(uint16_t in, float black, float iscale, float white) {
  const int64_t v = truncClamp(static_cast<float>(in) * iscale + black, -1.0e9f, 1.0e9f);
  const int64_t lo = static_cast<int64_t>(black);
  const int64_t hi = static_cast<int64_t>(whiteInt(white));
  return sat16(v < lo ? lo : (v < hi ? v : hi));
}
// The kernels' body: one raw site at (x, y) with one black level for every
// position, forward or inverse.
COR_ISP_HD inline uint16_t whiteBalanceAt(uint16_t in, int x, int y, uint32_t filter, float black,
                                          float white, float red, float green, float blue,
                                          bool inverse) {
  const float ratio = neutralRatio(fc(y, x, filter), red, green, blue);
  return inverse ? inversePixel(in, black, inverseScale(black, ratio, white), white)
                 : forwardPixel(in, black, forwardScale(black, ratio, white), white);
}

// The development step: (in − black) / gain · vignette, rounded to the
// nearest integer (ties to even), saturated to 16 bits. Limited first, then
// rounded by adding and taking away 2^23 (exact rounding to nearest, ties to
// even, for 0..65535), which vectorises where rintf does not.
COR_ISP_HD inline uint16_t developPixel(uint16_t in, float black, float gain, float vignette) {
  const float v = clampF((static_cast<float>(in) - black) / gain * vignette, 0.0f, 65535.0f);
  const float r = (v + 8388608.0f) - 8388608.0f;
  return static_cast<uint16_t>(static_cast<int32_t>(r));
}

// The black-level family, with the integer black level of the site.
COR_ISP_HD inline uint16_t subtractBlack(uint16_t in, int32_t black) { return sat16(int64_t(in) - black); }
COR_ISP_HD inline uint16_t addBackBlack(uint16_t in, int32_t black, int32_t white) {
  const int64_t v = int64_t(in) + black;
  return sat16(v < white ? v : white);
}
COR_ISP_HD inline uint16_t fillBlack(uint16_t in, int32_t black) {
  return sat16(int64_t(in) > black ? int64_t(in) : black);
}
COR_ISP_HD inline uint16_t blackAbsDiff(uint16_t in, int32_t black) {
  const int64_t d = int64_t(in) - black;
  return sat16(d <= 0 ? -d : 0);
}

}  // namespace rir::isp::rules
