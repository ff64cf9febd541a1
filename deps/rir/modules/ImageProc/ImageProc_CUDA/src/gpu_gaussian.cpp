/*
 * Builds Gaussian kernels through OpenCV and quantises them to steps of 1/256 for the blur passes.
 * The two functions share no state: a caller first gets the kernels, with ksize filled in, and
 * then turns a kernel into taps.
 */
#include "imageProc/gpu_gaussian.h"

#include <cfloat>
#include <cmath>
#include <cstdint>

#include <opencv2/imgproc.hpp>

namespace rir::imageProc::gpu {

void createGaussianKernels(cv::Mat& kx, cv::Mat& ky, int type, cv::Size& ksize, double sigma1, double sigma2,
                           const char* function) {
  const int depth = CV_MAT_DEPTH(type);
  if (sigma2 <= 0) sigma2 = sigma1;
  const double spread = depth == CV_8U ? 3 : 4;
  // The | 1 makes an even result odd: for 8-bit data, sigma 1.5 gives 10 and then 11. Without a
  // positive sigma the size stays as it is and fails the check below.
  if (ksize.width <= 0 && sigma1 > 0) ksize.width = cvRound(sigma1 * spread * 2 + 1) | 1;
  if (ksize.height <= 0 && sigma2 > 0) ksize.height = cvRound(sigma2 * spread * 2 + 1) | 1;
  if (!(ksize.width > 0 && ksize.width % 2 == 1 && ksize.height > 0 && ksize.height % 2 == 1)) {
    cv::error(cv::Error::StsAssert,
              "ksize.width > 0 && ksize.width % 2 == 1 && ksize.height > 0 && ksize.height % 2 == 1", function,
              __FILE__, __LINE__);
  }
  sigma1 = std::max(sigma1, 0.0);
  sigma2 = std::max(sigma2, 0.0);
  const int ktype = depth == CV_8U || depth == CV_16U ? CV_32F : std::max(depth, CV_32F);
  kx = cv::getGaussianKernel(ksize.width, sigma1, ktype);
  if (ksize.height == ksize.width && std::abs(sigma1 - sigma2) < DBL_EPSILON) {
    // Both headers share one buffer, so a write to kx would change ky.
    ky = kx;
  } else {
    ky = cv::getGaussianKernel(ksize.height, sigma2, ktype);
  }
}

std::vector<float> fixedPointTaps(const cv::Mat& kernel) {
  cv::Mat k;
  kernel.reshape(1, 1).convertTo(k, CV_64F);
  const int n = k.cols;
  constexpr int64_t kOne = 256;
  std::vector<float> taps(static_cast<size_t>(n));
  double err = 0;
  int64_t sum = 0;
  // Only the first half is read and mirrored, so the kernel must be symmetric and of odd length.
  // For 0.25, 0.5, 0.25 the ends take 64 each and leave 128 for the centre.
  for (int i = 0; i < n / 2; ++i) {
    const double v = k.at<double>(i) * kOne + err;
    const int64_t q = cvRound(v);
    err = v - static_cast<double>(q);
    taps[i] = taps[n - 1 - i] = static_cast<float>(q) / kOne;
    sum += 2 * q;
  }
  taps[n / 2] = static_cast<float>(kOne - sum) / kOne;
  return taps;
}

}  // namespace rir::imageProc::gpu
