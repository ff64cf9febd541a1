// The photo adjustments on cv::UMat images, as OpenCL kernels run through
// OpenCV's OpenCL layer (on the default context and queue; every run waits).
// The facade (imageProc/imageProc.h) has copied the source into dst and
// returned early on all-zero amounts before a launcher runs, so a launcher
// that refuses leaves dst the copy of the source.
//
// Images that are not continuous from the start of their buffer are copied
// into continuous ones first (dst is then written back). Codes: 0 done,
// -2 kernel not created (no OpenCL device, or a build failure), -3 an
// argument could not be set, -4 the run failed, -5 an element type the
// launcher does not take (everything but CV_8UC3; brightnessConstrast also
// takes CV_16UC3).
#pragma once

#include <opencv2/core.hpp>

namespace rir::openclImageProc {

int brightnessConstrast(const cv::UMat& src, cv::UMat& dst, float brightness, float percent);
// Local maximum and minimum (5 × 5), the Gaussian blur, then the
// combination clamped into the local range; -5 for types but CV_8UC3.
int clarity(const cv::UMat& src, cv::UMat& dst, int ksize, float amount, float sigma, int threshold);
int colortTintAndTemperature(const cv::UMat& src, cv::UMat& dst, float tint, float temperature);
int highlightAndShadow(const cv::UMat& src, cv::UMat& dst, const float* table256);
int saturation(const cv::UMat& src, cv::UMat& dst, float percent);
int unsharpMask(const cv::UMat& src, cv::UMat& dst, int ksize, float amount, float sigma, int threshold);

// The steps of clarity and the unsharp mask. Outputs that differ in size or
// type from the source are created.
// Separable Gaussian blur of a CV_8UC3 image with borders reflected (-1
// reads 1); the bytes of OpenCV's 8-bit Gaussian blur. -5 for other types.
int gaussianBlur(const cv::UMat& src, cv::UMat& dst, cv::Size ksize, double sigmaX, double sigmaY);
// Per channel maximum and minimum over kx × ky windows (the image's part of
// them). 0 without running for types but CV_8UC3.
int dilateErode(const cv::UMat& src, cv::UMat& maximum, cv::UMat& minimum, int kx, int ky);
int clarityCombine(const cv::UMat& src, const cv::UMat& blurred, const cv::UMat& maximum,
                   const cv::UMat& minimum, cv::UMat& dst, float amount, int threshold);
// See rir::imageProc::gpu::createGaussianKernels (errors name this function).
void createGaussianKernels(cv::Mat& kx, cv::Mat& ky, int type, cv::Size& ksize, double sigma1, double sigma2);

}  // namespace rir::openclImageProc
