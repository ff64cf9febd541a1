// Per-element rules of the Steadix CUDA kernels: the cube texel of a lens, the
// cube lookup, the map element, the remap pixel, the weighted sum and the
// normalisation. The kernels call these for their one element; host code
// (tests, and the CPU cube map for the face rules) calls the same functions.
// Plain C++ without CUDA; __host__ __device__ under nvcc.
//
// Images are pitched views (cv::cuda::PtrStepSz: data, row stride in bytes,
// columns, rows). The cube is 6S rows × S columns of (u, v, w) texels, face f
// in rows f·S … f·S + S − 1; maps hold (u, v) or (u, v, w) floats; images are
// 8-bit with three or four channels; colour sums three ints, weight sums one.
#pragma once

#include <math.h>
#include <stdint.h>

#include <opencv2/core/cuda_types.hpp>

#include "steadix/fisheye_model.h"
#include "steadix/quaternion.h"

namespace steadix {

struct CubeTexel {
  float u, v, w;
};

// The unnormalised direction of face coordinates (x, y) on a face:
//   0 (1, y, −x)   1 (−1, y, x)   2 (x, 1, −y)   3 (x, −1, y)   4 (x, y, 1)   5 (−x, y, −1).
STEADIX_HD void FaceDirection(int face, float x, float y, float* d) {
  switch (face) {
    case 0: d[0] = 1; d[1] = y; d[2] = -x; break;
    case 1: d[0] = -1; d[1] = y; d[2] = x; break;
    case 2: d[0] = x; d[1] = 1; d[2] = -y; break;
    case 3: d[0] = x; d[1] = -1; d[2] = y; break;
    case 4: d[0] = x; d[1] = y; d[2] = 1; break;
    default: d[0] = -x; d[1] = y; d[2] = -1; break;
  }
}

// The face of a direction and its face coordinates (p, q) over the largest
// absolute component m; ties go to Y, then Z, then X.
struct CubeFacePoint {
  int face;
  float p, q, m;
};
STEADIX_HD CubeFacePoint CubeFaceOf(const float* d) {
  const float a = fabsf(d[0]), b = fabsf(d[1]), c = fabsf(d[2]);
  if (a <= b && b >= c) {
    const bool pos = d[1] > 0;
    return CubeFacePoint{pos ? 2 : 3, d[0], pos ? -d[2] : d[2], b};
  }
  if (a <= c && b <= c) {
    const bool pos = d[2] > 0;
    return CubeFacePoint{pos ? 4 : 5, pos ? d[0] : -d[0], d[1], c};
  }
  const bool pos = d[0] > 0;
  return CubeFacePoint{pos ? 0 : 1, pos ? -d[2] : d[2], d[1], a};
}

namespace cuda {

using CubeView = cv::cuda::PtrStepSz<CubeTexel>;

constexpr float kSmallestNormal = 1.1754944e-38f;
constexpr double kPhiStart = 6.2831854820251465;  // 2π rounded to float
// Time factors are clamped below 1 so that sample k + 1 always exists.
constexpr float kLastTimeFactor = 0.9999989867210388f;
// QuatSlerp blends linearly from 1 − eps on; 2^-24 makes that "the dot product
// exceeds 1 − 2^-23", the float just below 1 − 2^-24.
constexpr float kSlerpEps = 5.9604644775390625e-08f;

STEADIX_HD float Clamp01(float v) { return fminf(fmaxf(v, 0.0f), 1.0f); }

// One axis of an edge-clamped bilinear read: inside when 0 ≤ p < n − 1, else
// the clamped texel alone (NaN reads texel 0).
struct Tap {
  int i0, i1;
  float f;
};
STEADIX_HD Tap AxisTap(float p, int n) {
  if (p >= 0.0f && p < static_cast<float>(n - 1)) {
    const int i0 = static_cast<int>(floorf(p));
    return Tap{i0, i0 + 1, p - static_cast<float>(i0)};
  }
  const int i = p > 0.0f ? n - 1 : 0;
  return Tap{i, i, 0.0f};
}

// The interpolated texel at (column, row) of a face of a cube of edge S.
STEADIX_HD CubeTexel SampleFace(const CubeView& cube, int S, int face, float px, float py) {
  const Tap x = AxisTap(px, S), y = AxisTap(py, S);
  const CubeTexel* r0 = cube.ptr(face * S + y.i0);
  const CubeTexel* r1 = cube.ptr(face * S + y.i1);
  const float gx = 1.0f - x.f, gy = 1.0f - y.f;
  const CubeTexel a = r0[x.i0], b = r0[x.i1], c = r1[x.i0], d = r1[x.i1];
  return CubeTexel{(gx * a.u + x.f * b.u) * gy + (gx * c.u + x.f * d.u) * y.f,
                   (gx * a.v + x.f * b.v) * gy + (gx * c.v + x.f * d.v) * y.f,
                   (gx * a.w + x.f * b.w) * gy + (gx * c.w + x.f * d.w) * y.f};
}

// The texel of a direction (any length); L = S · cube focal.
STEADIX_HD CubeTexel LookupCube(const CubeView& cube, int S, float L, const float* d) {
  const CubeFacePoint f = CubeFaceOf(d);
  const float s = static_cast<float>(S);
  return SampleFace(cube, S, f.face, (f.p / f.m * L + s) * 0.5f, (f.q / f.m * L + s) * 0.5f);
}

// Texel (column j, stacked row y) of a lens's cube of edge S: k = 1/(S·focal),
// rotation 3 × 3 column after column (lens rotation times the caller's).
STEADIX_HD CubeTexel CubeTexelOf(const compatible::LenModel& lens, const float* rotation, int S,
                                 float k, int j, int y) {
  const int face = y / S, i = y % S;
  float d[3];
  FaceDirection(face, static_cast<float>(2 * j - S) * k, static_cast<float>(2 * i - S) * k, d);
  float dir[3];
  for (int r = 0; r < 3; ++r) dir[r] = rotation[r] * d[0] + rotation[3 + r] * d[1] + rotation[6 + r] * d[2];
  const float theta = atan2f(sqrtf(dir[0] * dir[0] + dir[1] * dir[1]), dir[2]);
  const float psi = atan2f(dir[1], dir[0]);
  const float* c = lens.coefficients;
  const float h = lens.fieldOfView * 0.5f;
  const float a = fminf(theta * 57.29578f, h);
  const float pa = (((c[4] * a + c[3]) * a + c[2]) * a + c[1]) * a + c[0];
  const float ph = (((c[4] * h + c[3]) * h + c[2]) * h + c[1]) * h + c[0];
  const float radius = lens.radius * pa / ph;
  const float s = lens.mirrored == 1 ? -1.0f : 1.0f;
  CubeTexel t;
  t.u = (cosf(psi) * radius * s + lens.cx) / static_cast<float>(lens.width);
  t.v = (sinf(psi) * radius + lens.cy) / static_cast<float>(lens.height);
  const float half =
      static_cast<float>(static_cast<double>(lens.fieldOfView) * 0.5 * 3.1415927410125732 / 180.0);
  const float excess = half - 1.5707964f;
  const float inner = 1.5707964f - excess;
  const float ramp = 1.0f / (2.0f * excess);
  t.w = theta < inner ? 1.0f : theta < half ? (half - theta) * ramp : 0.0f;
  if (!(t.u >= 0.0f && t.u < 1.0f && t.v >= 0.0f && t.v < 1.0f)) t.w = 0.0f;
  return t;
}

// What a map kernel knows besides its element.
struct MapFrame {
  Quatf centre;          // r_m_f0
  const Quatf* samples;  // the row rotations (r_m_i ⊗ q(t_k)) ⊗ r_w_f0
  int count;             // at least 2
  int S;
  float L;  // S · cube focal
  double phiStep, thetaStep;
};

// The row rotation of time factor f from `count` samples over the sweep: f
// clamped to [0, kLastTimeFactor], g = (count − 1)·f, the float slerp of
// samples ⌊g⌋ and ⌊g⌋ + 1 at g − ⌊g⌋.
STEADIX_HD Quatf SweepRotation(const Quatf* samples, int count, float f) {
  f = fminf(fmaxf(f, 0.0f), kLastTimeFactor);
  const float g = static_cast<float>(count - 1) * f;
  const int k = static_cast<int>(floorf(g));
  return QuatSlerp(samples[k], samples[k + 1], g - static_cast<float>(k), kSlerpEps);
}

// Map element (row i, column j): the direction turned by the centre rotation
// is looked up; a weight below the smallest normal float gives (0, 0); else
// the looked-up v (horizontal) or u is the time factor, clamped below 1, whose
// interpolated row rotation turns the direction for the second lookup.
STEADIX_HD void MapElement(const CubeView& cube, const MapFrame& m, int i, int j, bool horizontal,
                           float* out) {
  const float theta = static_cast<float>(i * m.thetaStep);
  const float phi = static_cast<float>(kPhiStart - j * m.phiStep);
  const float st = sinf(theta);
  const float d[3] = {st * cosf(phi), st * sinf(phi), cosf(theta)};
  float p[3];
  QuatRotate(m.centre, d, p);
  const CubeTexel t1 = LookupCube(cube, m.S, m.L, p);
  if (t1.w < kSmallestNormal) {
    out[0] = out[1] = 0.0f;
    return;
  }
  QuatRotate(SweepRotation(m.samples, m.count, horizontal ? t1.v : t1.u), d, p);
  const CubeTexel t2 = LookupCube(cube, m.S, m.L, p);
  out[0] = Clamp01(t2.u);
  out[1] = Clamp01(t2.v);
}

// What a remap kernel knows besides its pixel.
struct RemapFrame {
  double rowFactor, colFactor;  // (map rows − 1)/dst rows, (map cols − 1)/dst cols
  float uLimit, vLimit;         // 1 − 1/src cols, 1 − 1/src rows
  int mapChannels;              // 2: (u, v), weight 1; 3: (u, v, w)
  int srcChannels;              // 3 or 4; a fourth source channel is not read
};

STEADIX_HD uint8_t TruncByte(float v) {
  return static_cast<uint8_t>(static_cast<int>(fminf(fmaxf(v, 0.0f), 255.0f)));
}

// Destination pixel (row i, column j), four bytes: the map read bilinearly at
// (j·colFactor, i·rowFactor); zero unless w > 0, u, v ≥ 0, u < uLimit and
// v < vLimit; else the source's first three channels bilinearly at
// (u·cols, v·rows), truncated, and alpha trunc(w·255).
STEADIX_HD void RemapPixel(const cv::cuda::PtrStepSz<uint8_t>& src,
                           const cv::cuda::PtrStepSz<float>& map, const RemapFrame& r, int i, int j,
                           uint8_t* out) {
  const double y = i * r.rowFactor, x = j * r.colFactor;
  const int mr = static_cast<int>(y), mc = static_cast<int>(x);
  const int mr1 = mr + 1 < map.rows ? mr + 1 : map.rows - 1;
  const int mc1 = mc + 1 < map.cols ? mc + 1 : map.cols - 1;
  const float fy = static_cast<float>(y - mr), fx = static_cast<float>(x - mc);
  const int n = r.mapChannels;
  const float* m0 = map.ptr(mr);
  const float* m1 = map.ptr(mr1);
  float e[3] = {0.0f, 0.0f, 1.0f};
  for (int k = 0; k < n; ++k) {
    e[k] = ((1.0f - fx) * m0[mc * n + k] + fx * m0[mc1 * n + k]) * (1.0f - fy) +
           ((1.0f - fx) * m1[mc * n + k] + fx * m1[mc1 * n + k]) * fy;
  }
  const float u = e[0], v = e[1], w = e[2];
  if (!(w > 0.0f && u >= 0.0f && v >= 0.0f && u < r.uLimit && v < r.vLimit)) {
    out[0] = out[1] = out[2] = out[3] = 0;
    return;
  }
  const float X = u * static_cast<float>(src.cols), Y = v * static_cast<float>(src.rows);
  const int x0 = static_cast<int>(floorf(X)), y0 = static_cast<int>(floorf(Y));
  const int x1 = x0 + 1 < src.cols ? x0 + 1 : src.cols - 1;
  const int y1 = y0 + 1 < src.rows ? y0 + 1 : src.rows - 1;
  const float ax = X - static_cast<float>(x0), ay = Y - static_cast<float>(y0);
  const int cn = r.srcChannels;
  const uint8_t* s0 = src.ptr(y0);
  const uint8_t* s1 = src.ptr(y1);
  for (int k = 0; k < 3; ++k) {
    const float top = (1.0f - ax) * s0[x0 * cn + k] + ax * s0[x1 * cn + k];
    const float bottom = (1.0f - ax) * s1[x0 * cn + k] + ax * s1[x1 * cn + k];
    out[k] = TruncByte(top * (1.0f - ay) + bottom * ay);
  }
  out[3] = TruncByte(w * 255.0f);
}

// What one fed BGRA pixel adds: colour × alpha per channel and alpha.
struct WeightedTerms {
  int colour[3];
  int weight;
};
STEADIX_HD WeightedTerms WeightedPixel(const uint8_t* bgra) {
  const int a = bgra[3];
  return WeightedTerms{{bgra[0] * a, bgra[1] * a, bgra[2] * a}, a};
}

// The mean of the colour sums in place: sum · 1/(weight + smallest normal),
// clamped to [0, 255] and truncated (a weight of 0 gives 0).
STEADIX_HD void NormalizePixel(int* colour, int weight) {
  const float n = 1.0f / (static_cast<float>(weight) + kSmallestNormal);
  for (int k = 0; k < 3; ++k) {
    colour[k] = static_cast<int>(fminf(fmaxf(n * static_cast<float>(colour[k]), 0.0f), 255.0f));
  }
}

}  // namespace cuda
}  // namespace steadix
