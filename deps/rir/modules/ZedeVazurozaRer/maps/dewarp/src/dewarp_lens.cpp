/*
 * Turns the pixels of cube faces and flat views into directions and projects them through one lens
 * to image positions. dewarpLensRotation first folds the lens angles, roll and optional matrix
 * into a single R, which the projector then applies to each direction. The three face methods
 * differ only in R, frame bounds and scaling and share buildFace, while perspectiveMap runs its
 * own loop. Maps start zero-filled, so a skipped pixel already carries the no-source mark.
 */
#include "maps/dewarp_lens.h"

#include <algorithm>
#include <cstddef>

#include "LensOffset/LensModel.h"
#include "LensOffset/LensPolynomial.h"
#include "Source/LensTables.h"
#include "lens_projection.h"
#include "maps/rotation.h"

namespace cor {

using dewarp_detail::inFrame;
using dewarp_detail::LensProjector;
using dewarp_detail::newZeroMap;
using dewarp_detail::storePosition;

namespace {

// The shared loop of the three face maps.
float* buildFace(const DewarpLens& lens, const float* R, int W, int H, int Ws, int S, int face,
                 bool normalised) {
  float* map = newZeroMap(S, S);
  float probe[3];
  // Checks the face number once, so the loop can ignore the return value; an unknown face yields
  // an all-zero map.
  if (!cubeFaceDirection(face, 0.0f, 0.0f, probe)) return map;
  const LensProjector proj(lens.lensType, lens.fov, lens.radius, lens.centerX, lens.centerY, R);
  const int half = Ws / 2;
  const bool left = lens.centerX < static_cast<float>(half);
  const float side = static_cast<float>(S);
  for (int i = 0; i < S; ++i) {
    // Row 0 has q = 1 and the last row stops one step short of −1: for S = 4, q is 1, 0.5, 0,
    // −0.5. Likewise s runs from −1 to 0.5.
    const float q = (side - 2.0f * static_cast<float>(i)) / side;
    float* row = map + static_cast<size_t>(i) * S * 2;
    for (int j = 0; j < S; ++j) {
      const float s = (2.0f * static_cast<float>(j) - side) / side;
      float v[3];
      cubeFaceDirection(face, s, q, v);
      float x, y;
      if (!proj.project(v[0], v[1], v[2], x, y)) continue;
      if (!inFrame(x, y, W, H, lens.layout, left, half)) continue;  // stays (0, 0)
      // Scaling must follow the frame test, which works in pixels. The divisor is W, not W − 1.
      if (normalised) {
        x /= static_cast<float>(W);
        y /= static_cast<float>(H);
      }
      row[2 * j] = x;
      row[2 * j + 1] = y;
    }
  }
  return map;
}

}  // namespace

float lensTypeFov(int lensType) {
  return static_cast<float>(orxrender::ResolveLensFovDegrees(lensType));
}

void dewarpLensRotation(const DewarpAngles& angles, float roll, const float* M, float* out) {
  const cv::Mat L = LensRotation(angles.first, angles.second, angles.third);
  std::copy(L.ptr<float>(), L.ptr<float>() + 9, out);
  // Factors multiply on the right, so M acts on a view direction first, then the roll, then the
  // lens rotation.
  if (roll != 0.0f) rotateZ(roll, out);
  if (M != nullptr) multiply3x3(out, M);
}

// With s = q = 0 the faces look along +y, −y, +z, −z, −x and +x. The vectors are not unit length:
// (−1, 1, 1), a corner of face 0, measures about 1.73.
bool cubeFaceDirection(int face, float s, float q, float* out) {
  switch (face) {
    case 0:
      out[0] = s;
      out[1] = 1;
      out[2] = q;
      return true;
    case 1:
      out[0] = -s;
      out[1] = -1;
      out[2] = q;
      return true;
    case 2:
      out[0] = q;
      out[1] = s;
      out[2] = 1;
      return true;
    case 3:
      out[0] = -q;
      out[1] = s;
      out[2] = -1;
      return true;
    case 4:
      out[0] = -1;
      out[1] = s;
      out[2] = q;
      return true;
    case 5:
      out[0] = 1;
      out[1] = -s;
      out[2] = q;
      return true;
    default:
      return false;
  }
}

float* DewarpLens::faceMap(const DewarpAngles& angles, int S, float roll, const float* M,
                           int face) const {
  float R[9];
  dewarpLensRotation(angles, roll, M, R);
  // The record's width serves as both the bound and the split width, so positions remain in the
  // record's pixels.
  return buildFace(*this, R, width, height, width, S, face, false);
}

float* DewarpLens::sizedFaceMap(const DewarpAngles& angles, int W, int H, int S, int face,
                                int normalised) const {
  float R[9];
  dewarpLensRotation(angles, 0.0f, nullptr, R);
  return buildFace(*this, R, W, H, W, S, face, normalised == 1);
}

float* DewarpLens::sizedRotatedFaceMap(const DewarpAngles& angles, int W, int H, int S, int face,
                                       const float* M, int normalised) const {
  float R[9];
  dewarpLensRotation(angles, 0.0f, M, R);
  return buildFace(*this, R, W, H, W, S, face, normalised == 1);
}

float* DewarpLens::perspectiveMap(const DewarpAngles& angles, int Wl, int Hl, int Wv, int Hv,
                                  float viewFov, const float* M, float roll, int normalised) const {
  float* map = newZeroMap(Wv, Hv);
  float R[9];
  dewarpLensRotation(angles, roll, M, R);
  // Comes after the allocation, so the caller gets an all-zero map to free rather than null.
  if (layout != 1 && layout != 2) return map;
  const LensProjector proj(lensType, fov, radius, centerX, centerY, R);
  const bool norm = normalised == 1;
  // With Wv − 1 the last column reaches the right edge exactly, since 2j − wv = wv there.
  const float wv = static_cast<float>(norm ? Wv - 1 : Wv);
  const float hv = static_cast<float>(norm ? Hv - 1 : Hv);
  // A viewFov of 90 gives t = wv and vy from −1; 120 gives t = 0.75·wv and vy from about −1.33.
  // The extent thus grows linearly with viewFov, not with its tangent. vz divides by the same t,
  // which keeps view pixels square.
  const float t = wv * 90.0f / viewFov;
  const int half = Wl / 2;
  const bool left = centerX < static_cast<float>(half);
  for (int i = 0; i < Hv; ++i) {
    float* row = map + static_cast<size_t>(i) * Wv * 2;
    const float vz = (hv - 2.0f * static_cast<float>(i)) / t;
    for (int j = 0; j < Wv; ++j) {
      const float vy = (2.0f * static_cast<float>(j) - wv) / t;
      float x, y;
      if (!proj.project(-1.0f, vy, vz, x, y)) continue;  // left untouched
      storePosition(row + 2 * j, inFrame(x, y, Wl, Hl, layout, left, half), norm, x, y, Wl, Hl);
    }
  }
  return map;
}

}  // namespace cor
