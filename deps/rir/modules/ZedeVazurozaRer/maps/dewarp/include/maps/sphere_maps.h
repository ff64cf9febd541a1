// Panorama-to-lens maps: for every pixel of an equirectangular panorama (or a
// rectangle of it) the position in one fisheye lens image, by the lens model
// of maps/dewarp_lens.h.
//
// Panorama grid of W × H: pixel (c, r) looks along
//   (cos phi·sin theta, sin phi·sin theta, cos theta),
//   theta = r·pi / H', phi = 2·pi − c·2·pi / W',
// with W' = W, H' = H, or W − 1 and H − 1 when the map is normalised (then the
// last column repeats the first longitude and the last row looks down).
//
// Normalised output (flag 1): an accepted (x, y) in a Wl × Hl lens image is
// stored as (x / (Wl − 1), y / (Hl − 1)) when Wl·u < Wl − 1 and Hl·v < Hl − 1,
// else (0, 0).
//
// A rectangle of width or height 0 is the whole panorama. A rectangle map
// holds Rw × Rh entries, its first one for (x0, y0).
#pragma once

#include <opencv2/core/mat.hpp>

#include "maps/dewarp_lens.h"
#include "maps/direction_grid.h"

namespace cor {

// Single precision, six dedicated threads. fov 0 takes the lens type's. The
// record's pixels are scaled to the lens image by Wl / width, Hl / height.
// R = lens rotation with Rz(roll). Bounds by the record's layout: 2 splits the
// frame by centerX < width / 2 of the record at Wl / 2; 1 takes the whole
// frame; another layout leaves visible entries unwritten. Invisible
// directions are (0, 0).
void buildSphereMap(float* map, const DewarpLens& lens, const DewarpAngles& angles, int Wl, int Hl,
                    int W, int H, int x0, int y0, int Rw, int Rh, float roll, float fov,
                    int normalised);
// A new W × H map filled by buildSphereMap.
float* createSphereMap(const DewarpLens& lens, const DewarpAngles& angles, int Wl, int Hl, int W,
                       int H, int x0, int y0, int Rw, int Rh, float roll, float fov, int normalised);

// Double precision (the polynomial in single) on the calling thread, with the
// caller's rotation R (nine floats) used as it is. Positions are scaled by
// Wl / Wo and Hl / Ho; accepted when 0 <= x < Wl − 1 and 0 <= y < Hl − 1 (no
// layout test); every entry is written.
void buildSphereMapDouble(float* map, float centerX, float centerY, float radius, int Wo, int Ho,
                          int Wl, int Hl, int W, int H, int lensType, const float* R, int x0,
                          int y0, int Rw, int Rh, float fov, int normalised);
// A new Rw × Rh map (after the rectangle default) filled by buildSphereMapDouble.
float* createSphereMapDouble(float centerX, float centerY, float radius, int Wo, int Ho, int Wl,
                             int Hl, int W, int H, int lensType, const float* R, int x0, int y0,
                             int Rw, int Rh, float fov, int normalised);

// A normalised lens map from a matrix of directions (CV_32FC3, used as they
// are) or from the template's direction grid into rows 0..rows−1, columns 0..cols−1 of `out` (CV_32FC2), with R a
// 3 × 3 CV_32F matrix, in eight tasks on the direction-map pool. Visible
// directions store ((cx + r·cos psi) / Wl, (cy + r·sin psi) / Hl), clamped to
// [0, (Wl − 1) / Wl] and [0, (Hl − 1) / Hl]; invisible ones (0, 0).
void buildSphereMapFromDirections(cv::Mat& out, const cv::Mat& directions, float centerX,
                                  float centerY, float radius, int lensType, int Wl, int Hl,
                                  int cols, int rows, const cv::Mat& R);
void buildSphereMapFromDirections(cv::Mat& out, const DirectionGrid& directions, float centerX,
                                  float centerY, float radius, int lensType, int Wl, int Hl,
                                  int cols, int rows, const cv::Mat& R);

}  // namespace cor
