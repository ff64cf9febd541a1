// The angle-to-radius polynomial of a lens type and its inverse, as the map
// builders, the fisheye projector and the marker geometry evaluate it.
//
// P_T(a) = c0 + c1·a + c2·a² + c3·a³ + c4·a⁴, a in degrees, with c0..c4 the
// lens type's row of orxrender::ResolveLensDistortionCoefficients. The result
// is in the polynomial's own unit; callers use ratios such as P(a)/P(F/2).
#pragma once

#include <cstdint>
#include <vector>

#include <opencv2/core/types.hpp>

namespace cor {

// The marker code's lens records (MarkerStitcher/MarkerGeometry.h).
struct DewarpLens;
struct DewarpAngles;
struct Marker;

// P_T(angle) with the coefficients rounded to float, in single precision.
float evalLensPolynomial(float angleDegrees, int lensType);

// The marker geometry: the lens polynomial and its inverse, and projections of
// point lists between fisheye pixels, directions, panorama pixels and patch
// pixels (MarkerStitcher/MarkerGeometry.h gives the conventions), with the
// cost of marker matches and a greedy search over lens parameters.
class CalculateParams {
 public:
  using Points2 = std::vector<cv::Point2f>;
  using Points3 = std::vector<cv::Point3f>;
  using Lists2 = std::vector<Points2>;

  // P_T(theta) in double precision.
  static double thetaToRadius(double thetaDegrees, int lensType);
  // The angle in degrees in [0, F_T/2] with P_T(angle) = value (F_T the lens
  // type's nominal field of view), by the closed-form quartic solver; -1 when
  // no root lies in that range.
  static double radiusToTheta(float value, int lensType);

  // Σ over the length of a of |a[k] − b[k]|², float differences summed in
  // double; 0 for an empty a.
  static double squaredDistanceSum(const Points3& a, const Points3& b);

  // Matrices M are 3 × 3 row-major floats. R is the circle radius, F the
  // field of view, T the lens type, t a turn about the lens axis (degrees).
  static Points3 fisheyeToSphere(const Points2& p, float cx, float cy, float R, const float* M, float F, int T);
  static Points3 fisheyeToWorld(const Points2& p, const DewarpLens& lens, const DewarpAngles& angles, float t);
  static Points2 fisheyeToEquirect(const Points2& p, int Wp, int Hp, float cx, float cy, float R, const float* M,
                                   float F, int T);
  static Points2 fisheyeToEquirectOfLens(const Points2& p, const DewarpLens& lens, const DewarpAngles& angles);
  static Points2 equirectToFisheye(const Points2& p, int Wp, int Hp, float cx, float cy, float R, const float* M,
                                   float F, int T);
  static Points2 equirectToFisheyeOfLens(const Points2& p, const DewarpLens& lens, const DewarpAngles& angles);
  static Points2 sphereToFisheye(const Points3& e, float cx, float cy, float R, float F, int T);
  static Points2 patchToFisheye(const Points2& p, int W, int H, float Fp, float cx, float cy, float R,
                                const float* M, float F, int T);
  static Points2 patchToFisheyeOfLens(const Points2& p, const DewarpLens& lens, const DewarpAngles& angles,
                                      const float* Mk, int W, int H, float Fp, float t);
  static Points3 patchToSphere(const Points2& p, int W, int H, float Fp, const float* M);
  static Points3 patchToSphereOfLens(const Points2& p, const DewarpAngles& angles, const float* Mk, int W, int H,
                                     float Fp, float t);
  static Points2 sphereToPatch(const Points3& e, int W, int H, float Fp, const float* M);
  static Points2 sphereToPatchOfLens(const Points3& e, const DewarpAngles& angles, const float* Mk, int W, int H,
                                     float Fp, float t);
  static Points2 fisheyeToPatch(const Points2& p, int W, int H, float Fp, float cx, float cy, float R,
                                const float* M, float F, int T);
  static Points2 fisheyeToPatchOfLens(const Points2& p, const DewarpLens& lens, const DewarpAngles& angles,
                                      const float* Mk, int W, int H, float Fp, float t);

  // Cost of all marker matches: kind 2 the squared patch distances, kind 3
  // the squared direction distances, any other kind 0. +inf on failure.
  static double getDistance(const Lists2& listsA, const Lists2& listsB, std::vector<DewarpLens> lenses,
                            const std::vector<DewarpAngles>& angles, const std::vector<Marker>& markers, int kind);
  // The same over the markers of one lens.
  static double getDistanceOfLens(const Lists2& listsA, const Lists2& listsB, std::vector<DewarpLens> lenses,
                                  const std::vector<DewarpAngles>& angles, const std::vector<Marker>& markers,
                                  int kind, int lens);
  // Greedy coordinate search over lens angles (lens 0's stay), centres and
  // radii with getDistance as the cost, on a random subset of each marker's
  // matches drawn from `seed` (0: from the tick count). Each pass takes the
  // best single step (ties to the later trial); the search ends at the third
  // pass in a row of one cost, or after three passes that do not lower the
  // lowest cost, and leaves the lowest-cost parameters.
  static void searchParams(const Lists2& listsA, const Lists2& listsB, std::vector<DewarpLens>& lenses,
                           std::vector<DewarpAngles>& angles, const std::vector<Marker>& markers, int kind,
                           uint32_t seed = 0);
  static void searchParamsByPatch(const Lists2& listsA, const Lists2& listsB, std::vector<DewarpLens>& lenses,
                                  std::vector<DewarpAngles>& angles, const std::vector<Marker>& markers,
                                  uint32_t seed = 0);
};

}  // namespace cor
