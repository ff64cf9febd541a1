// Fisheye lens model of the bracket alignment: one lens's circle and lens type
// read from the camera offset text, the polynomial that maps the angle between
// a ray and the optical axis (radians) to the distance from the circle centre
// (pixels), its Newton-style inverse, the lifting of image points to unit rays
// and the warp table that resamples a lens image after a rotation of its rays.
//
// Rays: unit vectors (x, y, z), z along the optical axis, x towards increasing
// image column, y towards increasing row: (cos φ·sin θ, sin φ·sin θ, cos θ).
// Coefficients c0..c6 (seven floats): the radius is s·(c0θ + c1θ² + c2θ³ + c3θ⁴)
// with s the focal scale; the inverse also carries c4θ⁵ + c5θ⁷ + c6θ⁹.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

namespace rir {

// Reads lens `lensIndex` of an offset text ("N_f0_f1_..."; numbers read by
// position, independent of the locale). Positions: one lens: radius f[0],
// centre f[1], f[2], lens type f[8]; two lenses: radius f[6k], centre f[6k+1],
// f[6k+2], lens type f[14]; width f[n−3], height f[n−2]. The coefficients come
// from the lens type's odd distortion form, the focal scale puts half the
// lens type's field of view on the radius.
//
// Returns false (only `lensCount` written, 0 when the count is unreadable) when
// the index is not below the count, when a one- or two-lens text holds fewer
// numbers than its positions need or a token that is not a finite number of at
// most 1e9 in magnitude, or when the lens type has no finite focal scale (no
// field of view, or a zero d1) or the radius is not positive. For a
// count other than 1 or 2 an index below it still returns true, but nothing
// besides the count is written.
bool ReadLensFromOffset(const std::string& offset, int lensIndex, int& lensCount, float& centreX,
                        float& centreY, float& radius, std::vector<float>& coefficients,
                        float& focalScale, int& width, int& height);

// The angle θ (radians) at which s·P(θ) = rho, by up to 50 passes from π/2
// (stop when the radius error is below 0.01 px); −1 without convergence.
float InvertLensPolynomial(float rho, float focalScale, const std::vector<float>& coefficients);

// The forward model: radius in pixels of the angle θ (float arithmetic).
float LensRadiusOfAngle(float theta, float focalScale, const std::vector<float>& coefficients);

// Lifts image points to unit rays about the circle centre (rays resized to
// the point count). A point whose angle the inverse cannot find gets the ray
// (0, 0, 0) and a clear flag in `lifted` (when given; one flag per point).
void LiftPointsToRays(const std::vector<cv::Point2f>& points, std::vector<cv::Point3f>& rays,
                      float centreX, float centreY, float focalScale,
                      const std::vector<float>& coefficients, std::vector<uint8_t>* lifted = nullptr);

// Lifts two index-aligned point lists and keeps only the pairs both of whose
// points lifted: the ray lists stay index-aligned.
void LiftPointPairsToRays(const std::vector<cv::Point2f>& referencePoints,
                          const std::vector<cv::Point2f>& bracketPoints,
                          std::vector<cv::Point3f>& referenceRays, std::vector<cv::Point3f>& bracketRays,
                          float centreX, float centreY, float focalScale,
                          const std::vector<float>& coefficients);

// The ray of every grid cell (cell size g, cell centre ((j + 0.5)·g − 0.5,
// (i + 0.5)·g − 0.5)) whose mask byte is not 0, as a CV_32FC3 image of the
// mask's size; other cells, and cells whose angle the inverse cannot find,
// hold (−1, −1, −1).
void BuildRayGrid(cv::Mat& rayGrid, const cv::Mat& gridMask, int cellSize, float centreX,
                  float centreY, float focalScale, const std::vector<float>& coefficients);

// Fills `warpMap` (CV_32FC2, already sized to the lens image) with the position
// in the other image that shows the direction of each pixel after `rotation`
// (3×3 doubles, applied to the pixel's ray), from a 20-pixel coarse grid
// resized bilinearly. Cells outside the circle (or without an angle) map to
// their own centre. A map under 20 pixels on a side has no grid: it is left
// as it is and false is returned.
bool BuildRotationWarpMap(cv::Mat& warpMap, float radius, float centreX, float centreY,
                          float focalScale, const std::vector<float>& coefficients,
                          const cv::Matx33d& rotation);

}  // namespace rir
