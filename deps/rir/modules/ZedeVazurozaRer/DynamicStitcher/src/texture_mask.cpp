// Texture mask and per-cell counts of the dynamic stitcher.
#include "dynamic_stitcher/texture_mask.h"

#include <opencv2/core/hal/intrin.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace cor {

// Marks the pixels of an 8-bit band that carry texture or differ from their blurred copy, and
// counts the marked pixels inside rectangular cells. blurBand smooths a band, bandTextureMask
// derives gradients from such a blurred band while comparing it with the unblurred one, and
// countMaskCells reduces a mask to one number per cell. textureMask does the same marking from
// gradients computed beforehand. The two Reference functions do their work through plain OpenCV
// calls. No state survives a call; working memory is local or handed in by the caller.
void textureMask(const cv::Mat& gx, const cv::Mat& gy, const cv::Mat& unblurred,
                 const cv::Mat& blurred, cv::Mat& mask) {
  CV_Assert(gx.type() == CV_8UC1 && gy.type() == CV_8UC1 && unblurred.type() == CV_8UC1 &&
            blurred.type() == CV_8UC1 && gx.size() == blurred.size() &&
            gy.size() == blurred.size() && unblurred.size() == blurred.size());
  mask.create(blurred.size(), CV_8UC1);
  const int W = blurred.cols;
  for (int y = 0; y < blurred.rows; ++y) {
    const uint8_t* x1 = gx.ptr<uint8_t>(y);
    const uint8_t* y1 = gy.ptr<uint8_t>(y);
    const uint8_t* u = unblurred.ptr<uint8_t>(y);
    const uint8_t* b = blurred.ptr<uint8_t>(y);
    uint8_t* m = mask.ptr<uint8_t>(y);
    for (int x = 0; x < W; ++x) {
      const int d = u[x] > b[x] ? u[x] - b[x] : b[x] - u[x];
      // The limits are exclusive: a gradient of 10 or a difference of 8 leaves 0, while 11 or 9
      // gives 255. The single bars bind tighter than the conditional, so the union of all three
      // tests picks the value.
      m[x] = (x1[x] > 10) | (y1[x] > 10) | (d > 8) ? 255 : 0;
    }
  }
}

// Separable 5-tap blur in fixed point: rows go into scratch, then columns into dst. The whole
// source is read before dst is written, so dst may be src, but scratch must be a separate Mat.
void blurBand(const cv::Mat& src, cv::Mat& dst, cv::Mat& scratch) {
  CV_Assert(src.type() == CV_8UC1);
  const int W = src.cols, H = src.rows;
  // The taps add up to 104 + 2 * 62 + 2 * 14 = 256, so a white row sums to 255 * 256 = 65280 and
  // still fits 16 bits. Larger weights could wrap in the row pass.
  constexpr uint16_t k0 = 104, k1 = 62, k2 = 14;
  scratch.create(H, W, CV_16UC1);
  // Row sums: a row padded by two reflected pixels a side, then the kernel.
  std::vector<uint8_t> padded(static_cast<size_t>(W) + 4);
  for (int y = 0; y < H; ++y) {
    const uint8_t* s = src.ptr<uint8_t>(y);
    std::memcpy(padded.data() + 2, s, static_cast<size_t>(W));
    for (int x : {-2, -1, W, W + 1})
      padded[static_cast<size_t>(x + 2)] = s[cv::borderInterpolate(x, W, cv::BORDER_REFLECT_101)];
    const uint8_t* p = padded.data() + 2;
    uint16_t* h = scratch.ptr<uint16_t>(y);
    int x = 0;
#if CV_SIMD128
    const cv::v_uint16x8 c0 = cv::v_setall_u16(k0), c1 = cv::v_setall_u16(k1),
                         c2 = cv::v_setall_u16(k2);
    // The furthest load starts at x + 2 and ends at x + 9, at most W + 1, which is the last padded
    // byte.
    for (; x + 8 <= W; x += 8) {
      auto at = [&](int d) { return cv::v_load_expand(p + x + d); };
      const cv::v_uint16x8 v = cv::v_mul_wrap(at(0), c0) + cv::v_mul_wrap(at(-1) + at(1), c1) +
                               cv::v_mul_wrap(at(-2) + at(2), c2);
      cv::v_store(h + x, v);
    }
#endif
    for (; x < W; ++x)
      h[x] = static_cast<uint16_t>(k0 * p[x] + k1 * (p[x - 1] + p[x + 1]) + k2 * (p[x - 2] + p[x + 2]));
  }
  dst.create(H, W, CV_8UC1);
  for (int y = 0; y < H; ++y) {
    const uint16_t* r[5];
    // Rows beyond the band are reflected without repeating the edge row: at y = 0 the five
    // pointers are rows 2, 1, 0, 1, 2.
    for (int d = -2; d <= 2; ++d)
      r[d + 2] = scratch.ptr<uint16_t>(cv::borderInterpolate(y + d, H, cv::BORDER_REFLECT_101));
    uint8_t* o = dst.ptr<uint8_t>(y);
    int x = 0;
#if CV_SIMD128
    const cv::v_uint16x8 c0 = cv::v_setall_u16(k0), c1 = cv::v_setall_u16(k1),
                         c2 = cv::v_setall_u16(k2);
    // Each pass scales by 256, so the sum is divided by 65536, and adding half of that first
    // rounds to nearest. White gives 65280 * 256 + 32768, which shifts down to 255.
    const cv::v_uint32x4 half = cv::v_setall_u32(1u << 15);
    for (; x + 8 <= W; x += 8) {
      cv::v_uint32x4 lo = half, hi = half;
      auto add = [&](const cv::v_uint16x8& v, const cv::v_uint16x8& c) {
        cv::v_uint32x4 a, b;
        cv::v_mul_expand(v, c, a, b);
        lo += a;
        hi += b;
      };
      add(cv::v_load(r[2] + x), c0);
      add(cv::v_load(r[1] + x), c1);
      add(cv::v_load(r[3] + x), c1);
      add(cv::v_load(r[0] + x), c2);
      add(cv::v_load(r[4] + x), c2);
      const cv::v_uint16x8 q = cv::v_pack(cv::v_shr<16>(lo), cv::v_shr<16>(hi));
      cv::v_pack_store(o + x, q);
    }
#endif
    for (; x < W; ++x) {
      const uint32_t v = k0 * uint32_t{r[2][x]} + k1 * (uint32_t{r[1][x]} + r[3][x]) +
                         k2 * (uint32_t{r[0][x]} + r[4][x]) + (1u << 15);
      o[x] = static_cast<uint8_t>(std::min<uint32_t>(v >> 16, 255));
    }
  }
}

