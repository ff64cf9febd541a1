// Generic bilinear sampling core of the stitching code.
//
// Every bilinear sampler of the stitching library (the wrap-around samplers of
// maps/wrap_samplers.h, the sampler table of the colour adjustment's remaps, the
// seamless blender's 8-bit and float samplers and the template blender's
// `bilinearSample` family) is one instantiation of the template `sample`
// below. A member is fixed at compile time by
//
//   Src     element type of the source (uint8_t, uint16_t, float, ...)
//   Dst     element type of the output (integral: truncated toward zero, then
//           narrowed; floating: stored as computed)
//   BX, BY  border rule of the x axis (columns) and of the y axis (rows)
//   CF      coordinate form: pixel, unit by size (x·cols, y·rows) or unit by
//           last index (x·(cols − 1), y·(rows − 1))
//   S       the order in which the four weighted corners are summed
//
// and at run time by the image view (data, row step in bytes, size, elements
// per pixel) and by `cn`, the number of channels written (channel k of the
// output interpolates element k of the four corner pixels; cn must not exceed
// the elements per pixel of the view).
//
// The arithmetic is single precision throughout and runs in a fixed order, so
// samplers that sum the corners in different orders keep bit-exact results:
//
//   1. Coordinate form: x ← x·cols or x·(cols − 1) (float products).
//   2. Border rule, x first, then y, on axis length n:
//        clamp: if !(v < n − 1) v = n − 1; then if !(v > 0) v = 0
//               (NaN and +inf end at n − 1, −inf at 0);
//        wrap:  if v < 0 v = fmodf(v, n) + n; else if v ≥ n v = fmodf(v, n);
//               a result outside [0, n) — an exact negative multiple of n that
//               comes out as n, a tiny negative that rounds to n, NaN or an
//               infinity — is taken as 0, so the cell never leaves the image.
//   3. Cell: i0 = v truncated; clamp: i1 = min(i0 + 1, n − 1); wrap: i1 = i0 + 1
//      if below n, else 0. The weight of i0 is a = (1 − v) + i0.
//   4. Weights from ax (columns) and ay (rows):
//        wTL = ax·ay, wTR = ay − wTL, wBL = ax − wTL, wBR = ((1 − ax) − ay) + wTL.
//   5. Sum per channel (corners converted to float first):
//        TopLeftFirst:  ((wTL·TL + wTR·TR) + wBL·BL) + wBR·BR
//        TopRightFirst: ((TR·wTR + TL·wTL) + BL·wBL) + BR·wBR
//
// The pieces (`locate` = steps 1 to 4 giving the corner pointers and weights,
// `resolveAxis`, `cornerWeights`, `interpolate`) are public too, so a variant
// that inspects the corners before blending them (for instance one that gives 0
// when a corner is invalid) reuses them instead of copying the arithmetic.
//
// The view's stride decides how far apart pixels are: a sampler that reads one
// element per pixel of a wider image uses viewOf<E>(mat, 1).
//
// Nothing here allocates, locks or calls through a pointer: a remap that picks a
// member at run time does so once per call (see `dispatchSamplerMode`) and then
// runs a row loop instantiated for that member (maps/remap_core.h).
//
// Example: a two-float sampler with wrapping columns and clamped rows, summed
// top-right first, reading one cv::Mat of CV_32FC2:
//
//   using namespace cor::bilinear;
//   sample<float, float, Border::Wrap, Border::Clamp, Coords::Pixel,
//          Sum::TopRightFirst>(viewOf<float>(map), x, y, out, 2);
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <opencv2/core/mat.hpp>

// Forces a function, and every call inside it, into its caller.
#if defined(__GNUC__)
#define COR_BILINEAR_INLINE inline __attribute__((always_inline, flatten))
#else
#define COR_BILINEAR_INLINE inline
#endif

