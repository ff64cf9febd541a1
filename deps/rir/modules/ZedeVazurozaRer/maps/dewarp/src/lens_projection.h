// The lens model of maps/dewarp_lens.h in the form the map loops use: the lens
// type's coefficients fetched once, the projection of one direction and the
// frame bounds.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include "Source/LensTables.h"

namespace cor::dewarp_detail {

constexpr float kPi = 3.14159265358979f;
constexpr double kPiD = 3.14159265358979323846;

// A zero-filled map of cols × rows entries (new[]).
inline float* newZeroMap(int cols, int rows) {
  const size_t n = static_cast<size_t>(std::max(cols, 0)) * static_cast<size_t>(std::max(rows, 0));
  return new float[n * 2]();
}

// A new zero-filled map of cols × rows entries handed to fill(map).
template <class Fill>
float* newFilledMap(int cols, int rows, Fill&& fill) {
  float* map = newZeroMap(cols, rows);
  fill(map);
  return map;
}

// The lens type's polynomial with its coefficients rounded to float, evaluated
// in single precision exactly as cor::evalLensPolynomial does.
struct LensCurve {
  float c0 = 0, c1 = 0, c2 = 0, c3 = 0, c4 = 0;
  explicit LensCurve(int lensType) {
    std::vector<double> c;
    orxrender::ResolveLensDistortionCoefficients(c, lensType);
    c0 = static_cast<float>(c[0]);
    c1 = static_cast<float>(c[1]);
    c2 = static_cast<float>(c[2]);
    c3 = static_cast<float>(c[3]);
    c4 = static_cast<float>(c[4]);
  }
  float operator()(float a) const { return c0 + c1 * a + c2 * a * a + c3 * a * a * a + c4 * a * a * a * a; }
};

// Projection of directions into one lens image, single precision.
struct LensProjector {
  LensCurve curve;
  float halfFov;
  float scale;  // radius / P(fov / 2)
  float cx, cy;
  const float* R;

  LensProjector(int lensType, float fov, float radius, float centerX, float centerY, const float* rotation)
      : curve(lensType), halfFov(fov / 2), scale(radius / curve(fov / 2)), cx(centerX), cy(centerY),
        R(rotation) {}

  // False when the direction lies beyond half the field of view.
  bool project(float vx, float vy, float vz, float& x, float& y) const {
    const float wx = R[0] * vx + R[1] * vy + R[2] * vz;
    const float wy = R[3] * vx + R[4] * vy + R[5] * vz;
    const float wz = R[6] * vx + R[7] * vy + R[8] * vz;
    const float n = std::sqrt(wx * wx + wy * wy + wz * wz);
    const float alpha = std::acos(wz / n) * 180.0f / kPi;
    if (!(alpha >= 0.0f && alpha <= halfFov)) return false;
    const float psi = std::atan2(wy / n, wx / n);
    const float r = curve(alpha) * scale;
    x = cx + r * std::cos(psi);
    y = cy + r * std::sin(psi);
    return true;
  }
};

// Frame bounds of a W × H image. Layout 2: a left lens (its centre left of
// the split) owns 0 <= x < half, the other half <= x < W − 1.
inline bool inFrame(float x, float y, int W, int H, int layout, bool leftLens, int half) {
  if (!(y >= 0.0f && y < static_cast<float>(H - 1))) return false;
  if (layout == 2) {
    if (leftLens) return x >= 0.0f && x < static_cast<float>(half);
    return x >= static_cast<float>(half) && x < static_cast<float>(W - 1);
  }
  return x >= 0.0f && x < static_cast<float>(W - 1);
}

// The sphere maps' normalised output: (x / (W − 1), y / (H − 1)) when the
// scaled-back value stays below the last column and row, else (0, 0).
inline void storeNormalised(float* e, float x, float y, int W, int H) {
  const float u = x / static_cast<float>(W - 1);
  const float v = y / static_cast<float>(H - 1);
  if (static_cast<float>(W) * u < static_cast<float>(W - 1) &&
      static_cast<float>(H) * v < static_cast<float>(H - 1)) {
    e[0] = u;
    e[1] = v;
  } else {
    e[0] = 0.0f;
    e[1] = 0.0f;
  }
}

// An accepted position as it is, or normalised; a rejected one as (0, 0).
inline void storePosition(float* e, bool accepted, bool normalised, float x, float y, int W, int H) {
  if (!accepted) {
    e[0] = 0.0f;
    e[1] = 0.0f;
  } else if (normalised) {
    storeNormalised(e, x, y, W, H);
  } else {
    e[0] = x;
    e[1] = y;
  }
}

}  // namespace cor::dewarp_detail
