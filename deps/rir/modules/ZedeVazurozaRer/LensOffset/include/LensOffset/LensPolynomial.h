// The angle-to-radius polynomial of a lens type and its inverse, as the map
// builders, the fisheye projector and the marker geometry evaluate it.
//
// P_T(a) = c0 + c1·a + c2·a² + c3·a³ + c4·a⁴, a in degrees, with c0..c4 the
// lens type's row of orxrender::ResolveLensDistortionCoefficients. The result
// is in the polynomial's own unit; callers use ratios such as P(a)/P(F/2).
#pragma once

namespace cor {

// P_T(angle) with the coefficients rounded to float, in single precision.
float evalLensPolynomial(float angleDegrees, int lensType);

// The marker geometry's lens functions (the class grows with the marker code).
class CalculateParams {
 public:
  // P_T(theta) in double precision.
  static double thetaToRadius(double thetaDegrees, int lensType);
  // The angle in degrees in [0, F_T/2] with P_T(angle) = value (F_T the lens
  // type's nominal field of view), by the closed-form quartic solver; -1 when
  // no root lies in that range.
  static double radiusToTheta(float value, int lensType);
};

}  // namespace cor
