#include "maps/map_apply.h"

#include <algorithm>
#include <cstring>

#include "maps/row_bands.h"
#include "maps/wrap_samplers.h"

namespace cor {
namespace {

// One output row of remapBilinear; the arithmetic of every pixel is
//   x0 = ⌊x⌋, fx = x − x0, gx = 1 − fx (y likewise),
//   w00 = gx·gy, w10 = fx·gy, w01 = gx·fy, w11 = ((w00 + 1) − gx) − gy,
//   v = (((w00·p00 + w10·p10) + w01·p01) + w11·p11) + 0.5, truncated.
template <int kC>
void remapBilinearRow(const uint8_t* src, uint8_t* orow, const float* mrow, int Ws, int Hs,
                      int Wd, float sx, float sy, int C) {
  const int cn = kC > 0 ? kC : C;
  const float lastX = static_cast<float>(Ws - 1);
  const float lastY = static_cast<float>(Hs - 1);
  const size_t rowBytes = static_cast<size_t>(Ws) * cn;
  for (int c = 0; c < Wd; ++c) {
    float x = sx * mrow[2 * c];
    float y = sy * mrow[2 * c + 1];
    if (!(x >= 0.0f) || !(y >= 0.0f)) continue;
    if (!(x < lastX)) x = lastX;
    if (!(y < lastY)) y = lastY;
    const int x0 = static_cast<int>(x);
    const int y0 = static_cast<int>(y);
    const float fx = x - static_cast<float>(x0);
    const float fy = y - static_cast<float>(y0);
    const float gx = 1.0f - fx;
    const float gy = 1.0f - fy;
    const float w00 = gx * gy;
    const float w10 = fx * gy;
    const float w01 = gx * fy;
    const float w11 = ((w00 + 1.0f) - gx) - gy;
    const uint8_t* p00 = src + static_cast<size_t>(y0) * rowBytes + static_cast<size_t>(x0) * cn;
    const uint8_t* p10 = x0 < Ws - 1 ? p00 + cn : p00;
    const uint8_t* p01 = y0 < Hs - 1 ? p00 + rowBytes : p00;
    const uint8_t* p11 = x0 < Ws - 1 ? p01 + cn : p01;
    uint8_t* o = orow + static_cast<size_t>(c) * cn;
    for (int k = 0; k < cn; ++k) {
      const float v = ((w00 * p00[k] + w10 * p10[k]) + w01 * p01[k]) + w11 * p11[k];
      o[k] = static_cast<uint8_t>(static_cast<int>(v + 0.5f));
    }
  }
}

}  // namespace

void remapBilinear(const uint8_t* src, uint8_t* out, const float* map, int Ws, int Hs, int Wd,
                   int Hd, int C, int normalised) {
  if (C > 0) std::memset(out, 0, static_cast<size_t>(Wd) * Hd * C);
  if (C < 1 || Ws < 1 || Hs < 1) return;
  const float sx = static_cast<float>(normalised == 1 ? Ws : 1);
  const float sy = static_cast<float>(normalised == 1 ? Hs : 1);
  runRowBandsAsync(RowSplit::Floor, 8, Hd, [&](int first, int end) {
    for (int r = first; r < end; ++r) {
      const float* mrow = map + static_cast<size_t>(r) * Wd * 2;
      uint8_t* orow = out + static_cast<size_t>(r) * Wd * C;
      switch (C) {
        case 1: remapBilinearRow<1>(src, orow, mrow, Ws, Hs, Wd, sx, sy, C); break;
        case 3: remapBilinearRow<3>(src, orow, mrow, Ws, Hs, Wd, sx, sy, C); break;
        case 4: remapBilinearRow<4>(src, orow, mrow, Ws, Hs, Wd, sx, sy, C); break;
        default: remapBilinearRow<0>(src, orow, mrow, Ws, Hs, Wd, sx, sy, C); break;
      }
    }
  });
}

uint8_t* createRemapped(const uint8_t* src, const float* map, int Ws, int Hs, int Wd, int Hd,
                        int C) {
  uint8_t* out = new uint8_t[static_cast<size_t>(Wd) * Hd * std::max(C, 0)]();
  remapBilinear(src, out, map, Ws, Hs, Wd, Hd, C, 0);
  return out;
}

void remapResampled(const uint8_t* src, uint8_t* out, const float* map, int Ws, int Hs, int Wd,
                    int Hd, int Cs, int Cd, int normalised) {
  const int n = std::min(Cs, Cd);
  runRowBandsAsync(RowSplit::Floor, 6, Hd, [&](int first, int end) {
    for (int r = first; r < end; ++r) {
      for (int c = 0; c < Wd; ++c) {
        remapPixelToBytes(src, map, static_cast<float>(c), static_cast<float>(r),
                          out + (static_cast<size_t>(r) * Wd + c) * Cd, Ws, Hs, Wd, Hd, Cs, n,
                          normalised);
      }
    }
  });
}

uint8_t* createRemappedResampled(const uint8_t* src, const float* map, int Ws, int Hs, int Wd,
                                 int Hd, int Cs, int Cd, int normalised) {
  uint8_t* out = new uint8_t[static_cast<size_t>(Wd) * Hd * Cd]();
  remapResampled(src, out, map, Ws, Hs, Wd, Hd, Cs, Cd, normalised);
  return out;
}

void buildMapMask(uint8_t* mask, const float* map, int W, int H) {
  std::memset(mask, 0, static_cast<size_t>(W) * H);
  runRowBandsAsync(RowSplit::Floor, 6, H, [&](int first, int end) {
    for (int r = first; r < end; ++r) {
      const float* m = map + static_cast<size_t>(r) * W * 2;
      uint8_t* o = mask + static_cast<size_t>(r) * W;
      for (int c = 0; c < W; ++c) o[c] = (m[2 * c] >= 0.0f && m[2 * c + 1] >= 0.0f) ? 1 : 0;
    }
  });
}

uint8_t* createMapMask(const float* map, int W, int H) {
  uint8_t* mask = new uint8_t[static_cast<size_t>(W) * H]();
  buildMapMask(mask, map, W, H);
  return mask;
}

}  // namespace cor
