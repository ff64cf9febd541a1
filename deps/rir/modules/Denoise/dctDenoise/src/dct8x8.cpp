// The 8x8 transforms of the DCT denoiser: one-dimensional passes over four
// columns at a time (four lanes the compiler keeps in one vector register),
// with a transpose between the two passes of each direction.
#include <utility>

#include "dctDenoiseImpl.h"

namespace rir {

namespace {

constexpr int kLanes = 4;
using Lanes = float[kLanes];

// Forward butterfly constants: sqrt(2) cos(k pi / 16) for k = 1, 3, 5, 7,
// cos(pi / 8) / 2, sin(pi / 8) / 2 and 1 / sqrt(8) (which is also
// cos(pi / 4) / 2, the weight of the middle frequency).
constexpr float kC1 = 1.3870399f;
constexpr float kC3 = 1.1758755f;
constexpr float kC5 = 0.78569496f;
constexpr float kC7 = 0.27589938f;
constexpr float kE2 = 0.46193975f;
constexpr float kE6 = 0.19134171f;
constexpr float kScale = 0.35355338f;

// Orthonormal forward DCT-II down four columns starting at column c.
inline void forwardColumns(float* b, int c) {
  for (int l = 0; l < kLanes; ++l) {
    const float* x = b + c + l;
    const float s0 = x[0] + x[56], s1 = x[8] + x[48], s2 = x[16] + x[40], s3 = x[24] + x[32];
    const float d0 = x[0] - x[56], d1 = x[8] - x[48], d2 = x[16] - x[40], d3 = x[24] - x[32];
    const float e0 = s0 + s3, e1 = s1 + s2, e2 = s0 - s3, e3 = s1 - s2;
    float* y = b + c + l;
    y[0] = (e0 + e1) * kScale;
    y[32] = (e0 - e1) * kScale;
    y[16] = e2 * kE2 + e3 * kE6;
    y[48] = e2 * kE6 - e3 * kE2;
    y[8] = (d0 * kC1 + d1 * kC3 + d2 * kC5 + d3 * kC7) * kScale;
    y[24] = (d0 * kC3 - d1 * kC7 - d2 * kC1 - d3 * kC5) * kScale;
    y[40] = (d0 * kC5 - d1 * kC1 + d2 * kC7 + d3 * kC3) * kScale;
    y[56] = (d0 * kC7 - d1 * kC5 + d2 * kC3 - d3 * kC1) * kScale;
  }
}

// Orthonormal inverse DCT down four columns starting at column c, in the
// Loeffler-Ligtenberg-Moschytz factorisation.
inline void inverseColumns(float* b, int c) {
  for (int l = 0; l < kLanes; ++l) {
    float* v = b + c + l;
    float z2 = v[16], z3 = v[48];
    float z1 = (z2 + z3) * 0.541196f;
    const float t2 = z1 + z3 * -1.847759f;
    const float t3 = z1 + z2 * 0.765367f;
    const float t0 = v[0] + v[32];
    const float t1 = v[0] - v[32];
    const float t10 = t0 + t3, t13 = t0 - t3, t11 = t1 + t2, t12 = t1 - t2;
    float a0 = v[56], a1 = v[40], a2 = v[24], a3 = v[8];
    z1 = a0 + a3;
    z2 = a1 + a2;
    z3 = a0 + a2;
    float z4 = a1 + a3;
    const float z5 = (z3 + z4) * 1.175876f;
    a0 *= 0.298631f;
    a1 *= 2.05312f;
    a2 *= 3.072711f;
    a3 *= 1.501321f;
    z1 *= -0.899976f;
    z2 *= -2.562915f;
    z3 *= -1.961571f;
    z4 *= -0.390181f;
    z3 += z5;
    z4 += z5;
    a0 += z1 + z3;
    a1 += z2 + z4;
    a2 += z2 + z3;
    a3 += z1 + z4;
    constexpr float s = 0.353554f;
    v[0] = (t10 + a3) * s;
    v[56] = (t10 - a3) * s;
    v[8] = (t11 + a2) * s;
    v[48] = (t11 - a2) * s;
    v[16] = (t12 + a1) * s;
    v[40] = (t12 - a1) * s;
    v[24] = (t13 + a0) * s;
    v[32] = (t13 - a0) * s;
  }
}

inline void transpose8x8(float* b) {
  for (int r = 0; r < 8; ++r)
    for (int c = r + 1; c < 8; ++c) std::swap(b[r * 8 + c], b[c * 8 + r]);
}

}  // namespace

void dctForward8x8(float* block) {
  forwardColumns(block, 0);
  forwardColumns(block, 4);
  transpose8x8(block);
  forwardColumns(block, 0);
  forwardColumns(block, 4);
}

void dctThreshold8x8(float* block, float threshold) {
  dctForward8x8(block);
  const float dc = block[0];
  for (int i = 0; i < 64; ++i) block[i] = (block[i] > threshold || block[i] < -threshold) ? block[i] : 0.0f;
  block[0] = dc;
  inverseColumns(block, 0);
  inverseColumns(block, 4);
  transpose8x8(block);
  inverseColumns(block, 0);
  inverseColumns(block, 4);
}

}  // namespace rir
