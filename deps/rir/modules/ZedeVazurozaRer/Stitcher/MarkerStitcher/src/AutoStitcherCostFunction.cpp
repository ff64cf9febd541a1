/*
 * Supplies the non-template parts of the calibration residual: the lens polynomial, forwarded to
 * CalculateParams, and the factory that copies one point pair with its lens data into a functor.
 */
#include "MarkerStitcher/AutoStitcherCostFunction.h"

#include "LensOffset/LensPolynomial.h"

namespace cor {
namespace MarkerOptimizerSpace {

double evaluateLensPolynomial(double angleDegrees, int lensType) {
  return CalculateParams::thetaToRadius(angleDegrees, lensType);
}

ceres::CostFunction* AutoStitcherCostFunction::create(const float pointA[2], const float pointB[2], int lensType,
                                                      double fov, double rollA, double rollB) {
  auto* functor = new AutoStitcherCostFunction;
  functor->pointAx = pointA[0];
  functor->pointAy = pointA[1];
  functor->pointBx = pointB[0];
  functor->pointBy = pointB[1];
  functor->lensType = lensType;
  functor->fov = fov;
  functor->rollA = rollA;
  functor->rollB = rollB;
  // AutoDiffCostFunction takes ownership of the functor and deletes it, so nothing is freed here.
  return new AutoStitcherCost(functor);
}

}  // namespace MarkerOptimizerSpace
}  // namespace cor
