// Underwater colour correction of single pictures and of frame streams: the
// weak red lifted, grey-world balance (smoothed over a stream) and levels
// stretched per channel.
//
// rir::UnderwaterCorrection2 picks one back end at Open: 1 the CPU, 2 the
// SSE4.1 one, 7 Vulkan (where built); 0 (auto) takes the first of
// GetComputeTypes ([7, 1] where a Vulkan device answers, else [1]). Frames must have
// the size given to Open (for YUV420, the matrix's size: 3/2 of the
// picture's height). Processing before a successful Open gives −11.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include <opencv2/core.hpp>

#include "rir/status.h"

namespace rir {

class UnderwaterCorrectionBase;
class VulkanTexture;

class UnderwaterCorrection2 {
 public:
  // The back ends to try, in order; only those built into the program.
  static std::vector<int32_t> GetComputeTypes();

  // 0 on an open facade (nothing changes); −3 for a type without a back
  // end. The back end stays installed when its Init fails.
  Status Open(int width, int height, ComputeType type);
  void SetTemporalWeight(float weight);
  void SetPixelFormat(int32_t format);
  int32_t GetPixelFormat() const;

  // A single picture, and the next frame of a stream.
  Status ProcessImage(const cv::Mat& in, cv::Mat& out);
  Status ProcessVideoFrame(const cv::Mat& in, cv::Mat& out);

  // Vulkan textures (the Vulkan back end only; −3 on any other): a single
  // picture, and the next frame of a stream (one frame late).
  Status ProcessTexture(std::shared_ptr<VulkanTexture> src, std::shared_ptr<VulkanTexture> dst);
  Status ProcessVideoTexture(std::shared_ptr<VulkanTexture> src, std::shared_ptr<VulkanTexture> dst);

  const std::shared_ptr<UnderwaterCorrectionBase>& backend() const { return backend_; }

 private:
  std::shared_ptr<UnderwaterCorrectionBase> backend_;
};

}  // namespace rir
