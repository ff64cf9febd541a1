#include "exporter/road/PlanFusion.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <system_error>
#include <vector>

#include <opencv2/core/hal/intrin.hpp>
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif
#include <opencv2/imgproc.hpp>

#include "ColorConvert/ColorMatrices.h"
#include "TemplateBlender/blend_plan.h"
#include "TemplateBlender/turned_rows.h"
#include "knifebase/ThreadPool.h"
#include "llog/llog.h"
#include "SeamlessBlender/seam_maps.h"
#include "rir/image_fusion2.h"

namespace cor {

namespace {

// Samples a side of each map texel in the lenses' dewarp (the render
// engine draws its dewarp at five times the map size on the GPU and reduces
// it; on the CPU one a texel, at its centre, takes a twenty-fifth of the
// samples: the ratio maps made from them are smooth over many texels, the
// fused panoramas are 52.9 dB from those of two samples a side, and the
// dewarp, whose reads miss the caches, took a third of the fusion's
// processor time with two).
constexpr int kSamples = 1;
// Pixels a side of the cells that share one colour change (a map texel is
// ten of them at 1920 x 960, thirty at 5760 x 2880).
constexpr int kCell = 8;

// The renderer's YUV to RGB of a frame's range on levels (Y − offset,
// U − 128, V − 128), and its inverse.
struct YuvMatrix {
  cv::Matx33d toRgb, toYuv;
  double lumaOffset = 0.0;
};

YuvMatrix MatrixOf(bool fullRange) {
  YuvMatrix m;
  const glm::mat4 full = orxrender::Bt601FullYuvToRgb();
  // glm is column-major: full[c][r].
  const double scale[3] = {fullRange ? 1.0 : 1.1643835, fullRange ? 1.0 : 1.1383928, fullRange ? 1.0 : 1.1383928};
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) m.toRgb(r, c) = double(full[c][r]) * scale[c];
  m.toYuv = m.toRgb.inv();
  m.lumaOffset = fullRange ? 0.0 : 16.0;
  return m;
}

// The change of a ratio triple g (R, G, B) on raw levels: Y' = k0 Y + k1 U +
// k2 V + k3, U' = k4 Y + ... + k7, V' = k8 Y + ... + k11, from the fusion's
// (c + 1) g − 1 on colours in 0..1, that is g c + 255 (g − 1) on levels.
std::array<double, 12> ChangeOf(const YuvMatrix& m, const cv::Vec3d& g) {
  const cv::Matx33d gain = cv::Matx33d::diag(g);
  const cv::Matx33d M = m.toYuv * gain * m.toRgb;
  const cv::Vec3d t = m.toYuv * (255.0 * (g - cv::Vec3d(1.0, 1.0, 1.0)));
  const cv::Vec3d offset(m.lumaOffset, 128.0, 128.0);
  const cv::Vec3d shift = offset + t - M * offset;
  std::array<double, 12> k{};
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) k[size_t(r * 4 + c)] = M(r, c);
    k[size_t(r * 4 + 3)] = shift[r];
  }
  return k;
}

// The change is affine in the ratios: its value at no ratio and its step per
// channel's ratio.
struct ChangeTable {
  float base[12];
  float step[3][12];
};

ChangeTable TableOf(bool fullRange) {
  const YuvMatrix m = MatrixOf(fullRange);
  const std::array<double, 12> zero = ChangeOf(m, cv::Vec3d(0, 0, 0));
  ChangeTable t{};
  for (int i = 0; i < 12; ++i) t.base[i] = float(zero[size_t(i)]);
  for (int c = 0; c < 3; ++c) {
    cv::Vec3d g(0, 0, 0);
    g[c] = 1.0;
    const std::array<double, 12> one = ChangeOf(m, g);
    for (int i = 0; i < 12; ++i) t.step[c][i] = float(one[size_t(i)] - zero[size_t(i)]);
  }
  return t;
}

uint8_t Level(float v) { return cv::saturate_cast<uint8_t>(v); }

// Where a bilinear sample of an 8-bit plane of w x h reads (the edges
// repeated): its rows, columns and fractions.
struct Taps {
  int x0, x1, y0, y1;
  float fx, fy;
};

inline Taps TapsAt(int w, int h, float x, float y) {
  x = std::clamp(x, 0.0f, float(w - 1));
  y = std::clamp(y, 0.0f, float(h - 1));
  Taps t;
  t.x0 = int(x);
  t.y0 = int(y);
  t.x1 = std::min(t.x0 + 1, w - 1);
  t.y1 = std::min(t.y0 + 1, h - 1);
  t.fx = x - float(t.x0);
  t.fy = y - float(t.y0);
  return t;
}

inline float Sample(const uint8_t* plane, int stride, const Taps& t) {
  const uint8_t* r0 = plane + size_t(t.y0) * size_t(stride);
  const uint8_t* r1 = plane + size_t(t.y1) * size_t(stride);
  const float top = float(r0[t.x0]) + t.fx * float(r0[t.x1] - r0[t.x0]);
  const float bottom = float(r1[t.x0]) + t.fx * float(r1[t.x1] - r1[t.x0]);
  return top + t.fy * (bottom - top);
}

// The panorama pixel whose map entry serves each of n samples across a
// side of `size` pixels: the nearest to the sample's centre.
void NearestPixels(int n, int size, std::vector<int>& out) {
  out.resize(size_t(n));
  for (int i = 0; i < n; ++i) out[size_t(i)] = std::min(size - 1, int((i + 0.5) * size / n));
}

