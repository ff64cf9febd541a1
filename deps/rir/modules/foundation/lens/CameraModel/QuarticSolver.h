// Closed-form root of a lens polynomial within a range, used to invert the
// angle-to-radius polynomials of the lens types.
#pragma once

#include <vector>

namespace orxrender {

// A root of a0 + a1·x + a2·x² + a3·x³ + a4·x⁴ = 0 within [lower, upper]:
// Ferrari's closed form in double-precision complex arithmetic, its four
// candidates examined in a fixed order, the real part of the first one that
// lies within the bounds (1e-4 of slack on either side) returned. −1 when none
// does.
//
// With a4 = 0 the polynomial of lower degree is solved instead, under the same
// bound rule, its candidates examined from the smallest real part up (so the
// identity polynomial of a lens type without a row finds its root). A zero
// polynomial answers `lower`.
double SolveQuarticEquation(double a0, double a1, double a2, double a3, double a4,
                            double lower, double upper);

// The same for the coefficient list {a0, a1, a2, a3, a4}; entries missing from a
// shorter list count as 0. A longer list is a programming error.
double SolveQuarticEquation(const std::vector<double>& coefficients, double lower, double upper);

}  // namespace orxrender