namespace cor::bilinear {

enum class Border { Clamp, Wrap };
enum class Coords { Pixel, UnitBySize, UnitByLastIndex };
enum class Sum { TopLeftFirst, TopRightFirst };

// A read-only interleaved image: pixel (col, row) starts at
// data + row·step bytes + col·stride elements.
template <class E>
struct ImageView {
  const unsigned char* data = nullptr;
  size_t step = 0;  // bytes per row
  int cols = 0;
  int rows = 0;
  int stride = 1;  // elements per pixel

  const E* pixel(int col, int row) const {
    return reinterpret_cast<const E*>(data + static_cast<size_t>(row) * step) +
           static_cast<ptrdiff_t>(col) * stride;
  }
};

// A view of a cv::Mat; stride defaults to the matrix's channel count. The
// element type is not checked against the matrix type.
template <class E>
inline ImageView<E> viewOf(const cv::Mat& m, int stride = 0) {
  ImageView<E> v;
  v.data = m.data;
  v.step = m.step[0];
  v.cols = m.cols;
  v.rows = m.rows;
  v.stride = stride > 0 ? stride : m.channels();
  return v;
}

// A view of a raw buffer of width × height pixels with `stride` elements per
// pixel and `pitch` elements per row (0: width·stride).
template <class E>
inline ImageView<E> viewOf(const E* data, int width, int height, int stride, size_t pitch = 0) {
  ImageView<E> v;
  v.data = reinterpret_cast<const unsigned char*>(data);
  v.step = (pitch ? pitch : static_cast<size_t>(width) * stride) * sizeof(E);
  v.cols = width;
  v.rows = height;
  v.stride = stride;
  return v;
}

// One axis of the cell: the two indices and the weight of the first.
struct AxisCell {
  int i0;
  int i1;
  float a;  // (1 − v) + i0: the weight of i0
};

template <Coords CF>
inline float applyCoords(float v, int n) {
  if constexpr (CF == Coords::UnitBySize) {
    return v * static_cast<float>(n);
  } else if constexpr (CF == Coords::UnitByLastIndex) {
    return v * static_cast<float>(n - 1);
  } else {
    return v;
  }
}

// Border rule and cell of one axis of length n (steps 2 and 3 above).
template <Border B>
inline AxisCell resolveAxis(float v, int n) {
  AxisCell c;
  if constexpr (B == Border::Clamp) {
    const float last = static_cast<float>(n - 1);
    if (!(v < last)) v = last;
    if (!(v > 0.0f)) v = 0.0f;
    c.i0 = static_cast<int>(v);
    c.i1 = std::min(c.i0 + 1, n - 1);
  } else {
    const float len = static_cast<float>(n);
    if (v < 0.0f) {
      v = std::fmod(v, len) + len;
    } else if (v >= len) {
      v = std::fmod(v, len);
    }
    if (!(v >= 0.0f && v < len)) v = 0.0f;
    c.i0 = static_cast<int>(v);
    c.i1 = c.i0 + 1 < n ? c.i0 + 1 : 0;
  }
  c.a = (1.0f - v) + static_cast<float>(c.i0);
  return c;
}

struct Weights {
  float tl, tr, bl, br;
};

// Step 4: ax weights the left column, ay the top row.
inline Weights cornerWeights(float ax, float ay) {
  Weights w;
  w.tl = ax * ay;
  w.tr = ay - w.tl;
  w.bl = ax - w.tl;
  w.br = ((1.0f - ax) - ay) + w.tl;
  return w;
}

template <class Dst>
inline Dst storeValue(float v) {
  if constexpr (std::is_integral_v<Dst>) {
    return static_cast<Dst>(static_cast<int>(v));
  } else {
    return static_cast<Dst>(v);
  }
}

template <Sum S>
inline float combine(float tl, float tr, float bl, float br, const Weights& w) {
  if constexpr (S == Sum::TopLeftFirst) {
    return ((w.tl * tl + w.tr * tr) + w.bl * bl) + w.br * br;
  } else {
    return ((tr * w.tr + tl * w.tl) + bl * w.bl) + br * w.br;
  }
}

#if defined(__SSE2__)
namespace vec {
// Up to four elements of one pixel as float lanes (lanes past n are 0).
// Reads exactly n elements.
template <class Src>
inline __m128 loadPixel(const Src* p, int n) {
  if constexpr (std::is_same_v<Src, float>) {
    if (n == 4) return _mm_loadu_ps(p);
    // The two low lanes copied as one double (the floats are only float
    // aligned; the copy compiles to the same single load).
    double two;
    std::memcpy(&two, p, sizeof two);
    const __m128 low = _mm_castpd_ps(_mm_load_sd(&two));
    if (n == 2) return low;
    return _mm_movelh_ps(low, _mm_load_ss(p + 2));
  } else {
    uint32_t v = 0;
    if (n == 4) {
      std::memcpy(&v, p, 4);
    } else {
      v = static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8;
      if (n == 3) v |= static_cast<uint32_t>(p[2]) << 16;
    }
    const __m128i z = _mm_setzero_si128();
    return _mm_cvtepi32_ps(
        _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(v)), z), z));
  }
}