// The colour change of one cell (k as ChangeOf) on its luma rows y0..y1 and
// columns x0..x1 (both ends excluded, even starts) and their chroma: every
// value read before any is written.
void ChangeCell(AVFrame& f, int x0, int x1, int y0, int y1, const float* k) {
  uint8_t* Y = f.data[0];
  uint8_t* U = f.data[1];
  uint8_t* V = f.data[2];
  const int ys = f.linesize[0], us = f.linesize[1], vs = f.linesize[2];
  const int cx0 = x0 / 2, cx1 = (x1 + 1) / 2, cy0 = y0 / 2, cy1 = (y1 + 1) / 2;
  // Chroma first, from the original luma of its 2 x 2 pixels.
  float u[kCell / 2][kCell / 2] = {}, v[kCell / 2][kCell / 2] = {};
  for (int cy = cy0; cy < cy1; ++cy) {
    for (int cx = cx0; cx < cx1; ++cx) {
      const int py = 2 * cy, px = 2 * cx;
      const int py1 = std::min(py + 1, f.height - 1), px1 = std::min(px + 1, f.width - 1);
      const float luma = 0.25f * float(Y[py * ys + px] + Y[py * ys + px1] + Y[py1 * ys + px] + Y[py1 * ys + px1]);
      const float cu = float(U[cy * us + cx]), cr = float(V[cy * vs + cx]);
      u[cy - cy0][cx - cx0] = cu;
      v[cy - cy0][cx - cx0] = cr;
      U[cy * us + cx] = Level(k[4] * luma + k[5] * cu + k[6] * cr + k[7]);
      V[cy * vs + cx] = Level(k[8] * luma + k[9] * cu + k[10] * cr + k[11]);
    }
  }
#if CV_SIMD128
  const cv::v_float32x4 k0 = cv::v_setall_f32(k[0]), k1 = cv::v_setall_f32(k[1]), k2 = cv::v_setall_f32(k[2]),
                        k3 = cv::v_setall_f32(k[3]);
#endif
  for (int y = y0; y < y1; ++y) {
    const float* ru = u[y / 2 - cy0];
    const float* rv = v[y / 2 - cy0];
    uint8_t* row = Y + size_t(y) * size_t(ys);
    int x = x0;
#if CV_SIMD128
    // Four pixels at once, each with its column's chroma.
    for (; x + 4 <= x1; x += 4) {
      const int c = x / 2 - cx0;
      const cv::v_float32x4 luma = cv::v_cvt_f32(cv::v_reinterpret_as_s32(cv::v_load_expand_q(row + x)));
      const cv::v_float32x4 cu(ru[c], ru[c], ru[c + 1], ru[c + 1]), cr(rv[c], rv[c], rv[c + 1], rv[c + 1]);
      const cv::v_int32x4 out = cv::v_round(cv::v_fma(k0, luma, cv::v_fma(k1, cu, cv::v_fma(k2, cr, k3))));
      const cv::v_int16x8 wide = cv::v_pack(out, out);
      uint8_t bytes[16];
      cv::v_store(bytes, cv::v_pack_u(wide, wide));
      std::memcpy(row + x, bytes, 4);
    }
#endif
    for (; x < x1; ++x) {
      const int c = x / 2 - cx0;
      row[x] = uint8_t(std::clamp(cvRound(k[0] * float(row[x]) + k[1] * ru[c] + k[2] * rv[c] + k[3]), 0, 255));
    }
  }
}

#if CV_SIMD128
// Each coefficient of a cell's change (k as ChangeOf) in all four lanes.
struct CellChange {
  cv::v_float32x4 k[12];
};

// ChangeCell on `count` whole cells of kCell x kCell pixels side by side
// inside the frame from luma column x0 and row y0 (both even), k[c] the
// change of cell c: a pair of luma rows and their chroma row across all of
// them at a time, four chroma samples and eight pixels a row at once; the
// luma takes the same sums as ChangeCell's vector loop.
static_assert(kCell == 8, "a cell row is two vectors of luma and one of chroma");
void ChangeWholeCells(AVFrame& f, int x0, int y0, int count, const CellChange* k) {
  uint8_t* Y = f.data[0];
  uint8_t* U = f.data[1];
  uint8_t* V = f.data[2];
  const int ys = f.linesize[0], us = f.linesize[1], vs = f.linesize[2];
  const cv::v_float32x4 quarter = cv::v_setall_f32(0.25f);
  const auto bytes4 = [](const uint8_t* p) {
    return cv::v_cvt_f32(cv::v_reinterpret_as_s32(cv::v_load_expand_q(p)));
  };
  const auto store4 = [](uint8_t* p, const cv::v_int32x4& v) {
    const cv::v_int16x8 wide = cv::v_pack(v, v);
    uint8_t out[16];
    cv::v_store(out, cv::v_pack_u(wide, wide));
    std::memcpy(p, out, 4);
  };
  const int cx0 = x0 / 2, cy0 = y0 / 2;
  for (int r = 0; r < kCell / 2; ++r) {
    const int cy = cy0 + r;
    uint8_t* topRow = Y + size_t(2 * cy) * size_t(ys) + x0;
    uint8_t* uRow = U + size_t(cy) * size_t(us) + cx0;
    uint8_t* vRow = V + size_t(cy) * size_t(vs) + cx0;
    for (int c = 0; c < count; ++c) {
      const cv::v_float32x4* K = k[c].k;
      uint8_t* top = topRow + c * kCell;
      uint8_t* bottom = top + ys;
      uint8_t* u = uRow + c * (kCell / 2);
      uint8_t* v = vRow + c * (kCell / 2);
      // The 2 x 2 luma sums of the four chroma samples, from the original luma.
      const cv::v_uint16x8 t = cv::v_load_expand(top), b = cv::v_load_expand(bottom);
      cv::v_uint32x4 tl, th, bl, bh;
      cv::v_expand(t, tl, th);
      cv::v_expand(b, bl, bh);
      const cv::v_uint32x4 lo = tl + bl, hi = th + bh;
      // Pairs of neighbours: (0+1, 2+3 | 4+5, 6+7).
      cv::v_uint32x4 even, odd;
      cv::v_zip(lo, hi, even, odd);  // lo0 hi0 lo1 hi1 | lo2 hi2 lo3 hi3
      cv::v_uint32x4 a, d;
      cv::v_zip(even, odd, a, d);  // lo0 lo2 hi0 hi2 | lo1 lo3 hi1 hi3
      const cv::v_float32x4 luma = quarter * cv::v_cvt_f32(cv::v_reinterpret_as_s32(a + d));
      const cv::v_float32x4 cu = bytes4(u), cr = bytes4(v);
      store4(u, cv::v_round(K[4] * luma + K[5] * cu + K[6] * cr + K[7]));
      store4(v, cv::v_round(K[8] * luma + K[9] * cu + K[10] * cr + K[11]));
      // Each chroma sample's part of its two columns' luma.
      cv::v_float32x4 first, second;
      const cv::v_float32x4 part = cv::v_fma(K[1], cu, cv::v_fma(K[2], cr, K[3]));
      cv::v_zip(part, part, first, second);
      for (uint8_t* row : {top, bottom}) {
        const cv::v_int32x4 left = cv::v_round(cv::v_fma(K[0], bytes4(row), first));
        const cv::v_int32x4 right = cv::v_round(cv::v_fma(K[0], bytes4(row + 4), second));
        const cv::v_int16x8 wide = cv::v_pack(left, right);
        uint8_t out[16];
        cv::v_store(out, cv::v_pack_u(wide, wide));
        std::memcpy(row, out, 8);
      }
    }
  }
}
#endif

