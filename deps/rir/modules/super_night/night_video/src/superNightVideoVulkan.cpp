/*
 * Brightens frames on a Vulkan device and denoises them on the CPU, one call behind the input. The
 * init step builds the textures, the uniform value and the pipeline, then records one command
 * buffer that brighten submits again for each frame. In run, the previous frame is brightened with
 * its stored map while a worker computes the map of the current frame, and the denoiser takes the
 * result. The first call only stores its frame and map.
 */
#include "superNightVideoVulkan.h"

#include "llog/llog.h"
#include "night_thread.h"
#include "rir/vulkan_layout_transition.h"

namespace rir {

namespace {

constexpr const char kShader[] = R"GLSL(#version 450
layout(local_size_x = 16, local_size_y = 16) in;
layout(set = 0, binding = 0) uniform texture2D src_image;
layout(set = 0, binding = 1) uniform texture2D gain_map;
layout(set = 0, binding = 2) uniform sampler samp;
layout(set = 0, binding = 3, rgba8) uniform writeonly image2D dst_Image;
layout(set = 0, binding = 4) uniform UniformBufferObject { float bb; } ubo;
void main() {
  ivec2 p = ivec2(gl_GlobalInvocationID.xy);
  ivec2 size = imageSize(dst_Image);
  if (p.x >= size.x || p.y >= size.y) return;
  vec2 at = vec2(p) + 0.5;
  vec4 src = textureLod(sampler2D(src_image, samp), at, 0.0);
  float g = textureLod(sampler2D(gain_map, samp), at, 0.0).x;
  float bg = ubo.bb * (g - 1.0) * 0.00392156862745;
  vec4 dst = vec4(clamp(src.xyz * g + bg, 0.0, 1.0), src.w);
  imageStore(dst_Image, p, dst);
}
)GLSL";

Status vkStep(const char* step) { return Status(kVulkanError, step); }

// Hands its argument back, so a failing step is logged and returned in one statement.
Status logged(const Status& s) {
  LLOG(VERBOSE) << s;
  return s;
}

}  // namespace

const char* superNightVideoVulkan::shaderSource() { return kShader; }

// Objects go in the order sampler, uniform buffer, textures, command buffer,
// pipeline, device.
superNightVideoVulkan::~superNightVideoVulkan() {
  sampler_.reset();
  uniformBuffer_.reset();
  dstTexture_.reset();
  gainTexture_.reset();
  srcTexture_.reset();
  commandBuffer_.reset();
  pipeline_.reset();
  // Last, because the objects above were all constructed with this device.
  device_.reset();
}

