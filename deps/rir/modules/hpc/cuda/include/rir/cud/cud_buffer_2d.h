// An image of rows in pitched CUDA device memory or pinned host memory.
#pragma once

#include <cuda_runtime_api.h>

#include <cstddef>
#include <cstdint>

#include <opencv2/core.hpp>

#include "rir/cud/cud_error.h"
#include "rir/status.h"

namespace rir {
namespace cud {

// Owns one allocation, which Create fills in and the destructor frees, so copying is deleted to
// keep two objects from freeing the same block. Row y starts at data() + y * pitch(): with a pitch
// of 512, row 3 starts at byte 1536, even if only 400 bytes of each row are pixels.
class CudBuffer2D {
 public:
  CudBuffer2D() = default;
  ~CudBuffer2D() { FreeBufferMemory(data_, host_); }
  CudBuffer2D(const CudBuffer2D&) = delete;
  CudBuffer2D& operator=(const CudBuffer2D&) = delete;

  // Width, height, row bytes and the host flag are kept even when the
  // allocation fails.
  Status Create(int32_t width, int32_t height, int32_t elemSize, bool host,
                uint32_t hostFlags = 0) {
    // Bytes of pixels in a row, without padding: 640 pixels of 4 bytes give 2560.
    rowBytes_ = width * elemSize;
    width_ = width;
    height_ = height;
    host_ = host;
    if (host) {
      CUD_RETURN_IF_ERROR(
          cudaHostAlloc(&data_, static_cast<size_t>(rowBytes_ * height), hostFlags),
          "cudaMallocHost", VERBOSE);
      // Pinned host rows are packed without padding, so the pitch equals the row bytes.
      pitch_ = static_cast<uint64_t>(rowBytes_);
    } else {
      // The runtime chooses the pitch to align the rows, so it may exceed rowBytes_ and must be
      // used for stepping between rows.
      size_t pitch = 0;
      CUD_RETURN_IF_ERROR(
          cudaMallocPitch(&data_, &pitch, static_cast<size_t>(rowBytes_), static_cast<size_t>(height)),
          "cudaMallocPitch", VERBOSE);
      pitch_ = pitch;
    }
    return Status();
  }

  // height() rows of rowBytes() bytes from the image (its own row step).
  Status Upload(const cv::Mat& image, bool synchronous, cudaStream_t stream) {
    // Pinned memory is written directly through data(); the refusal is a status without a log
    // line.
    if (host_) return Status(kCudaError, "cuda host memeor needn't upload");
    // The image must have at least height_ rows of rowBytes_ bytes. Passing both steps lets a
    // padded image or a sub-rectangle of a larger one be copied row by row.
    if (synchronous)
      CUD_RETURN_IF_ERROR(cudaMemcpy2D(data_, pitch_, image.data, image.step[0], rowBytes_, height_,
                                       cudaMemcpyHostToDevice),
                          "cudaMemcpy2D", VERBOSE);
    else
      CUD_RETURN_IF_ERROR(cudaMemcpy2DAsync(data_, pitch_, image.data, image.step[0], rowBytes_,
                                            height_, cudaMemcpyHostToDevice, stream),
                          "cudaMemcpy2DAsync", VERBOSE);
    return Status();
  }

  // The same copy back into an already allocated image.
  Status Download(cv::Mat& image, bool synchronous, cudaStream_t stream) {
    if (host_) return Status(kCudaError, "cuda host memeor needn't download");
    // The image must already have room for height_ rows of rowBytes_ bytes. After an asynchronous
    // copy its pixels are valid only once the stream has finished the work.
    if (synchronous)
      CUD_RETURN_IF_ERROR(cudaMemcpy2D(image.data, image.step[0], data_, pitch_, rowBytes_, height_,
                                       cudaMemcpyDeviceToHost),
                          "cudaMemcpy2D", VERBOSE);
    else
      CUD_RETURN_IF_ERROR(cudaMemcpy2DAsync(image.data, image.step[0], data_, pitch_, rowBytes_,
                                            height_, cudaMemcpyDeviceToHost, stream),
                          "cudaMemcpy2DAsync", VERBOSE);
    return Status();
  }

  void* data() const { return data_; }
  int32_t width() const { return width_; }
  int32_t height() const { return height_; }
  int32_t rowBytes() const { return rowBytes_; }
  uint64_t pitch() const { return pitch_; }
  bool host() const { return host_; }

 private:
  void* data_ = nullptr;
  int32_t width_ = 0;
  int32_t height_ = 0;
  int32_t rowBytes_ = 0;
  uint64_t pitch_ = 0;
  // Selects cudaFreeHost or cudaFree in the destructor, and makes Upload and Download refuse.
  bool host_ = false;
};

}  // namespace cud
}  // namespace rir