#if defined(__x86_64__) && defined(__GNUC__)
#define COR_FUSION_AVX2 1
// ChangeWholeCells on `pairs` pairs of cells side by side (coefficient i of
// cell c at k[i * stride + c], c counted from the first cell), a pair at a
// time in eight lanes: the same products and sums in the same order (no
// fused multiply-add), the same rounding and clamping, so the same bytes.
// Eight rounded values as eight bytes, clamped to 0..255 as the packs do.
__attribute__((target("avx2"))) inline void Store8(uint8_t* p, __m256 v) {
  const __m256i n = _mm256_cvtps_epi32(v);
  const __m256i w = _mm256_packs_epi32(n, n);
  const __m256i b = _mm256_permutevar8x32_epi32(_mm256_packus_epi16(w, w), _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7));
  _mm_storel_epi64(reinterpret_cast<__m128i*>(p), _mm256_castsi256_si128(b));
}

__attribute__((target("avx2"))) inline __m256 Bytes8(const uint8_t* p) {
  return _mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p))));
}

// ((k0 a + k1 b) + k2 c) + k3.
__attribute__((target("avx2"))) inline __m256 Affine3(const __m256* k, __m256 a, __m256 b, __m256 c) {
  return _mm256_add_ps(_mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(k[0], a), _mm256_mul_ps(k[1], b)),
                                     _mm256_mul_ps(k[2], c)),
                       k[3]);
}

__attribute__((target("avx2"))) void ChangeCellPairsAvx2(AVFrame& f, int x0, int y0, int pairs, const float* k,
                                                         size_t stride) {
  uint8_t* Y = f.data[0];
  uint8_t* U = f.data[1];
  uint8_t* V = f.data[2];
  const int ys = f.linesize[0], us = f.linesize[1], vs = f.linesize[2];
  const __m256 quarter = _mm256_set1_ps(0.25f);
  const __m256i ones = _mm256_set1_epi16(1);
  const int cx0 = x0 / 2, cy0 = y0 / 2;
  for (int pair = 0; pair < pairs; ++pair) {
    const size_t c = size_t(2 * pair);
    // Each coefficient of the pair's first cell in the lower four lanes, of
    // its second in the upper four.
    __m256 K[12];
    for (int i = 0; i < 12; ++i)
      K[i] = _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_set1_ps(k[size_t(i) * stride + c])),
                                  _mm_set1_ps(k[size_t(i) * stride + c + 1]), 1);
    const __m256 left0 = _mm256_set1_ps(k[c]), right0 = _mm256_set1_ps(k[c + 1]);
    // The pairs' sixteen rows are read side by side, too many streams for
    // the processor's own prefetch: each row's line kAhead pairs on is
    // fetched as its line begins.
    constexpr int kAhead = 8;
    if (pair % 4 == 0 && pair + kAhead < pairs)
      for (int r = 0; r < kCell / 2; ++r) {
        const int cy = cy0 + r, ahead = int(c) + 2 * kAhead;
        const uint8_t* top = Y + size_t(2 * cy) * size_t(ys) + x0 + ahead * kCell;
        const uint8_t* u = U + size_t(cy) * size_t(us) + cx0 + ahead * (kCell / 2);
        const uint8_t* v = V + size_t(cy) * size_t(vs) + cx0 + ahead * (kCell / 2);
        for (const uint8_t* line : {top, top + ys, u, v})
          _mm_prefetch(reinterpret_cast<const char*>(line), _MM_HINT_T0);
      }
    for (int r = 0; r < kCell / 2; ++r) {
      const int cy = cy0 + r;
      uint8_t* top = Y + size_t(2 * cy) * size_t(ys) + x0 + int(c) * kCell;
      uint8_t* bottom = top + ys;
      uint8_t* u = U + size_t(cy) * size_t(us) + cx0 + int(c) * (kCell / 2);
      uint8_t* v = V + size_t(cy) * size_t(vs) + cx0 + int(c) * (kCell / 2);
      // The 2 x 2 luma sums of the eight chroma samples, in their order.
      const __m256i t = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(top)));
      const __m256i b = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bottom)));
      const __m256 luma = _mm256_mul_ps(quarter, _mm256_cvtepi32_ps(_mm256_madd_epi16(_mm256_add_epi16(t, b), ones)));
      const __m256 cu = Bytes8(u), cr = Bytes8(v);
      Store8(u, Affine3(K + 4, luma, cu, cr));
      Store8(v, Affine3(K + 8, luma, cu, cr));
      // Each chroma sample's part of its two columns' luma, a part a pixel.
      const __m256 part = _mm256_add_ps(_mm256_mul_ps(K[1], cu), _mm256_add_ps(_mm256_mul_ps(K[2], cr), K[3]));
      const __m256 lo = _mm256_unpacklo_ps(part, part), hi = _mm256_unpackhi_ps(part, part);
      const __m256 first = _mm256_permute2f128_ps(lo, hi, 0x20), second = _mm256_permute2f128_ps(lo, hi, 0x31);
      for (uint8_t* row : {top, bottom}) {
        Store8(row, _mm256_add_ps(_mm256_mul_ps(left0, Bytes8(row)), first));
        Store8(row + kCell, _mm256_add_ps(_mm256_mul_ps(right0, Bytes8(row + kCell)), second));
      }
    }
  }
}

bool HasAvx2() {
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
}
#endif


