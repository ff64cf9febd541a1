// The lens record of the map builders and its own maps.
//
// Lens model: a direction v of the output view is turned into the lens frame,
// w = R·v, with R = Ry(second + 90)·Rz(third)·Rx(first)[·Rz(roll)][·M]
// (maps/rotation.h, each factor multiplied on the right). The angle off the
// optical axis is alpha = acos(w_z / |w|) in degrees, the azimuth
// psi = atan2(w_y, w_x). The direction is visible for 0 <= alpha <= fov / 2
// and lands at radius r = P(alpha)·radius / P(fov / 2) around the circle
// centre (P the lens type's polynomial, cor::evalLensPolynomial), so that
// half the field of view off the axis lies on the circle of `radius`.
//
// Frame bounds of a position (x, y) in a W × H lens image, split width Ws:
//   layout 2 (two lenses side by side): half = Ws / 2; a lens centred left of
//     half owns 0 <= x < half, the other half <= x < W − 1;
//   otherwise 0 <= x < W − 1; and always 0 <= y < H − 1.
// So the right and lower neighbours of a bilinear look-up stay in the image.
//
// Maps: two floats (x, y) per output pixel, row-major; (0, 0) marks a pixel
// without source. Buffers handed out are new[]-allocated and zero-filled; the
// caller frees them with delete[].
#pragma once

#include <cstdint>

namespace cor {

// One lens's rotation angles in degrees, in the offset record's order
// (cor::LensOffset::GetEulerAngles: roll, pitch, yaw).
struct DewarpAngles {
  float first = 0.0f;
  float second = 0.0f;
  float third = 0.0f;
  float reserved = 0.0f;
};

// One lens's geometry: fourteen 32-bit words.
struct DewarpLens {
  float fov = 0.0f;      // nominal field of view, degrees
  float centerX = 0.0f;  // circle centre in pixels of the offset's image
  float centerY = 0.0f;
  float radius = 0.0f;   // pixels at half the field of view off the axis
  int32_t width = 0;     // size of the offset's image
  int32_t height = 0;
  int32_t lensType = 0;  // only the low byte selects table rows
  int32_t reservedWidth = 0;
  int32_t reservedHeight = 0;
  int32_t layout = 2;    // 2: two lenses share the frame; 1: one lens per image
  int32_t reserved[4] = {0, 0, 0, 0};

  // Face `face` (0..5, the table of cubeFaceDirection) of side S. The roll is
  // applied when not 0, M (may be null) when given; bounds from the record's
  // own width and height; positions in the record's pixels.
  float* faceMap(const DewarpAngles& angles, int S, float roll, const float* M, int face) const;
  // The same without roll or matrix, bounds from W × H (Ws = W); normalised 1
  // stores (x / W, y / H). The record's centre and radius are not rescaled.
  float* sizedFaceMap(const DewarpAngles& angles, int W, int H, int S, int face,
                      int normalised) const;
  // As sizedFaceMap, with the matrix M always applied.
  float* sizedRotatedFaceMap(const DewarpAngles& angles, int W, int H, int S, int face,
                             const float* M, int normalised) const;

  // Perspective view of Wv × Hv pixels: view pixel (j, i) looks along
  // (−1, (2j − Wv') / t, (Hv' − 2i) / t), t = Wv'·90 / viewFov, Wv' = Wv and
  // Hv' = Hv, or Wv − 1 and Hv − 1 when normalised is 1. R includes Rz(roll)
  // and M (may be null). Positions in the record's pixels, bounds by layout
  // against Wl × Hl (another layout leaves visible entries unwritten);
  // normalised 1 stores the normalised output of the sphere maps.
  float* perspectiveMap(const DewarpAngles& angles, int Wl, int Hl, int Wv, int Hv, float viewFov,
                        const float* M, float roll, int normalised) const;
};
static_assert(sizeof(DewarpLens) == 14 * 4, "the lens record is fourteen words");

// Lens rotation R = Ry(second + 90)·Rz(third)·Rx(first), then ·Rz(roll) when
// roll is not 0 and ·M when M is given, into out (nine floats, row-major).
void dewarpLensRotation(const DewarpAngles& angles, float roll, const float* M, float* out);

// Direction of pixel (column j, row i) of cube face `face` of side S, with
// s = (2j − S) / S and q = (S − 2i) / S:
//   0 (s, 1, q)   1 (−s, −1, q)   2 (q, s, 1)
//   3 (−q, s, −1) 4 (−1, s, q)    5 (1, −s, q)
// False (out untouched) for another face number.
bool cubeFaceDirection(int face, float s, float q, float* out);

// The nominal field of view of a lens type (its low byte), in degrees.
float lensTypeFov(int lensType);

}  // namespace cor
