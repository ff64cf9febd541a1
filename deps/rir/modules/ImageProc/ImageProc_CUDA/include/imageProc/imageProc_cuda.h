// The photo adjustments on CUDA device images (rir::CUMat), as kernels of
// ours launched on a stream (the default stream unless one is given), one
// thread per pixel in blocks of 16 × 16, with the per-pixel rules of
// imageProc/adjust_pixel_rules.h. The facade (imageProc/imageProc.h) has
// copied the source into dst and returned early on all-zero amounts before
// a launcher runs, so a launcher that refuses leaves dst the copy of the
// source.
//
// Codes: 0 done, -4 a launch, an upload or the wait failed (the CUDA
// runtime's error is read and logged), -5 an element type the launcher
// does not take (everything but CV_8UC3; brightnessConstrast also takes
// CV_16UC3). Brightness/contrast, tint/temperature, highlight/shadow and
// saturation wait for their stream; clarity, the unsharp mask, the blur
// and the local range return once their work is queued.
#pragma once

#include <cuda_runtime_api.h>

#include <opencv2/core.hpp>

#include "cumat/cumat.h"

namespace rir::cudaImageProc {

enum Code : int { kOk = 0, kLaunchFailed = -4, kBadType = -5 };

int brightnessConstrast(const rir::CUMat& src, rir::CUMat& dst, float brightness, float percent,
                        cudaStream_t stream = nullptr);
// Blur, local maximum and minimum (5 × 5), then the combination clamped
// into the local range; CV_8UC3 only.
int clarity(const rir::CUMat& src, rir::CUMat& dst, int ksize, float amount, float sigma, int threshold,
            cudaStream_t stream = nullptr);
int colortTintAndTemperature(const rir::CUMat& src, rir::CUMat& dst, float tint, float temperature,
                             cudaStream_t stream = nullptr);
int highlightAndShadow(const rir::CUMat& src, rir::CUMat& dst, const float* table256,
                       cudaStream_t stream = nullptr);
int saturation(const rir::CUMat& src, rir::CUMat& dst, float percent, cudaStream_t stream = nullptr);
// Grey conversions of source and blur are kernels of ours (OpenCV's
// fixed-point BGR-to-grey rule).
int unsharpMask(const rir::CUMat& src, rir::CUMat& dst, int ksize, float amount, float sigma, int threshold,
                cudaStream_t stream = nullptr);

// The steps; outputs that differ in size or type from the source are
// created. The blur gives the bytes of OpenCV's 8-bit Gaussian blur with
// borders reflected (-1 reads 1).
int gaussianBlur(const rir::CUMat& src, rir::CUMat& dst, cv::Size ksize, double sigmaX, double sigmaY,
                 cudaStream_t stream = nullptr);
int dilateErode(const rir::CUMat& src, rir::CUMat& maximum, rir::CUMat& minimum, int kx, int ky,
                cudaStream_t stream = nullptr);
// See rir::imageProc::gpu::createGaussianKernels (errors name this function).
void createGaussianKernels(cv::Mat& kx, cv::Mat& ky, int type, cv::Size& ksize, double sigma1, double sigma2);

}  // namespace rir::cudaImageProc
