// Per-row bodies of the seamless blender's seam geometry. Each body fills the
// rows [first, last) of its output and nothing else, allocates nothing (but
// one row of directions when it reads the template's direction grid) and
// computes its row terms once per row, so band jobs can run them side by side.
//
// Shared inputs:
//   directions  panorama direction map, H × W CV_32FC3 or the template's
//               direction grid: the unit vector
//               (sin θ cos φ, sin θ sin φ, cos θ), θ = π·row / (H − 1),
//               φ = 2π − 2π·col / W;
//   rotation    3 × 3 single precision, row-major: (R·u)_k = Σ R[k][m]·u_m;
//   belt        Bw × Bh working belt; r0 its first angle in degrees, s degrees
//               per belt row, p belt columns per radian.
#pragma once

#include <opencv2/core/mat.hpp>

#include "maps/direction_grid.h"

namespace cor {

// Seam weight per panorama pixel (CV_32FC1, zero-filled by the caller): 1 on
// one side of the seam, 0 on the other, a linear ramp across 2h degrees around
// the great circle 90 degrees from the normal. `lonOffset` turns the
// longitude (degrees); n1 serves longitudes 180..360, n2 0..180; h is
// `halfTop` at and above the equator, narrowing to `halfBottom` at the bottom
// pole. Pixels no rule covers keep their value.
void seamAlphaRows(cv::Mat& alpha, const cv::Mat& directions, float lonOffset, const float* n1,
                   const float* n2, float halfTop, float halfBottom, int first, int last);
void seamAlphaRows(cv::Mat& alpha, const DirectionGrid& directions, float lonOffset,
                   const float* n1, const float* n2, float halfTop, float halfBottom, int first,
                   int last);

struct BeltGeometry {
  float degreesPerRow;   // s
  float startAngle;      // r0, degrees
  int lastColumn;        // Bw − 1
  float columnsPerRadian;  // p
};

// The panorama position (x in 0..W, y in 0..H − 1, pixels) seen by every belt
// pixel of lens 0 (left) or lens 1 (right); map is Bh × Bw CV_32FC2.
void sphere2LineRowsLeft(cv::Mat& map, const BeltGeometry& belt, const float* rotation,
                         int panoramaWidth, int panoramaHeight, int first, int last);
void sphere2LineRowsRight(cv::Mat& map, const BeltGeometry& belt, const float* rotation,
                          int panoramaWidth, int panoramaHeight, int first, int last);

// The belt position of every blend-zone pixel of the panorama (left alpha
// strictly between 0 and 1; other pixels are not written); map is H × W
// CV_32FC2. `wrapThreshold` is r1 − (r1 − r0 − 360) / 2 (180 for the default
// range): angles at or above it are taken one turn lower.
void line2SphereRows(cv::Mat& map, const cv::Mat& alpha, const cv::Mat& directions,
                     const float* rotation, const BeltGeometry& belt, float wrapThreshold,
                     int first, int last);
void line2SphereRows(cv::Mat& map, const cv::Mat& alpha, const DirectionGrid& directions,
                     const float* rotation, const BeltGeometry& belt, float wrapThreshold,
                     int first, int last);

// Texture coordinates of a lens's map, in place, for entries with x > 0
// (entries with x ≤ 0 stay, whatever their y): offset (x + ox, y + oy), left
// half scaled (2x + ox, y + oy), right half scaled (2(x − 0.5) + ox, y + oy).
void offsetTexCoords(cv::Mat& map, float ox, float oy);
void scaleLeftTexCoords(cv::Mat& map, float ox, float oy);
void scaleRightTexCoords(cv::Mat& map, float ox, float oy);

}  // namespace cor
