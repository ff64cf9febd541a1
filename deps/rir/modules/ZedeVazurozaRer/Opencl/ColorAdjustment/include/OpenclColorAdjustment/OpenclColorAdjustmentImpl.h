// Colour matching between the two lens images of a dual-fisheye panorama on
// the OpenCL device of OpenCV's own OpenCL layer (cv::ocl): the graphics-card
// twin of cor::ColorAdjustment's gain-map way.
//
// Every operation runs one kernel over cv::UMat images and returns
//    0  the kernel ran (the outputs are complete when the call returns)
//   -2  the kernel could not be created (no OpenCL device, or the program
//       text did not build)
//   -3  an argument could not be set; also any image that is not whole and
//       continuous (a region or a padded cv::UMat), since the kernels address
//       element y * width + x from the start of the buffer
//   -4  the run failed
//   -5  getMean / openclGetMean given a lens image other than CV_8UC3 and
//       CV_16UC1
// and logs the failure at severity E (nothing is written to the outputs on
// -2, -3 and -5). Output images are allocated by the caller with their final
// size and type; nothing is allocated or resized here. The operations keep no
// state and may be called from any thread that can use OpenCV's OpenCL
// context; each blocks until its kernel has finished.
//
// Differences from the CPU class: only the gain maps (no tone curves); the
// ramp starts at height / 4 rows (integer division); mean windows are cut at
// the first and last seam position instead of wrapping, with float sums; the
// samplers wrap columns and clamp rows, and sample a map entry of (0, 0) like
// any other.
#pragma once

#include <opencv2/core/mat.hpp>

namespace cor::opencl_color_adjustment {

// Logs a failure status of the operations (-2, -3 or -4) naming `kernel`, as
// every operation does; returns `status`. Other values log nothing.
int reportStatus(int status, const char* kernel);

// mask (CV_8UC1) ← 255 where alpha (CV_32FC1, same size) > 0, else 0 (NaN too).
int getMaskFromAlpha(const cv::UMat& alpha, cv::UMat& mask);

// Paired window means per row y of left (CV_8UC3 or CV_16UC1; right and the
// CV_8UC1 mask of its size): over rows max(0, y − r) .. min(rows, y + r) − 1,
// r = rows / 20 / 2, the pixels inside the mask whose largest channel
// difference is below 255 (16-bit: 10000), then again below the largest mean
// difference + 30 (16-bit: + 1000). Left's means go to leftMean(y, rightIndex),
// right's to rightMean(y, leftIndex) (CV_32FC3 tables; the 16-bit mean in the
// first float, 0 in the others). Empty windows give means of 0.
int getMean(const cv::UMat& left, const cv::UMat& right, const cv::UMat& mask,
            cv::UMat& leftMean, cv::UMat& rightMean, int leftIndex, int rightIndex);

// Per row y of leftBGRAlpha (CV_32FC3): the means of rows y − 8 .. y + 8 inside
// the table, g0 = L / M and g1 = R / M with M = (L + R) / 2 (1 where ≤ 0);
// columns sx1 down to ex1 of rightBGRAlpha get 1 + f (1 − g1) and columns sx0
// up to ex0 of leftBGRAlpha 1 + f (g0 − 1), f = (x − s) · addYaw / (180 / size);
// a column of width or more is written at that column minus width.
int getBGRAlphaVect(const cv::UMat& leftMeans, const cv::UMat& rightMeans,
                    cv::UMat& leftBGRAlpha, cv::UMat& rightBGRAlpha, int leftIndex,
                    int rightIndex, int sx0, int ex0, int sx1, int ex1, float addYaw, int size);

// Gain ramp of both lenses into a gain stack (CV_32FC3, lens k in rows
// k·height .. (k + 1)·height − 1): column x from the means of the 21 seam
// positions x − 10 .. x + 10 (cyclic) of the first column of each table; the
// upper lens (topIndex) keeps gain 1 on its first height / 4 rows, the lower
// one (bottomIndex) on its last height / 4 rows, then each ramps linearly
// towards the common mean, never below 0.
int getBGRAlpha(const cv::UMat& leftMeans, const cv::UMat& rightMeans, cv::UMat& BGRAlpha,
                int topIndex, int bottomIndex, int width, int height);

// bgrAlpha (CV_32FC3) ← its three gains times compensation (CV_32FC1) at the
// same element.
int openclMulCompensate(cv::UMat& bgrAlpha, cv::UMat compensation);

// map (CV_32FC2) ← for each pixel the panorama position (column over
// sphereMap.cols, row over sphereMap.rows − 1) of the sphere-map direction
// (CV_32FC3, sampled at the pixel) turned by rotation (3 × 3 CV_32FC1).
int openclGetRotMap(cv::UMat& map, cv::UMat sphereMap, const cv::UMat& rotation);

// out (in's type) ← in sampled bilinearly (columns wrap, rows clamp) at the
// positions of map (CV_32FC2; read directly when it has out's size, else
// interpolated at the scaled position). Float images (1 to 3 channels) take
// the positions in pixels; 8-bit images (1 to 4 channels) take them
// normalised (scaled by in's width and height) and store rounded bytes.
int openclGetImage(const cv::UMat& in, cv::UMat& out, const cv::UMat& map);
// 8-bit images (1 to 4 channels) only where mask (CV_8UC1, out's size) is
// set; the other pixels of out keep their value.
int openclGetImage(const cv::UMat& in, cv::UMat& out, const cv::UMat& map, const cv::UMat& mask);

// Radial compensation factors: fisheyeMap (CV_32FC2, 2 × left's size) holds
// lens 0's normalised positions, then lens 1's; positions scaled by the offset
// image size farther than minRadius (in radii) from their circle centre add
// (distance / radius − minRadius) to left or right (CV_32FC1).
int openclBGRAlphaCompensate(cv::UMat fisheyeMap, cv::UMat& left, cv::UMat& right,
                             int offsetWidth, int offsetHeight, float cx0, float cy0,
                             float radius0, float cx1, float cy1, float radius1, float minRadius);

// getMean's paired window means on images that are not transposed: per
// column x of left, right and mask (as getMean), over columns
// max(0, x − r) .. min(cols, x + r) − 1, r = cols / 20 / 2, all rows; left's
// means go to leftMean(x, 0) and right's to rightMean(x, 0). Messages name
// "kernel_getImage".
int openclGetMean(cv::UMat left, cv::UMat right, cv::UMat mask, cv::UMat& leftMean,
                  cv::UMat& rightMean);

}  // namespace cor::opencl_color_adjustment
