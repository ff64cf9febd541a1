// A CUDA array with a texture object (sampled reads) and/or a surface object
// (reads and writes by pixel), filled from and read back into host images.
#pragma once

#include <cuda_runtime.h>

#include <cstdint>

#include <opencv2/core.hpp>

#include "rir/status.h"

namespace rir {
namespace cud {

class CudTexture {
 public:
  // Usage bits: a texture object; a surface object (either surface bit).
  static constexpr int32_t kUsageTexture = 1;
  static constexpr int32_t kUsageSurface = 2;
  static constexpr int32_t kUsageSurfaceWrite = 4;

  CudTexture() = default;
  ~CudTexture();
  CudTexture(const CudTexture&) = delete;
  CudTexture& operator=(const CudTexture&) = delete;

  void SetDesc(int32_t addressMode, int32_t filterMode, int32_t readMode, int32_t normalized);
  // Channel descriptor of an OpenCV type code (8U, 8S, 32F, 16F; 1-4 channels).
  // Refuses every other code with -70 "unsupport cuda texture format", no log line.
  static Status ChannelFormat(int32_t format, cudaChannelFormatDesc& desc);

  // depth <= 1: a 2-D array; depth >= 2: a layered array of `depth` layers.
  Status Create(int32_t width, int32_t height, int32_t format, int32_t usage, int32_t depth = 1);
  // Objects over an array owned elsewhere (not freed by this texture).
  Status CreateFromArray(cudaArray_t array, int32_t usage);

  Status Upload(const cv::Mat& image, bool synchronous, cudaStream_t stream);
  Status Download(cv::Mat& image, bool synchronous, cudaStream_t stream);
  Status Upload(const cv::Mat& image, int32_t layer, bool synchronous, cudaStream_t stream);
  Status Download(cv::Mat& image, int32_t layer, bool synchronous, cudaStream_t stream);

  cudaArray_t array() const { return array_; }
  const cudaTextureDesc& textureDesc() const { return texDesc_; }
  cudaTextureObject_t texture() const { return texture_; }
  cudaSurfaceObject_t surface() const { return surface_; }
  int32_t depth() const { return depth_; }
  int32_t width() const { return width_; }
  int32_t height() const { return height_; }
  int32_t format() const { return format_; }
  int32_t usage() const { return usage_; }

 private:
  cudaArray_t array_ = nullptr;
  cudaTextureDesc texDesc_{};
  cudaTextureObject_t texture_ = 0;
  cudaSurfaceObject_t surface_ = 0;
  int32_t depth_ = 1;
  int32_t width_ = 0;
  int32_t height_ = 0;
  int32_t format_ = 0;
  int32_t usage_ = 0;
};

}  // namespace cud
}  // namespace rir
