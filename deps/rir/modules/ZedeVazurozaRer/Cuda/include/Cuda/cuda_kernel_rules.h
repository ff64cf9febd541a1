// Per-element rules of the stitching CUDA kernels.
//
// Each kernel of the seam, template, dewarp and transform modules is a thin
// loop over one of these functions; they are plain C++ as well, so host code
// (and the tests, on machines without a CUDA device) runs exactly the rule the
// device runs. Images are cv::cuda::PtrStepSz headers (data, row step in bytes,
// columns, rows) over element types of our own with the layout of CUDA's
// vector types: Vec2 for float2, Vec4 for float4, Px<E, n> for uchar1..3 and
// ushort1..3.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>

#include <opencv2/core/cuda_types.hpp>

#if defined(__CUDACC__)
#define COR_HD __host__ __device__
#else
#define COR_HD
#endif

namespace cor::cuda_rules {

template <class T>
using Img = cv::cuda::PtrStepSz<T>;

struct Vec2 {
  float x, y;
};
struct alignas(16) Vec4 {
  float x, y, z, w;
};
template <class E, int N>
struct Px {
  E v[N];
};

constexpr double kPi = 3.14159265358979323846;
constexpr float kPiF = 3.14159265f;

COR_HD inline float clampf(float v, float lo, float hi) { return fminf(fmaxf(v, lo), hi); }
COR_HD inline int mini(int a, int b) { return a < b ? a : b; }

// v wrapped into [0, n); anything that still falls outside (NaN, rounding of
// a tiny negative up to n) becomes 0, so a cell never leaves the image.
COR_HD inline float wrapf(float v, int n) {
  const float len = static_cast<float>(n);
  if (!(v >= 0.0f && v < len)) v = v - len * floorf(v / len);
  if (!(v >= 0.0f && v < len)) v = 0.0f;
  return v;
}

// One axis of a bilinear cell: indices and the weight of the first.
struct Axis {
  int i0, i1;
  float w0;
};

// Position already inside [0, n − 1]; next index clamped.
COR_HD inline Axis clampedAxis(float p, int n) {
  Axis a;
  a.i0 = static_cast<int>(p);
  a.i1 = mini(a.i0 + 1, n - 1);
  a.w0 = static_cast<float>(a.i0) + 1.0f - p;
  return a;
}
// Position already inside [0, n); next index wraps to 0.
COR_HD inline Axis wrappedAxis(float p, int n) {
  Axis a;
  a.i0 = static_cast<int>(p);
  a.i1 = a.i0 + 1 >= n ? 0 : a.i0 + 1;
  a.w0 = static_cast<float>(a.i0) + 1.0f - p;
  return a;
}

// wx·wy·M(y0, x0) + (1 − wx)·wy·M(y0, x1) + wx·(1 − wy)·M(y1, x0) +
// (1 − wx)·(1 − wy)·M(y1, x1) over `cn` floats of an element.
template <class T>
COR_HD inline void blendCell(const Img<T>& m, const Axis& ax, const Axis& ay, float* out,
                             int cn) {
  const float* a = reinterpret_cast<const float*>(&m(ay.i0, ax.i0));
  const float* b = reinterpret_cast<const float*>(&m(ay.i0, ax.i1));
  const float* c = reinterpret_cast<const float*>(&m(ay.i1, ax.i0));
  const float* d = reinterpret_cast<const float*>(&m(ay.i1, ax.i1));
  const float wx = ax.w0, wy = ay.w0;
  for (int k = 0; k < cn; ++k)
    out[k] = wx * wy * a[k] + (1.0f - wx) * wy * b[k] + wx * (1.0f - wy) * c[k] +
             (1.0f - wx) * (1.0f - wy) * d[k];
}

COR_HD inline Vec2 sampleClamped(const Img<Vec2>& m, float px, float py) {
  Vec2 r;
  blendCell(m, clampedAxis(clampf(px, 0.0f, static_cast<float>(m.cols - 1)), m.cols),
            clampedAxis(clampf(py, 0.0f, static_cast<float>(m.rows - 1)), m.rows), &r.x, 2);
  return r;
}

// ---------------------------------------------------------------------------
// Seam kernels (cor::cuda_cor_seamless)

// Fisheye-to-line entry (x, y) of the belt: B sampled at A(y, x), u wrapped
// into [0, P) with the right neighbour wrapping, v clamped to [0, Q − 1].
COR_HD inline Vec2 mapMergeAt(const Img<Vec2>& A, const Img<Vec2>& B, int x, int y, int P, int Q) {
  const Vec2 p = A(y, x);
  const float u = wrapf(p.x, P);
  const float v = p.y < 0.0f ? 0.0f : clampf(p.y, 0.0f, static_cast<float>(Q - 1));
  Vec2 r;
  blendCell(B, wrappedAxis(u, P), clampedAxis(v, Q), &r.x, 2);
  return r;
}

COR_HD inline bool jumps(float a, float b, float threshold) {
  return static_cast<float>(fabs(static_cast<double>(a) - static_cast<double>(b))) > threshold;
}

// Row y of the left lens's map from column start + 1 on: cleared from the
// first jump of x above threshold to the right edge.
COR_HD inline void filterLeftRow(Img<Vec2> M, int y, int columns, int start,
                                 float threshold) {
  if (start < 0) start = 0;
  bool cut = false;
  for (int x = start + 1; x < columns; ++x) {
    if (!cut && jumps(M(y, x).x, M(y, x - 1).x, threshold)) cut = true;
    if (cut) M(y, x) = Vec2{0.0f, 0.0f};
  }
}

// Row y of the right lens's map from column start down to 0, mirrored.
COR_HD inline void filterRightRow(Img<Vec2> M, int y, int columns, int start,
                                  float threshold) {
  if (start > columns - 2) start = columns - 2;
  bool cut = false;
  for (int x = start; x >= 0; --x) {
    if (!cut && jumps(M(y, x + 1).x, M(y, x).x, threshold)) cut = true;
    if (cut) M(y, x) = Vec2{0.0f, 0.0f};
  }
}

// Blend-zone entry (x, y) of a lens rectangle: F at the belt position L(y, x)
// moved by (1 − a)·flow; untouched where a is 0 or 1, where a neighbour of the
// sample is empty or where the sample has a component at or below 1e-8.
COR_HD inline void lineSphereAt(const Img<Vec2>& F, const Img<Vec2>& D, const Img<float>& alpha,
                                const Img<Vec2>& L, Img<Vec2> S, int x, int y, int W,
                                int H) {
  const float a = alpha(y, x);
  if (!(a > 0.0f && a < 1.0f)) return;
  const Vec2 l = L(y, x);
  const Vec2 d = sampleClamped(D, l.x, l.y);
  const float nx = clampf(l.x + (1.0f - a) * d.x, 0.0f, static_cast<float>(W - 1));
  const float ny = clampf(l.y + (1.0f - a) * d.y, 0.0f, static_cast<float>(H - 1));
  const Axis ax = clampedAxis(nx, W), ay = clampedAxis(ny, H);
  const double eps = 1e-8;
  if (static_cast<double>(F(ay.i0, ax.i0).x) < eps || static_cast<double>(F(ay.i0, ax.i1).x) < eps ||
      static_cast<double>(F(ay.i1, ax.i0).x) < eps || static_cast<double>(F(ay.i1, ax.i1).x) < eps)
    return;
  Vec2 m;
  blendCell(F, ax, ay, &m.x, 2);
  if (static_cast<double>(m.x) > eps && static_cast<double>(m.y) > eps) S(y, x) = m;
}

// ---------------------------------------------------------------------------
// Template kernels (cor::cuda_cor_template)

// Unit direction of panorama element (x, y) of a W × H table, and 1.
COR_HD inline Vec4 sphereDirection(int x, int y, int W, int H) {
  const float theta = static_cast<float>(static_cast<double>(y) * kPi / static_cast<double>(H - 1));
  const float phi = 2.0f * kPiF - static_cast<float>(x) * 2.0f * kPiF / static_cast<float>(W);
  return Vec4{sinf(theta) * cosf(phi), sinf(theta) * sinf(phi), cosf(theta), 1.0f};
}

// Mirrors a normalised position within the left half of a side-by-side image.
COR_HD inline Vec2 flipLeft(Vec2 v) { return Vec2{0.5f - v.x, v.y}; }

// Everything the blend of one output pixel reads.
template <class T>
struct BlendInputs {
  const Img<T>* images = nullptr;  // n lens images
  int n = 0;
  Img<Vec2> map;           // W × n·H, normalised lens positions
  Img<float> alpha;        // W × n·H
  Img<uint8_t> mask;       // W × H coverage bits
  Img<Vec4> directions;    // W × H
  Img<float> rotation;     // 3 × 3 to turn, any other shape for none
  Img<float> fade;         // W × H edge-fade weight
  bool useFade = false;
  float maximum[3] = {0, 0, 0};
  float fill[3] = {0, 0, 0};
  int W = 0, H = 0, inWidth = 0, inHeight = 0;
};

// Bilinear sample of an image over a wrapped column and a clamped row.
template <class T>
COR_HD inline void sampleWrapClamp(const Img<T>& m, float x, float y, int rowsLimit, float* out,
                                   int cn) {
  blendCell(m, wrappedAxis(wrapf(x, m.cols), m.cols),
            clampedAxis(clampf(y, 0.0f, static_cast<float>(rowsLimit - 1)), rowsLimit), out, cn);
}

template <class E, int CN>
COR_HD inline void sampleLens(const Img<Px<E, CN>>& img, float px, float py, float* out) {
  const Axis ax = clampedAxis(px, img.cols), ay = clampedAxis(py, img.rows);
  const E* a = img(ay.i0, ax.i0).v;
  const E* b = img(ay.i0, ax.i1).v;
  const E* c = img(ay.i1, ax.i0).v;
  const E* d = img(ay.i1, ax.i1).v;
  const float wx = ax.w0, wy = ay.w0;
  for (int k = 0; k < CN; ++k)
    out[k] = wx * wy * static_cast<float>(a[k]) + (1.0f - wx) * wy * static_cast<float>(b[k]) +
             wx * (1.0f - wy) * static_cast<float>(c[k]) +
             (1.0f - wx) * (1.0f - wy) * static_cast<float>(d[k]);
}

template <class E>
COR_HD inline E storeRounded(float v) {
  const float top = sizeof(E) == 1 ? 255.0f : 65535.0f;
  const float r = truncf(v + 0.5f);
  return static_cast<E>(static_cast<int>(clampf(r, 0.0f, top)));
}

// Output pixel (x, y) of a cols × rows panorama blended from the lenses.
template <class E, int CN>
COR_HD inline Px<E, CN> alphaBlendAt(const BlendInputs<Px<E, CN>>& in, int x, int y, int cols,
                                     int rows) {
  const int W = in.W, H = in.H;
  float mx = in.useFade ? static_cast<float>(x + cols / 2) * static_cast<float>(W) /
                              (2.0f * static_cast<float>(cols))
                        : static_cast<float>(x) * static_cast<float>(W) / static_cast<float>(cols);
  float my = rows > 1 ? static_cast<float>(y) * static_cast<float>(H - 1) /
                            static_cast<float>(rows - 1)
                      : 0.0f;
  const float fx = mx, fy = my;  // the unrotated position
  if (in.rotation.rows == 3 && in.rotation.cols == 3) {
    float d[4];
    sampleWrapClamp(in.directions, mx, my, H, d, 3);
    const Img<float>& R = in.rotation;
    float n[3];
    for (int k = 0; k < 3; ++k) n[k] = R(k, 0) * d[0] + R(k, 1) * d[1] + R(k, 2) * d[2];
    const float len = sqrtf(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    for (int k = 0; k < 3; ++k) n[k] /= len;
    const float theta = acosf(clampf(n[2], -1.0f, 1.0f));
    float phi = atan2f(n[1], n[0]) + 2.0f * kPiF;
    if (phi >= 2.0f * kPiF) phi -= 2.0f * kPiF;
    mx = static_cast<float>(W) * (2.0f * kPiF - phi) / (2.0f * kPiF);
    my = static_cast<float>(static_cast<double>(H - 1) * theta / kPi);
  }
  mx = wrapf(mx, W);
  my = clampf(my, 0.0f, static_cast<float>(H - 1));
  const Axis cx = wrappedAxis(mx, W);
  const int y0 = static_cast<int>(my), y1 = y0 + 1 >= H ? H - 1 : y0 + 1;
  const unsigned bits = in.mask(y0, cx.i0) | in.mask(y0, cx.i1) | in.mask(y1, cx.i0) |
                        in.mask(y1, cx.i1);
  float sum[CN];
  for (int k = 0; k < CN; ++k) sum[k] = 0.0f;
  float wsum = 0.0f;
  const int lenses = in.n < 8 ? in.n : 8;
  for (int i = 0; i < lenses; ++i) {
    if (!((bits >> i) & 1u)) continue;
    const int stacked = in.n * H;
    const float ly = clampf(my + static_cast<float>(i * H), 0.0f, static_cast<float>(stacked - 1));
    const Axis ay = clampedAxis(ly, stacked);
    float a;
    blendCell(in.alpha, cx, ay, &a, 1);
    if (!(a > 0.0f)) continue;
    Vec2 uv;
    blendCell(in.map, cx, ay, &uv.x, 2);
    const float sx = clampf(uv.x * static_cast<float>(in.inWidth), 0.0f,
                            static_cast<float>(in.inWidth - 1));
    const float sy = clampf(uv.y * static_cast<float>(in.inHeight), 0.0f,
                            static_cast<float>(in.inHeight - 1));
    float s[CN];
    sampleLens<E, CN>(in.images[i], sx, sy, s);
    for (int k = 0; k < CN; ++k) sum[k] += a * s[k];
    wsum += a;
  }
  const float w = wsum > 0.0f ? wsum : 1.0f;
  float beta = 1.0f;
  if (in.useFade) sampleWrapClamp(in.fade, fx, fy, H, &beta, 1);
  Px<E, CN> out;
  for (int k = 0; k < CN; ++k) {
    float c = sum[k] / w;
    if (in.useFade) c = beta * c + (1.0f - beta) * in.fill[k];
    out.v[k] = storeRounded<E>(fminf(c, in.maximum[k]));
  }
  return out;
}

// ---------------------------------------------------------------------------
// Dewarp kernels (cor::cuda_cor) and the transform (cor::cudaTransform)

struct LensMapParams {
  float cx, cy;            // circle centre, pixels
  int lensWidth, lensHeight;
  float ratio;             // circle radius / P(nominal fov / 2)
  int rectX, rectY, rectWidth, rectHeight;
  int panoramaWidth, panoramaHeight;
  float fov;               // degrees
  int lensType;
};

COR_HD inline float lensPolynomial(const float* c, float t) {
  return c[0] + c[1] * t + c[2] * t * t + c[3] * t * t * t + c[4] * t * t * t * t;
}

// Lens-map element (x, y) of the rectangle; false where the direction lies
// outside the field of view (the element is then not written). `R` is 3 × 3
// row-major, `coeffs` the five coefficients of the lens type.
COR_HD inline bool mapNormAt(const LensMapParams& p, const float* R, const float* coeffs, int x,
                             int y, Vec2* out) {
  const int X = x + p.rectX, Y = y + p.rectY;
  const double t1 = static_cast<double>(Y) * kPi / static_cast<double>(p.panoramaHeight - 1);
  const double f1 = 2.0 * kPi - static_cast<double>(X) * 2.0 * kPi / p.panoramaWidth;
  const float d[3] = {static_cast<float>(sin(t1) * cos(f1)), static_cast<float>(sin(t1) * sin(f1)),
                      static_cast<float>(cos(t1))};
  float q[3];
  for (int k = 0; k < 3; ++k) q[k] = R[3 * k] * d[0] + R[3 * k + 1] * d[1] + R[3 * k + 2] * d[2];
  const float len = sqrtf(q[0] * q[0] + q[1] * q[1] + q[2] * q[2]);
  const float theta2 = acosf(clampf(q[2] / len, -1.0f, 1.0f)) * 180.0f / kPiF;
  const float phi2 = atan2f(q[1] / len, q[0] / len);
  if (!(theta2 >= 0.0f && theta2 <= p.fov / 2.0f)) return false;
  const float r = p.ratio * lensPolynomial(coeffs, theta2);
  const float u = (r * cosf(phi2) + p.cx) / static_cast<float>(p.lensWidth);
  const float v = (r * sinf(phi2) + p.cy) / static_cast<float>(p.lensHeight);
  if (u >= 0.0f && u < 1.0f && v >= 0.0f && v < 1.0f)
    *out = Vec2{u, v};
  else
    *out = Vec2{0.0f, 0.0f};
  return true;
}

// Output pixel (x, y) of the belt remap: the map read directly when it has
// the output's size, else sampled at the scaled position (clamped); the
// source sampled bilinearly at map·(cols, rows) for 8-bit sources (Sixteen
// false: the sample truncated) or map·(cols − 1, rows − 1) for 16-bit ones
// (the sample truncated to 16 bits, then min(255, trunc(v·scale + 0.5))).
template <class E, int CN, bool Sixteen>
COR_HD inline Px<uint8_t, CN> mapImageNormAt(const Img<Px<E, CN>>& src, const Img<Vec2>& map,
                                             int x, int y, int outCols, int outRows,
                                             float scale) {
  Vec2 m;
  if (map.cols == outCols && map.rows == outRows) {
    m = map(y, x);
  } else {
    m = sampleClamped(map, static_cast<float>(x) * static_cast<float>(map.cols) / outCols,
                      static_cast<float>(y) * static_cast<float>(map.rows) / outRows);
  }
  const float sx = Sixteen ? static_cast<float>(src.cols - 1) : static_cast<float>(src.cols);
  const float sy = Sixteen ? static_cast<float>(src.rows - 1) : static_cast<float>(src.rows);
  const float px = clampf(m.x * sx, 0.0f, static_cast<float>(src.cols - 1));
  const float py = clampf(m.y * sy, 0.0f, static_cast<float>(src.rows - 1));
  const Axis ax = clampedAxis(px, src.cols), ay = clampedAxis(py, src.rows);
  const float fx = 1.0f - ax.w0, fy = 1.0f - ay.w0;
  Px<uint8_t, CN> out;
  for (int k = 0; k < CN; ++k) {
    const float v = (1.0f - fx) * (1.0f - fy) * static_cast<float>(src(ay.i0, ax.i0).v[k]) +
                    fx * (1.0f - fy) * static_cast<float>(src(ay.i0, ax.i1).v[k]) +
                    (1.0f - fx) * fy * static_cast<float>(src(ay.i1, ax.i0).v[k]) +
                    fx * fy * static_cast<float>(src(ay.i1, ax.i1).v[k]);
    if constexpr (Sixteen) {
      const float t = static_cast<float>(static_cast<uint16_t>(static_cast<int>(v)));
      out.v[k] = static_cast<uint8_t>(static_cast<int>(clampf(truncf(t * scale + 0.5f), 0.0f, 255.0f)));
    } else {
      out.v[k] = static_cast<uint8_t>(static_cast<int>(v));
    }
  }
  return out;
}

// Stacked per-lens position to side-by-side: lens 0 (rows below rows / 2)
// x / 2, lens 1 x / 2 + 0.5; empty entries stay.
COR_HD inline Vec2 sideBySideAt(Vec2 v, int y, int rows) {
  if (v.x > 0.0f || v.y > 0.0f) v.x = y < rows / 2 ? v.x / 2.0f : v.x / 2.0f + 0.5f;
  return v;
}

}  // namespace cor::cuda_rules
