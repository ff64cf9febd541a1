/*
 * Builds square maps for flat views, either on the plane x = -1 or on a cube face. A pixel becomes
 * a direction, which is turned by a matrix and then either projected into one lens of a
 * side-by-side image or converted to a panorama position. Each entry is two floats, x then y.
 */
#include "maps/view_maps.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "lens_projection.h"

namespace cor {

using dewarp_detail::inFrame;
using dewarp_detail::kPi;
using dewarp_detail::LensProjector;
using dewarp_detail::newFilledMap;
using dewarp_detail::newZeroMap;
using dewarp_detail::storeNormalised;

namespace {

// Panorama position of a unit direction w: the inverse of the panorama grid.
void panoramaPosition(float wx, float wy, float wz, int W, int H, float* e) {
  // The column falls as the angle grows and is wrapped into the panorama width. For W = 400, the
  // direction (0, 1, 0) gives 0.75 * 400 = 300. The input must have unit length, since acos gives
  // NaN outside -1..1.
  const float fw = static_cast<float>(W), fh = static_cast<float>(H);
  e[0] = std::fmod((1.0f - std::atan2(wy, wx) / (2.0f * kPi)) * fw + fw, fw);
  e[1] = std::fmod(std::acos(wz) * fh / kPi, fh);
}

// v and w must be different arrays, because w[0] is written before v[0] is read again.
void rotate(const float* M, const float* v, float* w) {
  for (int k = 0; k < 3; ++k) w[k] = M[3 * k] * v[0] + M[3 * k + 1] * v[1] + M[3 * k + 2] * v[2];
}

}  // namespace

float* createAxisViewLensMap(const DewarpLens& lens, const DewarpAngles& angles, int Wl, int Hl,
                             int S, const float* M, float roll, int normalised) {
  float* map = newZeroMap(S, S);
  float R[9];
  // The view matrix M is folded into the lens rotation here, so the projector takes view
  // directions straight from the pixel grid.
  dewarpLensRotation(angles, roll, M, R);
  const LensProjector proj(lens.lensType, lens.fov, lens.radius, lens.centerX, lens.centerY, R);
  const bool norm = normalised == 1;
  // For S = 5, the last column sits at vy = 1 when normalised and at 0.6 otherwise.
  const float sp = static_cast<float>(norm ? S - 1 : S);
  const int half = Wl / 2;
  // The centre is compared with half of Wl directly, so lens positions must already be in pixels
  // of the Wl by Hl image.
  const bool left = lens.centerX < static_cast<float>(half);
  for (int i = 0; i < S; ++i) {
    const float vz = (sp - 2.0f * static_cast<float>(i)) / sp;
    float* e = map + static_cast<size_t>(i) * S * 2;
    for (int j = 0; j < S; ++j, e += 2) {
      const float vy = (2.0f * static_cast<float>(j) - sp) / sp;
      float x, y;
      e[0] = 0.0f;
      e[1] = 0.0f;
      if (!proj.project(-1.0f, vy, vz, x, y)) continue;
      // The layout is fixed at 2, so a lens fills only entries that fall in its own half.
      if (!inFrame(x, y, Wl, Hl, 2, left, half)) continue;
      if (!norm) {
        e[0] = x;
        e[1] = y;
      } else if (left) {
        // storeNormalised also zeroes positions close to the end of the frame: with Hl = 100, y =
        // 98.5 scales back to about 99.5 and is dropped. The right lens below stores such a
        // position as it is.
        storeNormalised(e, x, y, Wl, Hl);
      } else {
        e[0] = x / static_cast<float>(Wl - 1);
        e[1] = y / static_cast<float>(Hl - 1);
      }
    }
  }
  return map;
}

void buildCubeFaceSphereMap(float* map, int W, int H, int S, int face, const float* M) {
  float probe[3];
  // An unknown face leaves the map untouched, which means all zero when it comes from
  // createCubeFaceSphereMap.
  if (!cubeFaceDirection(face, 0.0f, 0.0f, probe)) return;
  const float side = static_cast<float>(S);
  for (int i = 0; i < S; ++i) {
    const float q = (side - 2.0f * static_cast<float>(i)) / side;
    float* e = map + static_cast<size_t>(i) * S * 2;
    for (int j = 0; j < S; ++j, e += 2) {
      const float s = (2.0f * static_cast<float>(j) - side) / side;
      float v[3];
      cubeFaceDirection(face, s, q, v);
      // Relies on the face direction being made of s, q and a third component of size 1, in
      // whatever order and sign.
      const float n = std::sqrt(s * s + q * q + 1.0f);
      for (float& c : v) c /= n;
      float w[3] = {v[0], v[1], v[2]};
      if (M != nullptr) rotate(M, v, w);
      panoramaPosition(w[0], w[1], w[2], W, H, e);
    }
  }
}

float* createCubeFaceSphereMap(int W, int H, int S, int face, const float* M) {
  return newFilledMap(S, S, [&](float* map) { buildCubeFaceSphereMap(map, W, H, S, face, M); });
}

void buildAxisViewSphereMap(float* map, int W, int H, int S, const float* M, int normalised) {
  const float sp = static_cast<float>(normalised == 1 ? S - 1 : S);
  for (int i = 0; i < S; ++i) {
    const float vz = (sp - 2.0f * static_cast<float>(i)) / sp;
    float* e = map + static_cast<size_t>(i) * S * 2;
    for (int j = 0; j < S; ++j, e += 2) {
      const float v[3] = {-1.0f, (2.0f * static_cast<float>(j) - sp) / sp, vz};
      float w[3];
      // Unlike the cube face map, this one needs a matrix, because M is read without a null test.
      // The length is taken after the turn, so a matrix that also scales still yields a unit
      // direction.
      rotate(M, v, w);
      const float n = std::sqrt(w[0] * w[0] + w[1] * w[1] + w[2] * w[2]);
      panoramaPosition(w[0] / n, w[1] / n, w[2] / n, W, H, e);
    }
  }
}

float* createAxisViewSphereMap(int W, int H, int S, const float* M, int normalised) {
  return newFilledMap(S, S,
                      [&](float* map) { buildAxisViewSphereMap(map, W, H, S, M, normalised); });
}

}  // namespace cor
