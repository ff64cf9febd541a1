/*
 * Row loops that fill the seam maps: the blend alpha over the panorama, the belt-to-panorama maps
 * of both sides, and the panorama-to-belt map inside the blend zone. Each works on the rows from
 * first up to last, cut off at the image's end, and writes only those rows, so separate bands
 * don't overlap. The alpha has to be finished before line2SphereRows, which reads it to find the
 * blend zone. The last functions shift and scale texture coordinates in place.
 */
#include "SeamlessBlender/seamless_row_bodies.h"

#include <cmath>

#include "maps/angle_wrap.h"
#include "maps/ramp_reach.h"

namespace cor {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr float kTwoPi = 6.2831855f;

// R is a row-major 3x3 matrix. w must not overlap u, since u is still read after w[0] is written.
inline void rotate(const float* R, const float* u, float* w) {
  for (int k = 0; k < 3; ++k) w[k] = R[3 * k] * u[0] + R[3 * k + 1] * u[1] + R[3 * k + 2] * u[2];
}

// Degrees of an angle in radians: the product by 180 in single precision, the
// division by π in double precision.
inline double degreesOf(float radians) { return static_cast<double>(radians * 180.0f) / kPi; }

// Turns each belt pixel into a direction, with the row as an angle around the belt and the column
// as an offset across it, rotates it and stores its panorama position. The left side negates the
// first two components of the right one, so the two belts are mirrored.
template <bool kLeft>
void sphere2LineRows(cv::Mat& map, const BeltGeometry& b, const float* R, int W, int H,
                     int first, int last) {
  const float half = static_cast<float>(b.lastColumn) * 0.5f;
  const float width = static_cast<float>(W);
  const float yScale = static_cast<float>(H - 1);
  for (int i = first; i < last && i < map.rows; ++i) {
    const float phiDeg = static_cast<float>(i) * b.degreesPerRow + b.startAngle;
    const float phi = static_cast<float>(static_cast<double>(phiDeg) * kPi / 180.0);
    const float sigma = std::sin(phi), kappa = std::cos(phi);
    float* row = map.ptr<float>(i);
    for (int j = 0; j < map.cols; ++j) {
      float u[3];
      if constexpr (kLeft) {
        u[0] = (half - static_cast<float>(j)) / b.columnsPerRadian;
        u[1] = -sigma;
      } else {
        u[0] = (static_cast<float>(j) - half) / b.columnsPerRadian;
        u[1] = sigma;
      }
      u[2] = kappa;
      float w[3];
      rotate(R, u, w);
      const float l = std::sqrt(w[0] * w[0] + w[1] * w[1] + w[2] * w[2]);
      const float alpha = std::atan2(w[1] / l, w[0] / l);
      // atan2 gives -π to π, so the value wrapped here lies between 5π and 7π. An alpha of π/2
      // gives 5.5π, which wraps to 1.5π and lands at 0.75 of the width.
      const float lambda = wrapPeriod((kTwoPi - alpha) + (kTwoPi + kTwoPi), kTwoPi);
      row[2 * j] = lambda * width / kTwoPi;
      // Columns scale by the full W because longitude wraps around, rows by H - 1 so that the
      // poles fall on the first and last row.
      row[2 * j + 1] =
          static_cast<float>(static_cast<double>(std::acos(w[2] / l) * yScale) / kPi);
    }
  }
}

// An x of 0 or less marks an entry without source, which is left as it is. f gets references and
// changes the map in place.
template <class F>
void forEachSourcedEntry(cv::Mat& map, F&& f) {
  for (int i = 0; i < map.rows; ++i) {
    float* row = map.ptr<float>(i);
    for (int j = 0; j < map.cols; ++j)
      if (row[2 * j] > 0.0f) f(row[2 * j], row[2 * j + 1]);
  }
}

}  // namespace

namespace {

// Pixels that are skipped keep their old value, so the caller clears alpha first, as initSeamMaps
// does.
template <class Directions>
void seamAlphaRowsOf(cv::Mat& alpha, const Directions& D, float lonOffset, const float* n1,
                     const float* n2, float a, float b, int first, int last) {
  DirectionRows directionRows(D);
  // h is a + (a - b) z with z in [-1, 0): the far side of both halves' axes
  // takes no value.
  const float beyond = rampReachDot(widestRamp(a, b));
  for (int i = first; i < last && i < alpha.rows; ++i) {
    const float* d = directionRows(i);
    float* out = alpha.ptr<float>(i);
    for (int j = 0; j < alpha.cols; ++j) {
      const float x = d[3 * j], y = d[3 * j + 1], z = d[3 * j + 2];
      // Both axes must rule the pixel out, because which of them applies is known only once the
      // longitude is worked out.
      if (x * n1[0] + y * n1[1] + z * n1[2] > beyond && x * n2[0] + y * n2[1] + z * n2[2] > beyond) continue;
      const float lambda = static_cast<float>(
          wrapPeriod(degreesOf(std::atan2(y, x)) + 360.0 + static_cast<double>(lonOffset), 360.0));
      float h = a;
      // The half width of the ramp goes from a at the horizon to b at z = -1, and stays a for z of
      // 0 and above.
      if (z < 0.0f) h = a + (a - b) * z;
      const float m = 90.0f - h;
      const float* n = nullptr;
      if (lambda >= 180.0f && lambda <= 360.0f)
        n = n1;
      else if (lambda >= 0.0f && lambda < 180.0f)
        n = n2;
      if (!n) continue;
      // The angle is measured from the opposite of n, hence the minus sign.
      const float theta =
          static_cast<float>(degreesOf(std::acos(-(x * n[0] + y * n[1] + z * n[2]))));
      if (theta >= 0.0f && theta <= h + 90.0f)
        out[j] = theta <= m ? 1.0f : 1.0f - (theta - m) / (2.0f * h);
    }
  }
}

}  // namespace

