// The seam geometry of the OpenCL seamless blender on OpenCV's default OpenCL
// device: the left alpha, the belt maps, the per-frame flow correction of the
// fisheye-to-sphere map and two coordinate conversions. Each function is the
// OpenCL form of a step of the CPU blender (same geometry, same sampling).
//
// Images are whole, continuous cv::UMat (the kernels index them densely from
// their first element). Each function checks its images before the launch: a
// wrong type is refused with a log line and −5, a wrong size or a region of a
// larger matrix with −3. Outputs that are empty are created zero-filled.
// Results: 0, −2 kernel not created, −3 argument not set, −4 run failed, −5.
// Every call waits for its kernel.
//
// Belt geometry from the arguments: degrees per belt row
// addAngle = (eTheta − sTheta) / (belt height − 1); belt columns per radian
// cylinderRadius = 360 / addAngle / 6.2831855; lens step = 360 / lens count;
// indexAngle = lens index · step (layout code 1 adds 180 / lens count, 2
// subtracts it); offsetAngle = (180 − step) / 2.
#pragma once

#include <opencv2/core/mat.hpp>

namespace cor::opencl_seamless {

// Weight of lens 0 (panorama size, one float; the caller zero-fills it): 1
// within 90° − h of the seam normal, a linear ramp over 2h degrees, unchanged
// beyond. h is blendWidth / 2, narrowing below the horizon to bottomBlendWidth
// / 2 at the bottom pole for lens types 13 and 17.
int getLeftSphereAlpha(cv::UMat& alpha, cv::UMat sphereMap, float blendWidth,
                       float bottomBlendWidth, int lensType, int lensCount, int lensIndex);

// Panorama position (pixels) of every belt pixel; map is beltHeight × beltWidth
// two floats. The right map mirrors the left one column by column.
int getLeftSphere2LineMap(cv::UMat& map, int panoramaWidth, int panoramaHeight, int beltWidth,
                          int beltHeight, float sTheta, float eTheta, int lensIndex, int lensCount,
                          int layoutCode);
int getRightSphere2LineMap(cv::UMat& map, int panoramaWidth, int panoramaHeight, int beltWidth,
                           int beltHeight, float sTheta, float eTheta, int lensIndex,
                           int lensCount, int layoutCode);

// Belt position of every panorama pixel whose left alpha lies strictly
// between 0 and 1 (others are not written); map is panorama-sized two floats.
// The left map takes seam angles at or above eTheta − (eTheta − sTheta − 360)/2
// one turn lower (180 for the range −200..200), as the CPU blender does.
int getLeftLine2SphereMap(cv::UMat& map, const cv::UMat& leftAlpha, const cv::UMat& sphereMap,
                          int beltWidth, int beltHeight, int panoramaWidth, int panoramaHeight,
                          float sTheta, float eTheta, int lensIndex, int lensCount,
                          int layoutCode);
int getRightLine2SphereMap(cv::UMat& map, const cv::UMat& leftAlpha, const cv::UMat& sphereMap,
                           int beltWidth, int beltHeight, int panoramaWidth, int panoramaHeight,
                           float sTheta, float eTheta, int lensIndex, int lensCount,
                           int layoutCode);

// out(x, y) = bilinear sample of the two-float source map at the position
// held by the position map, clamped to the source's border.
int mapMerge(const cv::UMat& positions, const cv::UMat& source, cv::UMat& out, int width0,
             int height0, int width1, int height1);

// Flow correction of lens `lensIndex`'s rectangle of the stacked
// fisheye-to-sphere map: each blend-zone pixel (0 < alpha < 1) takes the
// fisheye-to-line map at its belt position moved by (1 − alpha)·flow, unless a
// neighbour of that sample is empty (x < 1e-8) or the result has a component
// at or below 1e-8. Both forms are the same operation.
int getLeftLineSphereMap(const cv::UMat& fisheye2LineMap, const cv::UMat& flow,
                         const cv::UMat& alpha, const cv::UMat& line2SphereMap,
                         cv::UMat& fisheye2SphereMap, int beltWidth, int beltHeight,
                         int panoramaWidth, int panoramaHeight, int lensIndex);
int getRightLineSphereMap(const cv::UMat& fisheye2LineMap, const cv::UMat& flow,
                          const cv::UMat& alpha, const cv::UMat& line2SphereMap,
                          cv::UMat& fisheye2SphereMap, int beltWidth, int beltHeight,
                          int panoramaWidth, int panoramaHeight, int lensIndex);

// Texture coordinates for OpenGL, in place, for entries with x > 0: without
// perLens (x + offx, y + offy); with perLens the left half (2x + offx,
// y + offy) or the right half (2(x − 0.5) + offx, y + offy).
int changeMapForOpenGL(cv::UMat& map, bool perLens, bool left, float offx, float offy);

// Stacked per-lens map to side-by-side coordinates, in place: entries with
// x > 0 or y > 0 get x / 2 in rows below rows / 2, x / 2 + 0.5 from there on.
int changeFisheye2SphereMapForSteadix(cv::UMat& map);

}  // namespace cor::opencl_seamless
