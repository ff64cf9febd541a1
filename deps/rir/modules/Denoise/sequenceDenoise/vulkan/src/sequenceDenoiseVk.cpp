/*
 * Averages a reference frame's luma with its motion-displaced neighbours on the GPU, using shader
 * text generated for the window size. Init creates the buffer and textures first and the pipeline
 * and command recording last, because those refer to the former. For an output, the flows are
 * uploaded, the uniform block names the reference's slot, the recorded commands run, and the
 * downloaded luma is combined with the original frame. Window position i lives in ring slot (i +
 * start_idx) % refCount_, so flow upload and submission must both come before the frame upload
 * that moves start_idx.
 */
#include "sequenceDenoiseVk.h"

#include <sstream>

#include "llog/llog.h"
#include "rir/parallel_for.h"
#include "rir/vulkan_layout_transition.h"

namespace rir {

namespace {

Status vkStep(const char* step) { return Status(kVulkanError, step); }

const char kChannel[] = "xyzw";

// Both counts round up, since a partly used texture must still exist: 9 frames take 3 textures,
// the last with one channel in use, and 9 flows take 5.
uint32_t frameTextureCount(uint32_t n) { return (n + 3) / 4; }
uint32_t flowTextureCount(uint32_t n) { return (n + 1) / 2; }

}  // namespace

// Binding numbers run through frames, flows, uniform block, linear sampler, nearest sampler and
// output image. createOriginCommandBuffer binds in the same sequence, so the two must change
// together. For n = 5 the frames get 0 and 1, the flows 2 to 4, the block 5, the samplers 6 and 7,
// the output 8.
std::string sequenceDenoiseVk::shaderFor(uint32_t n) {
  if (!gpuWindowSupported(n)) return std::string();
  const uint32_t frames = frameTextureCount(n), flows = flowTextureCount(n);
  std::ostringstream s;
  // The 16 by 16 group size is also the divisor in the recorded Dispatch call.
  s << "#version 450\n"
       "layout(local_size_x = 16, local_size_y = 16, local_size_z = 1) in;\n";
  for (uint32_t t = 0; t < frames; ++t)
    s << "layout(set = 0, binding = " << t << ") uniform texture2D frame" << t << ";\n";
  for (uint32_t t = 0; t < flows; ++t)
    s << "layout(set = 0, binding = " << frames + t << ") uniform texture2D flow" << t << ";\n";
  const uint32_t u = frames + flows;
  // The block's members must keep the order and types of UniformData, which is uploaded as raw
  // bytes: three ints and a float, 16 bytes.
  s << "layout(set = 0, binding = " << u
    << ") uniform UniformData { int ref_idx; int ref_cnt; int start_idx; float noise_level; } frameInfo;\n"
    << "layout(set = 0, binding = " << u + 1 << ") uniform sampler samp;\n"
    << "layout(set = 0, binding = " << u + 2 << ") uniform sampler sn;\n"
    << "layout(set = 0, binding = " << u + 3 << ", r8) uniform writeonly image2D outImg;\n"
    << "vec4 frameAt(int t, vec2 p) {\n";
  // The reference's slot is known only at run time and the textures are separate bindings, so an
  // if chain selects one. The last texture is returned without a test, which gives the function a
  // result on every path.
  for (uint32_t t = 0; t + 1 < frames; ++t)
    s << "  if (t == " << t << ") return textureLod(sampler2D(frame" << t << ", sn), p, 0.0);\n";
  s << "  return textureLod(sampler2D(frame" << frames - 1 << ", sn), p, 0.0);\n"
       "}\n"
       "void main() {\n"
       "  ivec2 pos = ivec2(gl_GlobalInvocationID.xy);\n"
       "  ivec2 size = imageSize(outImg);\n"
       "  if (pos.x >= size.x || pos.y >= size.y) return;\n"
       "  vec2 dims = vec2(size);\n"
       // Pixel centres: the flows at the centre of the output pixel (a
       // bilinear upscale), neighbours at the texel nearest to the displaced
       // position.
       "  vec2 cur = (vec2(pos) + 0.5) / dims;\n"
       "  float level = frameInfo.noise_level / 255.0;\n";
  for (uint32_t t = 0; t < flows; ++t)
    s << "  vec4 fl" << t << " = textureLod(sampler2D(flow" << t << ", samp), cur, 0.0);\n";
  // The reference enters with weight 1, so wsum is at least 1 at the division, and a pixel for
  // which no neighbour qualifies keeps its own value.
  s << "  int r = frameInfo.ref_idx;\n"
       "  float ref = frameAt(r / 4, cur)[r % 4];\n"
       "  float sum = ref;\n"
       "  float wsum = 1.0;\n";
  // The loop is unrolled into the text, making texture and channel constants. Slot 6 reads its
  // flow from fl3.xy and its luma from frame1.z.
  for (uint32_t k = 0; k < n; ++k) {
    // The reference's slot is skipped: it is already in the sum and its flow is not uploaded.
    // Flows are in full-size pixels, and a target outside the frame is dropped, not clamped. The
    // weight is 1 up to the noise level and then falls to 0 at three times that level: with
    // noise_level 6, a difference of 12 levels gives 1.5 * 6 / 12 - 0.5 = 0.25, and 18 gives 0.
    s << "  if (r != " << k << ") {\n"
      << "    vec2 f = fl" << k / 2 << (k % 2 == 0 ? ".xy" : ".zw") << ";\n"
      << "    vec2 p = (vec2(pos) + f + 0.5) / dims;\n"
      << "    if (p.x > 0.0 && p.x < 1.0 && p.y > 0.0 && p.y < 1.0) {\n"
      << "      float v = textureLod(sampler2D(frame" << k / 4 << ", sn), p, 0.0)." << kChannel[k % 4] << ";\n"
      << "      float d = abs(ref - v);\n"
      << "      float w = d < level ? 1.0 : max(0.0, 1.5 * level / d - 0.5);\n"
      << "      sum += w * v;\n"
      << "      wsum += w;\n"
      << "    }\n"
      << "  }\n";
  }
  s << "  imageStore(outImg, pos, vec4(sum / wsum, 0.0, 0.0, 0.0));\n"
       "}\n";
  return s.str();
}

sequenceDenoiseVk::~sequenceDenoiseVk() {
  // The recording refers to the pipeline and the images, so it goes first; this object's hold on
  // the device goes last.
  commandBuffer_.reset();
  pipeline_.reset();
  nearestSampler_.reset();
  linearSampler_.reset();
  weightBuffer_.reset();
  outputTexture_.reset();
  flowTextures_.clear();
  frameTextures_.clear();
  device_.reset();
}

Status sequenceDenoiseVk::init(int32_t width, int32_t height, int32_t mode) {
  if (!gpuWindowSupported(refCount_)) {
    LLOG(ERROR) << "no support refcount:" << refCount_;
    return Status(kInvalidParam);
  }
  if (!evenSize(width, height)) return Status(kInvalidParam, "odd frame size");
  sequenceDenoiseBase::init(width, height, mode);
  if (denoisedLuma_.rows != height || denoisedLuma_.cols != width || denoisedLuma_.type() != CV_8UC1)
    denoisedLuma_.create(height, width, CV_8UC1);
  if (initVulkanResources() != 0) {
    LLOG(ERROR) << "initVulkanResources failed!";
    // The command buffer object exists before its recording can fail. Dropping it keeps ready()
    // false and makes the denoise calls answer kUninited.
    commandBuffer_.reset();
    return Status(kVulkanError);
  }
  return Status(kOk);
}

// createOriginCommandBuffer must stay last, since it binds and records everything the other steps
// create. The first failing step ends the sequence with -1.
int32_t sequenceDenoiseVk::initVulkanResources() {
  device_ = VulkanDevice::DefaultDevice();
  if (!device_) {
    LLOG(ERROR) << "DefaultDevice() failed!";
    return -1;
  }
  device_->ShowDeviceSupportExtensions();
  device_->ShowInstanceSupportExtensions();
  if (createWeightBuffer() != 0) {
    LLOG(ERROR) << "createWeightBuffer failed!";
    return -1;
  }
  if (createOriginImgVec() != 0) {
    LLOG(ERROR) << "createImgVec failed!";
    return -1;
  }
  if (createOriginFlowVec() != 0) {
    LLOG(ERROR) << "createFlowVec failed!";
    return -1;
  }
  if (createOriginCommandBuffer() != 0) {
    LLOG(ERROR) << "createCommandBuffer failed!";
    return -1;
  }
  return 0;
}

// Host-visible, coherent memory lets submitAndWait rewrite the block before each submission
// without an explicit flush.
int32_t sequenceDenoiseVk::createWeightBuffer() {
  weightBuffer_ = std::make_shared<VulkanBuffer>(device_);
  if (!weightBuffer_
           ->Create(sizeof(UniformData), VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT,
                    VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT,
                    VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER)
           .ok()) {
    LLOG(ERROR) << "input_texture->CreateSampler failed!";
    return -1;
  }
  return 0;
}

namespace {

// A linear, host-written texture that the shader samples. Host writes and
// shader reads share the general layout, so the recorded commands can be
// submitted again after every upload.
Status makeInputTexture(const std::shared_ptr<VulkanDevice>& device, uint32_t format, uint32_t w, uint32_t h,
                        std::shared_ptr<VulkanTexture>& tex) {
  tex = std::make_shared<VulkanTexture>(device);
  Status s = tex->CreateTexture2D(format, w, h, VK_IMAGE_USAGE_SAMPLED_BIT, VK_IMAGE_TILING_LINEAR,
                                  VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT,
                                  VK_IMAGE_LAYOUT_PREINITIALIZED, VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE);
  // The descriptor has to name the layout the image is in when the shader reads it, not the one it
  // was created with. It is set here, before the pipeline binds the texture.
  tex->descriptor_image_info.imageLayout = VK_IMAGE_LAYOUT_GENERAL;
  return s;
}

}  // namespace

int32_t sequenceDenoiseVk::createOriginImgVec() {
  const auto w = static_cast<uint32_t>(width_), h = static_cast<uint32_t>(height_);
  for (uint32_t t = 0; t < frameTextureCount(refCount_); ++t) {
    std::shared_ptr<VulkanTexture> tex;
    if (!makeInputTexture(device_, VK_FORMAT_R8G8B8A8_UNORM, w, h, tex).ok()) {
      LLOG(ERROR) << "input_texture->CreateTexture2D failed!";
      return -1;
    }
    frameTextures_.push_back(tex);
  }
  // The shader writes the output as a storage image in device-local memory, which the host does
  // not read directly; hence the transfer-source usage and the stage buffer below.
  outputTexture_ = std::make_shared<VulkanTexture>(device_);
  if (!outputTexture_
           ->CreateTexture2D(VK_FORMAT_R8_UNORM, w, h, VK_IMAGE_USAGE_STORAGE_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT,
                             VK_IMAGE_TILING_OPTIMAL, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT, VK_IMAGE_LAYOUT_UNDEFINED,
                             VK_DESCRIPTOR_TYPE_STORAGE_IMAGE)
           .ok()) {
    LLOG(ERROR) << "output_img_->CreateTexture2D failed!";
    return -1;
  }
  outputTexture_->CreateStageBuffer(VK_IMAGE_LAYOUT_GENERAL);
  if (!outputTexture_->out_stage_buffer) {
    LLOG(ERROR) << "output_img_->CreateTexture2D failed!";
    return -1;
  }
  return 0;
}

// These textures have the flow field's own size, not the frame's; the shader's linear sampler
// scales them up.
int32_t sequenceDenoiseVk::createOriginFlowVec() {
  for (uint32_t t = 0; t < flowTextureCount(refCount_); ++t) {
    std::shared_ptr<VulkanTexture> tex;
    if (!makeInputTexture(device_, VK_FORMAT_R16G16B16A16_SFLOAT, static_cast<uint32_t>(flowWidth_),
                          static_cast<uint32_t>(flowHeight_), tex)
             .ok()) {
      LLOG(ERROR) << "flow_map->CreateTexture2D failed!";
      return -1;
    }
    flowTextures_.push_back(tex);
  }
  return 0;
}

int32_t sequenceDenoiseVk::createOriginCommandBuffer() {
  // Clamping gives pixels beyond the outermost flow texel centres the edge flow.
  linearSampler_ = std::make_shared<VulkanSampler>(device_);
  if (!linearSampler_
           ->Create(VK_FILTER_LINEAR, VK_FILTER_LINEAR, VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE, false,
                    VK_DESCRIPTOR_TYPE_SAMPLER)
           .ok()) {
    LLOG(ERROR) << "sl_sampler_->Create failed!";
    return -1;
  }
  // Nearest filtering keeps a displaced lookup from blending adjacent lumas, which would smooth
  // the picture by itself.
  nearestSampler_ = std::make_shared<VulkanSampler>(device_);
  if (!nearestSampler_
           ->Create(VK_FILTER_NEAREST, VK_FILTER_NEAREST, VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE, false,
                    VK_DESCRIPTOR_TYPE_SAMPLER)
           .ok()) {
    LLOG(ERROR) << "sl_sampler_->Create failed!";
    return -1;
  }
  pipeline_ = std::make_shared<VulkanComputePipeline>(device_);
  // The running index must reproduce the binding numbers that shaderFor writes into the text.
  int32_t binding = 0;
  for (const auto& t : frameTextures_) pipeline_->Bind(binding++, t);
  for (const auto& t : flowTextures_) pipeline_->Bind(binding++, t);
  pipeline_->Bind(binding++, weightBuffer_);
  pipeline_->Bind(binding++, linearSampler_);
  pipeline_->Bind(binding++, nearestSampler_);
  pipeline_->Bind(binding++, outputTexture_);
  // shaderSource is virtual, so a subclass can supply other text; an empty string means an
  // unsupported window size.
  const std::string source = shaderSource();
  if (source.empty()) {
    LLOG(ERROR) << "refCount_ error!";
    return -1;
  }
  if (!pipeline_->Create(source.c_str(), "main").ok()) {
    LLOG(ERROR) << "pipeline.Create failed!";
    return -1;
  }

  // The linear inputs leave their initial layout once, for the general one.
  {
    VulkanCommandBuffer once(device_);
    if (!once.Begin().ok()) return -1;
    // This transition cannot be part of the reusable commands: its old layout, preinitialized, is
    // true only the first time.
    const VulkanImageLayoutTransition toGeneral{
        VK_IMAGE_LAYOUT_PREINITIALIZED, VK_IMAGE_LAYOUT_GENERAL,    VK_ACCESS_HOST_WRITE_BIT,
        VK_ACCESS_SHADER_READ_BIT,      VK_PIPELINE_STAGE_HOST_BIT, VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT};
    for (const auto& t : frameTextures_) toGeneral.Record(once.command_buffer, t->image);
    for (const auto& t : flowTextures_) toGeneral.Record(once.command_buffer, t->image);
    if (once.End() != VK_SUCCESS) return -1;
    if (!once.Submit(true).ok()) return -1;
  }

  commandBuffer_ = std::make_shared<VulkanCommandBuffer>(device_);
  if (!commandBuffer_->Begin().ok()) return -1;
  const VkCommandBuffer cmd = commandBuffer_->command_buffer;
  // Every submission: the host's writes made visible to the shader (the
  // inputs stay in the general layout), the output made writable.
  const VulkanImageLayoutTransition hostToShader{
      VK_IMAGE_LAYOUT_GENERAL,   VK_IMAGE_LAYOUT_GENERAL,    VK_ACCESS_HOST_WRITE_BIT,
      VK_ACCESS_SHADER_READ_BIT, VK_PIPELINE_STAGE_HOST_BIT, VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT};
  // An undefined old layout discards the previous picture, which is harmless because the shader
  // writes every pixel. The transfer source stage makes the new writes wait for the copy of the
  // previous submission.
  const VulkanImageLayoutTransition toStorage{
      VK_IMAGE_LAYOUT_UNDEFINED,      VK_IMAGE_LAYOUT_GENERAL, 0, VK_ACCESS_SHADER_WRITE_BIT,
      VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT};
  for (const auto& t : frameTextures_) hostToShader.Record(cmd, t->image);
  for (const auto& t : flowTextures_) hostToShader.Record(cmd, t->image);
  toStorage.Record(cmd, outputTexture_->image);
  pipeline_->Bind(cmd);
  // Group counts round up to cover the right and bottom edges. A width of 1080 gives 68 groups, or
  // 1088 columns, and the shader returns early for the 8 extra ones.
  commandBuffer_->Dispatch((static_cast<uint32_t>(width_) + 15) / 16, (static_cast<uint32_t>(height_) + 15) / 16);
  outputTexture_->CopyToStageBuffer(cmd);
  if (commandBuffer_->End() != VK_SUCCESS) return -1;
  return 0;
}

// Puts the luma plane, the top height_ rows of the YUV image, into the next ring slot. An empty
// frame returns before the ring moves; a failed upload returns after it has moved.
int32_t sequenceDenoiseVk::uploadOriginNoiseTexture(const cv::Mat& frame) {
  if (frame.empty()) {
    LLOG(ERROR) << "image empty!";
    return -1;
  }
  const cv::Mat luma = frame(cv::Rect(0, 0, width_, height_));
  // Cloning removes gaps between rows when the source is a view or has padding.
  const cv::Mat rows = luma.isContinuous() ? luma : luma.clone();
  const int32_t n = static_cast<int32_t>(refCount_);
  int32_t slot;
  // Slots fill in order first, then the oldest is overwritten and the next becomes the oldest.
  // With n = 5, the sixth frame goes to slot 0 and start_idx becomes 1.
  if (uploadedFrames_ < n) {
    slot = uploadedFrames_++;
    frameInfo_.start_idx = 0;
  } else {
    slot = frameInfo_.start_idx;
    frameInfo_.start_idx = (frameInfo_.start_idx + 1) % n;
  }
  // Slot 6, for example, is channel 2 of texture 1.
  const Status s = frameTextures_[static_cast<size_t>(slot / 4)]->Upload(rows, slot % 4, false, false);
  if (!s.ok()) {
    LLOG(ERROR) << s;
    return -1;
  }
  return 0;
}

// Sends the flows of reference a, which must already be in flows_. Call it before computeFlows
// runs for another reference and before a frame upload moves start_idx.
Status sequenceDenoiseVk::uploadFlowTextures(int32_t a) {
  const int32_t n = static_cast<int32_t>(refCount_);
  for (int32_t i = 0; i < n && static_cast<size_t>(i) < flows_.size(); ++i) {
    if (i == a) continue;
    flows_[static_cast<size_t>(i)].convertTo(halfFlow_, CV_16F, 1.0);
    // A flow goes to the slot of the frame it displaces, because the shader pairs them by slot.
    // With n = 5 and start_idx 3, position 4 maps to slot 2: texture 1, first two channels.
    const int32_t k = (i + frameInfo_.start_idx) % n;
    const Status s = flowTextures_[static_cast<size_t>(k / 2)]->Upload(halfFlow_, 2 * (k % 2), false, false);
    if (!s.ok()) {
      LLOG(ERROR) << s;
      return vkStep("denoise flow upload failed");
    }
  }
  return Status(kOk);
}

Status sequenceDenoiseVk::submitAndWait(int32_t a) {
  const int32_t n = static_cast<int32_t>(refCount_);
  frameInfo_.ref_cnt = n;
  // The shader knows slots, not window positions, so a is mapped the same way as the flows.
  frameInfo_.ref_idx = (a + frameInfo_.start_idx) % n;
  frameInfo_.noise_level = sigma_;
  if (!weightBuffer_->Upload(&frameInfo_, sizeof(frameInfo_)).ok()) return vkStep("denoise uniform upload failed");
  if (!commandBuffer_->Submit(true).ok()) return vkStep("denoise submit failed");
  return Status(kOk);
}

// outFrames grows only after submission and download have both succeeded.
Status sequenceDenoiseVk::deviceOutput(int32_t a, std::vector<cv::Mat>& outFrames) {
  Status s = submitAndWait(a);
  if (s.ok() && !outputTexture_->Download(denoisedLuma_).ok()) s = vkStep("denoise download failed");
  if (!s.ok()) {
    LLOG(VERBOSE) << s;
    return s;
  }
  cv::Mat output;
  convertFromYuvImage(frames_[static_cast<size_t>(a)], denoisedLuma_, output);
  outFrames.push_back(output);
  return s;
}

// Expects the flows of a in flows_ and leaves those of a + 1 there for the next call. They are
// uploaded before the task starts, since the task replaces them.
Status sequenceDenoiseVk::denoiseReference(int32_t a, std::vector<cv::Mat>& outFrames) {
  Status s = uploadFlowTextures(a);
  TaskGroup flows;
  // The last window position has no successor here, so no task is started. A failed flow upload
  // does not stop the task.
  if (a + 1 < static_cast<int32_t>(refCount_)) flows.run([this, a] { computeFlows(a + 1); });
  if (s.ok()) s = deviceOutput(a, outFrames);
  flows.wait();
  return s;
}

Status sequenceDenoiseVk::outputAndSlide(int32_t a, const cv::Mat& frame, const cv::Mat& small,
                                         std::vector<cv::Mat>& outFrames) {
  Status s = uploadFlowTextures(a);
  // The flows of the next window (the reference again at a) on a task; the
  // device step on this thread, then the output and the new frame's upload
  // into the oldest slot, which the finished dispatch no longer reads.
  TaskGroup flows;
  // The task captures small by reference and changes smallFrames_, so it must be waited for before
  // this method returns.
  flows.run([this, a, &small] {
    smallFrames_.pop_front();
    smallFrames_.push_back(small);
    computeFlows(a);
  });
  if (s.ok()) s = deviceOutput(a, outFrames);
  // The new frame is uploaded even after an earlier failure, so that the ring advances together
  // with frames_ and smallFrames_. The first error is the one kept.
  if (uploadOriginNoiseTexture(frame) != 0 && s.ok()) s = uploadFailed();
  flows.wait();
  // frames_ slides only now because deviceOutput reads position a of the old window.
  frames_.pop_front();
  frames_.push_back(frame);
  return s;
}

Status sequenceDenoiseVk::denoiseVideoFrame(const cv::Mat& frame, std::vector<cv::Mat>& outFrames) {
  // Once eof_ is set, the call goes on to slideWindow even without a command buffer.
  if (!eof_ && !commandBuffer_) return Status(kUninited, "not initialised");
  return slideWindow(frame, outFrames);
}

int32_t sequenceDenoiseVk::uploadWindowFrame(const cv::Mat& yuv) { return uploadOriginNoiseTexture(yuv); }

Status sequenceDenoiseVk::uploadFailed() const { return vkStep("denoise frame upload failed"); }

Status sequenceDenoiseVk::outputWindowSlot(int32_t a, std::vector<cv::Mat>& outFrames) {
  return denoiseReference(a, outFrames);
}

Status sequenceDenoiseVk::denoiseImage(std::vector<cv::Mat>& images, uint32_t refIndex, cv::Mat& output) {
  if (refIndex >= images.size()) {
    LLOG(ERROR) << "error! refindex:" << refIndex << " >= image count:" << images.size();
    return Status(kInvalidParam);
  }
  if (!commandBuffer_) return Status(kUninited, "not initialised");
  // The ring, the shader and the bindings are fixed for refCount_ images, so another count cannot
  // be processed.
  if (images.size() != refCount_) return Status(kInvalidParam, "image count change");
  cv::Mat reference;
  Status result(kOk);
  // Uploading exactly refCount_ images brings start_idx back to its value before the loop, so
  // repeated calls work on a full ring. The loop therefore carries on after a failed upload and
  // keeps the first error.
  for (size_t i = 0; i < images.size(); ++i) {
    // Fresh Mats in each pass keep the stored small images and the reference from sharing a buffer
    // with later ones.
    cv::Mat yuv, small;
    convertToYuvImage(images[i], yuv, small);
    smallFrames_.push_back(small);
    if (i == refIndex) reference = yuv;
    if (uploadOriginNoiseTexture(yuv) != 0 && result.ok()) result = vkStep("denoise frame upload failed");
  }
  if (result.ok()) {
    computeFlows(static_cast<int32_t>(refIndex));
    result = uploadFlowTextures(static_cast<int32_t>(refIndex));
  }
  if (result.ok()) result = submitAndWait(static_cast<int32_t>(refIndex));
  if (result.ok() && !outputTexture_->Download(denoisedLuma_).ok()) result = vkStep("denoise download failed");
  if (result.ok()) convertFromYuvImage(reference, denoisedLuma_, output);
  // Cleared on success and failure alike, so the next call starts with only its own small images.
  smallFrames_.clear();
  return result;
}

}  // namespace rir