// The colour change (k as ChangeOf, coefficient i at k[i * stride]) of the
// cell whose first pixel shows (x, y) of the unturned panorama: the mixed
// ratio there (the map's texels centred, bilinear, the longitude wrapped)
// through the table.
void ChangeOfCell(const cv::Mat& mixed, const ChangeTable& table, float x, float y, float toMapX, float toMapY,
                float* k, size_t stride) {
  const int mapWidth = mixed.cols, mapHeight = mixed.rows;
  float gx = x * toMapX - 0.5f, gy = y * toMapY - 0.5f;
  gy = std::clamp(gy, 0.0f, float(mapHeight - 1));
  // x lies in (-0.5, W - 0.5]: one wrap at the most.
  if (gx < 0.0f) gx += float(mapWidth);
  if (!(gx < float(mapWidth))) gx -= float(mapWidth);
  const int ix = std::min(int(gx), mapWidth - 1), iy = std::min(int(gy), mapHeight - 2);
  const int ix1 = ix + 1 == mapWidth ? 0 : ix + 1;
  const float fx = gx - float(ix), fy = std::min(gy - float(iy), 1.0f);
  const cv::Vec3f* top = mixed.ptr<cv::Vec3f>(iy);
  const cv::Vec3f* bottom = mixed.ptr<cv::Vec3f>(iy + 1);
  const cv::Vec3f g =
      (1.0f - fy) * ((1.0f - fx) * top[ix] + fx * top[ix1]) + fy * ((1.0f - fx) * bottom[ix] + fx * bottom[ix1]);
  for (int i = 0; i < 12; ++i)
    k[size_t(i) * stride] =
        table.base[i] + g[0] * table.step[0][i] + g[1] * table.step[1][i] + g[2] * table.step[2][i];
}

#if CV_SIMD128
// ChangeOfCell of four cells side by side, a cell a lane: the same
// operations in the same order (products and sums rounded apart), so the
// same values.
void ChangeOfCells4(const cv::Mat& mixed, const ChangeTable& table, const float* x, const float* y, float toMapX,
                  float toMapY, float* k, size_t stride) {
  const int mapWidth = mixed.cols, mapHeight = mixed.rows;
  const cv::v_float32x4 zero = cv::v_setzero_f32(), one = cv::v_setall_f32(1.0f), half = cv::v_setall_f32(0.5f);
  const cv::v_float32x4 width = cv::v_setall_f32(float(mapWidth));
  cv::v_float32x4 gx = cv::v_load(x) * cv::v_setall_f32(toMapX) - half;
  cv::v_float32x4 gy = cv::v_load(y) * cv::v_setall_f32(toMapY) - half;
  gy = cv::v_min(cv::v_max(gy, zero), cv::v_setall_f32(float(mapHeight - 1)));
  gx = cv::v_select(gx < zero, gx + width, gx);
  gx = cv::v_select(gx < width, gx, gx - width);
  const cv::v_int32x4 ix = cv::v_min(cv::v_trunc(gx), cv::v_setall_s32(mapWidth - 1));
  const cv::v_int32x4 iy = cv::v_min(cv::v_trunc(gy), cv::v_setall_s32(mapHeight - 2));
  const cv::v_int32x4 next = ix + cv::v_setall_s32(1);
  const cv::v_int32x4 ix1 = cv::v_select(next == cv::v_setall_s32(mapWidth), cv::v_setzero_s32(), next);
  const cv::v_float32x4 fx = gx - cv::v_cvt_f32(ix), fy = cv::v_min(gy - cv::v_cvt_f32(iy), one);
  int at[3][4];
  cv::v_store(at[0], ix);
  cv::v_store(at[1], ix1);
  cv::v_store(at[2], iy);
  // The four texels of each lane, a channel a vector.
  float texels[4][3][4];
  for (int lane = 0; lane < 4; ++lane) {
    const cv::Vec3f* top = mixed.ptr<cv::Vec3f>(at[2][lane]);
    const cv::Vec3f* bottom = mixed.ptr<cv::Vec3f>(at[2][lane] + 1);
    for (int ch = 0; ch < 3; ++ch) {
      texels[0][ch][lane] = top[at[0][lane]][ch];
      texels[1][ch][lane] = top[at[1][lane]][ch];
      texels[2][ch][lane] = bottom[at[0][lane]][ch];
      texels[3][ch][lane] = bottom[at[1][lane]][ch];
    }
  }
  const cv::v_float32x4 restX = one - fx, restY = one - fy;
  cv::v_float32x4 g[3];
  for (int ch = 0; ch < 3; ++ch) {
    const cv::v_float32x4 upper = restX * cv::v_load(texels[0][ch]) + fx * cv::v_load(texels[1][ch]);
    const cv::v_float32x4 lower = restX * cv::v_load(texels[2][ch]) + fx * cv::v_load(texels[3][ch]);
    g[ch] = restY * upper + fy * lower;
  }
  for (int i = 0; i < 12; ++i)
    cv::v_store(k + size_t(i) * stride, cv::v_setall_f32(table.base[i]) + g[0] * cv::v_setall_f32(table.step[0][i]) +
                                            g[1] * cv::v_setall_f32(table.step[1][i]) +
                                            g[2] * cv::v_setall_f32(table.step[2][i]));
}
#endif

