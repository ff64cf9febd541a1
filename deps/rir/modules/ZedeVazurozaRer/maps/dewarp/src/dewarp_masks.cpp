// Blend masks of cor::Dewarp.
#include <algorithm>
#include <cmath>
#include <cstddef>

#include "lens_projection.h"
#include "maps/dewarp.h"
#include "maps/rotation.h"
#include "maps/row_bands.h"

namespace cor {

using dewarp_detail::kPi;

namespace {

// Weight of angle L in a sector rising over a..b and falling over c..d.
float sectorWeight(float L, float a, float b, float c, float d) {
  // Expects a <= b <= c <= d. With 178, 182, 238, 242, an angle of 180 gives (180 - 178) / 4 = 0.5
  // and 240 gives 1 - 2 / 4 = 0.5. When a equals b, or c equals d, the earlier test returns first,
  // so neither division sees a zero width.
  if (L <= a) return 0.0f;
  if (L <= b) return (L - a) / (b - a);
  if (L <= c) return 1.0f;
  if (L < d) return 1.0f - (L - c) / (d - c);
  return 0.0f;
}

// Weight by the angle from the seam plane's normal: 1 up to 87 degrees, a
// 6-degree ramp, undefined beyond 93 (false).
bool seamWeight(float beta, float& w) {
  // The ramp is centred on the plane itself: 90 degrees gives 1 - 3 / 6 = 0.5. On false, w is left
  // unset, so the caller must not read it.
  if (beta >= 0.0f && beta <= 87.0f) {
    w = 1.0f;
    return true;
  }
  if (beta > 87.0f && beta <= 93.0f) {
    w = 1.0f - (beta - 87.0f) / 6.0f;
    return true;
  }
  return false;
}

void firstRowOfZ(float angle, float* a) {
  float R[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  rotateZ(angle, R);
  a[0] = R[0];
  a[1] = R[1];
  a[2] = R[2];
}

}  // namespace

// Negative sizes count as zero, and both factors are widened before the product so it cannot
// overflow int. The trailing () zero-fills the buffer, which the mask builders rely on for pixels
// they never write.
float* Dewarp::newMask(int cols, int rows) {
  const size_t n = static_cast<size_t>(std::max(cols, 0)) * static_cast<size_t>(std::max(rows, 0));
  return keep(new float[n]());
}

// Lens i is bounded by two planes through the vertical axis, whose normals lie 180 - step degrees
// apart. With six lenses step is 60 and h is 60, so lens 0 gets normals at +60 and -60 degrees.
float* Dewarp::createSeamMask(int i, int normalised) {
  if (lenses.empty()) return nullptr;  // no sectors to split
  float* mask = newMask(width, height);
  const bool norm = normalised == 1;
  // With normalised set to 1 the last column and row land exactly on the end of the angle range;
  // otherwise they stop one step short of it.
  const float Wp = static_cast<float>(norm ? width - 1 : width);
  const float Hp = static_cast<float>(norm ? height - 1 : height);
  const float step = 360.0f / static_cast<float>(lenses.size());
  const float h = (180.0f - step) * 0.5f;
  float A1[3], A2[3];
  firstRowOfZ(static_cast<float>(i) * step + h, A1);
  firstRowOfZ(static_cast<float>(i) * step - h, A2);
  const int W = width;
  // Each pass writes only its own row of mask, so bands with separate rows need no lock.
  runRowBandsAsync(RowSplit::Floor, 6, height, [&](int first, int end) {
    for (int r = first; r < end; ++r) {
      const float theta = static_cast<float>(r) * kPi / Hp;
      const float st = std::sin(theta), ct = std::cos(theta);
      float* row = mask + static_cast<size_t>(r) * W;
      for (int c = 0; c < W; ++c) {
        const float phi = 2.0f * kPi - static_cast<float>(c) * 2.0f * kPi / Wp;
        const float v[3] = {std::cos(phi) * st, std::sin(phi) * st, ct};
        // phi falls from a full turn at column 0 to about zero at the right edge. L is the same
        // angle in degrees wrapped below 360, and it picks which of the two planes applies to this
        // half of the panorama.
        const float L = std::fmod(phi * 180.0f / kPi + 360.0f, 360.0f);
        const float* A = L >= 180.0f ? A1 : A2;
        const float beta = std::acos(-(v[0] * A[0] + v[1] * A[1] + v[2] * A[2])) * 180.0f / kPi;
        float w;
        if (seamWeight(beta, w)) row[c] = w;
      }
    }
  });
  return mask;
}

// The weight depends on longitude alone, so one row is computed and then copied to the others. The
// size check must come first, because a mask without rows has no room for that first row. Raising
// i by one moves the sector 60 degrees down in longitude.
float* Dewarp::columnSectorMask(int i, int normalised, float a, float b, float c, float d) {
  float* mask = newMask(width, height);
  if (width <= 0 || height <= 0) return mask;
  const float Wp = static_cast<float>(normalised == 1 ? width - 1 : width);
  for (int col = 0; col < width; ++col) {
    const float phiDeg = (2.0f * kPi - static_cast<float>(col) * 2.0f * kPi / Wp) * 180.0f / kPi;
    const float L = std::fmod(phiDeg + 60.0f * static_cast<float>(i) + 360.0f, 360.0f);
    mask[col] = sectorWeight(L, a, b, c, d);
  }
  for (int r = 1; r < height; ++r) std::copy(mask, mask + width, mask + static_cast<size_t>(r) * width);
  return mask;
}

// Half weight falls at 180 and 240 degrees, giving a sector 60 degrees wide around 210.
float* Dewarp::createColumnMask210(int i, int normalised) {
  return columnSectorMask(i, normalised, 178.0f, 182.0f, 238.0f, 242.0f);
}

// Centred on 150. Its falling ramp over 178..182 mirrors the rising ramp of createColumnMask210,
// so for the same i the two weights add up to 1 there.
float* Dewarp::createColumnMask150(int i, int normalised) {
  return columnSectorMask(i, normalised, 118.0f, 122.0f, 178.0f, 182.0f);
}

// Same sector test as columnSectorMask, but the longitude comes from the direction through each
// cube face pixel. The probe call checks the face number once; an unknown face returns the zero
// mask, which lets the loop ignore the later results.
float* Dewarp::faceSectorMask(int i, int face, float a, float b, float c, float d) {
  const int S = width;
  float* mask = newMask(S, S);
  float probe[3];
  if (!cubeFaceDirection(face, 0.0f, 0.0f, probe)) return mask;
  // The buffer is square: never more than S rows, whatever `height` says.
  const int rows = std::min(height, S);
  const float side = static_cast<float>(S);
  for (int r = 0; r < rows; ++r) {
    // q starts at 1 in the top row and s at -1 in the left column. For S = 4, q runs 1, 0.5, 0,
    // -0.5.
    const float q = (side - 2.0f * static_cast<float>(r)) / side;
    for (int col = 0; col < S; ++col) {
      const float s = (2.0f * static_cast<float>(col) - side) / side;
      float v[3];
      cubeFaceDirection(face, s, q, v);
      const float L =
          std::fmod(60.0f * static_cast<float>(i) + std::atan2(v[1], v[0]) * 180.0f / kPi + 360.0f, 360.0f);
      mask[static_cast<size_t>(r) * S + col] = sectorWeight(L, a, b, c, d);
    }
  }
  return mask;
}

// Mode 0 gives each lens 60 degrees around 180. Mode 1 gives even lenses 120 degrees, so lenses 0,
// 2 and 4 share the full circle; odd lenses and other modes get an all-zero mask.
float* Dewarp::createFaceMask(int i, int face, int maskMode) {
  if (maskMode == 0) return faceSectorMask(i, face, 145.0f, 155.0f, 205.0f, 215.0f);
  if (maskMode == 1 && i % 2 == 0) return faceSectorMask(i, face, 115.0f, 125.0f, 235.0f, 245.0f);
  return newMask(width, width);
}

float* Dewarp::createFaceMask210(int i, int face) {
  return faceSectorMask(i, face, 175.0f, 185.0f, 235.0f, 245.0f);
}

// Over 175..185 this falls as createFaceMask210 rises, so the pair sums to 1 for the same i and
// face.
float* Dewarp::createFaceMask150(int i, int face) {
  return faceSectorMask(i, face, 115.0f, 125.0f, 175.0f, 185.0f);
}

}  // namespace cor
