/*
 * Evaluates the quartic that gives an image radius for an angle in degrees, in float or double,
 * and inverts it over half the field of view. Each call resolves the five coefficients of the lens
 * type again.
 */
#include "LensOffset/LensPolynomial.h"

#include <vector>

#include "CameraModel/QuarticSolver.h"
#include "Source/LensTables.h"

namespace cor {

float evalLensPolynomial(float angleDegrees, int lensType) {
  std::vector<double> c;
  orxrender::ResolveLensDistortionCoefficients(c, lensType);
  const float a = angleDegrees;
  // Narrowed before the sum, so the result can differ slightly from thetaToRadius.
  const float c0 = static_cast<float>(c[0]), c1 = static_cast<float>(c[1]), c2 = static_cast<float>(c[2]),
              c3 = static_cast<float>(c[3]), c4 = static_cast<float>(c[4]);
  return c0 + c1 * a + c2 * a * a + c3 * a * a * a + c4 * a * a * a * a;
}

double CalculateParams::thetaToRadius(double thetaDegrees, int lensType) {
  std::vector<double> c;
  orxrender::ResolveLensDistortionCoefficients(c, lensType);
  const double t = thetaDegrees;
  return c[0] + c[1] * t + c[2] * t * t + c[3] * t * t * t + c[4] * t * t * t * t;
}

double CalculateParams::radiusToTheta(float value, int lensType) {
  std::vector<double> c;
  orxrender::ResolveLensDistortionCoefficients(c, lensType);
  const double half = orxrender::ResolveLensFovDegrees(lensType) / 2.0;
  // Subtracting value from the constant term turns P(θ) = value into a root search between 0 and
  // half.
  return orxrender::SolveQuarticEquation(c[0] - value, c[1], c[2], c[3], c[4], 0.0, half);
}

}  // namespace cor