#ifdef COR_FUSION_AVX2
// ChangeOfCells4 of eight cells side by side in eight lanes: the same
// operations in the same order (no fused multiply-add), so the same values.
__attribute__((target("avx2"))) void ChangeOfCells8Avx2(const cv::Mat& mixed, const ChangeTable& table,
                                                        const float* x, const float* y, float toMapX, float toMapY,
                                                        float* k, size_t stride) {
  const int mapWidth = mixed.cols, mapHeight = mixed.rows;
  const __m256 zero = _mm256_setzero_ps(), one = _mm256_set1_ps(1.0f), half = _mm256_set1_ps(0.5f);
  const __m256 width = _mm256_set1_ps(float(mapWidth));
  __m256 gx = _mm256_sub_ps(_mm256_mul_ps(_mm256_loadu_ps(x), _mm256_set1_ps(toMapX)), half);
  __m256 gy = _mm256_sub_ps(_mm256_mul_ps(_mm256_loadu_ps(y), _mm256_set1_ps(toMapY)), half);
  gy = _mm256_min_ps(_mm256_max_ps(gy, zero), _mm256_set1_ps(float(mapHeight - 1)));
  gx = _mm256_blendv_ps(gx, _mm256_add_ps(gx, width), _mm256_cmp_ps(gx, zero, _CMP_LT_OQ));
  gx = _mm256_blendv_ps(_mm256_sub_ps(gx, width), gx, _mm256_cmp_ps(gx, width, _CMP_LT_OQ));
  const __m256i ix = _mm256_min_epi32(_mm256_cvttps_epi32(gx), _mm256_set1_epi32(mapWidth - 1));
  const __m256i iy = _mm256_min_epi32(_mm256_cvttps_epi32(gy), _mm256_set1_epi32(mapHeight - 2));
  const __m256i next = _mm256_add_epi32(ix, _mm256_set1_epi32(1));
  const __m256i ix1 = _mm256_andnot_si256(_mm256_cmpeq_epi32(next, _mm256_set1_epi32(mapWidth)), next);
  const __m256 fx = _mm256_sub_ps(gx, _mm256_cvtepi32_ps(ix));
  const __m256 fy = _mm256_min_ps(_mm256_sub_ps(gy, _mm256_cvtepi32_ps(iy)), one);
  // Each texel's first channel, in floats from the map's start.
  const __m256i rowStep = _mm256_set1_epi32(int(mixed.step[0] / sizeof(float)));
  const __m256i three = _mm256_set1_epi32(3);
  const __m256i top = _mm256_mullo_epi32(iy, rowStep), bottom = _mm256_add_epi32(top, rowStep);
  const __m256i at[4] = {_mm256_add_epi32(top, _mm256_mullo_epi32(ix, three)),
                         _mm256_add_epi32(top, _mm256_mullo_epi32(ix1, three)),
                         _mm256_add_epi32(bottom, _mm256_mullo_epi32(ix, three)),
                         _mm256_add_epi32(bottom, _mm256_mullo_epi32(ix1, three))};
  const float* texels = mixed.ptr<float>(0);
  const __m256 restX = _mm256_sub_ps(one, fx), restY = _mm256_sub_ps(one, fy);
  __m256 g[3];
  for (int ch = 0; ch < 3; ++ch) {
    const __m256i c = _mm256_set1_epi32(ch);
    __m256 t[4];
    for (int i = 0; i < 4; ++i) t[i] = _mm256_i32gather_ps(texels, _mm256_add_epi32(at[i], c), 4);
    const __m256 upper = _mm256_add_ps(_mm256_mul_ps(restX, t[0]), _mm256_mul_ps(fx, t[1]));
    const __m256 lower = _mm256_add_ps(_mm256_mul_ps(restX, t[2]), _mm256_mul_ps(fx, t[3]));
    g[ch] = _mm256_add_ps(_mm256_mul_ps(restY, upper), _mm256_mul_ps(fy, lower));
  }
  for (int i = 0; i < 12; ++i) {
    __m256 v = _mm256_add_ps(_mm256_set1_ps(table.base[i]), _mm256_mul_ps(g[0], _mm256_set1_ps(table.step[0][i])));
    v = _mm256_add_ps(v, _mm256_mul_ps(g[1], _mm256_set1_ps(table.step[1][i])));
    v = _mm256_add_ps(v, _mm256_mul_ps(g[2], _mm256_set1_ps(table.step[2][i])));
    _mm256_storeu_ps(k + size_t(i) * stride, v);
  }
}
#endif

// A lens's fine samples i0..i1 (end excluded) of a row, through the
// map row (the nearest panorama pixel's map entry, the planes sampled
// bilinearly), as the renderer's dewarp draws them. One function for every
// sample, so a sample made beside the seam step and one made after it come
// out the same. The samples' reads are scattered over the map row and the
// frame and miss the caches: a chunk's taps are found first and their rows
// fetched ahead, then sampled, so that the misses overlap.
__attribute__((noinline)) void DewarpSamples(const AVFrame& lenses, const cv::Vec2f* mapRow, const int* columns,
                                             int i0, int i1, const float* toRgb, float lumaOffset, uint8_t* out) {
  const int w = lenses.width, h = lenses.height;
  constexpr int kChunk = 16;
  Taps luma[kChunk], chroma[kChunk];
  const auto fetch = [](const uint8_t* plane, int stride, const Taps& t) {
    __builtin_prefetch(plane + size_t(t.y0) * size_t(stride) + t.x0);
    __builtin_prefetch(plane + size_t(t.y1) * size_t(stride) + t.x0);
  };
  for (int i = i0; i < std::min(i1, i0 + kChunk); ++i) __builtin_prefetch(mapRow + columns[i]);
  for (int c0 = i0; c0 < i1; c0 += kChunk) {
    const int n = std::min(kChunk, i1 - c0);
    // The next chunk's map entries.
    for (int i = c0 + kChunk; i < std::min(i1, c0 + 2 * kChunk); ++i) __builtin_prefetch(mapRow + columns[i]);
    for (int j = 0; j < n; ++j) {
      // Texture coordinates of the whole frame, as the renderer samples
      // them (pixel centres at (i + 0.5) / size); both chroma planes at the
      // same place.
      const cv::Vec2f at = mapRow[columns[c0 + j]];
      luma[j] = TapsAt(w, h, at[0] * float(w) - 0.5f, at[1] * float(h) - 0.5f);
      chroma[j] = TapsAt(w / 2, h / 2, at[0] * float(w / 2) - 0.5f, at[1] * float(h / 2) - 0.5f);
      fetch(lenses.data[0], lenses.linesize[0], luma[j]);
      fetch(lenses.data[1], lenses.linesize[1], chroma[j]);
      fetch(lenses.data[2], lenses.linesize[2], chroma[j]);
    }
    for (int j = 0; j < n; ++j) {
      const float y = Sample(lenses.data[0], lenses.linesize[0], luma[j]) - lumaOffset;
      const float u = Sample(lenses.data[1], lenses.linesize[1], chroma[j]) - 128.0f;
      const float v = Sample(lenses.data[2], lenses.linesize[2], chroma[j]) - 128.0f;
      uint8_t* px = out + 3 * (c0 + j);
      for (int c = 0; c < 3; ++c)
        px[2 - c] = Level(toRgb[3 * c] * y + toRgb[3 * c + 1] * u + toRgb[3 * c + 2] * v);
    }
  }
}

// fn(a, b) for the parts of the spans keep[0..nk) inside (inside) or
// outside the spans cut[0..nc) (each list rising, its spans apart).
template <class Fn>
void CutSpans(const std::pair<int, int>* keep, int nk, const std::pair<int, int>* cut, int nc, bool inside,
              Fn&& fn) {
  int c = 0;
  for (int k = 0; k < nk; ++k) {
    int a = keep[k].first;
    const int b = keep[k].second;
    while (c < nc && cut[c].second <= a) ++c;
    for (int d = c; d < nc && cut[d].first < b; ++d) {
      if (inside)
        fn(std::max(a, cut[d].first), std::min(b, cut[d].second));
      else if (cut[d].first > a)
        fn(a, cut[d].first);
      a = std::max(a, cut[d].second);
    }
    if (!inside && a < b) fn(a, b);
  }
}

}  // namespace

