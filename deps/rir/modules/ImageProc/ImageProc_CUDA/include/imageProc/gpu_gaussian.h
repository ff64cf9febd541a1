// The Gaussian kernels of the GPU photo adjustments (the CUDA and OpenCL
// launchers build theirs here).
#pragma once

#include <vector>

#include <opencv2/core.hpp>

namespace rir::imageProc::gpu {

// kx (length ksize.width) and ky (length ksize.height) as k × 1 matrices,
// float for 8- and 16-bit images. A sigma2 of 0 or less takes sigma1; a
// width or height of 0 or less is derived from its sigma (sigma × 3 for
// 8-bit images, × 4 otherwise, × 2 + 1, made odd). A size that is then not
// positive and odd raises OpenCV's assertion error (-215) naming `function`.
// ky is kx itself for a square size with equal sigmas.
void createGaussianKernels(cv::Mat& kx, cv::Mat& ky, int type, cv::Size& ksize, double sigma1, double sigma2,
                           const char* function);

// The taps of `kernel` on OpenCV's fixed-point grid of 8-bit blurs
// (multiples of 1/256, rounded with the error carried from the ends towards
// the centre, the centre taking what makes the sum exactly 1). With these
// taps, a horizontal pass kept in float and a vertical pass rounded half up,
// a GPU blur gives the bytes of OpenCV's 8-bit Gaussian blur.
std::vector<float> fixedPointTaps(const cv::Mat& kernel);

}  // namespace rir::imageProc::gpu
