/*
 * Converts between pixels of a circular fisheye image and 3D directions. Both ways use the lens
 * polynomial, scaled so that half the field of view lands at distance R from the centre. Pixel to
 * direction ends by applying the rotation, while direction to pixel works in the lens's own frame
 * and ignores that argument.
 */
#include "maps/fisheye_points.h"

#include <cmath>

#include "LensOffset/LensPolynomial.h"

namespace cor {
namespace {

// Double value of single-precision pi.
constexpr double kPiOfFloat = 3.1415927410125732;
constexpr float kPi = 3.14159265358979f;

}  // namespace

void fisheyePixelToDirection(float* out, const float* pixel, float cx, float cy, float R,
                             const cv::Mat& rotation, float fov, int lensType) {
  const float fR = static_cast<float>(CalculateParams::thetaToRadius(fov * 0.5f, lensType));
  const float dx = pixel[0] - cx, dy = pixel[1] - cy;
  const float g = std::sqrt(dx * dx + dy * dy);
  float theta;
  // Outside the image circle the polynomial is not inverted; the angle grows linearly with
  // distance instead, so g = 2R gives the full fov.
  if (g < R) {
    theta = static_cast<float>(CalculateParams::radiusToTheta(g * fR / R, lensType) * kPiOfFloat / 180.0);
  } else {
    theta = (fov * 0.5f) * g / R * kPi / 180.0f;
  }
  const float phi = std::atan2(dy, dx);
  const float d[3] = {std::cos(phi) * std::sin(theta), std::sin(phi) * std::sin(theta), std::cos(theta)};
  // The rows are read as float, so rotation must be a single-precision matrix of at least 3 by 3.
  for (int r = 0; r < 3; ++r) {
    const float* m = rotation.ptr<float>(r);
    out[r] = m[0] * d[0] + m[1] * d[1] + m[2] * d[2];
  }
}

void fisheyeDirectionToPixel(float* out, const float* v, float cx, float cy, float R,
                             const cv::Mat& /*rotation*/, float fov, int lensType) {
  const float fR = static_cast<float>(CalculateParams::thetaToRadius(fov * 0.5f, lensType));
  // Dividing by the length lets callers pass a vector that is not normalised, as long as it is not
  // zero.
  const float m = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  const float phi = std::atan2(v[1] / m, v[0] / m);
  const float theta = std::acos(v[2] / m) * 180.0f / kPi;
  const float r = static_cast<float>(CalculateParams::thetaToRadius(theta, lensType) * R / fR);
  out[0] = cx + r * std::cos(phi);
  out[1] = cy + r * std::sin(phi);
}

}  // namespace cor