Status superNightVideoVulkan::init(int32_t width, int32_t height) {
  superNightVideoBase::init(width, height);
  denoiser_.open(kComputeSimd);
  denoiser_.setFlowScale(4.0f);
  denoiser_.setSigma(noiseLevel_);
  denoiser_.setPixelFormat(kPixelBGRA32);
  // A repeated init starts a new stream: the next frame is stored again and not brightened.
  firstFrame_ = true;
  prevFrame_.release();
  prevGain_.release();
  // The negative start value means not yet computed, so a later init keeps the first result. A
  // strength of 0.8 gives 0.2 * 255 / 0.8 = 63.75.
  if (bb_ < 0.0f) bb_ = (1.0f - gainStrength_) * 255.0f / gainStrength_;

  device_ = VulkanDevice::DefaultDevice();
  if (!device_) return logged(Status(kVulkanError, "Get default device failed"));
  const auto w = static_cast<uint32_t>(width), h = static_cast<uint32_t>(height);
  // Both inputs are linear and host visible so that the CPU can write their pixels directly; the
  // preinitialized layout is left once, further down.
  const auto makeInput = [&](std::shared_ptr<VulkanTexture>& tex, uint32_t format) {
    tex = std::make_shared<VulkanTexture>(device_);
    Status s = tex->CreateTexture2D(format, w, h, VK_IMAGE_USAGE_SAMPLED_BIT, VK_IMAGE_TILING_LINEAR,
                                    VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT,
                                    VK_IMAGE_LAYOUT_PREINITIALIZED, VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE);
    // Host writes and shader reads share the general layout, so the recorded
    // commands can be submitted again after every upload.
    tex->descriptor_image_info.imageLayout = VK_IMAGE_LAYOUT_GENERAL;
    return s;
  };
  Status s;
  if (!(s = makeInput(srcTexture_, VK_FORMAT_R8G8B8A8_UNORM)).ok()) return logged(s);
  if (!(s = makeInput(gainTexture_, VK_FORMAT_R32_SFLOAT)).ok()) return logged(s);
  sampler_ = std::make_shared<VulkanSampler>(device_);
  if (!(s = sampler_->Create(VK_FILTER_NEAREST, VK_FILTER_NEAREST, VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE, true,
                             VK_DESCRIPTOR_TYPE_SAMPLER))
           .ok())
    return logged(s);
  dstTexture_ = std::make_shared<VulkanTexture>(device_);
  if (!(s = dstTexture_->CreateTexture2D(VK_FORMAT_R8G8B8A8_UNORM, w, h,
                                         VK_IMAGE_USAGE_STORAGE_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT,
                                         VK_IMAGE_TILING_OPTIMAL, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT,
                                         VK_IMAGE_LAYOUT_UNDEFINED, VK_DESCRIPTOR_TYPE_STORAGE_IMAGE))
           .ok())
    return logged(s);
  dstTexture_->CreateStageBuffer(VK_IMAGE_LAYOUT_GENERAL);
  // The result of CreateStageBuffer is not looked at above; the buffer pointer tells whether it
  // worked.
  if (!dstTexture_->out_stage_buffer) return logged(vkStep("staging buffer not created"));

  uniformBuffer_ = std::make_shared<VulkanBuffer>(device_);
  // Four bytes hold the single float of the shader's uniform block.
  if (!(s = uniformBuffer_->Create(4, VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT,
                                   VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT,
                                   VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER))
           .ok())
    return logged(s);
  if (!(s = uniformBuffer_->Upload(&bb_, sizeof(bb_))).ok()) return logged(s);

  pipeline_ = std::make_shared<VulkanComputePipeline>(device_);
  // The numbers must match the binding values declared in kShader.
  pipeline_->Bind(0, srcTexture_);
  pipeline_->Bind(1, gainTexture_);
  pipeline_->Bind(2, sampler_);
  pipeline_->Bind(3, dstTexture_);
  pipeline_->Bind(4, uniformBuffer_);
  if (!(s = pipeline_->Create(kShader, "main")).ok()) return logged(s);

  // The linear inputs leave their initial layout once.
  {
    // A command buffer of its own, because a transition out of the preinitialized layout is right
    // only the first time, while the main commands run again for each frame.
    VulkanCommandBuffer once(device_);
    if (!(s = once.Begin()).ok()) return logged(s);
    const VulkanImageLayoutTransition toGeneral{
        VK_IMAGE_LAYOUT_PREINITIALIZED, VK_IMAGE_LAYOUT_GENERAL,   VK_ACCESS_HOST_WRITE_BIT,
        VK_ACCESS_SHADER_READ_BIT,      VK_PIPELINE_STAGE_HOST_BIT, VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT};
    toGeneral.Record(once.command_buffer, srcTexture_->image);
    toGeneral.Record(once.command_buffer, gainTexture_->image);
    if (once.End() != VK_SUCCESS) return logged(vkStep("vkEndCommandBuffer failed"));
    if (!(s = once.Submit(true)).ok()) return logged(s);
  }

  commandBuffer_ = std::make_shared<VulkanCommandBuffer>(device_);
  if (!(s = commandBuffer_->Begin()).ok()) return logged(s);
  const VkCommandBuffer cmd = commandBuffer_->command_buffer;
  // The layout stays the same; the barrier is there to make the host's uploads visible to the
  // shader reads.
  const VulkanImageLayoutTransition hostToShader{
      VK_IMAGE_LAYOUT_GENERAL,   VK_IMAGE_LAYOUT_GENERAL,    VK_ACCESS_HOST_WRITE_BIT,
      VK_ACCESS_SHADER_READ_BIT, VK_PIPELINE_STAGE_HOST_BIT, VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT};
  // Starting from the undefined layout discards the old pixels, which is fine as the shader writes
  // every one again. The transfer source stage makes the new writes wait for the copy of an
  // earlier submit.
  const VulkanImageLayoutTransition toStorage{
      VK_IMAGE_LAYOUT_UNDEFINED,      VK_IMAGE_LAYOUT_GENERAL, 0, VK_ACCESS_SHADER_WRITE_BIT,
      VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT};
  hostToShader.Record(cmd, srcTexture_->image);
  hostToShader.Record(cmd, gainTexture_->image);
  toStorage.Record(cmd, dstTexture_->image);
  pipeline_->Bind(cmd);
  // Rounded up so that partial groups cover the right and bottom edges: 1920 x 1080 gives 120 x 68
  // groups, and the shader returns early for the 8 rows past 1080.
  commandBuffer_->Dispatch((w + 15) / 16, (h + 15) / 16);
  dstTexture_->CopyToStageBuffer(cmd);
  if (commandBuffer_->End() != VK_SUCCESS) return logged(vkStep("vkEndCommandBuffer failed"));
  return s;
}

