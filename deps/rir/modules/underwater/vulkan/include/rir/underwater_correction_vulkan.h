// The underwater correction on a Vulkan device: the analysis of a 960 × 540
// copy runs on the CPU (the SSE4.1 back end's Process with an empty output),
// the per-pixel correction of the full frame runs as one compute shader that
// reads the frame, the analysis-size ratio map and the 80-byte Param record.
//
// Host images: ProcessImage corrects its own image at once; ProcessStream
// answers one frame late (−20 first, then frame n − 1 for call n, an empty
// input flushes the last frame, then −21). Vulkan textures: ProcessTexture
// and ProcessVideoTexture take the caller's BGRA (R8G8B8A8) input texture,
// sampled, and its storage output texture, both in GENERAL; only the proxy
// comes back to the host. An object serves one of the three uses.
//
// Shaders are compiled and passes recorded once (at Init, or at the first
// texture call). Every submission goes through VulkanCommandBuffer::Submit,
// which holds the shared queue's lock; fence waits happen outside it.
// After a failed Init every operation answers −60 "not initialised".
#pragma once

#include <cstdint>
#include <memory>

#include <opencv2/core.hpp>

#include "rir/underwater_correction_simd.h"
#include "rir/vulkan_buffer.h"
#include "rir/vulkan_command_buffer.h"
#include "rir/vulkan_compute_pipeline.h"
#include "rir/vulkan_device.h"
#include "rir/vulkan_sampler.h"
#include "rir/vulkan_texture.h"

namespace rir {

class UnderwaterCorrectionVk : public UnderwaterCorrectionSimd {
 public:
  using TexturePtr = std::shared_ptr<VulkanTexture>;

  UnderwaterCorrectionVk();
  ~UnderwaterCorrectionVk() override;

  Status Init(int width, int height) override;
  Status ProcessImage(const cv::Mat& in, cv::Mat& out) override;
  Status ProcessStream(const cv::Mat& in, cv::Mat& out) override;

  Status ProcessTexture(TexturePtr in, TexturePtr out);
  Status ProcessVideoTexture(TexturePtr in, TexturePtr out);

  // The GLSL texts of the two passes.
  static const char* CorrectionShader();
  static const char* ResizeShader();

  // The picture's size on the GPU: the frame size, but for YUV420 the
  // picture inside the I420 matrix (2/3 of its rows).
  cv::Size picture_size() const;
  const cv::Mat& scaled_mat() const { return scaled_mat_; }

 protected:
  // The seam of every submission (a test makes it fail): a submission that
  // failed is never waited for.
  virtual Status SubmitAndWait(VulkanCommandBuffer& cmd);
  virtual Status Upload(const TexturePtr& texture, const cv::Mat& image);
  virtual Status Download(const TexturePtr& texture, cv::Mat& image);

 private:
  Status InitVulkanResources();
  Status InitCorrection();
  Status InitCorrectionTextureAndSampler();
  Status InitCorrectionCommandBuffer();
  // Rebuilds the GPU resources when the configured format changes the
  // picture's size (YUV420 is opened with the matrix's size).
  Status EnsurePictureSize();
  Status Ready();
  Status RecordCorrection(const std::shared_ptr<VulkanComputePipeline>& pipeline, const TexturePtr& src,
                          const TexturePtr& dst, bool to_stage, std::shared_ptr<VulkanCommandBuffer>& cmd);
  Status RunCorrection(const cv::Mat& next_source, cv::Mat& destination);
  Status Analyse(const cv::Mat& bgra);
  Status AnalyseScaled();
  Status UploadAnalysis();
  Status ToBgra(const cv::Mat& in, cv::Mat& bgra);
  void FromBgra(const cv::Mat& bgra, cv::Mat& out);

  // The first texture call's set-up; later calls must pass the same two
  // textures (of the frame size) to the same operation.
  Status CheckTextures(const TexturePtr& in, const TexturePtr& out, uint8_t mode);
  Status InitResize(const TexturePtr& in, const TexturePtr& out);
  Status ProxyAnalysis();
  Status CopyTexture(const TexturePtr& from, const TexturePtr& to);
  Status SubmitTextureCorrection();

  std::shared_ptr<VulkanDevice> device_;
  TexturePtr correction_src_tex_;
  TexturePtr correction_mask_tex_;
  TexturePtr correction_dst_tex_;
  std::shared_ptr<VulkanSampler> correction_sampler_;
  std::shared_ptr<VulkanBuffer> correction_info_buffer_;
  std::shared_ptr<VulkanComputePipeline> vector_pipeline_;
  std::shared_ptr<VulkanCommandBuffer> correction_cmd_buf_;
  cv::Mat scaled_mat_;
  int32_t stream_frame_count_ = 0;
  bool ready_ = false;
  cv::Size gpu_size_;
  cv::Mat host_result_;
  cv::Mat own_empty_;

  // Texture operations.
  TexturePtr scaled_vk_tex_;
  TexturePtr last_src_tex_;
  std::shared_ptr<VulkanSampler> resize_sampler_;
  std::shared_ptr<VulkanComputePipeline> resize_pipeline_;
  std::shared_ptr<VulkanCommandBuffer> resize_cmd_buf_;
  // The stream's second source: its own pipeline and recording, so the two
  // sources trade places without rewriting a recorded descriptor set.
  std::shared_ptr<VulkanComputePipeline> last_pipeline_;
  std::shared_ptr<VulkanCommandBuffer> last_cmd_buf_;
  Param texture_param_{};
  cv::Mat texture_ratio_map_;
  bool first_texture_ = true;
  bool texture_setup_ = false;
  uint8_t texture_mode_ = 0;
  TexturePtr texture_in_;
  TexturePtr texture_out_;
};

}  // namespace rir