void seamAlphaRows(cv::Mat& alpha, const cv::Mat& D, float lonOffset, const float* n1,
                   const float* n2, float a, float b, int first, int last) {
  seamAlphaRowsOf(alpha, D, lonOffset, n1, n2, a, b, first, last);
}

void seamAlphaRows(cv::Mat& alpha, const DirectionGrid& D, float lonOffset, const float* n1,
                   const float* n2, float a, float b, int first, int last) {
  seamAlphaRowsOf(alpha, D, lonOffset, n1, n2, a, b, first, last);
}

void sphere2LineRowsLeft(cv::Mat& map, const BeltGeometry& belt, const float* rotation, int W,
                         int H, int first, int last) {
  sphere2LineRows<true>(map, belt, rotation, W, H, first, last);
}

void sphere2LineRowsRight(cv::Mat& map, const BeltGeometry& belt, const float* rotation, int W,
                          int H, int first, int last) {
  sphere2LineRows<false>(map, belt, rotation, W, H, first, last);
}

namespace {

// Inverts the left belt's formulas of sphere2LineRows: the offset across the belt gives the
// column, the angle around it the row.
template <class Directions>
void line2SphereRowsOf(cv::Mat& map, const cv::Mat& alpha, const Directions& D, const float* R,
                       const BeltGeometry& b, float T, int first, int last) {
  DirectionRows directionRows(D);
  constexpr float kDegree = 0.017453292f;
  const float half = static_cast<float>(b.lastColumn) * 0.5f;
  for (int i = first; i < last && i < map.rows; ++i) {
    const float* a = alpha.ptr<float>(i);
    const float* d = directionRows(i);
    float* out = map.ptr<float>(i);
    for (int j = 0; j < map.cols; ++j) {
      // Only pixels strictly between 0 and 1 are blended and need a belt position; the others keep
      // what the map held.
      if (!(a[j] > 0.0f && a[j] < 1.0f)) continue;
      float w[3];
      rotate(R, d + 3 * j, w);
      const float l = std::sqrt(w[1] * w[1] + w[0] * w[0] + w[2] * w[2]);
      const float e1 = w[1] / l, e2 = w[2] / l;
      const float rho = std::sqrt(e2 * e2 + e1 * e1);
      // Equals w[0] over the length of the other two components, the same ratio the belt columns
      // are spaced by. With half = 50 and 100 columns per radian, q = 0.1 gives column 40.
      const float q = (1.0f / rho) * (w[0] / l);
      float psi = std::atan2(-e1, e2) / kDegree + 360.0f;
      psi = static_cast<float>(wrapPeriod(static_cast<double>(psi), 360.0));
      // Angles from T upwards move down a turn to meet a belt that starts below zero. With T =
      // 300, a start of -20 and 0.5 degrees per row, 350 becomes -10 and lands on row 20.
      if (psi >= T) psi -= 360.0f;
      out[2 * j] = half - q * b.columnsPerRadian;
      out[2 * j + 1] = (psi - b.startAngle) / b.degreesPerRow;
    }
  }
}

}  // namespace

void line2SphereRows(cv::Mat& map, const cv::Mat& alpha, const cv::Mat& D, const float* R,
                     const BeltGeometry& b, float T, int first, int last) {
  line2SphereRowsOf(map, alpha, D, R, b, T, first, last);
}

void line2SphereRows(cv::Mat& map, const cv::Mat& alpha, const DirectionGrid& D, const float* R,
                     const BeltGeometry& b, float T, int first, int last) {
  line2SphereRowsOf(map, alpha, D, R, b, T, first, last);
}

void offsetTexCoords(cv::Mat& map, float ox, float oy) {
  forEachSourcedEntry(map, [&](float& x, float& y) {
    x += ox;
    y += oy;
  });
}

// Stretches the left half of the x range over the whole: 0.25 becomes 0.5 before the offset. y is
// only shifted.
void scaleLeftTexCoords(cv::Mat& map, float ox, float oy) {
  forEachSourcedEntry(map, [&](float& x, float& y) {
    x = static_cast<float>(2.0 * x) + ox;
    y += oy;
  });
}

// The same for the right half, whose start at 0.5 is taken off first: 0.75 becomes 0.5 before the
// offset.
void scaleRightTexCoords(cv::Mat& map, float ox, float oy) {
  forEachSourcedEntry(map, [&](float& x, float& y) {
    x = static_cast<float>(2.0 * (static_cast<double>(x) - 0.5)) + ox;
    y += oy;
  });
}

}  // namespace cor