// Computes 3 x 3 Sobel gradients on the fly, repeating edge pixels outside the band. They are
// compared with their sign: a step up by 10 gives gx = 40 and marks the pixel, a step down gives
// -40 and does not by itself.
void bandTextureMask(const cv::Mat& unblurred, const cv::Mat& blurred, cv::Mat& mask) {
  CV_Assert(unblurred.type() == CV_8UC1 && blurred.type() == CV_8UC1 &&
            unblurred.size() == blurred.size());
  mask.create(blurred.size(), CV_8UC1);
  const int W = blurred.cols, H = blurred.rows;
  for (int y = 0; y < H; ++y) {
    const uint8_t* a = blurred.ptr<uint8_t>(std::max(y - 1, 0));
    const uint8_t* b = blurred.ptr<uint8_t>(y);
    const uint8_t* c = blurred.ptr<uint8_t>(std::min(y + 1, H - 1));
    const uint8_t* u = unblurred.ptr<uint8_t>(y);
    uint8_t* m = mask.ptr<uint8_t>(y);
    auto pixel = [&](int x) {
      const int l = std::max(x - 1, 0), r = std::min(x + 1, W - 1);
      const int gx = (a[r] - a[l]) + 2 * (b[r] - b[l]) + (c[r] - c[l]);
      const int gy = (c[l] + 2 * c[x] + c[r]) - (a[l] + 2 * a[x] + a[r]);
      const int d = u[x] > b[x] ? u[x] - b[x] : b[x] - u[x];
      m[x] = gx > 10 || gy > 10 || d > 8 ? 255 : 0;
    };
    int x = 0;
    // Column 0 needs the clamped left neighbour, so it is done alone before the vector loop; bands
    // of one or two columns go entirely through the last loop.
    if (W > 2) pixel(x++);
#if CV_SIMD128
    // Columns 1 .. W − 2 read their neighbours without a border rule.
    const cv::v_int16x8 edge = cv::v_setall_s16(10);
    const cv::v_uint8x16 moved = cv::v_setall_u8(8);
    // The right neighbour of the last lane is column x + 16, hence the bound W - 1. With W = 60
    // the blocks start at 1, 17 and 33, and columns 49 to 59 are left to pixel().
    for (; x >= 1 && x + 16 <= W - 1; x += 16) {
      cv::v_int16x8 lo[3][3], hi[3][3];  // row (a b c) × column (left centre right)
      const uint8_t* rows[3] = {a, b, c};
      for (int k = 0; k < 3; ++k)
        for (int d = 0; d < 3; ++d) {
          cv::v_uint16x8 l16, h16;
          cv::v_expand(cv::v_load(rows[k] + x - 1 + d), l16, h16);
          lo[k][d] = cv::v_reinterpret_as_s16(l16);
          hi[k][d] = cv::v_reinterpret_as_s16(h16);
        }
      auto edges = [&](cv::v_int16x8 (&v)[3][3]) {
        const cv::v_int16x8 db = v[1][2] - v[1][0];
        const cv::v_int16x8 gx = (v[0][2] - v[0][0]) + (db + db) + (v[2][2] - v[2][0]);
        const cv::v_int16x8 gy = (v[2][0] + v[2][1] + v[2][1] + v[2][2]) -
                                 (v[0][0] + v[0][1] + v[0][1] + v[0][2]);
        return (gx > edge) | (gy > edge);
      };
      // Comparison lanes are 0 or -1, which saturating packing keeps, so each byte becomes 0 or
      // 255 as in the scalar path.
      const cv::v_uint8x16 e = cv::v_reinterpret_as_u8(cv::v_pack(edges(lo), edges(hi)));
      const cv::v_uint8x16 d = cv::v_absdiff(cv::v_load(u + x), cv::v_load(b + x));
      cv::v_store(m + x, e | (d > moved));
    }
#endif
    for (; x < W; ++x) pixel(x);
  }
}