template <class Dst>
inline void storePixel(__m128 v, Dst* out, int n) {
  if constexpr (std::is_same_v<Dst, float>) {
    if (n == 4) {
      _mm_storeu_ps(out, v);
      return;
    }
    // The two low lanes through an __m64 store, which may alias the floats
    // (a store through double* would not: later reads of out[0] and out[1]
    // could be moved before it).
    _mm_storel_pi(reinterpret_cast<__m64*>(out), v);
    if (n == 3) _mm_store_ss(out + 2, _mm_movehl_ps(v, v));
  } else {
    // Values lie in 0..255: truncation, then the narrowing of the scalar path.
    const __m128i i = _mm_cvttps_epi32(v);
    const uint32_t b =
        static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(_mm_packs_epi32(i, i), i)));
    out[0] = static_cast<Dst>(b);
    out[1] = static_cast<Dst>(b >> 8);
    if (n >= 3) out[2] = static_cast<Dst>(b >> 16);
    if (n == 4) out[3] = static_cast<Dst>(b >> 24);
  }
}
}  // namespace vec
#endif

// Step 5 over channels 0 .. cn − 1 of the four corner pixels. Pixels of 2 to 4
// float or byte elements run with the channels in vector lanes: the same
// single-precision operations in the same order per channel.
template <Sum S, class Src, class Dst>
inline void interpolate(const Src* tl, const Src* tr, const Src* bl, const Src* br,
                        const Weights& w, Dst* out, int cn) {
#if defined(__SSE2__)
  constexpr bool kLanes = (std::is_same_v<Src, float> || std::is_same_v<Src, uint8_t>)&&(
      std::is_same_v<Dst, float> || std::is_same_v<Dst, uint8_t>);
  if constexpr (kLanes) {
    if (cn >= 2 && cn <= 4) {
      const __m128 TL = vec::loadPixel(tl, cn), TR = vec::loadPixel(tr, cn);
      const __m128 BL = vec::loadPixel(bl, cn), BR = vec::loadPixel(br, cn);
      const __m128 wtl = _mm_set1_ps(w.tl), wtr = _mm_set1_ps(w.tr);
      const __m128 wbl = _mm_set1_ps(w.bl), wbr = _mm_set1_ps(w.br);
      __m128 v;
      if constexpr (S == Sum::TopLeftFirst) {
        v = _mm_add_ps(_mm_mul_ps(wtl, TL), _mm_mul_ps(wtr, TR));
        v = _mm_add_ps(_mm_add_ps(v, _mm_mul_ps(wbl, BL)), _mm_mul_ps(wbr, BR));
      } else {
        v = _mm_add_ps(_mm_mul_ps(TR, wtr), _mm_mul_ps(TL, wtl));
        v = _mm_add_ps(_mm_add_ps(v, _mm_mul_ps(BL, wbl)), _mm_mul_ps(BR, wbr));
      }
      vec::storePixel(v, out, cn);
      return;
    }
  }
#endif
  for (int k = 0; k < cn; ++k) {
    out[k] = storeValue<Dst>(combine<S>(static_cast<float>(tl[k]), static_cast<float>(tr[k]),
                                        static_cast<float>(bl[k]), static_cast<float>(br[k]), w));
  }
}