PlanFusion::PlanFusion(int mapWidth, int mapHeight)
    : mapWidth_(std::max(mapWidth, 2)),
      mapHeight_(std::max(mapHeight, 2)),
      module_(std::make_unique<rir::ImageFusion2>(rir::kComputeCpu, rir::MGP)) {
  // The ratio maps are made on the fusion's worker beside the blend, which
  // keeps every processor busy: handed out to OpenCV's workers, the map's
  // small steps cost more in their wake-ups and spinning than in their work.
  module_->SetOneThread(true);
  // An export's frames follow each other: each solve starts from the last.
  module_->SetWarmStart(true);
}

PlanFusion::~PlanFusion() { Wait(); }

void PlanFusion::Layout(const AVFrame& lenses, int panoramaWidth, int panoramaHeight) {
  const YuvMatrix m = MatrixOf(lenses.color_range == AVCOL_RANGE_JPEG);
  for (int i = 0; i < 9; ++i) toRgb_[i] = float(m.toRgb(i / 3, i % 3));
  lumaOffset_ = float(m.lumaOffset);
  const int fineWidth = kSamples * mapWidth_, fineHeight = kSamples * mapHeight_;
  // (Samples the module never reads may stay unmade: black, not stale heap.)
  for (cv::Mat& fine : fine_)
    if (fine.rows != fineHeight || fine.cols != fineWidth || fine.type() != CV_8UC3)
      fine = cv::Mat::zeros(fineHeight, fineWidth, CV_8UC3);
  if (needStart_.size() != size_t(2 * fineHeight) + 1) {
    // Until the module tells which it reads: every sample.
    needStart_.resize(size_t(2 * fineHeight) + 1);
    need_.assign(size_t(2 * fineHeight), {0, fineWidth});
    for (int row = 0; row <= 2 * fineHeight; ++row) needStart_[size_t(row)] = row;
  }
  weights_.create(mapHeight_, mapWidth_, CV_32FC1);
  NearestPixels(fineWidth, panoramaWidth, columns_);
  NearestPixels(fineHeight, panoramaHeight, rows_);
  NearestPixels(mapWidth_, panoramaWidth, texelColumns_);
  NearestPixels(mapHeight_, panoramaHeight, texelRows_);
}

void PlanFusion::Early(const AVFrame& lenses, const cv::Mat& lens0, const cv::Mat& lens1,
                       const BlendZoneRuns* zone0, const BlendZoneRuns* zone1) {
  Layout(lenses, lens0.cols, lens0.rows);
  const int fineWidth = kSamples * mapWidth_, fineHeight = kSamples * mapHeight_;
  // Per fine row of each lens, the spans of its samples whose map entries
  // lie in a run the seam step may rewrite (a lens without its runs: the
  // whole row).
  redoStart_.assign(size_t(2 * fineHeight) + 1, 0);
  redo_.clear();
  for (int row = 0; row < 2 * fineHeight; ++row) {
    const int lens = row / fineHeight, j = row % fineHeight;
    const BlendZoneRuns* zone = lens == 0 ? zone0 : zone1;
    const int r = rows_[size_t(j)];
    if (!zone || zone->rowStart.size() != size_t(zone->rows) + 1 || zone->cols != lens0.cols ||
        zone->rows > lens0.rows) {
      redo_.emplace_back(0, fineWidth);
    } else if (r < zone->rows) {
      for (int k = zone->rowStart[size_t(r)]; k < zone->rowStart[size_t(r) + 1]; ++k) {
        const BlendZoneRun& run = zone->runs[size_t(k)];
        // The samples whose columns lie in [first, end) (columns_ rises).
        const int i0 = int(std::lower_bound(columns_.begin(), columns_.end(), run.first) - columns_.begin());
        const int i1 = int(std::lower_bound(columns_.begin(), columns_.end(), run.end) - columns_.begin());
        if (i0 >= i1) continue;
        if (redo_.size() > size_t(redoStart_[size_t(row)]) && redo_.back().second >= i0)
          redo_.back().second = std::max(redo_.back().second, i1);
        else
          redo_.emplace_back(i0, i1);
      }
    }
    redoStart_[size_t(row) + 1] = int(redo_.size());
  }
  // The samples between those spans, from the maps as they stand before
  // the seam step (it leaves these entries as they are). This runs on the
  // worker beside the seam step and the blend, which keep every processor
  // busy: the rows are taken here one after another (shared out, the
  // helpers' hand-offs and spinning cost more processor time than the
  // dewarp itself).
  for (int row = 0; row < 2 * fineHeight; ++row) {
    const int lens = row / fineHeight, j = row % fineHeight;
    const cv::Vec2f* mapRow = (lens == 0 ? lens0 : lens1).ptr<cv::Vec2f>(rows_[size_t(j)]);
    uint8_t* out = fine_[lens].ptr<uint8_t>(j);
    CutSpans(NeedOf(row), NeedCount(row), RedoOf(row), RedoCount(row), false, [&](int a, int b) {
      DewarpSamples(lenses, mapRow, columns_.data(), a, b, toRgb_, lumaOffset_, out);
    });
  }
}

