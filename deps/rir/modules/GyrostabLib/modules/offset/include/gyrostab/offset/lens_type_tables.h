// Lens-type tables of the gyro library: the angle-to-radius polynomial and the
// nominal field of view, selected by the low byte of the lens type.
#pragma once

#include <array>
#include <cstdint>

namespace cor::Stabilizer {

// a0..a4 of R(phi) = a0 + a1 phi + a2 phi^2 + a3 phi^3 + a4 phi^4, phi in
// degrees; (0, 1, 0, 0, 0) for a lens type without a row.
std::array<double, 5> LensTypePolynomial(int32_t lensType);

// Nominal field of view in degrees; 190 for a lens type without a row.
double LensTypeFieldOfView(int32_t lensType);

}  // namespace cor::Stabilizer
