// Residual of the offset calibration: one matched point pair seen by two
// lenses. Each point is turned into a direction on the unit sphere (lens
// polynomial inverted in closed form, then rotated by the lens's rotation) and
// the residual is the difference of the two directions.
//
// Everything below is written once over the scalar type T and runs on plain
// doubles and on ceres::Jet (the solver's dual numbers). Complex steps work on
// pairs of T, not std::complex<Jet>. Every comparison (range tests, the choice
// between candidate roots) reads the value part only.
#pragma once

#include <ceres/ceres.h>
#include <ceres/jet.h>

#include <Eigen/Core>

#include <cmath>
#include <vector>

#include "Source/LensTables.h"

namespace cor {
namespace MarkerOptimizerSpace {

// c0 + c1·a + c2·a² + c3·a³ + c4·a⁴ in double precision, a in degrees, with the
// lens type's coefficients (fetched on every call). A type without a row
// evaluates the identity polynomial, that is a itself.
double evaluateLensPolynomial(double angleDegrees, int lensType);

template <typename T>
using Matrix3 = Eigen::Matrix<T, 3, 3>;
template <typename T>
using Vector3 = Eigen::Matrix<T, 3, 1>;

// The value part of a scalar: the number itself, or a Jet's real part.
inline double valueOf(double x) { return x; }
template <typename S, int N>
inline double valueOf(const ceres::Jet<S, N>& x) {
  return valueOf(x.a);
}

namespace complex_steps {

// A complex number as a pair of scalars.
template <typename T>
struct Pair {
  T re;
  T im;
};

template <typename T>
Pair<T> real(const T& x) {
  return {x, T(0.0)};
}
template <typename T>
Pair<T> add(const Pair<T>& x, const Pair<T>& y) {
  return {x.re + y.re, x.im + y.im};
}
template <typename T>
Pair<T> sub(const Pair<T>& x, const Pair<T>& y) {
  return {x.re - y.re, x.im - y.im};
}
template <typename T>
Pair<T> mul(const Pair<T>& x, const Pair<T>& y) {
  return {x.re * y.re - x.im * y.im, x.re * y.im + x.im * y.re};
}
// A complex scalar times a complex constant.
template <typename T>
Pair<T> mul(const Pair<T>& x, double cre, double cim) {
  return {x.re * cre - x.im * cim, x.re * cim + x.im * cre};
}
template <typename T>
Pair<T> scale(const Pair<T>& x, const T& s) {
  return {x.re * s, x.im * s};
}
template <typename T>
Pair<T> div(const Pair<T>& x, const Pair<T>& y) {
  const T n = y.re * y.re + y.im * y.im;
  return {(x.re * y.re + x.im * y.im) / n, (x.im * y.re - x.re * y.im) / n};
}
template <typename T>
T abs(const Pair<T>& x) {
  using std::hypot;
  return hypot(x.re, x.im);
}

// Principal square root (non-negative real part). For z = x + iy with x ≠ 0:
// s = √(2(|z| + |x|)), result (s/2, y/s) when x > 0 and (|y|/s, ±s/2)
// otherwise; for x = 0: c = √(|y|/2), result (c, ±c). The sign is that of y,
// y = 0 counting as positive.
template <typename T>
Pair<T> csqrt(const Pair<T>& z) {
  using std::abs;
  using std::sqrt;
  const bool negativeIm = valueOf(z.im) < 0.0;
  if (valueOf(z.re) != 0.0) {
    const T s = sqrt(T(2.0) * (complex_steps::abs(z) + abs(z.re)));
    if (valueOf(z.re) > 0.0) return {s / T(2.0), z.im / s};
    const T half = s / T(2.0);
    return {abs(z.im) / s, negativeIm ? -half : half};
  }
  const T c = sqrt(abs(z.im) / T(2.0));
  return {c, negativeIm ? -c : c};
}

// The principal cube root in polar form: |u|^(1/3)·(cos(arg u / 3) + i·sin(arg u / 3)).
template <typename T>
Pair<T> cbrtPolar(const Pair<T>& u) {
  using std::atan2;
  using std::cbrt;
  using std::cos;
  using std::sin;
  const T m = cbrt(complex_steps::abs(u));
  const T a = atan2(u.im, u.re) / T(3.0);
  return {m * cos(a), m * sin(a)};
}

// The cube roots of unity ω = e^(2πi/3) and ω² = e^(4πi/3), in polar form.
inline double omegaRe(int power) { return std::cos(power * 2.0943951023931957); }
inline double omegaIm(int power) { return std::sin(power * 2.0943951023931957); }

}  // namespace complex_steps

// The four candidate roots (real parts) of k0 + k1·t + k2·t² + k3·t³ + k4·t⁴ by
// the closed form, in the order in which solveQuartic examines them: sign
// pairs (s1, s2) = (+1, −1), (−1, +1), (+1, +1), (−1, −1). Returns the number
// of candidates written: 4, or 0 when k4 is zero (no candidate is defined).
template <typename T>
int quarticCandidates(const T k[5], T candidates[4]) {
  using namespace complex_steps;
  const T& a = k[4];
  const T& b = k[3];
  const T& c = k[2];
  const T& d = k[1];
  const T& e = k[0];
  if (valueOf(a) == 0.0) return 0;

  const T delta0 = c * c - T(3.0) * b * d + T(12.0) * a * e;
  const T delta1 = T(2.0) * c * c * c - T(9.0) * b * c * d + T(27.0) * b * b * e +
                   T(27.0) * a * d * d - T(72.0) * a * c * e;
  const T g = delta1 / T(54.0);
  const T h = delta0 / T(9.0);
  const Pair<T> sigma = csqrt(real(T(g * g - h * h * h)));
  const Pair<T> plus = add(real(g), sigma);
  const Pair<T> minus = sub(real(g), sigma);
  const Pair<T> u = valueOf(complex_steps::abs(plus)) > valueOf(complex_steps::abs(minus)) ? plus : minus;

  const Pair<T> C = cbrtPolar(u);
  const Pair<T> q = valueOf(complex_steps::abs(C)) == 0.0 ? real(T(0.0)) : div(real(h), C);
  const Pair<T> y0 = add(C, q);
  const Pair<T> y1 = add(mul(C, omegaRe(1), omegaIm(1)), mul(q, omegaRe(2), omegaIm(2)));

  const T base = b * b - T(8.0) * a * c / T(3.0);
  const Pair<T> T0 = csqrt(add(scale(y0, T(4.0) * a), real(base)));
  const Pair<T> T1 = csqrt(add(scale(y1, T(4.0) * a), real(base)));
  const bool pickOne = valueOf(complex_steps::abs(T1)) > valueOf(complex_steps::abs(T0));
  const Pair<T> y = pickOne ? y1 : y0;
  const Pair<T> Tq = pickOne ? T1 : T0;

  static constexpr int kSigns[4][2] = {{+1, -1}, {-1, +1}, {+1, +1}, {-1, -1}};
  const T den = T(4.0) * a;
  if (valueOf(complex_steps::abs(Tq)) == 0.0) {
    // The 1/T term is dropped: W = √(b² − 8ac/3) for all four sign pairs.
    const Pair<T> W = csqrt(real(base));
    for (int i = 0; i < 4; ++i) candidates[i] = (-b + T(double(kSigns[i][0])) * W.re) / den;
    return 4;
  }
  const T common = T(2.0) * b * b - T(16.0) * a * c / T(3.0);
  const T odd = T(2.0) * b * b * b - T(8.0) * a * b * c + T(16.0) * a * a * d;
  const Pair<T> oddOverT = div(real(odd), Tq);
  for (int i = 0; i < 4; ++i) {
    const T s1 = T(double(kSigns[i][0]));
    const T s2 = T(double(kSigns[i][1]));
    const Pair<T> W = csqrt(sub(sub(real(common), scale(y, T(4.0) * a)), scale(oddOverT, s2)));
    candidates[i] = (-b + s2 * Tq.re + s1 * W.re) / den;
  }
  return 4;
}

// The first candidate of quarticCandidates within [lo, hi] (both inclusive,
// value parts compared), or 0 when none lies there.
template <typename T>
T solveQuartic(const T k[5], double lo, double hi) {
  T candidates[4];
  const int n = quarticCandidates(k, candidates);
  for (int i = 0; i < n; ++i) {
    const double v = valueOf(candidates[i]);
    if (lo <= v && v <= hi) return candidates[i];
  }
  return T(0.0);
}

// The angle t in degrees within [0, F/2] (F the lens type's nominal field of
// view) at which the lens polynomial reaches k; 0 when there is none.
template <typename T>
T lensAngleFromRadius(const T& k, int lensType) {
  std::vector<double> c;
  orxrender::ResolveLensDistortionCoefficients(c, lensType);
  const T coefficients[5] = {T(c[0]) - k, T(c[1]), T(c[2]), T(c[3]), T(c[4])};
  return solveQuartic(coefficients, 0.0, orxrender::ResolveLensFovDegrees(lensType) / 2.0);
}

// The angle in degrees less its whole turns, counted towards zero: 725.3 gives
// 5.3, −400.25 gives −40.25, 359.9 stays. The turns are a constant, so the
// derivative is that of the angle.
template <typename T>
T reduceAngle(const T& angleDegrees) {
  const double turns = std::trunc(std::trunc(valueOf(angleDegrees)) / 360.0);
  return angleDegrees - T(360.0 * turns);
}

// M ← M·R, R the rotation by the angle (degrees, reduced first) that turns
// axis i towards axis j: R(i,i) = R(j,j) = cos, R(i,j) = −sin, R(j,i) = sin.
template <typename T>
void rotateInPlane(const T& angleDegrees, int i, int j, Matrix3<T>& M) {
  using std::cos;
  using std::sin;
  const T a = reduceAngle(angleDegrees) * T(0.017453292519943295);
  const T c = cos(a), s = sin(a);
  Matrix3<T> R = Matrix3<T>::Identity();
  R(i, i) = c;
  R(i, j) = -s;
  R(j, i) = s;
  R(j, j) = c;
  M = (M * R).eval();
}

// M ← M·R_axis(angle), right-handed axes:
// R_X = [[1,0,0],[0,c,−s],[0,s,c]], R_Y = [[c,0,s],[0,1,0],[−s,0,c]],
// R_Z = [[c,−s,0],[s,c,0],[0,0,1]].
template <typename T>
void rotateX(const T& angleDegrees, Matrix3<T>& M) {
  rotateInPlane(angleDegrees, 1, 2, M);
}
template <typename T>
void rotateY(const T& angleDegrees, Matrix3<T>& M) {
  rotateInPlane(angleDegrees, 2, 0, M);
}
template <typename T>
void rotateZ(const T& angleDegrees, Matrix3<T>& M) {
  rotateInPlane(angleDegrees, 0, 1, M);
}

// The rotation of a lens from its angles about X, Y, Z (degrees) and its roll
// about the optical axis: (R_Y(e1 + 90) · R_Z(e2) · R_X(e0) · R_Z(roll))ᵀ.
template <typename T>
Matrix3<T> lensRotation(const T angles[3], double rollDegrees) {
  Matrix3<T> M = Matrix3<T>::Identity();
  rotateY(T(angles[1] + T(90.0)), M);
  rotateZ(angles[2], M);
  rotateX(angles[0], M);
  rotateZ(T(rollDegrees), M);
  return M.transpose();
}

// Unit direction of the fisheye pixel (x, y) of a lens with circle centre
// (cx, cy) and radius R, rotated by M. The polynomial is normalised so that
// the circle's edge lies at fov/2.
template <typename T>
Vector3<T> fisheyeToSphere(const double point[2], const T& cx, const T& cy, const T& radius,
                           const Matrix3<T>& M, double fov, int lensType) {
  using std::atan2;
  using std::cos;
  using std::sin;
  using std::sqrt;
  const double d = evaluateLensPolynomial(fov * 0.5, lensType);
  const T dx = T(point[0]) - cx;
  const T dy = T(point[1]) - cy;
  const T r = sqrt(dy * dy + dx * dx);
  const T k = r * T(d) / radius;
  const T theta = lensAngleFromRadius(k, lensType) * T(0.017453292519943295);
  const T phi = atan2(dy, dx);
  const T st = sin(theta);
  const Vector3<T> v(cos(phi) * st, sin(phi) * st, cos(theta));
  return M * v;
}

// One matched point pair. Parameter blocks: angles of lens A (3), of lens B
// (3), circle centre of A (2), of B (2), radius of A (1), of B (1); three
// residuals. Evaluation never fails.
struct AutoStitcherCostFunction {
  float pointAx = 0.0f;
  float pointAy = 0.0f;
  float pointBx = 0.0f;
  float pointBy = 0.0f;
  int lensType = 0;
  double fov = 0.0;
  double rollA = 0.0;
  double rollB = 0.0;

