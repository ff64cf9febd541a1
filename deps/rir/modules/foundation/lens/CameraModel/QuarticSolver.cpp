/*
 * Solves polynomials up to degree four in closed form and returns the first candidate that passes
 * WithinBounds. A zero a4 sends the work to SolveLowerDegree; otherwise a root of the resolvent
 * cubic splits the quartic into two quadratics. Candidates are real parts, so a complex pair can
 * supply the answer as well. Since -1 also means that nothing was found, a caller can tell the two
 * apart only when its range excludes -1.
 */
#include "CameraModel/QuarticSolver.h"

#include <algorithm>
#include <cmath>
#include <complex>

#include "llog/llog.h"

namespace orxrender {
namespace {

using Complex = std::complex<double>;

constexpr double kBoundSlack = 1e-4;

// The accepted value is not clamped: with a lower bound of 2.00005 the root 2 passes and is
// returned as 2.
bool WithinBounds(double x, double lower, double upper) {
  return (x > lower || std::abs(x - lower) < kBoundSlack) &&
         (x < upper || std::abs(x - upper) < kBoundSlack);
}

// Principal cube root, real when the argument is real and not negative.
Complex CubeRoot(Complex k) {
  // Zero takes this branch too, so the logarithm below never receives it.
  if (k.imag() == 0.0 && k.real() >= 0.0) return Complex(std::cbrt(k.real()), 0.0);
  return std::exp(std::log(k) / 3.0);
}

// b0 + b1·x + b2·x² + b3·x³ with b3 ≠ 0, b2, b1 or b0 as needed: the real parts
// of the roots of the highest non-zero degree, smallest first, the first within
// the bounds returned.
double SolveLowerDegree(double b0, double b1, double b2, double b3, double lower, double upper) {
  double candidates[3];
  int count = 0;
  if (b3 != 0.0) {
    // Cardano through the discriminants of the general cubic.
    const double d0 = b2 * b2 - 3.0 * b3 * b1;
    const double d1 = 2.0 * b2 * b2 * b2 - 9.0 * b3 * b2 * b1 + 27.0 * b3 * b3 * b0;
    // Three distinct real roots make this radicand negative, hence the complex type. For
    // (x-1)(x-2)(x-3), d0 = 3 and d1 = 0, so s is the root of -108 and the loop yields 1, 3, 2
    // before sorting.
    const Complex s = std::sqrt(Complex(d1 * d1 - 4.0 * d0 * d0 * d0, 0.0));
    const Complex plus = (d1 + s) * 0.5;
    const Complex minus = (d1 - s) * 0.5;
    // The product of plus and minus is d0³, so with d0 = 0 one of them vanishes; the larger one
    // keeps the division by ck usable.
    const Complex c = CubeRoot(std::norm(plus) >= std::norm(minus) ? plus : minus);
    const Complex omega(-0.5, std::sqrt(3.0) / 2.0);
    Complex ck = c;
    for (int k = 0; k < 3; ++k, ck *= omega) {
      // A zero ck means a triple root: (x-2)³ has b2 = -6 and b3 = 1, giving 2.
      const Complex root =
          std::norm(ck) == 0.0 ? Complex(-b2 / (3.0 * b3), 0.0) : -(b2 + ck + d0 / ck) / (3.0 * b3);
      candidates[count++] = root.real();
    }
  } else if (b2 != 0.0) {
    const Complex s = std::sqrt(Complex(b1 * b1 - 4.0 * b2 * b0, 0.0));
    candidates[count++] = ((-b1 - s) / (2.0 * b2)).real();
    candidates[count++] = ((-b1 + s) / (2.0 * b2)).real();
  } else if (b1 != 0.0) {
    candidates[count++] = -b0 / b1;
  } else {
    // A constant: a zero polynomial vanishes everywhere, any other nowhere.
    return b0 == 0.0 ? lower : -1.0;
  }
  // A negative b2 reverses the order of the quadratic's two roots, so formula order can't be
  // relied on.
  std::sort(candidates, candidates + count);
  for (int i = 0; i < count; ++i) {
    if (WithinBounds(candidates[i], lower, upper)) return candidates[i];
  }
  return -1.0;
}

}  // namespace

double SolveQuarticEquation(double a0, double a1, double a2, double a3, double a4,
                            double lower, double upper) {
  if (a4 == 0.0) return SolveLowerDegree(a0, a1, a2, a3, lower, upper);

  const Complex h((2.0 * a2 * a2 * a2 + 27.0 * a4 * a1 * a1 + 27.0 * a3 * a3 * a0 -
                   72.0 * a4 * a2 * a0 - 9.0 * a3 * a2 * a1) /
                      54.0,
                  0.0);
  const Complex g((12.0 * a4 * a0 + a2 * a2 - 3.0 * a3 * a1) / 9.0, 0.0);

  const Complex s = std::sqrt(h * h - g * g * g);
  const Complex k = std::norm(h + s) > std::norm(h - s) ? h + s : h - s;

  const Complex c = CubeRoot(k);
  // c is zero only when both h + s and h - s are, and then g is zero as well.
  const Complex d = std::abs(c) == 0.0 ? Complex(0.0, 0.0) : g / c;

  const Complex omega(-0.5, std::sqrt(3.0) / 2.0);
  const double base = a3 * a3 - (8.0 / 3.0) * a4 * a2;
  const Complex y1 = c + d;
  const Complex r1 = std::sqrt(base + 4.0 * a4 * y1);
  const Complex y2 = omega * c + omega * omega * d;
  const Complex r2 = std::sqrt(base + 4.0 * a4 * y2);
  // u is divided by r, so the larger of the two is taken to stay away from zero.
  const bool second = std::norm(r2) > std::norm(r1);
  const Complex y = second ? y2 : y1;
  const Complex r = second ? r2 : r1;

  Complex v;
  Complex u;
  if (std::norm(r) != 0.0) {
    v = 2.0 * a3 * a3 - (16.0 / 3.0) * a4 * a2 - 4.0 * a4 * y;
    u = (8.0 * a4 * a3 * a2 - 16.0 * a4 * a4 * a1 - 2.0 * a3 * a3 * a3) / r;
  } else {
    v = base;
    u = 0.0;
  }

  static constexpr int kSigns[5][2] = {{-1, 1}, {1, -1}, {1, 1}, {-1, -1}, {-1, 1}};
  // For (x-1)(x-2)(x-3)(x-4), r = 4, v = 4 and u = 0, so the first pair gives (-4 + 10 + 2) / 4 =
  // 2, followed by 3, 4 and 1. Reordering the pairs changes which root is returned when several
  // fit.
  for (const auto& sign : kSigns) {
    const double s1 = sign[0];
    const double s2 = sign[1];
    const double x = (s1 * r.real() - a3 + s2 * std::sqrt(v + s1 * u).real()) / (4.0 * a4);
    if (WithinBounds(x, lower, upper)) return x;
  }
  return -1.0;
}

double SolveQuarticEquation(const std::vector<double>& coefficients, double lower, double upper) {
  // Must precede the copy, as the array holds five values.
  CHECK(coefficients.size() <= 5) << "a quartic has five coefficients, got "
                                  << coefficients.size();
  double a[5] = {0.0, 0.0, 0.0, 0.0, 0.0};
  std::copy(coefficients.begin(), coefficients.end(), a);
  return SolveQuarticEquation(a[0], a[1], a[2], a[3], a[4], lower, upper);
}

}  // namespace orxrender
