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
#include "isp/demosaic_rules.h"

namespace rir::isp {

namespace {

constexpr float kEps = RCDDemosaic::kEps;
constexpr float kEpsSq = RCDDemosaic::kEpsSq;

using rules::colourAtG;
using rules::colourAtRB;
using rules::discrimination;
using rules::greenAt;
using rules::lowPass;
using rules::refined;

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
      p.vh[i] = discrimination(cfa + i, S, 1, kEpsSq);
    }
  }
  // 3. Low-pass at red and blue sites.
  for (int r = -6; r < t.h + 6; ++r) {
    for (int c = -6; c < t.w + 6; ++c) {
      const size_t i = at(r, c);
      if (p.own[i] != 1) p.lpf[i] = lowPass(cfa + i, S);
    }
  }
  float* bgr = p.bgr.data();
  // 4. Green at red and blue sites.
  for (int r = -4; r < t.h + 4; ++r) {
    for (int c = -4; c < t.w + 4; ++c) {
      const size_t i = at(r, c);
      if (p.own[i] == 1) continue;
      bgr[3 * i + 1] = greenAt(cfa + i, p.lpf.data() + i, refined(p.vh.data() + i, S), S, kEps);
    }
  }
  // 5. Diagonal discrimination at red and blue sites.
  for (int r = -3; r < t.h + 3; ++r) {
    for (int c = -3; c < t.w + 3; ++c) {
      const size_t i = at(r, c);
      if (p.own[i] != 1) p.pq[i] = discrimination(cfa + i, S + 1, -S + 1, kEpsSq);
    }
  }
  // 6a. Red at blue sites and blue at red sites.
  for (int r = -2; r < t.h + 2; ++r) {
    for (int c = -2; c < t.w + 2; ++c) {
      const size_t i = at(r, c);
      if (p.own[i] == 1) continue;
      const int ch = 2 - p.own[i];
      bgr[3 * i + ch] = colourAtRB(bgr + 3 * i, S, ch, refined(p.pq.data() + i, S), kEps);
    }
  }
  // 6b. Red and blue at green sites.
  for (int r = 0; r < t.h; ++r) {
    for (int c = 0; c < t.w; ++c) {
      const size_t i = at(r, c);
      if (p.own[i] != 1) continue;
      const float vhDisc = refined(p.vh.data() + i, S);
      for (int ch : {0, 2}) bgr[3 * i + ch] = colourAtG(bgr + 3 * i, S, ch, vhDisc, kEps);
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
