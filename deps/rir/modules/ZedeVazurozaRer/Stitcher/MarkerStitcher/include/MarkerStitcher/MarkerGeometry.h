// Geometry of the marker calibration.
//
// Conventions (angles in degrees, matrices 3 × 3 row-major floats, every
// rotation multiplied on the right, maps/rotation.h):
// - Lens rotation with a turn t: L(angles, t) = Y(pitch + 90)·Z(yaw)·X(roll)·Z(t);
//   it takes a direction in space into the lens frame (optical axis +z).
// - Fisheye pixel p → lens direction: r = |p − c|, θ = radiusToTheta(P(F/2)·r/R)
//   (−1 when there is no root, used as it stands), φ = atan2(py − cy, px − cx),
//   s = (sinθ cosφ, sinθ sinφ, cosθ).
// - Lens direction s → fisheye pixel: θ = acos(sz/|s|), φ = atan2(sy, sx),
//   ρ = P(θ)·R/P(F/2), p = c + ρ(cosφ, sinφ).
// - Patch of W × H pixels, field of view Fp: ℓ = W·90/Fp; pixel (x, y) looks
//   along d = (−1, (2x − W)/ℓ, (H − 2y)/ℓ); a direction q lands at
//   ((W − ℓ qy/qx)/2, (H + ℓ qz/qx)/2).
// - Panorama of Wp × Hp: λ = atan2(ey, ex) in [0, 2π), β = acos(ez), pixel
//   ((1 − λ/2π)·Wp, β·Hp/π).
//
// cor::FisheyeParams / cor::FisheyeAngles are the map builders' lens record
// and angle triple (maps/dewarp_lens.h), fields by position: fov, centreX,
// centreY, radius, width, height, lensType, panoramaWidth (reservedWidth),
// panoramaHeight (reservedHeight), layout, four reserved words; roll, pitch,
// yaw (first, second, third).
#pragma once

#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include <opencv2/core/types.hpp>

#include "LensOffset/LensPolynomial.h"
#include "maps/dewarp_lens.h"

namespace cor {

using FisheyeParams = DewarpLens;
using FisheyeAngles = DewarpAngles;

// A viewing direction on a seam: the patch both lenses of the seam render.
struct Marker {
  int32_t seamFirst = 0;  // index of the seam's first marker (seam × 6)
  int32_t seam = 0;
  int32_t lensA = 0;      // = seam
  int32_t lensB = 0;      // = (seam + 1) mod lens count
  int32_t patchWidth = 300;
  int32_t patchHeight = 400;
  float patchFov = 30.0f;
  float rotation[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  // Patch pixel → lens image position tables (patchWidth × patchHeight pairs,
  // row by row); empty until the stitcher builds them.
  std::shared_ptr<float[]> mapA;
  std::shared_ptr<float[]> mapB;
};

// The 6·n markers of an n-lens camera: marker 6s + k lies on seam s with
// rotation Z(−90 − 180 s)·Y(90 − 36 k), its patch centre at elevation
// 90, 54, 18, −18, −54, −90 degrees for k = 0..5.
std::vector<Marker> makeMarkers(int lensCount);

// The lens rotation L(angles, t) of the conventions into out (nine floats).
void lensRotationOf(const FisheyeAngles& angles, float turn, float* out);

// Random thinning of one marker's aligned match lists down to `keep`
// elements: until that many are left, a uniformly drawn element is swapped
// with the last of both lists and the last is dropped.
void subsampleMatches(std::vector<cv::Point2f>& a, std::vector<cv::Point2f>& b, size_t keep, std::mt19937& random);

// The generator of marker m: seeded with base + m, base the tick count when
// `seed` is 0.
std::mt19937 markerGenerator(uint32_t seed, int marker);

}  // namespace cor
