#include "CameraModel/QuarticSolver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <random>
#include <unsupported/Eigen/Polynomials>
#include <vector>

namespace {

using orxrender::SolveQuarticEquation;

struct BoundCase {
  std::vector<double> coefficients;  // a0 .. a4
  double lower;
  double upper;
  double expected;
};

// (x−1)(x−2)(x−3)(x−4) examines 2, 3, 4, 1 in that order; x⁴ − 16 has the
// complex pair ±2i, whose real part 0 comes first.
TEST(QuarticSolver, CandidateOrderAndBounds) {
  const std::vector<double> fourRoots = {24, -50, 35, -10, 1};
  const std::vector<double> sixteen = {-16, 0, 0, 0, 1};
  const BoundCase cases[] = {
      {fourRoots, 0, 10, 2},   {fourRoots, 2.5, 10, 3}, {fourRoots, 0, 1.5, 1},
      {fourRoots, 4.5, 10, -1}, {sixteen, 0, 3, 0},      {sixteen, 1, 3, 2},
      // A root just outside a bound still counts, one further out does not.
      {fourRoots, 2.00005, 2.5, 2}, {fourRoots, 2.001, 2.5, -1},
  };
  for (const BoundCase& c : cases) {
    const auto& a = c.coefficients;
    const double x = SolveQuarticEquation(a[0], a[1], a[2], a[3], a[4], c.lower, c.upper);
    EXPECT_NEAR(x, c.expected, 1e-9) << "[" << c.lower << ", " << c.upper << "]";
    EXPECT_EQ(SolveQuarticEquation(a, c.lower, c.upper), x);
  }
}

// Without a quartic term the polynomial of lower degree is solved, smallest
// real part first.
TEST(QuarticSolver, LowerDegreeFallback) {
  const BoundCase cases[] = {
      {{0, 1, 0, 0, 0}, 0, 0, 0},            // identity row, value 0
      {{-5, 1, 0, 0, 0}, 0, 0, -1},          // identity row, a field of view of 0
      {{-5, 1, 0, 0, 0}, 0, 10, 5},
      {{10, -7, 1, 0, 0}, 0, 10, 2},         // (x−2)(x−5)
      {{10, -7, 1, 0, 0}, 3, 10, 5},
      {{4, 0, 1, 0, 0}, -1, 1, 0},           // ±2i: real part 0
      {{-6, 11, -6, 1, 0}, 0, 10, 1},        // (x−1)(x−2)(x−3)
      {{-6, 11, -6, 1, 0}, 1.5, 10, 2},
      {{-6, 11, -6, 1, 0}, 3.5, 10, -1},
      {{-8, 12, -6, 1, 0}, 0, 10, 2},        // (x−2)³
      {{0, 0, 0, 0, 0}, 1.5, 3, 1.5},        // vanishes everywhere
      {{2, 0, 0, 0, 0}, 0, 10, -1},
  };
  for (const BoundCase& c : cases) {
    EXPECT_NEAR(SolveQuarticEquation(c.coefficients, c.lower, c.upper), c.expected, 1e-9)
        << c.coefficients[0] << " " << c.coefficients[1] << " " << c.coefficients[2] << " "
        << c.coefficients[3] << " on [" << c.lower << ", " << c.upper << "]";
  }
  EXPECT_NEAR(SolveQuarticEquation({-3, 1}, 0, 10), 3, 1e-12);
}

// Random quartics with well separated roots (real ones and complex pairs)
// against Eigen's companion-matrix solver: a result is the real part of one of
// Eigen's roots and lies within the bounds; −1 only when no root's real part
// does.
TEST(QuarticSolver, AgreesWithEigenOnRandomQuartics) {
  std::mt19937 rng(1234);
  std::uniform_real_distribution<double> place(-5.0, 5.0);
  std::uniform_real_distribution<double> imag(0.3, 3.0);
  std::uniform_real_distribution<double> scale(0.05, 20.0);
  std::uniform_real_distribution<double> bound(-0.5, 6.0);
  int found = 0;
  int none = 0;
  for (int trial = 0; trial < 2000; ++trial) {
    std::vector<std::complex<double>> roots;
    const int realCount = (trial % 3) * 2;  // 0, 2 or 4 real roots
    for (int i = 0; i < realCount; ++i) roots.emplace_back(place(rng), 0.0);
    while (roots.size() < 4) {
      const std::complex<double> z(place(rng), imag(rng));
      roots.push_back(z);
      roots.push_back(std::conj(z));
    }
    bool separated = true;
    for (size_t i = 0; i < roots.size(); ++i)
      for (size_t j = i + 1; j < roots.size(); ++j)
        if (std::abs(roots[i] - roots[j]) < 0.3) separated = false;
    if (!separated) continue;

    // Expand a4·Π(x − rᵢ), lowest power first.
    std::vector<std::complex<double>> poly = {1.0};
    for (const auto& r : roots) {
      std::vector<std::complex<double>> next(poly.size() + 1, 0.0);
      for (size_t k = 0; k < poly.size(); ++k) {
        next[k] -= r * poly[k];
        next[k + 1] += poly[k];
      }
      poly = next;
    }
    const double a4 = scale(rng) * (trial % 2 ? -1.0 : 1.0);
    Eigen::Matrix<double, 5, 1> coeffs;
    for (int k = 0; k < 5; ++k) coeffs[k] = a4 * poly[k].real();

    Eigen::PolynomialSolver<double, 4> solver;
    solver.compute(coeffs);
    std::vector<double> realParts;
    for (int k = 0; k < 4; ++k) realParts.push_back(solver.roots()[k].real());

    double lower = bound(rng);
    double upper = bound(rng);
    if (lower > upper) std::swap(lower, upper);
    // Keep the decision away from the bound edges, where the two solvers'
    // rounding could disagree.
    const auto nearEdge = [&](double x) {
      return std::abs(std::abs(x - lower) - 1e-4) < 1e-7 ||
             std::abs(std::abs(x - upper) - 1e-4) < 1e-7;
    };
    if (std::any_of(realParts.begin(), realParts.end(), nearEdge)) continue;
    const auto inside = [&](double x) { return x > lower - 1e-4 && x < upper + 1e-4; };

    const double x = SolveQuarticEquation(coeffs[0], coeffs[1], coeffs[2], coeffs[3], coeffs[4],
                                          lower, upper);
    if (x == -1.0) {
      ++none;
      EXPECT_FALSE(std::any_of(realParts.begin(), realParts.end(), inside))
          << "trial " << trial << " on [" << lower << ", " << upper << "]";
      continue;
    }
    ++found;
    EXPECT_TRUE(inside(x)) << x;
    double nearest = 1e300;
    for (double r : realParts) nearest = std::min(nearest, std::abs(r - x));
    EXPECT_LT(nearest, 1e-7) << "trial " << trial << ": " << x;
  }
  // Both outcomes occur, so neither branch is checked vacuously.
  EXPECT_GT(found, 100);
  EXPECT_GT(none, 100);
}

}  // namespace
