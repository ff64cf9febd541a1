// Point-list projections of the marker geometry (conventions in
// MarkerStitcher/MarkerGeometry.h), in single precision with the lens
// polynomial in double.
#include <opencv2/core.hpp>

#include <cmath>
#include <utility>

#include "MarkerStitcher/MarkerGeometry.h"
#include "maps/fisheye_points.h"
#include "maps/rotation.h"

namespace cor {
namespace {

constexpr float kDegree = 0.017453292519943295f;
constexpr float kTwoPi = 6.283185307179586f;
constexpr float kPi = 3.14159265358979f;

using Points2 = CalculateParams::Points2;
using Points3 = CalculateParams::Points3;

// Row-major M times the column vector (x, y, z).
cv::Point3f apply(const float* M, float x, float y, float z) {
  return {M[0] * x + M[1] * y + M[2] * z, M[3] * x + M[4] * y + M[5] * z, M[6] * x + M[7] * y + M[8] * z};
}

void identity(float* M) {
  // Indices 0, 4 and 8 are the diagonal of the row-major matrix.
  for (int i = 0; i < 9; ++i) M[i] = (i % 4 == 0) ? 1.0f : 0.0f;
}

// The lens-frame direction of fisheye pixel p (θ = −1° where the radius has
// no root, as it stands).
cv::Point3f pixelDirection(const cv::Point2f& p, float cx, float cy, float R, float pHalf, int T) {
  const float dx = p.x - cx, dy = p.y - cy;
  const float r = std::sqrt(dx * dx + dy * dy);
  // A pixel on the circle (r = R) gives exactly pHalf and so the angle F/2; R must not be zero.
  const float theta = static_cast<float>(CalculateParams::radiusToTheta(pHalf * r / R, T)) * kDegree;
  const float phi = std::atan2(dy, dx);
  return {std::sin(theta) * std::cos(phi), std::sin(theta) * std::sin(phi), std::cos(theta)};
}

cv::Point2f directionPixel(const cv::Point3f& s, float cx, float cy, float R, float F, int T) {
  const float v[3] = {s.x, s.y, s.z};
  float out[2];
  fisheyeDirectionToPixel(out, v, cx, cy, R, cv::Mat(), F, T);
  return {out[0], out[1]};
}

cv::Point3f patchDirection(const cv::Point2f& p, int W, int H, float Fp) {
  // For W = 300 and Fp = 30, l is 900: the patch centre looks along (-1, 0, 0) and the right edge
  // x = 300 has y = 300/900 = 1/3.
  const float l = static_cast<float>(W) * 90.0f / Fp;
  return {-1.0f, (2.0f * p.x - static_cast<float>(W)) / l, (static_cast<float>(H) - 2.0f * p.y) / l};
}

// Undoes patchDirection: with q.x = -1 the first term becomes (W + 2x - W)/2 = x. Only ratios to
// q.x enter, so q needs no unit length, q and -q give the same pixel, and q.x must not be zero.
cv::Point2f directionPatch(const cv::Point3f& q, int W, int H, float Fp) {
  const float l = static_cast<float>(W) * 90.0f / Fp;
  return {(static_cast<float>(W) - l * q.y / q.x) / 2.0f, (static_cast<float>(H) + l * q.z / q.x) / 2.0f};
}

cv::Point2f directionPanorama(const cv::Point3f& e, int Wp, int Hp) {
  const float n = std::sqrt(e.x * e.x + e.y * e.y + e.z * e.z);
  // atan2 gives an angle from -π to π; adding a full turn before fmod makes it non-negative. For
  // -π/2 this is 3π/2, which lands at a quarter of the width, while angle 0 lands at x = Wp, the
  // right edge.
  const float lambda = std::fmod(std::atan2(e.y / n, e.x / n) + kTwoPi, kTwoPi);
  // The division by n lets e have any length but zero, since acos needs a true cosine.
  const float beta = std::acos(e.z / n);
  return {(1.0f - lambda / kTwoPi) * static_cast<float>(Wp), beta * static_cast<float>(Hp) / kPi};
}

cv::Point3f panoramaDirection(const cv::Point2f& p, int Wp, int Hp) {
  // Undoes directionPanorama: x = Wp/4 gives 3π/2 again. Row 0 is the +z pole.
  const float lambda = kTwoPi - kTwoPi * p.x / static_cast<float>(Wp);
  const float beta = kPi * p.y / static_cast<float>(Hp);
  return {std::sin(beta) * std::cos(lambda), std::sin(beta) * std::sin(lambda), std::cos(beta)};
}

float halfFieldRadius(float F, int T) { return static_cast<float>(CalculateParams::thetaToRadius(F / 2.0f, T)); }

// L(angles, t)·Mk into out.
void patchRotation(const DewarpAngles& angles, const float* Mk, float t, float* out) {
  lensRotationOf(angles, t, out);
  // The product turns a patch direction by Mk first and by the lens rotation after it.
  multiply3x3(out, Mk);
}

// X(−roll)·Z(−yaw)·Y(−90 − pitch): the inverse lens rotation.
void inverseLensRotation(const DewarpAngles& a, float* M) {
  // Each rotate call multiplies on the right, so undoing Y·Z·X takes the negated angles in the
  // order X, Z, Y. Changing the call order gives a different rotation.
  identity(M);
  rotateX(-a.first, M);
  rotateZ(-a.third, M);
  rotateY(-90.0f - a.second, M);
}

}  // namespace

void lensRotationOf(const FisheyeAngles& angles, float turn, float* out) {
  // dewarpLensRotation leaves out a zero turn, which is the same matrix.
  dewarpLensRotation(angles, turn, nullptr, out);
}

std::vector<Marker> makeMarkers(int lensCount) {
  // A negative count gives an empty list; for zero or less the loop below does not run, so the
  // modulo never divides by zero.
  std::vector<Marker> markers(static_cast<size_t>(6 * std::max(lensCount, 0)));
  for (int s = 0; s < lensCount; ++s) {
    for (int k = 0; k < 6; ++k) {
      Marker& m = markers[static_cast<size_t>(6 * s + k)];
      m.seamFirst = 6 * s;
      m.seam = s;
      m.lensA = s;
      // The last lens pairs with lens 0: two lenses give the seams (0, 1) and (1, 0).
      m.lensB = (s + 1) % lensCount;
      identity(m.rotation);
      // Z before Y makes the product Z·Y, so a patch direction is tilted to its elevation first
      // and then swung round to its seam.
      rotateZ(-90.0f - 180.0f * static_cast<float>(s), m.rotation);
      rotateY(90.0f - 36.0f * static_cast<float>(k), m.rotation);
    }
  }
  return markers;
}

void subsampleMatches(std::vector<cv::Point2f>& a, std::vector<cv::Point2f>& b, size_t keep, std::mt19937& random) {
  const size_t n = std::min(a.size(), b.size());
  // Cuts the longer list, so that each index left names a full pair.
  a.resize(n);
  b.resize(n);
  while (a.size() > keep) {
    // Both bounds are inclusive and the list shrinks every round, so the range is built anew each
    // time.
    std::uniform_int_distribution<size_t> pick(0, a.size() - 1);
    const size_t j = pick(random);
    // Using the same j in both lists keeps the pairs together. Moving the last element into the
    // gap makes removal cheap but does not keep the order of the matches.
    std::swap(a[j], a.back());
    std::swap(b[j], b.back());
    a.pop_back();
    b.pop_back();
  }
}

std::mt19937 markerGenerator(uint32_t seed, int marker) {
  // A non-zero seed gives each marker the same sequence on every run, whatever thread asks first:
  // seed 100 and marker 3 start from 103. The unsigned sum may wrap without harm.
  const uint32_t base = seed != 0 ? seed : static_cast<uint32_t>(cv::getTickCount());
  return std::mt19937(base + static_cast<uint32_t>(marker));
}

double CalculateParams::squaredDistanceSum(const Points3& a, const Points3& b) {
  double sum = 0.0;
  // Points beyond the shorter list are ignored, and an empty list gives 0.
  const size_t n = std::min(a.size(), b.size());
  for (size_t k = 0; k < n; ++k) {
    const float dx = a[k].x - b[k].x, dy = a[k].y - b[k].y, dz = a[k].z - b[k].z;
    sum += static_cast<double>(dx * dx + dy * dy + dz * dz);
  }
  return sum;
}

Points3 CalculateParams::fisheyeToSphere(const Points2& p, float cx, float cy, float R, const float* M, float F,
                                         int T) {
  // Depends only on the lens, so it is worked out once and not for every point.
  const float pHalf = halfFieldRadius(F, T);
  Points3 out;
  out.reserve(p.size());
  for (const cv::Point2f& q : p) {
    const cv::Point3f s = pixelDirection(q, cx, cy, R, pHalf, T);
    // M leads from the lens frame to the frame the caller wants; the result stays a unit vector as
    // long as M is a rotation.
    out.push_back(apply(M, s.x, s.y, s.z));
  }
  return out;
}

Points3 CalculateParams::fisheyeToWorld(const Points2& p, const DewarpLens& lens, const DewarpAngles& angles,
                                        float t) {
  float M[9];
  inverseLensRotation(angles, M);
  // Multiplied last and so applied first: the direction is turned by t about the optical axis
  // while still in the lens frame.
  rotateZ(t, M);
  return fisheyeToSphere(p, lens.centerX, lens.centerY, lens.radius, M, lens.fov, lens.lensType);
}

Points2 CalculateParams::fisheyeToEquirect(const Points2& p, int Wp, int Hp, float cx, float cy, float R,
                                           const float* M, float F, int T) {
  Points2 out;
  out.reserve(p.size());
  for (const cv::Point3f& e : fisheyeToSphere(p, cx, cy, R, M, F, T)) out.push_back(directionPanorama(e, Wp, Hp));
  return out;
}

Points2 CalculateParams::fisheyeToEquirectOfLens(const Points2& p, const DewarpLens& lens,
                                                 const DewarpAngles& angles) {
  float M[9];
  inverseLensRotation(angles, M);
  // The result is in pixels of a 2048 × 1024 panorama, whereas equirectToFisheyeOfLens reads its
  // input in the size held by the lens record. With a record of 4096 × 2048, coordinates must be
  // doubled between the two.
  return fisheyeToEquirect(p, 2048, 1024, lens.centerX, lens.centerY, lens.radius, M, lens.fov, lens.lensType);
}

Points2 CalculateParams::equirectToFisheye(const Points2& p, int Wp, int Hp, float cx, float cy, float R,
                                           const float* M, float F, int T) {
  Points2 out;
  out.reserve(p.size());
  for (const cv::Point2f& q : p) {
    const cv::Point3f e = panoramaDirection(q, Wp, Hp);
    // Here M leads from space into the lens frame, the opposite way to the M of fisheyeToSphere.
    out.push_back(directionPixel(apply(M, e.x, e.y, e.z), cx, cy, R, F, T));
  }
  return out;
}

Points2 CalculateParams::equirectToFisheyeOfLens(const Points2& p, const DewarpLens& lens,
                                                 const DewarpAngles& angles) {
  float M[9];
  lensRotationOf(angles, 0.0f, M);
  return equirectToFisheye(p, lens.reservedWidth, lens.reservedHeight, lens.centerX, lens.centerY, lens.radius, M,
                           lens.fov, lens.lensType);
}

// No rotation is applied, so the directions must already be in the lens frame.
Points2 CalculateParams::sphereToFisheye(const Points3& e, float cx, float cy, float R, float F, int T) {
  Points2 out;
  out.reserve(e.size());
  for (const cv::Point3f& s : e) out.push_back(directionPixel(s, cx, cy, R, F, T));
  return out;
}

Points2 CalculateParams::patchToFisheye(const Points2& p, int W, int H, float Fp, float cx, float cy, float R,
                                        const float* M, float F, int T) {
  Points2 out;
  out.reserve(p.size());
  for (const cv::Point2f& q : p) {
    const cv::Point3f d = patchDirection(q, W, H, Fp);
    out.push_back(directionPixel(apply(M, d.x, d.y, d.z), cx, cy, R, F, T));
  }
  return out;
}

Points2 CalculateParams::patchToFisheyeOfLens(const Points2& p, const DewarpLens& lens, const DewarpAngles& angles,
                                              const float* Mk, int W, int H, float Fp, float t) {
  float M[9];
  // One matrix covers the whole way from patch to lens frame, so the points need no stop in space.
  patchRotation(angles, Mk, t, M);
  return patchToFisheye(p, W, H, Fp, lens.centerX, lens.centerY, lens.radius, M, lens.fov, lens.lensType);
}

Points3 CalculateParams::patchToSphere(const Points2& p, int W, int H, float Fp, const float* M) {
  Points3 out;
  out.reserve(p.size());
  for (const cv::Point2f& q : p) {
    const cv::Point3f d = patchDirection(q, W, H, Fp);
    const cv::Point3f s = apply(M, d.x, d.y, d.z);
    // Patch directions are longer than 1 away from the centre: (-1, 1/3, 0) has length about
    // 1.054. Their x is always -1, so n cannot be zero when M is a rotation.
    const float n = std::sqrt(s.x * s.x + s.y * s.y + s.z * s.z);
    out.push_back(s / n);
  }
  return out;
}

Points3 CalculateParams::patchToSphereOfLens(const Points2& p, const DewarpAngles& angles, const float* Mk, int W,
                                             int H, float Fp, float t) {
  float M[9];
  patchRotation(angles, Mk, t, M);
  return patchToSphere(p, W, H, Fp, M);
}

// Undoes patchToSphere when M is the inverse of the matrix used there. The length lost by
// normalising does not matter, as directionPatch uses ratios only.
Points2 CalculateParams::sphereToPatch(const Points3& e, int W, int H, float Fp, const float* M) {
  Points2 out;
  out.reserve(e.size());
  for (const cv::Point3f& s : e) out.push_back(directionPatch(apply(M, s.x, s.y, s.z), W, H, Fp));
  return out;
}

Points2 CalculateParams::sphereToPatchOfLens(const Points3& e, const DewarpAngles& angles, const float* Mk, int W,
                                             int H, float Fp, float t) {
  float M[9];
  patchRotation(angles, Mk, t, M);
  return sphereToPatch(e, W, H, Fp, M);
}

Points2 CalculateParams::fisheyeToPatch(const Points2& p, int W, int H, float Fp, float cx, float cy, float R,
                                        const float* M, float F, int T) {
  Points2 out;
  out.reserve(p.size());
  // M must lead from the lens frame to the patch frame, since directionPatch expects patch axes.
  for (const cv::Point3f& s : fisheyeToSphere(p, cx, cy, R, M, F, T)) out.push_back(directionPatch(s, W, H, Fp));
  return out;
}

Points2 CalculateParams::fisheyeToPatchOfLens(const Points2& p, const DewarpLens& lens, const DewarpAngles& angles,
                                              const float* Mk, int W, int H, float Fp, float t) {
  float M[9];
  patchRotation(angles, Mk, t, M);
  cv::Mat inverse;
  // patchRotation leads from patch to lens, and this projection runs the other way. The header
  // wraps M without copying it; the inverse is a float matrix of its own, stored row by row, and
  // has to live until the call below returns.
  cv::invert(cv::Mat(3, 3, CV_32F, M), inverse, cv::DECOMP_LU);
  return fisheyeToPatch(p, W, H, Fp, lens.centerX, lens.centerY, lens.radius, inverse.ptr<float>(), lens.fov,
                        lens.lensType);
}

}  // namespace cor
