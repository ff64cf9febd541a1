// The cartoon style on a Vulkan device. Three GPU stages are built once at
// Init, each with its textures, sampler, compute pipelines (GLSL compiled at
// run time), one command buffer recorded once and a submit / read pair:
//   - the Gaussian stage: narrow (7 taps, sigma 0.8) and wide (23 taps,
//     sigma 3.6) blurs of the grey frame, horizontal then vertical, with
//     replicated borders and 8 bits between the passes;
//   - the flow stage: the direction along the image structure from the
//     box-smoothed structure tensor, at 0.7 of the frame size, stored as
//     four 16-bit floats;
//   - the LIC stage: one forward line integral convolution of 10 steps of
//     the edge image along the flow field.
// The frame pipeline has three stages as on the CPU (front on the calling
// thread, flow and colour as tasks beside it) with the images exchanged
// between stages, not copied; a frame comes out two calls after it went in.
//
// Every submission goes through VulkanCommandBuffer::Submit, which holds the
// shared queue's lock; uploads and fence waits happen outside it. A failed
// upload, submission or read-back is returned by ProcessFrame, and a read
// never waits on a submission that failed. All frames must have Init's size
// (-10 "frame size change" otherwise).
#pragma once

#include <cstdint>
#include <memory>

#include <opencv2/core.hpp>

#include "rir/cartoon_style_base.h"
#include "rir/vulkan_buffer.h"
#include "rir/vulkan_command_buffer.h"
#include "rir/vulkan_compute_pipeline.h"
#include "rir/vulkan_device.h"
#include "rir/vulkan_sampler.h"
#include "rir/vulkan_texture.h"

namespace rir {

class CartoonStyleVk : public CartoonStyleBase {
 public:
  using TexturePtr = std::shared_ptr<VulkanTexture>;

  // Uniform block of the LIC kernel.
  struct LicParams {
    int32_t val0 = 10;  // steps
    int32_t val1 = 5;   // read by no kernel
  };
  // Push constants of the Gaussian kernels.
  struct Iter {
    float sigma_max_double_square = 0;
    float sigma_min_double_square = 0;
    int32_t width_max = 0;
    int32_t width_min = 0;
  };

  CartoonStyleVk();
  ~CartoonStyleVk() override;

  // For YUV420 `height` is the I420 matrix's (3/2 of the picture's rows).
  Status Init(int32_t width, int32_t height) override;
  Status ProcessFrame(cv::Mat in, cv::Mat* out) override;
  bool AcceptsFrame(const cv::Mat& frame) const override;

  // The GLSL texts of the four kernels.
  static const char* LicShader();
  static const char* GaussianXShader();
  static const char* GaussianYShader();
  static const char* VectorShader();

  // The GPU stages one by one (after a successful Init). Grey W x H 8-bit in,
  // four 8-bit channels out (narrow blur, wide blur).
  Status SubmitGaussianEdge(const cv::Mat& grey);
  Status ReadGaussianEdge(cv::Mat& out);
  // Blurred tensor W' x H' of four floats in, four 16-bit floats out.
  Status SubmitVector(const cv::Mat& tensor);
  Status ReadVector(cv::Mat& out);
  // Edge image W x H 8-bit and flow field W' x H' (CV_16FC4) in, 8-bit out.
  Status SubmitLic(const cv::Mat& edges, const cv::Mat& flow);
  Status ReadLic(cv::Mat& out);

  // The steps of the front stage, usable on their own.
  Status ComputeFlow(const cv::Mat& grey, cv::Mat& flow);
  void ComputeStructureTensor(const cv::Mat& small, int box);
  Status GaussianEdge(const cv::Mat& grey, cv::Mat& edges);

  int32_t frameWidth() const { return frame_width_; }
  int32_t frameHeight() const { return frame_height_; }
  int32_t flowWidth() const { return flow_width_; }
  int32_t flowHeight() const { return flow_height_; }
  int32_t flushCountdown() const { return flush_countdown_; }
  const cv::Mat& tensorBlur() const { return tensor_blur_; }
  const Iter& gaussianXParams() const { return gaussian_x_params_; }
  bool ready() const { return ready_; }

 protected:
  // The seams of every GPU transfer and submission (a test makes them fail).
  virtual Status UploadTexture(const TexturePtr& texture, const cv::Mat& image);
  virtual Status DownloadTexture(const TexturePtr& texture, cv::Mat& image);
  virtual Status SubmitCommands(VulkanCommandBuffer& commands);
  // Stage set-ups: 0 or -1.
  virtual int32_t InitLicVk();
  virtual int32_t InitGaussianEdgeVk();
  virtual int32_t InitVectorVk();

 private:
  Status InitVk();
  int32_t InitLicTexAndSampler();
  int32_t InitLicParamsBuffer();
  int32_t InitLicCommandBuffer();
  int32_t InitGaussianEdgeTexAndSampler();
  void InitGaussianEdgeParams();
  int32_t InitGaussianEdgeCommandBuffer();
  int32_t InitVectorTexAndSampler();
  int32_t InitVectorCommandBuffer();
  // Moves the new textures from their initial layouts to GENERAL.
  int32_t SettleLayouts(std::initializer_list<TexturePtr> textures);

  // Submit and wait for one recorded stage; `pending` says whether there is
  // a submission to wait for.
  Status Submit(VulkanCommandBuffer& commands, bool& pending);
  Status Wait(VulkanCommandBuffer& commands, bool& pending);

  Status PrepareFrame(const cv::Mat& in);
  Status SmoothEdges();
  Status ComposeFrame(cv::Mat& out);

  TexturePtr vfeild_tex_;
  std::shared_ptr<VulkanDevice> device_;
  TexturePtr lic_tex_;
  TexturePtr edge_tex_;
  std::shared_ptr<VulkanBuffer> lic_params_buffer_;
  std::shared_ptr<VulkanCommandBuffer> lic_command_buffer_;
  std::shared_ptr<VulkanSampler> lic_sampler_;
  std::shared_ptr<VulkanComputePipeline> lic_pipeline_;
  TexturePtr gaussian_x_edge_src_, gaussian_x_edge_dst_, gaussian_y_edge_src_, gaussian_y_edge_dst_;
  std::shared_ptr<VulkanSampler> gaussian_sampler_;
  std::shared_ptr<VulkanComputePipeline> gaussian_x_edge_pipeline_, gaussian_y_edge_pipeline_;
  std::shared_ptr<VulkanCommandBuffer> gaussian_edge_command_buffer_;
  Iter gaussian_x_params_, gaussian_y_params_;
  TexturePtr vector_src_, vector_dst_;
  std::shared_ptr<VulkanComputePipeline> vector_pipeline_;
  std::shared_ptr<VulkanCommandBuffer> vector_command_buffer_;
  std::shared_ptr<VulkanSampler> vector_sampler_;
  int32_t frame_width_ = 0, frame_height_ = 0;
  int32_t flow_width_ = 0, flow_height_ = 0;
  int32_t flush_countdown_ = -1;

  // The size of the matrices the caller hands in.
  cv::Size input_size_;
  bool ready_ = false;
  bool lic_pending_ = false, gaussian_pending_ = false, vector_pending_ = false;
};

}  // namespace rir
