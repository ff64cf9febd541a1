// RCD on the host: per tile, local planes of (h + 16) × (w + 16) floats with
// the tile's pixel (0, 0) at (8, 8); the tile writes its rows and columns 2 to
// size − 3, so neighbouring tiles (overlap 4) write disjoint pixels.
//
// Each step runs over the margin that the later steps read around the written
// pixels, so every value an output pixel depends on is computed (a tile that
// read colours it had not computed, as zeros, would leave a seam every 60
// pixels). Margin rows and columns beyond the image mirror it about its edge
// pixel, which keeps the colour pattern.
#include <algorithm>
#include <cmath>
#include <vector>

#include <opencv2/core.hpp>

#include "isp/demosaic.h"
#include "isp/raw_types.h"
#include "rcd_expressions.h"

namespace rir::isp {

namespace {

constexpr float kEps = RCDDemosaic::kEps;
constexpr float kEpsSq = RCDDemosaic::kEpsSq;

inline float clamp01(float v) { return std::max(0.0f, std::min(1.0f, v)); }

// Directional statistic of the nine samples s(−4..4) along a line through the
// pixel (s(k) = p[k·stride]).
inline float lineStatistic(const float* p, int stride) {
  const float a = p[0];
  const float m1 = p[-stride], m2 = p[-2 * stride], m3 = p[-3 * stride], m4 = p[-4 * stride];
  const float p1 = p[stride], p2 = p[2 * stride], p3 = p[3 * stride], p4 = p[4 * stride];
  const float s = COR_RCD_LINE_STATISTIC;
  return std::max(kEpsSq, s);
}

// The central value, or the mean of its four diagonal neighbours when that
// lies further from 0.5.
inline float refined(const float* m, int stride) {
  const float central = m[0];
  const float around = 0.25f * (m[-stride - 1] + m[-stride + 1] + m[stride - 1] + m[stride + 1]);
  return std::fabs(0.5f - central) < std::fabs(0.5f - around) ? around : central;
}

struct Planes {
  int w, h, stride;  // local width, height (tile + 8) and row length
  std::vector<float> cfa, bgr, vh, pq, lpf;
  std::vector<uint8_t> own;  // channel of each local pixel's own colour
};

void rcdTile(DemosaicImpl& self, const DemosaicImpl::Tile& t) {
  const float maxValue = self.maxValue;
  const uint32_t f = self.filter;
  const cv::Mat& raw = self.hostInput;
  cv::Mat& out = self.hostOutput;
  Planes p;
  constexpr int M = 8;  // margin
  p.w = t.w + 2 * M;
  p.h = t.h + 2 * M;
  p.stride = p.w;
  const size_t n = static_cast<size_t>(p.w) * p.h;
  p.cfa.assign(n, 0.0f);
  p.bgr.assign(3 * n, 0.0f);
  p.vh.assign(n, 0.5f);
  p.pq.assign(n, 0.5f);
  p.lpf.assign(n, 0.0f);
  p.own.assign(n, 0);
  const int S = p.stride;
  const float scale = 1.0f / maxValue;
  // 1. Local samples of the tile and its margin.
  for (int r = 0; r < p.h; ++r) {
    const int gy = cv::borderInterpolate(t.y0 - M + r, raw.rows, cv::BORDER_REFLECT_101);
    const uint16_t* src = raw.ptr<uint16_t>(gy);
    for (int c = 0; c < p.w; ++c) {
      const int gx = cv::borderInterpolate(t.x0 - M + c, raw.cols, cv::BORDER_REFLECT_101);
      const size_t i = static_cast<size_t>(r) * S + c;
      p.cfa[i] = static_cast<float>(src[gx]) * scale;
      p.own[i] = static_cast<uint8_t>(OwnChannel(gy, gx, f));
      p.bgr[3 * i + p.own[i]] = p.cfa[i];
    }
  }
  auto at = [&](int r, int c) { return static_cast<size_t>(r + M) * S + (c + M); };
  const float* cfa = p.cfa.data();
  // 2. Vertical / horizontal discrimination.
  for (int r = -4; r < t.h + 4; ++r) {
    for (int c = -4; c < t.w + 4; ++c) {
      const size_t i = at(r, c);
      const float v = lineStatistic(cfa + i, S), hz = lineStatistic(cfa + i, 1);
      p.vh[i] = v / (v + hz);
    }
  }
  // 3. Low-pass at red and blue sites.
  for (int r = -6; r < t.h + 6; ++r) {
    for (int c = -6; c < t.w + 6; ++c) {
      const size_t i = at(r, c);
      if (p.own[i] == 1) continue;
      const float* q = cfa + i;
      p.lpf[i] = 0.25f * q[0] + 0.125f * (q[-S] + q[S] + q[-1] + q[1]) +
                 0.0625f * (q[-S - 1] + q[-S + 1] + q[S - 1] + q[S + 1]);
    }
  }
  float* bgr = p.bgr.data();
  auto G = [&](size_t i) -> float& { return bgr[3 * i + 1]; };
  // 4. Green at red and blue sites.
  for (int r = -4; r < t.h + 4; ++r) {
    for (int c = -4; c < t.w + 4; ++c) {
      const size_t i = at(r, c);
      if (p.own[i] == 1) continue;
      const float* q = cfa + i;
      const float* l = p.lpf.data() + i;
      const float vhDisc = refined(p.vh.data() + i, S);
      const float nGrad = kEps + std::fabs(q[-S] - q[S]) + std::fabs(q[0] - q[-2 * S]) +
                          std::fabs(q[-S] - q[-3 * S]) + std::fabs(q[-2 * S] - q[-4 * S]);
      const float sGrad = kEps + std::fabs(q[S] - q[-S]) + std::fabs(q[0] - q[2 * S]) +
                          std::fabs(q[S] - q[3 * S]) + std::fabs(q[2 * S] - q[4 * S]);
      const float wGrad = kEps + std::fabs(q[-1] - q[1]) + std::fabs(q[0] - q[-2]) +
                          std::fabs(q[-1] - q[-3]) + std::fabs(q[-2] - q[-4]);
      const float eGrad = kEps + std::fabs(q[1] - q[-1]) + std::fabs(q[0] - q[2]) +
                          std::fabs(q[1] - q[3]) + std::fabs(q[2] - q[4]);
      const float nEst = q[-S] * (1.0f + (l[0] - l[-2 * S]) / (kEps + l[0] + l[-2 * S]));
      const float sEst = q[S] * (1.0f + (l[0] - l[2 * S]) / (kEps + l[0] + l[2 * S]));
      const float wEst = q[-1] * (1.0f + (l[0] - l[-2]) / (kEps + l[0] + l[-2]));
      const float eEst = q[1] * (1.0f + (l[0] - l[2]) / (kEps + l[0] + l[2]));
      const float vEst = (sGrad * nEst + nGrad * sEst) / (nGrad + sGrad);
      const float hEst = (wGrad * eEst + eGrad * wEst) / (eGrad + wGrad);
      G(i) = clamp01(vhDisc * hEst + (1.0f - vhDisc) * vEst);
    }
  }
  // 5. Diagonal discrimination at red and blue sites.
  for (int r = -3; r < t.h + 3; ++r) {
    for (int c = -3; c < t.w + 3; ++c) {
      const size_t i = at(r, c);
      if (p.own[i] == 1) continue;
      const float pStat = lineStatistic(cfa + i, S + 1), qStat = lineStatistic(cfa + i, -S + 1);
      p.pq[i] = pStat / (pStat + qStat);
    }
  }
  // 6a. Red at blue sites and blue at red sites.
  for (int r = -2; r < t.h + 2; ++r) {
    for (int c = -2; c < t.w + 2; ++c) {
      const size_t i = at(r, c);
      if (p.own[i] == 1) continue;
      const int ch = 2 - p.own[i];
      auto C = [&](int dy, int dx) { return bgr[3 * (i + dy * S + dx) + ch]; };
      auto Gd = [&](int dy, int dx) { return bgr[3 * (i + dy * S + dx) + 1]; };
      const float pqDisc = refined(p.pq.data() + i, S);
      const float g0 = Gd(0, 0);
      const float nwGrad = kEps + std::fabs(C(-1, -1) - C(1, 1)) + std::fabs(C(-1, -1) - C(-3, -3)) +
                           std::fabs(g0 - Gd(-2, -2));
      const float neGrad = kEps + std::fabs(C(-1, 1) - C(1, -1)) + std::fabs(C(-1, 1) - C(-3, 3)) +
                           std::fabs(g0 - Gd(-2, 2));
      const float swGrad = kEps + std::fabs(C(1, -1) - C(-1, 1)) + std::fabs(C(1, -1) - C(3, -3)) +
                           std::fabs(g0 - Gd(2, -2));
      const float seGrad = kEps + std::fabs(C(1, 1) - C(-1, -1)) + std::fabs(C(1, 1) - C(3, 3)) +
                           std::fabs(g0 - Gd(2, 2));
      const float nwEst = C(-1, -1) - Gd(-1, -1), neEst = C(-1, 1) - Gd(-1, 1);
      const float swEst = C(1, -1) - Gd(1, -1), seEst = C(1, 1) - Gd(1, 1);
      const float pEst = (nwGrad * seEst + seGrad * nwEst) / (nwGrad + seGrad);
      const float qEst = (neGrad * swEst + swGrad * neEst) / (neGrad + swGrad);
      bgr[3 * i + ch] = clamp01(g0 + (1.0f - pqDisc) * pEst + pqDisc * qEst);
    }
  }
  // 6b. Red and blue at green sites.
  for (int r = 0; r < t.h; ++r) {
    for (int c = 0; c < t.w; ++c) {
      const size_t i = at(r, c);
      if (p.own[i] != 1) continue;
      const float vhDisc = refined(p.vh.data() + i, S);
      auto Gd = [&](int dy, int dx) { return bgr[3 * (i + dy * S + dx) + 1]; };
      const float g0 = Gd(0, 0);
      for (int ch : {0, 2}) {
        auto C = [&](int dy, int dx) { return bgr[3 * (i + dy * S + dx) + ch]; };
        const float nGrad = kEps + std::fabs(g0 - Gd(-2, 0)) + std::fabs(C(-1, 0) - C(1, 0)) +
                            std::fabs(C(-1, 0) - C(-3, 0));
        const float sGrad = kEps + std::fabs(g0 - Gd(2, 0)) + std::fabs(C(1, 0) - C(-1, 0)) +
                            std::fabs(C(1, 0) - C(3, 0));
        const float wGrad = kEps + std::fabs(g0 - Gd(0, -2)) + std::fabs(C(0, -1) - C(0, 1)) +
                            std::fabs(C(0, -1) - C(0, -3));
        const float eGrad = kEps + std::fabs(g0 - Gd(0, 2)) + std::fabs(C(0, 1) - C(0, -1)) +
                            std::fabs(C(0, 1) - C(0, 3));
        const float nEst = C(-1, 0) - Gd(-1, 0), sEst = C(1, 0) - Gd(1, 0);
        const float wEst = C(0, -1) - Gd(0, -1), eEst = C(0, 1) - Gd(0, 1);
        const float vEst = (nGrad * sEst + sGrad * nEst) / (nGrad + sGrad);
        const float hEst = (eGrad * wEst + wGrad * eEst) / (eGrad + wGrad);
        bgr[3 * i + ch] = clamp01(g0 + (1.0f - vhDisc) * vEst + vhDisc * hEst);
      }
    }
  }
  // 7. The tile's inner pixels, scaled back and clipped to the white level.
  for (int r = 2; r < t.h - 2; ++r) {
    uint16_t* o = out.ptr<uint16_t>(t.y0 + r) + 3 * (t.x0 + 2);
    for (int c = 2; c < t.w - 2; ++c, o += 3) {
      const float* v = bgr + 3 * at(r, c);
      for (int ch = 0; ch < 3; ++ch) {
        const float b = std::min(std::max(maxValue * v[ch] + 0.5f, 0.0f), maxValue);
        o[ch] = static_cast<uint16_t>(b);
      }
    }
  }
}

}  // namespace

RCDDemosaic::~RCDDemosaic() = default;

void RCDDemosaic::runCPU() {
  runTiles(rcdTile);
  if (rgbOutput == 1) swapRedBlue();
}

}  // namespace rir::isp