bool PlanFusion::Ratios(const AVFrame& lenses, const cv::Mat& lens0, const cv::Mat& lens1, const cv::Mat& lens0Weight,
                        int panoramaWidth, int panoramaHeight, bool early, std::string& error) {
  if (!module_->hasBackend()) {
    error = "image fusion: no CPU back end";
    return false;
  }
  if (!initialised_) {
    const rir::Status status = module_->Init(mapWidth_, mapHeight_);
    if (!status.ok()) {
      error = "image fusion: the fusion module refused the map size";
      return false;
    }
    initialised_ = true;
  }
  if (!early) Layout(lenses, panoramaWidth, panoramaHeight);
  const int fineWidth = kSamples * mapWidth_, fineHeight = kSamples * mapHeight_;
  if (!needKnown_) {
    needKnown_ = true;
    cv::Mat read[2];
    if (module_->InputsRead(read[0], read[1]) && read[0].size() == cv::Size(mapWidth_, mapHeight_) &&
        read[1].size() == read[0].size() && read[0].type() == CV_8UC1 && read[1].type() == CV_8UC1) {
      // Per fine row, the spans of samples in texels the module reads.
      need_.clear();
      needStart_.assign(size_t(2 * fineHeight) + 1, 0);
      for (int row = 0; row < 2 * fineHeight; ++row) {
        const int lens = row / fineHeight, j = row % fineHeight;
        const uint8_t* texels = read[lens].ptr<uint8_t>(j / kSamples);
        for (int i = 0; i < fineWidth; ++i) {
          if (!texels[i / kSamples]) continue;
          if (need_.size() > size_t(needStart_[size_t(row)]) && need_.back().second == i)
            need_.back().second = i + 1;
          else
            need_.emplace_back(i, i + 1);
        }
        needStart_[size_t(row) + 1] = int(need_.size());
      }
    }
  }
  // Both lenses through their maps, then reduced to the map size, and lens
  // 0's weight at each texel. After an early dewarp only the samples whose
  // entries the seam step may have rewritten are made. Without one the rows
  // are shared out (the whole dewarp); after one they are few, and taken
  // here on the worker beside the blend's last pass.
  const auto body = [&](const cv::Range& rows) {
    for (int row = rows.start; row < rows.end; ++row) {
      if (row >= 2 * fineHeight) {
        const int j = row - 2 * fineHeight;
        const float* weight = lens0Weight.ptr<float>(texelRows_[size_t(j)]);
        float* out = weights_.ptr<float>(j);
        for (int i = 0; i < mapWidth_; ++i) out[i] = std::clamp(weight[texelColumns_[size_t(i)]], 0.0f, 1.0f);
        continue;
      }
      const int lens = row / fineHeight, j = row % fineHeight;
      const cv::Vec2f* mapRow = (lens == 0 ? lens0 : lens1).ptr<cv::Vec2f>(rows_[size_t(j)]);
      uint8_t* out = fine_[lens].ptr<uint8_t>(j);
      const auto dewarp = [&](int a, int b) {
        DewarpSamples(lenses, mapRow, columns_.data(), a, b, toRgb_, lumaOffset_, out);
      };
      if (!early) {
        for (int k = needStart_[size_t(row)]; k < needStart_[size_t(row) + 1]; ++k)
          dewarp(need_[size_t(k)].first, need_[size_t(k)].second);
        continue;
      }
      CutSpans(NeedOf(row), NeedCount(row), RedoOf(row), RedoCount(row), true, dewarp);
    }
  };
  const cv::Range all(0, 2 * fineHeight + mapHeight_);
  if (early)
    body(all);
  else
    cv::parallel_for_(all, body);
  for (int lens = 0; lens < 2; ++lens)
    cv::resize(fine_[lens], small_[lens], cv::Size(mapWidth_, mapHeight_), 0, 0, cv::INTER_AREA);
  const rir::Status status = module_->GetRatioMap(small_[0], small_[1], ratio_[0], ratio_[1]);
  if (!status.ok()) {
    error = "image fusion: the ratio maps failed";
    return false;
  }
  for (const cv::Mat& r : ratio_) {
    if (r.type() != CV_32FC3 || r.cols != mapWidth_ || r.rows != mapHeight_) {
      error = "image fusion: a ratio map is not CV_32FC3 of the map size";
      return false;
    }
  }
  // Each texel's pair mixed by lens 0's weight there, in R G B order.
  mixed_.create(mapHeight_, mapWidth_, CV_32FC3);
  ++ratiosMade_;
  madeFor_ = lens0.size();
  madeRange_ = int(lenses.color_range);
  for (int j = 0; j < mapHeight_; ++j) {
    const float* weight = weights_.ptr<float>(j);
    const cv::Vec3f* g0 = ratio_[0].ptr<cv::Vec3f>(j);
    const cv::Vec3f* g1 = ratio_[1].ptr<cv::Vec3f>(j);
    cv::Vec3f* out = mixed_.ptr<cv::Vec3f>(j);
    for (int i = 0; i < mapWidth_; ++i) {
      const float a = weight[i];
      const cv::Vec3f g = a * g0[i] + (1.0f - a) * g1[i];
      out[i] = cv::Vec3f(g[2], g[1], g[0]);
    }
  }
  return true;
}

bool PlanFusion::Reuses(const AVFrame& lenses, const cv::Mat& lens0) const {
  return prepared_ % kRatiosEvery != 0 && !mixed_.empty() && madeFor_ == lens0.size() &&
         madeRange_ == int(lenses.color_range);
}

void PlanFusion::Start(const AVFrame& lenses, const cv::Mat& lens0, const cv::Mat& lens1, const BlendZoneRuns* zone0,
                       const BlendZoneRuns* zone1) {
  Wait();
  early_ = {};
  if (Reuses(lenses, lens0)) return;
  if (lens0.type() != CV_32FC2 || lens1.type() != CV_32FC2 || lens0.size() != lens1.size() || lens0.empty())
    return;
  auto early = [this, frame = lenses, lens0, lens1, zone0, zone1] { Early(frame, lens0, lens1, zone0, zone1); };
  try {
    if (!worker_) worker_ = std::make_unique<ThreadPool>(1, "plan fusion");
    started_ = worker_->enqueue(early);
  } catch (const std::system_error&) {
    // No thread to spare: Prepare dewarps the whole.
    return;
  }
  early_ = {lenses.data[0], lens0.data, lens1.data, lens0.step[0], lens1.step[0], lens0.cols, lens0.rows};
}

