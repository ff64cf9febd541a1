/*
 * Implements a GPU matrix handle that holds one CUMatImpl through a unique_ptr and forwards the
 * pixel work to it. The handle decides what an empty matrix means: queries such as clone and roi
 * give back another empty one, arithmetic and conversion do nothing, and copies out log an error.
 * Moving or swapping handles passes the pointer along without touching device memory. roi and view
 * build handles that borrow this matrix's memory, so the owner has to outlive them.
 */
#include "cumat/cumat.h"

#include <cuda_runtime_api.h>

#include <utility>

#include "cumat/util_cuda.h"
#include "llog/llog.h"

namespace rir {

CUMat::CUMat(int rows, int cols, int type) : impl_(std::make_unique<CUMatImpl>(rows, cols, type)) {}
CUMat::CUMat(const cv::Mat& image) : impl_(std::make_unique<CUMatImpl>(image)) {}
CUMat::CUMat(const cv::cuda::GpuMat& m) : impl_(std::make_unique<CUMatImpl>(m)) {}
CUMat::CUMat(cv::cuda::GpuMat&& m) : impl_(std::make_unique<CUMatImpl>(std::move(m))) {}
CUMat::CUMat(CUMat&& other) noexcept : impl_(std::move(other.impl_)) {}

CUMat& CUMat::operator=(CUMat&& other) noexcept {
  if (this != &other) {
    // The previous implementation is parked in old and freed only when the block ends, after impl_
    // already holds its new value.
    std::unique_ptr<CUMatImpl> old = std::move(impl_);
    impl_ = std::move(other.impl_);
  }
  return *this;
}

CUMat::~CUMat() = default;

void CUMat::create(int rows, int cols, int type) {
  // The new matrix is allocated before the old one is released, so both occupy device memory for a
  // moment. Views taken from the old matrix dangle afterwards.
  impl_ = std::make_unique<CUMatImpl>(rows, cols, type);
}

// cv::Size is width first while the other overload takes rows first: a Size(640, 480) becomes 480
// rows of 640 columns.
void CUMat::create(cv::Size size, int type) { create(size.height, size.width, type); }

void CUMat::release() { impl_.reset(); }

CUMat CUMat::clone() const {
  if (empty()) return CUMat();
  // The copy gets its own allocation and pitch, so cloning a view yields an independent matrix
  // that owns its pixels.
  CUMat copy(impl_->rows, impl_->cols, impl_->type);
  impl_->copyTo(*copy.impl_);
  return copy;
}

CUMat CUMat::roi(const cv::Rect& r) const {
  if (empty()) return CUMat();
  // No pixels are copied; writes through the result change this matrix.
  return CUMat(std::make_unique<CUMatImpl_roi>(*impl_, r));
}

CUMat CUMat::view() const {
  if (empty()) return CUMat();
  return roi(cv::Rect(0, 0, impl_->cols, impl_->rows));
}

cv::cuda::GpuMat CUMat::toGpuMat() const {
  if (empty()) return cv::cuda::GpuMat();
  // This GpuMat constructor wraps user memory without a reference counter, so the header neither
  // frees the pixels nor keeps them alive.
  return cv::cuda::GpuMat(impl_->rows, impl_->cols, impl_->type, impl_->data,
                          static_cast<size_t>(impl_->step));
}

void CUMat::copyFrom(const cv::Mat& image) {
  // The fresh implementation has null data, which makes its copyFrom allocate to the image's size
  // and type. A matrix that already holds memory must match the image exactly.
  if (empty()) impl_ = std::make_unique<CUMatImpl>();
  impl_->copyFrom(image);
}

void CUMat::copyFrom(const HostImage& image) {
  if (empty()) impl_ = std::make_unique<CUMatImpl>();
  impl_->copyFrom(image);
}

void CUMat::copyTo(cv::Mat& image) const {
  if (empty()) {
    LLOG(ERROR) << "empty";
    return;
  }
  // A matching host image is filled in place, so a caller can download into a rectangle of a
  // larger cv::Mat; step[0] skips the bytes between its rows.
  if (!(image.dims == 2 && image.data != nullptr && image.rows == impl_->rows &&
        image.cols == impl_->cols && image.type() == impl_->type))
    image.create(impl_->rows, impl_->cols, impl_->type);
  CUMAT_HANDLE_ERROR(cudaMemcpy2D(image.data, image.step[0], impl_->data,
                                  static_cast<size_t>(impl_->step),
                                  static_cast<size_t>(impl_->widthBytes),
                                  static_cast<size_t>(impl_->rows), cudaMemcpyDeviceToHost));
}

cv::Mat CUMat::download() const {
  if (empty()) return cv::Mat();
  cv::Mat image(impl_->rows, impl_->cols, impl_->type);
  copyTo(image);
  return image;
}

void CUMat::copyTo(CUMat& dst) const {
  if (empty()) {
    LLOG(ERROR) << "empty";
    return;
  }
  // Only an empty dst takes this matrix's shape. An existing one is checked by bytes per row and
  // row count, not by type: 100 three-channel 8U pixels fit a row of 300 single-channel ones, 300
  // bytes each.
  if (dst.empty()) dst.impl_ = std::make_unique<CUMatImpl>(impl_->rows, impl_->cols, impl_->type);
  impl_->copyTo(*dst.impl_);
}

void CUMat::copyDataTo(CUMat& dst) const {
  CUMAT_HANDLE_ERROR(cudaMemcpy2D(dst.impl_->data, static_cast<size_t>(dst.impl_->step),
                                  impl_->data, static_cast<size_t>(impl_->step),
                                  static_cast<size_t>(impl_->widthBytes),
                                  static_cast<size_t>(impl_->rows), cudaMemcpyDeviceToDevice));
}

void CUMat::copyChannelTo(CUMat& dst, int srcChannel, int dstChannel) const {
  if (empty() || dst.empty()) {
    LLOG(ERROR) << "empty";
    return;
  }
  impl_->copyTo(*dst.impl_, srcChannel, dstChannel);
}

CUMat& CUMat::add(const CUMat& other) {
  if (!empty() && !other.empty()) impl_->add(*other.impl_);
  return *this;
}

CUMat& CUMat::subtract(const CUMat& other) {
  if (!empty() && !other.empty()) impl_->subtract(*other.impl_);
  return *this;
}

CUMat& CUMat::mul(const CUMat& other) {
  if (!empty() && !other.empty()) impl_->mul(*other.impl_);
  return *this;
}

void CUMat::convertTo(CUMat& dst) const {
  if (!empty() && !dst.empty()) impl_->convertTo(*dst.impl_);
}

void CUMat::cvtColorTo(CUMat& dst, int code) const {
  if (!empty() && !dst.empty()) impl_->cvtColorTo(*dst.impl_, code);
}

void swap(CUMat& a, CUMat& b) {
  // A mismatch is only reported; the pointers are exchanged either way. Views keep pointing at the
  // same memory, which then belongs to the other handle.
  if (!a.empty() && !b.empty() &&
      (a.impl_->cols != b.impl_->cols || a.impl_->rows != b.impl_->rows ||
       a.impl_->type != b.impl_->type))
    LLOG(ERROR) << "swap size not matching. ";
  std::swap(a.impl_, b.impl_);
}

}  // namespace rir
