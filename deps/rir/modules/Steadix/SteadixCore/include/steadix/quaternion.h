// Quaternion routines of the Steadix maps, shared by the CPU row tasks and the
// GPU kernels (plain inline functions; __host__ __device__ under nvcc).
//
// Quaternions are stored x, y, z, w (w the scalar part). a ⊗ b is the Hamilton
// product (b applied first); a unit q = (v, w) turns p into
// p + 2·(w·(v × p) + v × (v × p)).
#pragma once

#include <cmath>

#if defined(__CUDACC__)
#define STEADIX_HD __host__ __device__ inline
#else
#define STEADIX_HD inline
#endif

namespace steadix {

template <class T>
struct Quat {
  T x, y, z, w;
};
using Quatf = Quat<float>;
using Quatd = Quat<double>;

template <class T>
STEADIX_HD Quat<T> QuatFrom(const T* p) {
  return Quat<T>{p[0], p[1], p[2], p[3]};
}

template <class T>
STEADIX_HD Quat<T> QuatMul(const Quat<T>& a, const Quat<T>& b) {
  Quat<T> r;
  r.w = a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z;
  r.x = a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y;
  r.y = a.w * b.y + a.y * b.w + a.z * b.x - a.x * b.z;
  r.z = a.w * b.z + a.z * b.w + a.x * b.y - a.y * b.x;
  return r;
}

// (a ⊗ q) ⊗ b: the rotation of a map row.
template <class T>
STEADIX_HD Quat<T> QuatSandwich(const Quat<T>& a, const Quat<T>& q, const Quat<T>& b) {
  return QuatMul(QuatMul(a, q), b);
}

template <class T>
STEADIX_HD void QuatRotate(const Quat<T>& q, const T* p, T* out) {
  // c1 = v × p, c2 = v × (v × p)
  const T c1x = q.y * p[2] - q.z * p[1];
  const T c1y = q.z * p[0] - q.x * p[2];
  const T c1z = q.x * p[1] - q.y * p[0];
  const T c2x = q.y * c1z - q.z * c1y;
  const T c2y = q.z * c1x - q.x * c1z;
  const T c2z = q.x * c1y - q.y * c1x;
  out[0] = p[0] + T(2) * (q.w * c1x + c2x);
  out[1] = p[1] + T(2) * (q.w * c1y + c2y);
  out[2] = p[2] + T(2) * (q.w * c1z + c2z);
}

// Spherical interpolation from a (α = 0) to b (α = 1) along the shorter arc,
// a linear blend when |a·b| ≥ 1 − eps; not renormalised.
template <class T>
STEADIX_HD Quat<T> QuatSlerp(const Quat<T>& a, Quat<T> b, T alpha, T eps) {
  T d = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
  if (d < T(0)) {
    d = -d;
    b = Quat<T>{-b.x, -b.y, -b.z, -b.w};
  }
  T wa, wb;
  if (d >= T(1) - eps) {
    wa = T(1) - alpha;
    wb = alpha;
  } else {
#if !defined(__CUDA_ARCH__)
    using std::acos;
    using std::sin;
#endif
    const T theta = acos(d);
    const T s = sin(theta);
    wa = sin((T(1) - alpha) * theta) / s;
    wb = sin(alpha * theta) / s;
  }
  return Quat<T>{wa * a.x + wb * b.x, wa * a.y + wb * b.y, wa * a.z + wb * b.z,
                 wa * a.w + wb * b.w};
}

// Number of orientation samples over one frame's sweep (t − s/2 + k·0.02·s).
constexpr int kSweepSamples = 52;
constexpr int kSweepSteps = 50;

// The orientation of time factor f (0: start of the sweep, 1: its end) from the
// samples q[0 .. kSweepSteps].
template <class T>
STEADIX_HD Quat<T> SweepOrientation(const Quat<T>* q, T f, T eps) {
  const T g = f * T(kSweepSteps);
  if (!(g >= T(0))) return q[0];
  if (g >= T(kSweepSteps)) return q[kSweepSteps];
  const int k = static_cast<int>(g);
  return QuatSlerp(q[k], q[k + 1], g - T(k), eps);
}

}  // namespace steadix