  // A new auto-differentiated cost function that owns a functor holding the
  // arguments; the problem it is added to takes ownership.
  static ceres::CostFunction* create(const float pointA[2], const float pointB[2], int lensType, double fov,
                                     double rollA, double rollB);

  template <typename T>
  bool operator()(const T* anglesA, const T* anglesB, const T* centreA, const T* centreB, const T* radiusA,
                  const T* radiusB, T* residual) const {
    const double pa[2] = {pointAx, pointAy};
    const double pb[2] = {pointBx, pointBy};
    const Matrix3<T> MA = lensRotation(anglesA, rollA);
    const Matrix3<T> MB = lensRotation(anglesB, rollB);
    const Vector3<T> PA = fisheyeToSphere(pa, centreA[0], centreA[1], radiusA[0], MA, fov, lensType);
    const Vector3<T> PB = fisheyeToSphere(pb, centreB[0], centreB[1], radiusB[0], MB, fov, lensType);
    residual[0] = PA.x() - PB.x();
    residual[1] = PA.y() - PB.y();
    residual[2] = PA.z() - PB.z();
    return true;
  }
};

using AutoStitcherCost = ceres::AutoDiffCostFunction<AutoStitcherCostFunction, 3, 3, 3, 2, 2, 1, 1>;

}  // namespace MarkerOptimizerSpace
}  // namespace cor