// Overwrites gx and gy with their thresholded forms, so a caller that still needs the gradients
// must pass copies.
void textureMaskReference(cv::Mat& gx, cv::Mat& gy, const cv::Mat& unblurred,
                          const cv::Mat& blurred, cv::Mat& mask) {
  cv::Mat edges;
  cv::convertScaleAbs(gx, gx, 1, 0);
  cv::convertScaleAbs(gy, gy, 1, 0);
  cv::threshold(gx, gx, 10, 255, cv::THRESH_BINARY);
  cv::threshold(gy, gy, 10, 255, cv::THRESH_BINARY);
  cv::bitwise_or(gx, gy, edges);
  cv::absdiff(unblurred, blurred, mask);
  cv::threshold(mask, mask, 8, 255, cv::THRESH_BINARY);
  cv::bitwise_or(mask, edges, mask);
}

// Builds a summed-area table in one pass, after which any cell costs four reads whatever its size
// or overlap with others. counts is reshaped to match cells.
void countMaskCells(const cv::Mat& mask, const std::vector<std::vector<cv::Rect>>& cells,
                    std::vector<std::vector<float>>& counts) {
  CV_Assert(mask.type() == CV_8UC1);
  const int W = mask.cols, H = mask.rows;
  // sum(y, x): set pixels above row y and left of column x.
  std::vector<int32_t> sum(static_cast<size_t>(H + 1) * static_cast<size_t>(W + 1), 0);
  const size_t stride = static_cast<size_t>(W + 1);
  for (int y = 0; y < H; ++y) {
    const uint8_t* m = mask.ptr<uint8_t>(y);
    const int32_t* up = sum.data() + static_cast<size_t>(y) * stride;
    int32_t* out = sum.data() + static_cast<size_t>(y + 1) * stride;
    int32_t rowSum = 0;
    for (int x = 0; x < W; ++x) {
      rowSum += m[x] != 0 ? 1 : 0;
      out[x + 1] = up[x + 1] + rowSum;
    }
  }
  const cv::Rect band(0, 0, W, H);
  counts.assign(cells.size(), {});
  for (size_t r = 0; r < cells.size(); ++r) {
    counts[r].assign(cells[r].size(), 0.f);
    for (size_t j = 0; j < cells[r].size(); ++j) {
      // Only the part inside the band counts: in a band 60 wide, a cell at x = 50 of width 20
      // shrinks to 10 columns. A cell wholly outside keeps 0.
      const cv::Rect c = cells[r][j] & band;
      if (c.empty()) continue;
      const int32_t* top = sum.data() + static_cast<size_t>(c.y) * stride;
      const int32_t* bottom = sum.data() + static_cast<size_t>(c.y + c.height) * stride;
      // The area above and left of the cell is subtracted twice, so top[c.x] adds it back once.
      const int32_t n = bottom[c.x + c.width] - bottom[c.x] - top[c.x + c.width] + top[c.x];
      counts[r][j] = static_cast<float>(n);
    }
  }
}

// Counts each clipped cell directly on a view of the mask, so overlapping cells scan their shared
// pixels again.
void countMaskCellsReference(const cv::Mat& mask, const std::vector<std::vector<cv::Rect>>& cells,
                             std::vector<std::vector<float>>& counts) {
  const cv::Rect band(0, 0, mask.cols, mask.rows);
  counts.assign(cells.size(), {});
  for (size_t r = 0; r < cells.size(); ++r) {
    counts[r].assign(cells[r].size(), 0.f);
    for (size_t j = 0; j < cells[r].size(); ++j)
      counts[r][j] = static_cast<float>(cv::countNonZero(mask(cells[r][j] & band)));
  }
}

}  // namespace cor
