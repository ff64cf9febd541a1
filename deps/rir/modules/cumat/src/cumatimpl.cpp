/*
 * Manages the pitched device memory behind a matrix: allocation, ownership, host uploads, device
 * copies and rectangular views. The external flag decides who frees: the destructor releases data
 * only when it is false, and wrappers and views set it to true. Null data marks a matrix as empty,
 * which lets copyFrom allocate and is how a moved-from matrix is left. Rows lie step bytes apart,
 * but only widthBytes of each hold pixels.
 */
#include "cumat/cumatimpl.h"

#include <cuda_runtime_api.h>

#include <utility>

#include "cumat/util_cuda.h"
#include "llog/llog.h"

namespace rir {

uint8_t CuElemSize(int type) {
  static const int kDepthSize[8] = {1, 1, 2, 2, 4, 4, 8, 2};
  // The low three bits select the depth and the bits above hold channels minus one: type 21 is (2
  // + 1) * 4 = 12 bytes.
  const int size = ((type >> 3) + 1) * kDepthSize[type & 7];
  return size > 255 ? 0 : static_cast<uint8_t>(size);
}

uint8_t CUMatImpl::elemSize() const { return CuElemSize(type); }

void CUMatImpl::allocate() {
  // widthBytes has to be set first because it is the row width requested below. The pitch that
  // comes back may be larger, so rows must be addressed through step.
  widthBytes = static_cast<int64_t>(cols) * elemSize();
  size_t pitch = 0;
  void* ptr = nullptr;
  CUMAT_HANDLE_ERROR(cudaMallocPitch(&ptr, &pitch, static_cast<size_t>(widthBytes),
                                     static_cast<size_t>(rows)));
  data = static_cast<uint8_t*>(ptr);
  step = static_cast<int64_t>(pitch);
}

void CUMatImpl::upload(const void* host, size_t hostStep) {
  CUMAT_HANDLE_ERROR(cudaMemcpy2D(data, static_cast<size_t>(step), host, hostStep,
                                  static_cast<size_t>(widthBytes), static_cast<size_t>(rows),
                                  cudaMemcpyHostToDevice));
}

CUMatImpl::CUMatImpl(int r, int c, int t) : cols(c), rows(r), external(false), type(t) {
  allocate();
}

// The 0xFFF mask keeps the depth and channel bits of flags and drops OpenCV's continuity and
// submatrix bits, which would otherwise break type comparisons.
CUMatImpl::CUMatImpl(const cv::Mat& image)
    : cols(image.cols), rows(image.rows), external(false), type(image.flags & 0xFFF) {
  allocate();
  upload(image.data, image.step[0]);
}

CUMatImpl::CUMatImpl(const cv::cuda::GpuMat& m)
    : cols(m.cols),
      rows(m.rows),
      external(true),
      data(m.data),
      type(m.flags & 0xFFF),
      widthBytes(static_cast<int64_t>(m.cols) * CuElemSize(m.flags & 0xFFF)),
      step(static_cast<int64_t>(m.step)) {}

CUMatImpl::CUMatImpl(cv::cuda::GpuMat&& m) : CUMatImpl(static_cast<const cv::cuda::GpuMat&>(m)) {
  // A count of 1 means m is the sole owner. Raised to 2, it drops to 1 when m is released and
  // never reaches zero. With no counter or with other owners the matrix stays a plain wrapper.
  if (m.refcount != nullptr && *m.refcount == 1) {
    *m.refcount = 2;  // OpenCV never frees it now; this matrix does
    external = false;
  }
}

// Copying always yields owned memory, even when other is a wrapper or a view.
CUMatImpl::CUMatImpl(const CUMatImpl& other)
    : cols(other.cols), rows(other.rows), external(false), type(other.type) {
  if (other.empty()) {
    cols = rows = 0;
    return;
  }
  allocate();
  other.copyTo(*this);
}

CUMatImpl& CUMatImpl::operator=(const CUMatImpl& other) {
  // Assignment writes pixels into the memory already held here. It neither reallocates nor takes
  // over other's type, so the size rules of copyTo apply.
  if (this != &other) other.copyTo(*this);
  return *this;
}

CUMatImpl::CUMatImpl(CUMatImpl&& other) noexcept
    : cols(other.cols),
      rows(other.rows),
      external(other.external),
      data(other.data),
      type(other.type),
      widthBytes(other.widthBytes),
      step(other.step) {
  other.data = nullptr;
}

CUMatImpl& CUMatImpl::operator=(CUMatImpl&& other) noexcept {
  if (this == &other) return *this;
  // If both matrices refer to the same address, freeing it here would invalidate the pointer
  // adopted below.
  if (!external && data != nullptr && data != other.data) ReleaseDeviceMemory(data, __FILE__, __LINE__);
  cols = other.cols;
  rows = other.rows;
  external = other.external;
  data = other.data;
  type = other.type;
  widthBytes = other.widthBytes;
  step = other.step;
  other.data = nullptr;
  return *this;
}

CUMatImpl::~CUMatImpl() {
  if (!external) ReleaseDeviceMemory(data, __FILE__, __LINE__);
}

uint8_t* CUMatImpl::ptr(int row) { return data + step * row; }

void CUMatImpl::swap(CUMatImpl& other) {
  std::swap(cols, other.cols);
  std::swap(rows, other.rows);
  // Ownership must travel with the pointer, or the wrong matrix would free the memory.
  std::swap(external, other.external);
  std::swap(data, other.data);
  std::swap(type, other.type);
  std::swap(widthBytes, other.widthBytes);
  std::swap(step, other.step);
}

void CUMatImpl::copyTo(CUMatImpl& dst) const {
  // Surplus rows in dst are allowed and keep their contents.
  if (widthBytes != dst.widthBytes || dst.rows < rows) {
    LLOG(ERROR) << "copyTo: size not match";
    return;
  }
  if (data == dst.data) return;
  CUMAT_HANDLE_ERROR(cudaMemcpy2D(dst.data, static_cast<size_t>(dst.step), data,
                                  static_cast<size_t>(step), static_cast<size_t>(widthBytes),
                                  static_cast<size_t>(rows), cudaMemcpyDeviceToDevice));
}

void CUMatImpl::copyFromHost(int imageType, int imageRows, int imageCols, const void* host,
                             size_t hostStep) {
  // Only a matrix without memory takes on the image's shape. One that holds memory is never
  // reallocated here, so pointers and views into it stay valid.
  if (data == nullptr) {
    type = imageType;
    rows = imageRows;
    cols = imageCols;
    allocate();
    upload(host, hostStep);
  } else if (imageRows == rows && imageCols == cols && imageType == type) {
    upload(host, hostStep);
  } else {
    LLOG(ERROR) << "Object not empty, copyFrom() denied";
  }
}

void CUMatImpl::copyFrom(const cv::Mat& image) {
  copyFromHost(image.flags & 0xFFF, image.rows, image.cols, image.data, image.step[0]);
}

void CUMatImpl::copyFrom(const cv::cuda::HostMem& image) {
  copyFromHost(image.flags & 0xFFF, image.rows, image.cols, image.data, image.step);
}

CUMatImpl_roi::CUMatImpl_roi(const CUMatImpl& parent, const cv::Rect& r)
    : x(r.x), y(r.y), width(r.width), height(r.height) {
  const uint8_t elem = parent.elemSize();
  // With a parent step of 512 and 3-byte pixels, a rectangle at x = 10, y = 4 starts at 4 * 512 +
  // 10 * 3 = 2078 bytes.
  offset = static_cast<int64_t>(r.y) * parent.step + static_cast<int64_t>(r.x) * elem;
  cols = r.width;
  rows = r.height;
  type = parent.type;
  // Rows of the view are still a full parent row apart, so a narrower view is not continuous.
  step = parent.step;
  data = parent.data != nullptr ? parent.data + offset : nullptr;
  external = true;
  widthBytes = static_cast<int64_t>(elem) * r.width;
}

CUMatImpl_roi::~CUMatImpl_roi() = default;

// The row counts from the top of the rectangle. data already includes offset, so adding it again
// would shift the result twice.
uint8_t* CUMatImpl_roi::ptr(int row) { return data + step * row; }

}  // namespace rir
