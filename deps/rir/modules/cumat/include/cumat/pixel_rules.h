// Per-pixel rules of the GPU matrix primitives: saturation, rounding, border
// replication, resampling and filter taps. The device kernels and the host
// code (tests, CPU fall-backs) call the same functions, so both compute the
// same arithmetic. Plain C++ without CUDA; __host__ __device__ under nvcc.
// Multi-term sums use fmaf, which is exact-rounded on host and device alike.
#pragma once

#include <math.h>

#include <cstddef>
#include <cstdint>
#include <type_traits>

#if defined(__CUDACC__)
#define CUMAT_HD __host__ __device__ inline
#else
#define CUMAT_HD inline
#endif

namespace rir {
namespace pixel {

// ---- saturation and rounding ----------------------------------------------

template <typename T>
struct Range;
template <>
struct Range<uint8_t> {
  static constexpr int64_t lo = 0, hi = 255;
};
template <>
struct Range<uint16_t> {
  static constexpr int64_t lo = 0, hi = 65535;
};
template <>
struct Range<int16_t> {
  static constexpr int64_t lo = -32768, hi = 32767;
};

CUMAT_HD int Clamp(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

template <typename T>
CUMAT_HD T SaturateInt(int64_t v) {
  return static_cast<T>(v < Range<T>::lo ? Range<T>::lo : (v > Range<T>::hi ? Range<T>::hi : v));
}

// Integer result scaled by 2^-sf (sf > 0 rounds to nearest, ties to even).
CUMAT_HD int64_t ScaleSfs(int64_t v, int sf) {
  if (sf == 0) return v;
  if (sf < 0) return v * (int64_t(1) << -sf);
  int64_t q = v >> sf;
  const int64_t rem = v - q * (int64_t(1) << sf);
  const int64_t half = int64_t(1) << (sf - 1);
  if (rem > half || (rem == half && (q & 1))) ++q;
  return q;
}

// A float result stored in T: unchanged for float; for integers saturated and
// either rounded to nearest with halves away from zero (NPP_RND_FINANCIAL) or
// truncated toward zero; NaN gives 0.
template <typename T, bool kRound>
CUMAT_HD T StoreFloat(float v) {
  if constexpr (std::is_same_v<T, float>) {
    return v;
  } else {
    if (!(v == v)) return T(0);
    if (v <= float(Range<T>::lo)) return static_cast<T>(Range<T>::lo);
    if (v >= float(Range<T>::hi)) return static_cast<T>(Range<T>::hi);
    return static_cast<T>(static_cast<int>(kRound ? roundf(v) : v));
  }
}

template <typename T>
CUMAT_HD T FromFloat(float v) {
  return StoreFloat<T, true>(v);
}

// Truncating store of the separable filter.
template <typename T>
CUMAT_HD T TruncFromFloat(float v) {
  return StoreFloat<T, false>(v);
}

// ---- arithmetic (integer: exact result scaled by 2^-sf, saturated) -------

struct AddOp {
  template <typename T>
  CUMAT_HD T operator()(T a, T b, int sf) const {
    if constexpr (std::is_same_v<T, float>) return a + b;
    else return SaturateInt<T>(ScaleSfs(int64_t(a) + int64_t(b), sf));
  }
};
struct SubOp {  // a - b
  template <typename T>
  CUMAT_HD T operator()(T a, T b, int sf) const {
    if constexpr (std::is_same_v<T, float>) return a - b;
    else return SaturateInt<T>(ScaleSfs(int64_t(a) - int64_t(b), sf));
  }
};
struct MulOp {
  template <typename T>
  CUMAT_HD T operator()(T a, T b, int sf) const {
    if constexpr (std::is_same_v<T, float>) return a * b;
    else return SaturateInt<T>(ScaleSfs(int64_t(a) * int64_t(b), sf));
  }
};

// ---- depth conversion: values keep their numeric value, then saturate ------

template <typename Ts, typename Td>
CUMAT_HD Td Convert(Ts v) {
  if constexpr (std::is_same_v<Td, float>) return static_cast<float>(v);
  else if constexpr (std::is_same_v<Ts, float>) return FromFloat<Td>(v);
  else return SaturateInt<Td>(int64_t(v));
}

// ---- colour ------------------------------------------------------------------

// Luma weights of ITU-R BT.709.
constexpr float kLumaR = 0.2126f;
constexpr float kLumaG = 0.7152f;
constexpr float kLumaB = 0.0722f;

// Grey of three channels with weights w[0..2] (RGB order: 0.2126, 0.7152,
// 0.0722; BGR order: the weights reversed).
template <typename T>
CUMAT_HD T Gray(T c0, T c1, T c2, float w0, float w1, float w2) {
  return FromFloat<T>(fmaf(w0, float(c0), fmaf(w1, float(c1), w2 * float(c2))));
}

// ---- image access with border replication ------------------------------------

template <typename T>
CUMAT_HD T At(const T* data, size_t step, int x, int y, int channels, int c) {
  return reinterpret_cast<const T*>(reinterpret_cast<const char*>(data) + size_t(y) * step)
      [size_t(x) * channels + c];
}

template <typename T>
CUMAT_HD T AtClamped(const T* data, size_t step, int width, int height, int x, int y, int channels,
                     int c) {
  return At(data, step, Clamp(x, 0, width - 1), Clamp(y, 0, height - 1), channels, c);
}

// ---- resize (the whole source onto the whole destination) --------------------

// Interpolation modes (the values of the GPU image library).
constexpr int kInterNN = 1;
constexpr int kInterLinear = 2;
constexpr int kInterSuper = 8;
constexpr int kInterLanczos = 16;

// Bilinear at pixel centres: src = (dst + 0.5) * scale - 0.5, edges replicated.
template <typename T>
CUMAT_HD float ResizeLinear(const T* src, size_t step, int sw, int sh, int channels, int c, int dx,
                            int dy, float scaleX, float scaleY) {
  float fx = (float(dx) + 0.5f) * scaleX - 0.5f;
  float fy = (float(dy) + 0.5f) * scaleY - 0.5f;
  if (fx < 0.f) fx = 0.f;
  if (fy < 0.f) fy = 0.f;
  const int x0 = int(floorf(fx));
  const int y0 = int(floorf(fy));
  const float wx = fx - float(x0);
  const float wy = fy - float(y0);
  const float v00 = float(AtClamped(src, step, sw, sh, x0, y0, channels, c));
  const float v01 = float(AtClamped(src, step, sw, sh, x0 + 1, y0, channels, c));
  const float v10 = float(AtClamped(src, step, sw, sh, x0, y0 + 1, channels, c));
  const float v11 = float(AtClamped(src, step, sw, sh, x0 + 1, y0 + 1, channels, c));
  const float top = fmaf(wx, v01, (1.f - wx) * v00);
  const float bottom = fmaf(wx, v11, (1.f - wx) * v10);
  return fmaf(wy, bottom, (1.f - wy) * top);
}

// Nearest neighbour: src = floor(dst * (source size / destination size)).
CUMAT_HD int NearestIndex(int d, double invScale, int size) {
  const int s = int(floor(double(d) * invScale));
  return s < size - 1 ? s : size - 1;
}

// Super-sampling: the mean of the source area under the destination pixel,
// partial pixels weighted by their covered fraction.
template <typename T>
CUMAT_HD float ResizeArea(const T* src, size_t step, int sw, int sh, int channels, int c, int dx,
                          int dy, double scaleX, double scaleY) {
  const double x0 = dx * scaleX, x1 = fmin(x0 + scaleX, double(sw));
  const double y0 = dy * scaleY, y1 = fmin(y0 + scaleY, double(sh));
  double sum = 0.0;
  for (int y = int(floor(y0)); y < int(ceil(y1)); ++y) {
    const double wy = fmin(double(y + 1), y1) - fmax(double(y), y0);
    double row = 0.0;
    for (int x = int(floor(x0)); x < int(ceil(x1)); ++x) {
      const double wx = fmin(double(x + 1), x1) - fmax(double(x), x0);
      row = fma(wx, double(AtClamped(src, step, sw, sh, x, y, channels, c)), row);
    }
    sum = fma(wy, row, sum);
  }
  return float(sum / ((x1 - x0) * (y1 - y0)));
}

// Lanczos window of three lobes.
CUMAT_HD float Lanczos3(float t) {
  if (t == 0.f) return 1.f;
  if (t <= -3.f || t >= 3.f) return 0.f;
  if (t == floorf(t)) return 0.f;  // zeros of the window at whole offsets
  const float kPi = 3.14159265358979f;
  const float p = kPi * t;
  return 3.f * sinf(p) * sinf(p / 3.f) / (p * p);
}

template <typename T>
CUMAT_HD float ResizeLanczos(const T* src, size_t step, int sw, int sh, int channels, int c, int dx,
                             int dy, float scaleX, float scaleY) {
  const float fx = (float(dx) + 0.5f) * scaleX - 0.5f;
  const float fy = (float(dy) + 0.5f) * scaleY - 0.5f;
  const int bx = int(floorf(fx)) - 2;
  const int by = int(floorf(fy)) - 2;
  float wxs[6], wys[6], sx = 0.f, sy = 0.f;
  for (int i = 0; i < 6; ++i) {
    wxs[i] = Lanczos3(fx - float(bx + i));
    wys[i] = Lanczos3(fy - float(by + i));
    sx += wxs[i];
    sy += wys[i];
  }
  float sum = 0.f;
  for (int j = 0; j < 6; ++j) {
    float row = 0.f;
    for (int i = 0; i < 6; ++i)
      row = fmaf(wxs[i], float(AtClamped(src, step, sw, sh, bx + i, by + j, channels, c)), row);
    sum = fmaf(wys[j], row, sum);
  }
  return sum / (sx * sy);
}

// ---- Gaussian filters ----------------------------------------------------------

constexpr int kMaxFixedMask = 15;

// Fixed square mask of the library's Gaussian filter (size 3 to 15, odd),
// row-major into mask[size * size]; false for other sizes. 3 x 3 is the
// binomial mask / 16, 5 x 5 the integer mask / 571; the larger masks sample a
// Gaussian of sigma = 0.4 + (size / 2) * 0.6 and are normalised to sum 1.
inline bool FixedGaussMask(int size, float* mask) {
  if (size == 3) {
    const float k[3] = {1.f, 2.f, 1.f};
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 3; ++x) mask[y * 3 + x] = k[y] * k[x] / 16.f;
    return true;
  }
  if (size == 5) {
    const int k[25] = {2,  7,  12, 7,  2,  7, 31, 52, 31, 7,  12, 52, 127,
                       52, 12, 7,  31, 52, 31, 7, 2,  7,  12, 7,  2};
    for (int i = 0; i < 25; ++i) mask[i] = float(k[i]) / 571.f;
    return true;
  }
  if (size < 7 || size > kMaxFixedMask || size % 2 == 0) return false;
  const float sigma = 0.4f + float(size / 2) * 0.6f;
  float k[kMaxFixedMask];
  float sum = 0.f;
  for (int i = 0; i < size; ++i) {
    const float l = float(i - size / 2);
    k[i] = expf(-(l * l) / (2.f * sigma * sigma));
    sum += k[i];
  }
  for (int i = 0; i < size; ++i) k[i] /= sum;
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) mask[y * size + x] = k[y] * k[x];
  return true;
}

// One output sample of a square mask with replicated borders.
template <typename T>
CUMAT_HD T MaskFilter(const T* src, size_t step, int width, int height, int channels, int c, int x,
                      int y, const float* mask, int size) {
  const int r = size / 2;
  float acc = 0.f;
  for (int j = 0; j < size; ++j)
    for (int i = 0; i < size; ++i)
      acc = fmaf(mask[j * size + i],
                 float(AtClamped(src, step, width, height, x + i - r, y + j - r, channels, c)), acc);
  return FromFloat<T>(acc);
}

// Coefficients of the separable filter: w[k] = exp(-(l*l) / ((s + s) * s)),
// l = k - trunc(n / 2), normalised by their sum taken in order.
inline void SeparableGaussCoeffs(int n, float sigma, float* w) {
  float sum = 0.f;
  for (int k = 0; k < n; ++k) {
    const int l = k - n / 2;
    w[k] = expf(float(-(l * l)) / ((sigma + sigma) * sigma));
    sum += w[k];
  }
  for (int k = 0; k < n; ++k) w[k] /= sum;
}

// One tap run of the separable filter along x (dirX) or y, offsets
// k - trunc(ksize / 2) for k = 0..ksize-1, positions clamped into the image;
// integer results are truncated toward zero.
template <typename T>
CUMAT_HD T SeparableTap(const T* src, size_t step, int width, int height, int channels, int c,
                        int x, int y, const float* kernel, int ksize, bool dirX) {
  const int r = ksize / 2;
  float acc = 0.f;
  for (int k = 0; k < ksize; ++k) {
    const int xi = dirX ? Clamp(x + k - r, 0, width - 1) : x;
    const int yi = dirX ? y : Clamp(y + k - r, 0, height - 1);
    acc = fmaf(kernel[k], float(At(src, step, xi, yi, channels, c)), acc);
  }
  return TruncFromFloat<T>(acc);
}

}  // namespace pixel
}  // namespace rir