Status superNightVideoVulkan::brighten(cv::Mat& frame, const cv::Mat& gain) {
  // The command buffer is the last object init creates, so a null one covers both no init and an
  // init that failed before that point.
  if (!commandBuffer_) return Status(kUninited, "not open");
  if (!srcTexture_->Upload(frame, false, false).ok()) return vkStep("brightness upload failed");
  // A map with gaps between its rows is packed by the clone before the upload.
  if (!gainTexture_->Upload(gain.isContinuous() ? gain : gain.clone(), false, false).ok())
    return vkStep("gain upload failed");
  if (!commandBuffer_->Submit(true).ok()) return vkStep("brightness submit failed");
  if (!dstTexture_->Download(frame).ok()) return vkStep("brightness download failed");
  return Status();
}

Status superNightVideoVulkan::run(cv::Mat& frame, std::vector<cv::Mat>& outFrames) {
  cv::Mat current;
  convertImgToBGRA(frame, current);
  if (firstFrame_) {
    computeGainMap(current, prevGain_);
    prevFrame_ = current;
    firstFrame_ = false;
    return Status(kEagain);
  }
  cv::Mat gain;
  // Declared after current and gain, which the worker uses by reference: on an early exit it is
  // destroyed, and so joined, before they are.
  night::JoinedThread worker;
  worker.start([this, &current, &gain] { computeGainMap(current, gain); });
  // After an empty frame has been stored, the gain step is skipped and the denoiser receives the
  // empty frame, which drains it.
  if (!prevFrame_.empty()) {
    const Status s = brighten(prevFrame_, prevGain_);
    if (!s.ok()) {
      LLOG(VERBOSE) << s;
      // The map must be complete before it is stored for the next call.
      worker.joinAndRethrow();
      // This frame is dropped; the next call goes on with the current one.
      prevFrame_ = current;
      prevGain_ = gain;
      return s;
    }
  }
  Status s = denoiser_.denoiseVideoFrame(prevFrame_, outFrames);
  // Joined only here, so the map can still be computed during the denoising; gain must not be read
  // before this line.
  worker.joinAndRethrow();
  prevFrame_ = current;
  prevGain_ = gain;
  for (cv::Mat& out : outFrames) convertBGRAToImg(out);
  return s;
}

}  // namespace rir
