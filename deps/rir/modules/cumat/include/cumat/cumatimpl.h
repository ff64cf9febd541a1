// A 2-D array of pixels in pitched CUDA device memory (OpenCV type codes), and
// a view of a rectangle of another matrix.
#pragma once

#include <cstdint>

#include <opencv2/core.hpp>
#include <opencv2/core/cuda.hpp>

namespace rir {

class CUMatImpl {
 public:
  // Empty: no memory until the first copyFrom.
  CUMatImpl() = default;
  CUMatImpl(int rows, int cols, int type);
  explicit CUMatImpl(const cv::Mat& image);
  // Wraps m's memory without copying; m must outlive this matrix.
  explicit CUMatImpl(const cv::cuda::GpuMat& m);
  // As above; when m's reference counter reads 1 it becomes 2 and this
  // matrix owns (and frees) the memory.
  explicit CUMatImpl(cv::cuda::GpuMat&& m);
  CUMatImpl(const CUMatImpl& other);
  CUMatImpl& operator=(const CUMatImpl& other);
  CUMatImpl(CUMatImpl&& other) noexcept;
  CUMatImpl& operator=(CUMatImpl&& other) noexcept;
  virtual ~CUMatImpl();

  virtual uint8_t* ptr(int row);

  void swap(CUMatImpl& other);
  bool empty() const { return data == nullptr; }
  bool isContinuous() const { return step == widthBytes; }
  uint8_t elemSize() const;
  int channels() const { return (type >> 3) + 1; }
  int depth() const { return type & 7; }

  // Device-to-device copy into dst (same byte width, at least as many rows).
  void copyTo(CUMatImpl& dst) const;
  // One channel into one channel of dst (same size and depth).
  void copyTo(CUMatImpl& dst, int srcChannel, int dstChannel) const;
  // Host to device; an empty matrix adopts the image's size and type.
  void copyFrom(const cv::Mat& image);
  void copyFrom(const cv::cuda::HostMem& image);

  // Element-wise, in place: this = this (op) other.
  CUMatImpl& add(const CUMatImpl& other);
  CUMatImpl& subtract(const CUMatImpl& other);
  CUMatImpl& mul(const CUMatImpl& other);
  // To dst's depth, values kept and saturated.
  void convertTo(CUMatImpl& dst) const;
  // 0 and 3: channels 0 and 2 exchanged; 1: RGB to grey; 2: BGR to grey.
  void cvtColorTo(CUMatImpl& dst, int code) const;

  int cols = 0;
  int rows = 0;
  bool external = false;
  uint8_t* data = nullptr;
  int type = 0;
  int64_t widthBytes = 0;
  int64_t step = 0;

 protected:
  void allocate();
  void upload(const void* host, size_t hostStep);
  void copyFromHost(int imageType, int imageRows, int imageCols, const void* host, size_t hostStep);
};

class CUMatImpl_roi : public CUMatImpl {
 public:
  // The rectangle must lie inside the parent, which must outlive the view.
  CUMatImpl_roi(const CUMatImpl& parent, const cv::Rect& r);
  ~CUMatImpl_roi() override;
  uint8_t* ptr(int row) override;

  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  int64_t offset = 0;
};

// Element size of a type code (0 for more than 255 bytes a pixel).
uint8_t CuElemSize(int type);

}  // namespace rir
