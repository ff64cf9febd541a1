// GPU matrices on CUDA: the handle callers hold, and the operations on it.
// Operations never allocate their destination (except where a copy says so);
// a mismatch is logged at severity E and leaves every matrix unchanged.
#pragma once

#include <cstdint>
#include <memory>

#include <opencv2/core.hpp>
#include <opencv2/core/cuda.hpp>

#include "cumat/cumatimpl.h"

namespace rir {

// The page-locked host image accepted by copyFrom.
using HostImage = cv::cuda::HostMem;

class CUMat {
 public:
  CUMat() = default;
  CUMat(int rows, int cols, int type);
  explicit CUMat(const cv::Mat& image);
  // Wraps without copying; m must outlive the handle.
  explicit CUMat(const cv::cuda::GpuMat& m);
  // Takes m's memory over when its reference counter reads 1.
  explicit CUMat(cv::cuda::GpuMat&& m);
  CUMat(CUMat&& other) noexcept;
  CUMat& operator=(CUMat&& other) noexcept;
  CUMat(const CUMat&) = delete;
  CUMat& operator=(const CUMat&) = delete;
  ~CUMat();

  void create(int rows, int cols, int type);
  void create(cv::Size size, int type);
  void release();
  CUMat clone() const;

  bool empty() const { return impl_ == nullptr; }
  cv::Size size() const { return cv::Size(impl_->cols, impl_->rows); }
  int cols() const { return impl_->cols; }
  int rows() const { return impl_->rows; }
  int type() const { return impl_->type; }
  int64_t step() const { return impl_->step; }
  bool isExternal() const { return impl_->external; }
  bool isContinuous() const { return impl_->isContinuous(); }
  uint8_t* data() const { return impl_->data; }
  CUMatImpl* impl() const { return impl_.get(); }

  CUMat roi(const cv::Rect& r) const;
  CUMat view() const;
  cv::cuda::GpuMat toGpuMat() const;

  void copyFrom(const cv::Mat& image);
  void upload(const cv::Mat& image) { copyFrom(image); }
  void copyFrom(const HostImage& image);
  void copyTo(cv::Mat& image) const;
  void download(cv::Mat& image) const { copyTo(image); }
  cv::Mat download() const;
  void copyTo(CUMat& dst) const;
  void copyDataTo(CUMat& dst) const;
  void copyChannelTo(CUMat& dst, int srcChannel, int dstChannel) const;

  CUMat& add(const CUMat& other);
  CUMat& subtract(const CUMat& other);
  CUMat& mul(const CUMat& other);
  CUMat& operator+=(const CUMat& other) { return add(other); }
  CUMat& operator-=(const CUMat& other) { return subtract(other); }
  CUMat& operator*=(const CUMat& other) { return mul(other); }
  void convertTo(CUMat& dst) const;
  void cvtColorTo(CUMat& dst, int code) const;

  friend void swap(CUMat& a, CUMat& b);

 private:
  explicit CUMat(std::unique_ptr<CUMatImpl> impl) : impl_(std::move(impl)) {}
  std::unique_ptr<CUMatImpl> impl_;
};

// Exchanges the matrices; logs "swap size not matching. " when both hold
// matrices of different size or type.
void swap(CUMat& a, CUMat& b);

// dst = a + b, a - b, a * b (same type and size, integers saturated).
void add(const CUMat& a, const CUMat& b, CUMat& dst);
void subtract(const CUMat& a, const CUMat& b, CUMat& dst);
void multiply(const CUMat& a, const CUMat& b, CUMat& dst);

// Interpolation codes: 0 bilinear, 1 nearest, 2 Lanczos, 4 super-sampling;
// any other code leaves dst unchanged.
void resize(const CUMat& src, CUMat& dst, int interpolation);

// Gaussian filter with the fixed square mask of ksize (3, 5, ..., 15; others
// use 5 x 5), borders replicated.
void gaussian(const CUMat& src, CUMat& dst, int ksize);
// Separable Gaussian filter with the given size and sigmas (sigmaY 0: sigmaX);
// buffer receives the horizontal pass. Waits for the device.
void gaussian(const CUMat& src, CUMat& dst, CUMat& buffer, cv::Size ksize, float sigmaX,
              float sigmaY);

class CUMatImplFilter {
 public:
  // Mask-size value for a kernel size; unsupported sizes log and give 5 x 5.
  static int maskSize(int ksize);
};

}  // namespace rir