bool PlanFusion::Prepare(const AVFrame& lenses, const cv::Mat& lens0, const cv::Mat& lens1,
                         const cv::Mat& lens0Weight, std::string& error) {
  if (lens0.type() != CV_32FC2 || lens1.type() != CV_32FC2 || lens0.size() != lens1.size() ||
      lens0Weight.size() != lens0.size() || lens0.empty()) {
    error = "image fusion: the blend plan's maps do not fit its panorama";
    return false;
  }
  // (The dewarp Start began runs on, ahead on the same worker.)
  if (pending_.valid()) pending_.wait();
  panoramaWidth_ = lens0.cols;
  panoramaHeight_ = lens0.rows;
  const bool reuse = Reuses(lenses, lens0);
  ++prepared_;
  if (reuse) {
    early_ = {};
    return true;
  }
  // The samples made beside the seam step serve where they came from this
  // frame and these very maps.
  const EarlyMaps now{lenses.data[0], lens0.data, lens1.data, lens0.step[0], lens1.step[0], lens0.cols, lens0.rows};
  const bool early = started_.valid() && early_.frame && early_ == now;
  early_ = {};
  // A frame whose ratio maps fail keeps the last ones, as the render
  // engine's textures do (none at first: the frame stays as blended). The
  // module takes one thread: it runs beside the blend's last pass.
  auto ratios = [this, frame = lenses, lens0, lens1, lens0Weight, early] {
    std::string why;
    if (!Ratios(frame, lens0, lens1, lens0Weight, panoramaWidth_, panoramaHeight_, early, why))
      LLOG(ERROR) << why << "; the last ratio maps stay";
  };
  try {
    if (!worker_) worker_ = std::make_unique<ThreadPool>(1, "plan fusion");
    pending_ = worker_->enqueue(ratios);
  } catch (const std::system_error&) {
    // No thread to spare: made here, after the early part.
    if (started_.valid()) started_.get();
    ratios();
  }
  return true;
}

void PlanFusion::Wait() {
  if (started_.valid()) started_.wait();
  if (pending_.valid()) pending_.wait();
}

bool PlanFusion::Apply(const float* turn, AVFrame& panorama, std::string& error, const RowRunner& runRows) {
  const int W = panorama.width, H = panorama.height;
  // (A failure on the worker comes out here.)
  if (started_.valid()) started_.get();
  if (pending_.valid()) pending_.get();
  if (W != panoramaWidth_ || H != panoramaHeight_) {
    error = "image fusion: the blend plan's maps do not fit its panorama";
    return false;
  }
  keptCellChanges_ = false;
  if (mixed_.empty()) return true;
  const ChangeTable table = TableOf(panorama.color_range == AVCOL_RANGE_JPEG);
  static constexpr float kIdentity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  const int cellCols = (W + kCell - 1) / kCell, cellRows = (H + kCell - 1) / kCell;
  const bool vector = BlendPlan::vectorRowsAllowed();
  // The cells' changes of the last frame serve again where the ratios, the
  // turn, the panorama and its range are the same (an unturned or steadily
  // turned sequence's frame between two makings), unless they would take
  // too much memory.
  const size_t cells = static_cast<size_t>(cellCols);
  const size_t kept = 12 * cells * static_cast<size_t>(cellRows);
  CellChangesKey key;
  key.ratios = ratiosMade_;
  key.turned = turn != nullptr;
  if (turn) std::copy(turn, turn + 9, key.turn.begin());
  key.width = W;
  key.height = H;
  key.range = int(panorama.color_range);
  key.vector = vector;
  const bool keep = kept * sizeof(float) <= kMaxKeptChanges;
  const bool same = keep && cellChangesKey_ == key && cellChanges_.size() == kept;
  keptCellChanges_ = same;
  cellChangesKey_ = {};
  if (keep)
    cellChanges_.resize(kept);
  else
    std::vector<float>().swap(cellChanges_);
  // Where each cell's first pixel shows the unturned panorama.
  TurnedRows turned;
  if (!same) turned.prepare(turn ? turn : kIdentity, cellCols, float(kCell), float(kCell), W, H);
  const float toMapX = float(mapWidth_) / float(W), toMapY = float(mapHeight_) / float(H);
  const auto cellRowsOf = [&](const cv::Range& rows) {
    std::vector<float> xs, ys;
    if (!same) {
      xs.resize(cells);
      ys.resize(cells);
    }
    // Coefficient i of cell c at i * cellCols + c.
    std::vector<float> own;
    if (!keep) own.resize(12 * cells);
#if CV_SIMD128
    // (Sized to the cells the four-lane sweep takes: none or one beside the
    // eight-lane one.)
    std::vector<CellChange> vks;
#endif
    for (int r = rows.start; r < rows.end; ++r) {
      float* ks = keep ? cellChanges_.data() + 12 * cells * size_t(r) : own.data();
      const int y0 = r * kCell, y1 = std::min(y0 + kCell, H);
      int c = same ? cellCols : 0;
      if (!same) turned.row(r, xs.data(), ys.data(), vector);
#ifdef COR_FUSION_AVX2
      if (vector && HasAvx2())
        for (; c + 8 <= cellCols; c += 8)
          ChangeOfCells8Avx2(mixed_, table, xs.data() + c, ys.data() + c, toMapX, toMapY, ks + c, cells);
#endif
#if CV_SIMD128
      if (vector)
        for (; c + 4 <= cellCols; c += 4)
          ChangeOfCells4(mixed_, table, xs.data() + c, ys.data() + c, toMapX, toMapY, ks + c, cells);
#endif
      for (; c < cellCols; ++c)
        ChangeOfCell(mixed_, table, xs[size_t(c)], ys[size_t(c)], toMapX, toMapY, ks + c, cells);
      c = 0;
#if CV_SIMD128
      // The whole cells of the row in one sweep (cells of kCell columns
      // from column 0: all but a narrower last one).
      if (y1 - y0 == kCell) {
        const int whole = W / kCell;
        int first = 0;
#ifdef COR_FUSION_AVX2
        if (HasAvx2()) {
          ChangeCellPairsAvx2(panorama, 0, y0, whole / 2, ks, cells);
          first = whole / 2 * 2;
        }
#endif
        if (vks.size() < size_t(whole - first)) vks.resize(size_t(whole - first));
        for (int i = first; i < whole; ++i)
          for (int j = 0; j < 12; ++j)
            vks[size_t(i - first)].k[j] = cv::v_setall_f32(ks[size_t(j) * cells + size_t(i)]);
        ChangeWholeCells(panorama, first * kCell, y0, whole - first, vks.data());
        c = whole;
      }
#endif
      for (; c < cellCols; ++c) {
        const int x0 = c * kCell, x1 = std::min(x0 + kCell, W);
        float k[12];
        for (int j = 0; j < 12; ++j) k[j] = ks[size_t(j) * cells + size_t(c)];
        ChangeCell(panorama, x0, x1, y0, y1, k);
      }
    }
  };
  if (runRows)
    runRows(cellRows, [&](int first, int end) { cellRowsOf(cv::Range(first, end)); });
  else
    cv::parallel_for_(cv::Range(0, cellRows), cellRowsOf);
  if (keep) cellChangesKey_ = key;
  return true;
}

}  // namespace cor