// The four corners of the cell around (x, y) after coordinate form and border
// rules; exposed for variants that look at the corners first.
template <class Src>
struct Corners {
  const Src* tl;
  const Src* tr;
  const Src* bl;
  const Src* br;
  Weights w;
};

template <Border BX, Border BY, Coords CF, class Src>
inline Corners<Src> locate(const ImageView<Src>& img, float x, float y) {
  x = applyCoords<CF>(x, img.cols);
  y = applyCoords<CF>(y, img.rows);
  const AxisCell cx = resolveAxis<BX>(x, img.cols);
  const AxisCell cy = resolveAxis<BY>(y, img.rows);
  Corners<Src> c;
  c.tl = img.pixel(cx.i0, cy.i0);
  c.tr = img.pixel(cx.i1, cy.i0);
  c.bl = img.pixel(cx.i0, cy.i1);
  c.br = img.pixel(cx.i1, cy.i1);
  c.w = cornerWeights(cx.a, cy.a);
  return c;
}

// The sampler, always expanded in its caller (for per-pixel loops that call
// it once per output pixel): writes out[0 .. cn − 1].
template <class Src, class Dst, Border BX, Border BY, Coords CF, Sum S>
COR_BILINEAR_INLINE void sampleInline(const ImageView<Src>& img, float x, float y, Dst* out,
                                      int cn) {
  const Corners<Src> c = locate<BX, BY, CF>(img, x, y);
  interpolate<S>(c.tl, c.tr, c.bl, c.br, c.w, out, cn);
}

// The same sampler, left to the compiler's inlining choice.
template <class Src, class Dst, Border BX, Border BY, Coords CF, Sum S>
inline void sample(const ImageView<Src>& img, float x, float y, Dst* out, int cn) {
  sampleInline<Src, Dst, BX, BY, CF, S>(img, x, y, out, cn);
}

// A sampler type with its compile-time properties, for row loops and tables.
template <class Src, class Dst, Border BX, Border BY, Coords CF, Sum S>
struct Sampler {
  using Source = Src;
  using Output = Dst;
  static void run(const ImageView<Src>& img, float x, float y, Dst* out, int cn) {
    sample<Src, Dst, BX, BY, CF, S>(img, x, y, out, cn);
  }
};

// The common eight-entry mode table (index = borderMode + 4·coordMode):
// borderMode 0 clamps both axes, 1 wraps rows, 2 wraps columns, 3 wraps both;
// coordMode 0 is pixel, 1 normalised (entry 4 by size, entries 5 to 7 by last
// index). Calls fn(Sampler<...>{}) with the chosen member and returns true, or
// returns false (calling nothing) for an index outside 0 to 7.
template <class Src, class Dst, Sum S, class Fn>
inline bool dispatchSamplerMode(int index, Fn&& fn) {
  using B = Border;
  using C = Coords;
  switch (index) {
    case 0:
      fn(Sampler<Src, Dst, B::Clamp, B::Clamp, C::Pixel, S>{});
      return true;
    case 1:
      fn(Sampler<Src, Dst, B::Clamp, B::Wrap, C::Pixel, S>{});
      return true;
    case 2:
      fn(Sampler<Src, Dst, B::Wrap, B::Clamp, C::Pixel, S>{});
      return true;
    case 3:
      fn(Sampler<Src, Dst, B::Wrap, B::Wrap, C::Pixel, S>{});
      return true;
    case 4:
      fn(Sampler<Src, Dst, B::Clamp, B::Clamp, C::UnitBySize, S>{});
      return true;
    case 5:
      fn(Sampler<Src, Dst, B::Clamp, B::Wrap, C::UnitByLastIndex, S>{});
      return true;
    case 6:
      fn(Sampler<Src, Dst, B::Wrap, B::Clamp, C::UnitByLastIndex, S>{});
      return true;
    case 7:
      fn(Sampler<Src, Dst, B::Wrap, B::Wrap, C::UnitByLastIndex, S>{});
      return true;
    default:
      return false;
  }
}

}  // namespace cor::bilinear
