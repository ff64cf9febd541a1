// Per-site rules of RCD and of the mosaic, shared by the host tiles and the
// CUDA kernels (plain C++ on the host, __host__ __device__ under nvcc), so
// the host runs, and the tests check without a device, exactly what each
// kernel computes.
//
// The site formulas take pointers at the site and the row stride of their
// plane: cfa, lpf, vhDir and pqDir hold one float per pixel, bgr three (blue,
// green, red). The whole-image passes (the kernels' bodies) work on planes of
// the image's size indexed y · width + x, and check their own ranges.
#pragma once

#include <cmath>
#include <cstdint>

#include "isp/rcd_expressions.h"

#if defined(__CUDACC__)
#define COR_ISP_HD __host__ __device__
#else
#define COR_ISP_HD
#endif

namespace rir::isp::rules {

// Colour (0 red, 1 green, 2 blue, 3 second green) at (row, col) of a code.
COR_ISP_HD inline int fc(int row, int col, uint32_t filter) {
  return static_cast<int>((filter >> ((((row << 1) & 14) + (col & 1)) << 1)) & 3u);
}
// The BGR channel that holds a site's own sample.
COR_ISP_HD inline int ownChannel(int row, int col, uint32_t filter) {
  const int c = fc(row, col, filter);
  return c == 3 ? 1 : 2 - c;
}

COR_ISP_HD inline float clamp01(float v) { return fmaxf(0.0f, fminf(1.0f, v)); }

// Directional statistic of the nine samples s(−4..4) along a line through the
// site, s(k) = p[k · stride]; at least epssq.
COR_ISP_HD inline float lineStatistic(const float* p, int stride, float epssq) {
  const float a = p[0];
  const float m1 = p[-stride], m2 = p[-2 * stride], m3 = p[-3 * stride], m4 = p[-4 * stride];
  const float p1 = p[stride], p2 = p[2 * stride], p3 = p[3 * stride], p4 = p[4 * stride];
  const float s = COR_RCD_LINE_STATISTIC;
  return fmaxf(epssq, s);
}

// Weight of the second line: S(first) / (S(first) + S(second)).
COR_ISP_HD inline float discrimination(const float* p, int first, int second, float epssq) {
  const float a = lineStatistic(p, first, epssq), b = lineStatistic(p, second, epssq);
  return a / (a + b);
}

// The central value, or the mean of its four diagonal neighbours when that
// lies further from 0.5.
COR_ISP_HD inline float refined(const float* m, int stride) {
  const float central = m[0];
  const float around = 0.25f * (m[-stride - 1] + m[-stride + 1] + m[stride - 1] + m[stride + 1]);
  return fabsf(0.5f - central) < fabsf(0.5f - around) ? around : central;
}

// Low-pass of the mosaic at a red or blue site.
COR_ISP_HD inline float lowPass(const float* q, int S) {
  return 0.25f * q[0] + 0.125f * (q[-S] + q[S] + q[-1] + q[1]) +
         0.0625f * (q[-S - 1] + q[-S + 1] + q[S - 1] + q[S + 1]);
}

// Green at a red or blue site: q at the site's cfa, l at its lpf, vh the
// refined vertical/horizontal weight.
COR_ISP_HD inline float greenAt(const float* q, const float* l, float vh, int S, float eps) {
  const float nGrad = eps + fabsf(q[-S] - q[S]) + fabsf(q[0] - q[-2 * S]) +
                      fabsf(q[-S] - q[-3 * S]) + fabsf(q[-2 * S] - q[-4 * S]);
  const float sGrad = eps + fabsf(q[S] - q[-S]) + fabsf(q[0] - q[2 * S]) +
                      fabsf(q[S] - q[3 * S]) + fabsf(q[2 * S] - q[4 * S]);
  const float wGrad = eps + fabsf(q[-1] - q[1]) + fabsf(q[0] - q[-2]) + fabsf(q[-1] - q[-3]) +
                      fabsf(q[-2] - q[-4]);
  const float eGrad = eps + fabsf(q[1] - q[-1]) + fabsf(q[0] - q[2]) + fabsf(q[1] - q[3]) +
                      fabsf(q[2] - q[4]);
  const float nEst = q[-S] * (1.0f + (l[0] - l[-2 * S]) / (eps + l[0] + l[-2 * S]));
  const float sEst = q[S] * (1.0f + (l[0] - l[2 * S]) / (eps + l[0] + l[2 * S]));
  const float wEst = q[-1] * (1.0f + (l[0] - l[-2]) / (eps + l[0] + l[-2]));
  const float eEst = q[1] * (1.0f + (l[0] - l[2]) / (eps + l[0] + l[2]));
  const float vEst = (sGrad * nEst + nGrad * sEst) / (nGrad + sGrad);
  const float hEst = (wGrad * eEst + eGrad * wEst) / (eGrad + wGrad);
  return clamp01(vh * hEst + (1.0f - vh) * vEst);
}

// Channel ch (the missing one of red and blue) at a red or blue site: b at
// the site's blue, S the plane's row stride in pixels, pq the refined
// diagonal weight.
COR_ISP_HD inline float colourAtRB(const float* b, int S, int ch, float pq, float eps) {
  auto C = [&](int dy, int dx) { return b[3 * (dy * S + dx) + ch]; };
  auto G = [&](int dy, int dx) { return b[3 * (dy * S + dx) + 1]; };
  const float g0 = G(0, 0);
  const float nwGrad =
      eps + fabsf(C(-1, -1) - C(1, 1)) + fabsf(C(-1, -1) - C(-3, -3)) + fabsf(g0 - G(-2, -2));
  const float neGrad =
      eps + fabsf(C(-1, 1) - C(1, -1)) + fabsf(C(-1, 1) - C(-3, 3)) + fabsf(g0 - G(-2, 2));
  const float swGrad =
      eps + fabsf(C(1, -1) - C(-1, 1)) + fabsf(C(1, -1) - C(3, -3)) + fabsf(g0 - G(2, -2));
  const float seGrad =
      eps + fabsf(C(1, 1) - C(-1, -1)) + fabsf(C(1, 1) - C(3, 3)) + fabsf(g0 - G(2, 2));
  const float nwEst = C(-1, -1) - G(-1, -1), neEst = C(-1, 1) - G(-1, 1);
  const float swEst = C(1, -1) - G(1, -1), seEst = C(1, 1) - G(1, 1);
  const float pEst = (nwGrad * seEst + seGrad * nwEst) / (nwGrad + seGrad);
  const float qEst = (neGrad * swEst + swGrad * neEst) / (neGrad + swGrad);
  return clamp01(g0 + (1.0f - pq) * pEst + pq * qEst);
}

// Channel ch (red or blue) at a green site.
COR_ISP_HD inline float colourAtG(const float* b, int S, int ch, float vh, float eps) {
  auto C = [&](int dy, int dx) { return b[3 * (dy * S + dx) + ch]; };
  auto G = [&](int dy, int dx) { return b[3 * (dy * S + dx) + 1]; };
  const float g0 = G(0, 0);
  const float nGrad = eps + fabsf(g0 - G(-2, 0)) + fabsf(C(-1, 0) - C(1, 0)) + fabsf(C(-1, 0) - C(-3, 0));
  const float sGrad = eps + fabsf(g0 - G(2, 0)) + fabsf(C(1, 0) - C(-1, 0)) + fabsf(C(1, 0) - C(3, 0));
  const float wGrad = eps + fabsf(g0 - G(0, -2)) + fabsf(C(0, -1) - C(0, 1)) + fabsf(C(0, -1) - C(0, -3));
  const float eGrad = eps + fabsf(g0 - G(0, 2)) + fabsf(C(0, 1) - C(0, -1)) + fabsf(C(0, 1) - C(0, 3));
  const float nEst = C(-1, 0) - G(-1, 0), sEst = C(1, 0) - G(1, 0);
  const float wEst = C(0, -1) - G(0, -1), eEst = C(0, 1) - G(0, 1);
  const float vEst = (nGrad * sEst + sGrad * nEst) / (nGrad + sGrad);
  const float hEst = (eGrad * wEst + wGrad * eEst) / (eGrad + wGrad);
  return clamp01(g0 + (1.0f - vh) * vEst + vh * hEst);
}

// ---- Whole-image passes (one site each; the kernels' bodies) ------------------

struct RcdPlanes {
  float* cfa;
  float* bgr;
  float* vh;
  float* pq;
  float* lpf;
  int width, height;
  uint32_t filter;
  float eps, epssq;
};

// Inside the frame of width b.
COR_ISP_HD inline bool inside(const RcdPlanes& p, int x, int y, int b) {
  return x >= b && x < p.width - b && y >= b && y < p.height - b;
}

// 16-bit mosaic sample (row pointer `row`) into cfa, normalised.
COR_ISP_HD inline void loadAt(const RcdPlanes& p, const uint16_t* row, int x, int y, float scale) {
  p.cfa[y * p.width + x] = static_cast<float>(row[x]) * scale;
}

// Own channel of bgr from cfa (the others 0); vhDir, pqDir (0.5 outside their
// ranges and at green sites) and lpf (0 there).
COR_ISP_HD inline void prepareAt(const RcdPlanes& p, int x, int y) {
  const int i = y * p.width + x, W = p.width;
  const float* q = p.cfa + i;
  const int own = ownChannel(y, x, p.filter);
  for (int c = 0; c < 3; ++c) p.bgr[3 * i + c] = c == own ? q[0] : 0.0f;
  const bool rb = own != 1;
  p.vh[i] = inside(p, x, y, 4) ? discrimination(q, W, 1, p.epssq) : 0.5f;
  p.lpf[i] = rb && inside(p, x, y, 2) ? lowPass(q, W) : 0.0f;
  p.pq[i] = rb && inside(p, x, y, 4) ? discrimination(q, W + 1, -W + 1, p.epssq) : 0.5f;
}

COR_ISP_HD inline void greenPassAt(const RcdPlanes& p, int x, int y) {
  if (!inside(p, x, y, 4) || ownChannel(y, x, p.filter) == 1) return;
  const int i = y * p.width + x;
  p.bgr[3 * i + 1] =
      greenAt(p.cfa + i, p.lpf + i, refined(p.vh + i, p.width), p.width, p.eps);
}

COR_ISP_HD inline void colourAtRBPassAt(const RcdPlanes& p, int x, int y) {
  const int own = ownChannel(y, x, p.filter);
  if (!inside(p, x, y, 4) || own == 1) return;
  const int i = y * p.width + x, ch = 2 - own;
  p.bgr[3 * i + ch] = colourAtRB(p.bgr + 3 * i, p.width, ch, refined(p.pq + i, p.width), p.eps);
}

COR_ISP_HD inline void colourAtGPassAt(const RcdPlanes& p, int x, int y) {
  if (!inside(p, x, y, 4) || ownChannel(y, x, p.filter) != 1) return;
  const int i = y * p.width + x;
  const float vh = refined(p.vh + i, p.width);
  const float blue = colourAtG(p.bgr + 3 * i, p.width, 0, vh, p.eps);
  const float red = colourAtG(p.bgr + 3 * i, p.width, 2, vh, p.eps);
  p.bgr[3 * i] = blue;
  p.bgr[3 * i + 2] = red;
}

// Frame of the device passes. The passes leave the colours they do not
// compute as zeros; the sixth row and column from each edge read some of
// them (the green at red and blue sites of the fourth), so the frame takes
// six rows and columns, as on the host.
inline constexpr int kRcdDeviceBorder = 6;

// The frame of width b: every channel but the own one from the 3 × 3
// same-colour means of the own channels (which this pass never writes).
COR_ISP_HD inline void borderAt(const RcdPlanes& p, int x, int y, int b) {
  if (inside(p, x, y, b)) return;
  float sum[3] = {0, 0, 0};
  int count[3] = {0, 0, 0};
  for (int yy = y > 0 ? y - 1 : 0; yy <= y + 1 && yy < p.height; ++yy) {
    for (int xx = x > 0 ? x - 1 : 0; xx <= x + 1 && xx < p.width; ++xx) {
      const int c = ownChannel(yy, xx, p.filter);
      sum[c] += p.bgr[3 * (yy * p.width + xx) + c];
      ++count[c];
    }
  }
  const int own = ownChannel(y, x, p.filter);
  for (int c = 0; c < 3; ++c) {
    if (c != own && count[c] > 0) p.bgr[3 * (y * p.width + x) + c] = sum[c] / count[c];
  }
}

// bgr times the white level into a 16-bit pixel, rounded to nearest and
// saturated; red and blue exchanged when `rgb`.
COR_ISP_HD inline void storeAt(const RcdPlanes& p, uint16_t* row, int x, int y, float maxValue,
                               bool rgb) {
  const float* v = p.bgr + 3 * (y * p.width + x);
  for (int c = 0; c < 3; ++c) {
    const float s = rintf(v[c] * maxValue);
    row[3 * x + (rgb ? 2 - c : c)] =
        static_cast<uint16_t>(s <= 0.0f ? 0.0f : (s >= 65535.0f ? 65535.0f : s));
  }
}

// Mosaic: the colour image's channel of each site's colour.
COR_ISP_HD inline uint16_t mosaicAt(const uint16_t* bgrRow, int x, int y, uint32_t filter) {
  return bgrRow[3 * x + ownChannel(y, x, filter)];
}

}  // namespace rir::isp::rules
