// A stack of equal images in pitched 3-D CUDA device memory or pinned host
// memory, filled one layer at a time.
#pragma once

#include <cuda_runtime.h>

#include <cstddef>
#include <cstdint>

#include <opencv2/core.hpp>

#include "llog/llog.h"
#include "rir/cud/cud_error.h"
#include "rir/status.h"

namespace rir {
namespace cud {

// Owns one block holding depth() layers of equal size, allocated by Create and freed by the
// destructor; copying is deleted so that the block has one owner. Layer k starts at data() + k *
// pitch() * height().
class CudBuffer3D {
 public:
  CudBuffer3D() = default;
  ~CudBuffer3D() { FreeBufferMemory(data_, host_); }
  CudBuffer3D(const CudBuffer3D&) = delete;
  CudBuffer3D& operator=(const CudBuffer3D&) = delete;

  // Width, height and depth are kept even when the allocation fails.
  Status Create(int32_t width, int32_t height, int32_t depth, int32_t elemSize, bool host,
                uint32_t hostFlags = 0) {
    width_ = width;
    height_ = height;
    depth_ = depth;
    // Widened before multiplying, so the total is computed in size_t: 1920 pixels of 4 bytes make
    // a row of 7680 bytes, and 1080 rows in 8 layers make 66355200 bytes.
    const size_t row = static_cast<size_t>(width) * static_cast<size_t>(elemSize);
    if (host) {
      CUD_RETURN_IF_ERROR(cudaHostAlloc(&data_, row * static_cast<size_t>(height) *
                                                    static_cast<size_t>(depth), hostFlags),
                          "cudaMallocHost", ERROR);
      // Host rows and layers follow each other without padding.
      pitch_ = row;
      rowBytes_ = static_cast<int32_t>(row);
    } else {
      cudaPitchedPtr pitched{};
      CUD_RETURN_IF_ERROR(
          cudaMalloc3D(&pitched, make_cudaExtent(row, static_cast<size_t>(height),
                                                 static_cast<size_t>(depth))),
          "cudaMalloc3D", ERROR);
      // The runtime's pitch may exceed the row bytes, while xsize is the usable width in bytes
      // without that padding.
      pitch_ = pitched.pitch;
      rowBytes_ = static_cast<int32_t>(pitched.xsize);
      data_ = pitched.ptr;
      // A differing height is only logged; Create still succeeds.
      LLOG_IF(ERROR, pitched.ysize != static_cast<size_t>(height))
          << "height:" << height << " != " << pitched.ysize;
    }
    // Set only once the memory exists, so unlike the sizes it keeps its former value when the
    // allocation fails.
    host_ = host;
    return Status();
  }

  // One image (rowBytes() x height(), its own row step) into layer `layer`.
  Status Upload(const cv::Mat& image, int32_t layer, bool synchronous, cudaStream_t stream) {
    if (host_) return Status(kCudaError, "cuda host memeor needn't upload");
    // Zeroed so that both array handles are null and the source position is the origin; the copy
    // then runs between the two pitched pointers set below.
    cudaMemcpy3DParms parms{};
    // The image's own step is the source pitch, so padded images work; it must hold height_ rows
    // of rowBytes_ bytes.
    parms.srcPtr = make_cudaPitchedPtr(image.data, image.step[0], static_cast<size_t>(rowBytes_),
                                       static_cast<size_t>(height_));
    parms.dstPtr = make_cudaPitchedPtr(data_, pitch_, static_cast<size_t>(rowBytes_),
                                       static_cast<size_t>(height_));
    // The z coordinate selects the layer, which must lie in [0, depth_).
    parms.dstPos = make_cudaPos(0, 0, static_cast<size_t>(layer));
    // With no CUDA array involved the width is counted in bytes, not pixels; depth 1 leaves the
    // other layers untouched.
    parms.extent = make_cudaExtent(static_cast<size_t>(rowBytes_), static_cast<size_t>(height_), 1);
    parms.kind = cudaMemcpyHostToDevice;
    // In the asynchronous case the image's pixels must stay in place until the stream has done the
    // copy.
    if (synchronous)
      CUD_RETURN_IF_ERROR(cudaMemcpy3D(&parms), "cudaMemcpy3D", ERROR);
    else
      CUD_RETURN_IF_ERROR(cudaMemcpy3DAsync(&parms, stream), "cudaMemcpy3DAsync", ERROR);
    return Status();
  }

  void* data() const { return data_; }
  int32_t width() const { return width_; }
  int32_t height() const { return height_; }
  int32_t rowBytes() const { return rowBytes_; }
  int32_t depth() const { return depth_; }
  uint64_t pitch() const { return pitch_; }
  bool host() const { return host_; }

 private:
  void* data_ = nullptr;
  int32_t width_ = 0;
  int32_t height_ = 0;
  int32_t rowBytes_ = 0;
  int32_t depth_ = 0;
  uint64_t pitch_ = 0;
  // Selects the matching free function and makes Upload refuse.
  bool host_ = false;
};

}  // namespace cud
}  // namespace rir
