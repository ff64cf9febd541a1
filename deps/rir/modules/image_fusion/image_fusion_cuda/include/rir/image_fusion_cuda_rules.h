// The per-pixel rules of the fusion back end's CUDA kernels. Plain C++ (the
// host tests hold each one to its reference); __host__ __device__ under
// nvcc, where the kernels call the same functions.
//
// Images are views of four fields (data, row step in bytes, columns, rows);
// three-channel pixels are three consecutive values.
#pragma once

#include <math.h>

#include <cstddef>
#include <cstdint>

#if defined(__CUDACC__)
#define FUSION_HD __host__ __device__ inline
#else
#define FUSION_HD inline
#endif

namespace rir::fusion_cuda {

template <class T>
struct View {
  T* data;
  size_t step;  // bytes
  int cols;
  int rows;
  FUSION_HD T* row(int y) const {
    const auto* base = reinterpret_cast<const unsigned char*>(data);
    return reinterpret_cast<T*>(const_cast<unsigned char*>(base) + static_cast<size_t>(y) * step);
  }
  // Channel k of pixel (x, y) of a three-channel image.
  FUSION_HD T& at(int x, int y, int k) const { return row(y)[3 * x + k]; }
};

// The wrapped margin on each side of the widened frame: (int(1.20001 W) - W) / 2.
FUSION_HD int ExtendedWidth(int width) { return static_cast<int>(static_cast<float>(width) * 1.20001f); }
FUSION_HD int Margin(int width) { return (ExtendedWidth(width) - width) / 2; }

// Forward turn and widening: the source sampled at (sx, sy), bilinear with
// wrap-around in both directions, truncated to 8 bits. False (nothing to
// write) when sx < -1, sx >= W, sy < -1 or sy >= H.
FUSION_HD bool SampleWrapped(const View<const uint8_t>& src, float sx, float sy, uint8_t out[3]) {
  const int W = src.cols, H = src.rows;
  if (sx < -1.0f || sx >= static_cast<float>(W) || sy < -1.0f || sy >= static_cast<float>(H)) return false;
  const int x0 = static_cast<int>(sx), y0 = static_cast<int>(sy);
  const float fx = sx - static_cast<float>(x0), fy = sy - static_cast<float>(y0);
  const int xa = (x0 + W) % W, xb = (xa + 1) % W;
  const int ya = (y0 + H) % H, yb = (ya + 1) % H;
  for (int k = 0; k < 3; ++k) {
    const float v = (1 - fx) * (1 - fy) * src.at(xa, ya, k) + fx * (1 - fy) * src.at(xb, ya, k) +
                    (1 - fx) * fy * src.at(xa, yb, k) + fx * fy * src.at(xb, yb, k);
    out[k] = static_cast<uint8_t>(static_cast<int>(v));
  }
  return true;
}

// Columns of the widened frame that carry rotated column x: x + margin, and
// x + margin + W (x < margin) or x + margin - W (x >= W - margin); -1 none.
FUSION_HD void ExtendedColumns(int x, int width, int margin, int cols[3]) {
  cols[0] = x + margin;
  cols[1] = x < margin ? x + margin + width : -1;
  cols[2] = x >= width - margin ? x + margin - width : -1;
}

// Top image's weight on the six band rows from H/2 - 3 to H/2 + 2, with a
// guard entry on each side.
FUSION_HD float BandWeight(int i) {
  const float w[8] = {1.0f, 1.0f, 0.8f, 0.6f, 0.4f, 0.2f, 0.0f, 0.0f};
  return w[i < 0 ? 0 : (i > 7 ? 7 : i)];
}

FUSION_HD float Mix(float b, float t, float a) { return b + (t - b) * a; }

// The blended divergence plus the screening term at (x, y) of the widened
// pair, channel k: the top image's differences above the band, the bottom
// image's below it, their blend on the band rows; neighbours clamped.
FUSION_HD float Divergence(const View<const uint8_t>& top, const View<const uint8_t>& bot, int x, int y, int k,
                           float weight) {
  const int W = top.cols, H = top.rows;
  const int up = H / 2 - 3, down = H / 2 + 2;
  const int xl = x > 0 ? x - 1 : x, xr = x < W - 1 ? x + 1 : x;
  const int yu = y > 0 ? y - 1 : y, yd = y < H - 1 ? y + 1 : y;
  const float tc = top.at(x, y, k), tl = top.at(xl, y, k), tr = top.at(xr, y, k), tu = top.at(x, yu, k),
              td = top.at(x, yd, k);
  const float bc = bot.at(x, y, k), bl = bot.at(xl, y, k), br = bot.at(xr, y, k), bu = bot.at(x, yu, k),
              bd = bot.at(x, yd, k);
  float src, xn, xp, yn, yp;
  if (y < up) {
    xn = tr - tc, xp = tc - tl, yn = td - tc, yp = tc - tu, src = tc;
  } else if (y > down) {
    xn = br - bc, xp = bc - bl, yn = bd - bc, yp = bc - bu, src = bc;
  } else {
    const int i = y - up + 1;
    const float w = BandWeight(i), wu = BandWeight(i - 1), wd = BandWeight(i + 1);
    src = Mix(bc, tc, w);
    xn = Mix(br - bc, tr - tc, w);
    xp = Mix(bc - bl, tc - tl, w);
    yn = (Mix(bd - bc, td - tc, w) + Mix(bd - bc, td - tc, wd)) * 0.5f;
    yp = (Mix(bc - bu, tc - tu, wu) + Mix(bc - bu, tc - tu, w)) * 0.5f;
  }
  return (xp - xn + yp - yn) + src * weight;
}

// The fold of the widened solution at (x, y), channel k: the core column
// x + e, cross-faded with the wrapped margins near both ends (e the margin).
FUSION_HD uint8_t FoldPixel(const View<const uint8_t>& ext, int x, int y, int k, int width) {
  const int e = (ext.cols - width) / 2;
  const float v = ext.at(x + e, y, k);
  if (x < e) {
    const float w = static_cast<float>(x) / static_cast<float>(2 * e) + 0.5f;
    const float m = ext.at(ext.cols - e + x, y, k);
    return static_cast<uint8_t>(static_cast<int>(m * (1 - w) + v * w));
  }
  if (x >= width - e) {
    const int o = x - (width - e);
    const float w = 1.0f - static_cast<float>(o) / static_cast<float>(2 * e);
    const float l = ext.at(o, y, k);
    return static_cast<uint8_t>(static_cast<int>(l * (1 - w) + v * w));
  }
  return static_cast<uint8_t>(v);
}

// (f + 255) / (v + 255).
FUSION_HD float Ratio(float f, float v) { return (f + 255.0f) / (v + 255.0f); }

// Both ratio maps at (x, y), channel k, h = H / 2: rows above h from their
// own row, the others repeat the row beside the seam (the last row of an odd
// height included).
FUSION_HD void RatioPixel(const View<const uint8_t>& a, const View<const uint8_t>& b, const View<const uint8_t>& f,
                          int x, int y, int k, float& r1, float& r2) {
  const int h = a.rows / 2;
  if (y < h) {
    r1 = Ratio(f.at(x, y, k), a.at(x, y, k));
    r2 = Ratio(f.at(x, h, k), b.at(x, h, k));
  } else {
    r1 = Ratio(f.at(x, h - 1, k), a.at(x, h - 1, k));
    r2 = Ratio(f.at(x, y, k), b.at(x, y, k));
  }
}

// Mean of the window (kw columns by kh rows, centred) clipped to the map.
FUSION_HD float BoxMean(const View<const float>& m, int x, int y, int k, int kw, int kh) {
  const int hx = kw / 2, hy = kh / 2;
  const int x0 = x - hx < 0 ? 0 : x - hx, x1 = x + hx >= m.cols ? m.cols - 1 : x + hx;
  const int y0 = y - hy < 0 ? 0 : y - hy, y1 = y + hy >= m.rows ? m.rows - 1 : y + hy;
  float sum = 0;
  for (int yy = y0; yy <= y1; ++yy) {
    for (int xx = x0; xx <= x1; ++xx) sum += m.at(xx, yy, k);
  }
  return sum / static_cast<float>((x1 - x0 + 1) * (y1 - y0 + 1));
}

// The pole fade of row i (< e) of a map: x v + (1 - x), x = i / e.
FUSION_HD float Fade(float v, int i, int e) {
  const float x = static_cast<float>(i) / static_cast<float>(e);
  return x * v + (1 - x);
}

// The border balance of one row of a three-channel map `cols` wide over e
// columns: both edge values pulled to their mean, the correction falling
// linearly to none. One call per row (the edges are read before any write).
FUSION_HD void BalanceRow(float* row, int cols, int e) {
  for (int k = 0; k < 3; ++k) {
    const float d0 = row[k], g0 = row[(cols - 1) * 3 + k];
    const float d = d0 > 1e-6f ? d0 : 1e-6f, g = g0 > 1e-6f ? g0 : 1e-6f;
    const float m = (d + g) * 0.5f;
    for (int j = 0; j < e; ++j) {
      const float t = static_cast<float>(j) / static_cast<float>(e);
      row[j * 3 + k] *= (1 - m / d) * t + m / d;
      row[(cols - 1 - j) * 3 + k] *= (1 - m / g) * t + m / g;
    }
  }
}

// Bilinear sample of a three-channel float map at (sx, sy), neighbours
// outside the map reading 0 (the back-rotation's constant border).
FUSION_HD void SampleConstant(const View<const float>& src, float sx, float sy, float out[3]) {
  const float fx0 = floorf(sx), fy0 = floorf(sy);
  const int x0 = static_cast<int>(fx0), y0 = static_cast<int>(fy0);
  const float fx = sx - fx0, fy = sy - fy0;
  const float w[4] = {(1 - fx) * (1 - fy), fx * (1 - fy), (1 - fx) * fy, fx * fy};
  const int xs[4] = {x0, x0 + 1, x0, x0 + 1}, ys[4] = {y0, y0, y0 + 1, y0 + 1};
  for (int k = 0; k < 3; ++k) out[k] = 0;
  for (int n = 0; n < 4; ++n) {
    if (xs[n] < 0 || ys[n] < 0 || xs[n] >= src.cols || ys[n] >= src.rows) continue;
    for (int k = 0; k < 3; ++k) out[k] += w[n] * src.at(xs[n], ys[n], k);
  }
}

}  // namespace rir::fusion_cuda
