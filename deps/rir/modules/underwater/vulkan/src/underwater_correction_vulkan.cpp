/*
 * Corrects underwater colours with a Vulkan compute pass, while the analysis that steers it runs
 * on the host. Each accepted frame is reduced to the analysis size, Process turns that proxy into
 * the Param block and the ratio map, and both are uploaded for the shader, which mixes corrected
 * and original pixels by that map. Matrices travel through an upload and a staging download;
 * textures are copied on the device and the result lands in the caller's output texture. The
 * stream and video entry points run one frame behind, correcting the previous frame while the new
 * one is analysed. Init has to succeed first, and once textures are set up the matrix entry points
 * are refused.
 */
#include "rir/underwater_correction_vulkan.h"

#include <utility>

#include <opencv2/imgproc.hpp>

#include "llog/llog.h"
#include "rir/parallel_for.h"
#include "rir/pixel_convert.h"

namespace rir {

namespace {

constexpr const char* kNotInitialised = "not initialised";
constexpr const char* kTexturesOwnObject = "this object serves textures";
constexpr const char* kOtherTextureUse = "this object serves the other texture operation";
// The device stages in which the pass's images are used: dispatches and copies. It serves as
// source or destination scope in the barriers below.
constexpr uint32_t kShaderStages = VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT | VK_PIPELINE_STAGE_TRANSFER_BIT;

// The pass: the frame's BGRA bytes read as RGBA components (x blue, y
// green, z red, w alpha, the lane order of Param), all arithmetic in
// normalised floats, one rounding at the 8-bit store.
const char kCorrectionShader[] = R"GLSL(#version 450
layout(local_size_x = 16, local_size_y = 16, local_size_z = 1) in;
layout(binding = 0) uniform texture2D src_tex;
layout(binding = 1) uniform texture2D mask_tex;
layout(binding = 2) uniform sampler samp;
layout(std140, binding = 3) uniform Param {
  vec4 diff;
  vec4 wb_ratio;
  vec4 low;
  vec4 scale;
  vec4 info;
} param;
layout(binding = 4, rgba8) uniform writeonly image2D dst_tex;

void main() {
  ivec2 size = imageSize(dst_tex);
  ivec2 p = ivec2(gl_GlobalInvocationID.xy);
  if (p.x >= size.x || p.y >= size.y) return;
  vec2 uv = (vec2(p) + 0.5) / vec2(size);
  vec4 o = texture(sampler2D(src_tex, samp), uv);
  vec4 v = pow(o, vec4(2.2));
  if (param.diff.x > 0.0 && param.diff.z >= 0.0) {
    v.z += param.diff.x * (1.5 - v.z) * v.y;
    v.x += param.diff.z * (1.0 - v.x) * v.y;
  } else if (param.diff.x > 0.0 && param.diff.z < 0.0) {
    v.z += param.diff.y * (1.5 - v.z) * v.y;
    v.y -= param.diff.z * (1.0 - v.y) * v.y;
  }
  v.xyz /= param.wb_ratio.xyz;
  v = clamp(v, 0.0, 1.0);
  v = pow(v, vec4(0.4545454545454545));
  v.xyz -= param.low.xyz / 255.0;
  v.xyz *= param.scale.xyz;
  v.xyz += (param.info.x + 0.5) / 255.0;
  v = clamp(v, 0.0, param.info.y / 255.0);
  float m = texture(sampler2D(mask_tex, samp), uv).x;
  imageStore(dst_tex, p, m * v + (1.0 - m) * o);
}
)GLSL";

// The proxy of a texture: bilinear at the centre of each proxy texel's
// footprint, which is what cv::resize with INTER_LINEAR computes.
const char kResizeShader[] = R"GLSL(#version 450
layout(local_size_x = 16, local_size_y = 16, local_size_z = 1) in;
layout(binding = 0) uniform texture2D src_tex;
layout(binding = 1) uniform sampler samp;
layout(binding = 2, rgba8) uniform writeonly image2D scaled_tex;

void main() {
  ivec2 size = imageSize(scaled_tex);
  ivec2 p = ivec2(gl_GlobalInvocationID.xy);
  if (p.x >= size.x || p.y >= size.y) return;
  vec2 uv = (vec2(p) + 0.5) / vec2(size);
  imageStore(scaled_tex, p, texture(sampler2D(src_tex, samp), uv));
}
)GLSL";

// The detail goes to the log and the returned Status carries just the code, so a caller further up
// can put its own message on it, as Init does.
Status Failed(const char* what) {
  LLOG(VERBOSE) << what;
  return Status(kVulkanError);
}

void ToGeneral(VkCommandBuffer cmd, const UnderwaterCorrectionVk::TexturePtr& t, uint32_t old_layout,
               uint32_t src_access, uint32_t dst_access, uint32_t src_stage, uint32_t dst_stage) {
  // old_layout has to be the layout the image is really in at that point of the command buffer.
  // When it is GENERAL already, the barrier changes no layout and acts purely as a memory and
  // execution dependency.
  const VulkanImageLayoutTransition barrier{old_layout, VK_IMAGE_LAYOUT_GENERAL, src_access, dst_access,
                                            src_stage, dst_stage};
  barrier.Record(cmd, t->image);
}

// Before a dispatch that reads what the host, a copy or the caller wrote.
void ReadBarrier(VkCommandBuffer cmd, const UnderwaterCorrectionVk::TexturePtr& t) {
  ToGeneral(cmd, t, VK_IMAGE_LAYOUT_GENERAL,
            VK_ACCESS_HOST_WRITE_BIT | VK_ACCESS_TRANSFER_WRITE_BIT | VK_ACCESS_SHADER_WRITE_BIT,
            VK_ACCESS_SHADER_READ_BIT,
            VK_PIPELINE_STAGE_HOST_BIT | VK_PIPELINE_STAGE_TRANSFER_BIT | VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT,
            VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT);
}

// Before a dispatch that overwrites an image earlier work read or copied.
void WriteBarrier(VkCommandBuffer cmd, const UnderwaterCorrectionVk::TexturePtr& t) {
  ToGeneral(cmd, t, VK_IMAGE_LAYOUT_GENERAL, VK_ACCESS_MEMORY_READ_BIT | VK_ACCESS_SHADER_WRITE_BIT,
            VK_ACCESS_SHADER_WRITE_BIT, kShaderStages, VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT);
}

// After a dispatch whose result later work or the caller reads.
void WrittenBarrier(VkCommandBuffer cmd, const UnderwaterCorrectionVk::TexturePtr& t) {
  // What follows the pass is not known here, as the image may belong to the caller, so the
  // destination scope covers every command and the host.
  ToGeneral(cmd, t, VK_IMAGE_LAYOUT_GENERAL, VK_ACCESS_SHADER_WRITE_BIT,
            VK_ACCESS_MEMORY_READ_BIT | VK_ACCESS_HOST_READ_BIT, VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT,
            VK_PIPELINE_STAGE_ALL_COMMANDS_BIT | VK_PIPELINE_STAGE_HOST_BIT);
}

// The download copy, the image back in GENERAL afterwards.
void StageCopy(VkCommandBuffer cmd, const UnderwaterCorrectionVk::TexturePtr& t) {
  // After the copy the image is in TRANSFER_SRC_OPTIMAL. The barrier that follows returns it to
  // GENERAL, which lets the same recorded command buffer be submitted again, since its
  // WriteBarrier starts from GENERAL.
  t->CopyToStageBuffer(cmd);
  ToGeneral(cmd, t, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, VK_ACCESS_TRANSFER_READ_BIT, VK_ACCESS_MEMORY_READ_BIT,
            VK_PIPELINE_STAGE_TRANSFER_BIT, kShaderStages);
}

// kHostSampled is a linear, host-visible image that the shader samples; kStorage is a device-local
// image that the shader writes and that is read back through a staging buffer.
enum class Kind { kHostSampled, kStorage };

// A texture of the pass, moved from its initial layout to GENERAL once.
Status MakeTexture(const std::shared_ptr<VulkanDevice>& device, Kind kind, uint32_t format, cv::Size size,
                   UnderwaterCorrectionVk::TexturePtr& out) {
  // On success the texture is in GENERAL; on any failure out is reset to null, so no half-built
  // texture stays behind in the member.
  out = std::make_shared<VulkanTexture>(device);
  const auto w = static_cast<uint32_t>(size.width), h = static_cast<uint32_t>(size.height);
  Status s;
  if (kind == Kind::kStorage) {
    s = out->CreateTexture2D(format, w, h, VK_IMAGE_USAGE_STORAGE_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT,
                             VK_IMAGE_TILING_OPTIMAL, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT,
                             VK_IMAGE_LAYOUT_PREINITIALIZED, VK_DESCRIPTOR_TYPE_STORAGE_IMAGE);
    if (s.ok()) {
      out->CreateStageBuffer(VK_IMAGE_LAYOUT_GENERAL);
      // The outcome of creating the staging buffer is judged by the buffer itself, because a later
      // Download depends on it.
      if (!out->out_stage_buffer || out->out_stage_buffer->buffer() == VK_NULL_HANDLE) {
        s = Status(kVulkanError, "staging buffer not created");
      }
    }
  } else {
    // Written in place by the host, a copy target in the texture operations.
    s = out->CreateTexture2D(format, w, h, VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT,
                             VK_IMAGE_TILING_LINEAR, VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT,
                             VK_IMAGE_LAYOUT_PREINITIALIZED, VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE);
    // A descriptor must name the layout the image has when the dispatch runs. These images stay in
    // GENERAL, where the host can write them, a copy can fill them and the shader can sample them.
    out->descriptor_image_info.imageLayout = VK_IMAGE_LAYOUT_GENERAL;
  }
  if (s.ok()) {
    VulkanCommandBuffer once(device);
    s = once.Begin();
    if (s.ok()) {
      // PREINITIALIZED is a layout an image can leave but never enter again, so this transition
      // happens once, here. Submit is told to wait because the command buffer is a local that is
      // destroyed at the end of the block.
      ToGeneral(once.command_buffer, out, VK_IMAGE_LAYOUT_PREINITIALIZED, VK_ACCESS_HOST_WRITE_BIT,
                VK_ACCESS_SHADER_READ_BIT | VK_ACCESS_SHADER_WRITE_BIT | VK_ACCESS_TRANSFER_WRITE_BIT,
                VK_PIPELINE_STAGE_HOST_BIT, kShaderStages);
      s = once.End() == VK_SUCCESS ? once.Submit(true) : Status(kVulkanError, "vkEndCommandBuffer failed!");
    }
  }
  if (!s.ok()) out.reset();
  return s;
}

// Tells whether the result can be downloaded straight into a caller's matrix: BGRA, exactly the
// frame size, allocated and without gaps between rows.
bool HoldsFrame(const cv::Mat& m, cv::Size size) {
  return m.dims == 2 && m.type() == CV_8UC4 && m.size() == size && m.data != nullptr && m.isContinuous();
}

}  // namespace

UnderwaterCorrectionVk::UnderwaterCorrectionVk() = default;
UnderwaterCorrectionVk::~UnderwaterCorrectionVk() = default;

const char* UnderwaterCorrectionVk::CorrectionShader() { return kCorrectionShader; }
const char* UnderwaterCorrectionVk::ResizeShader() { return kResizeShader; }

cv::Size UnderwaterCorrectionVk::picture_size() const {
  // A YUV420 matrix stacks half as many chroma rows under the luma rows, so height_ counts both. A
  // matrix of 1080 rows holds a picture of 1080 * 2 / 3 = 720 rows.
  return {width_, pixel_format_ == kPixelYUV420 ? height_ * 2 / 3 : height_};
}

Status UnderwaterCorrectionVk::SubmitAndWait(VulkanCommandBuffer& cmd) { return cmd.Submit(true); }

Status UnderwaterCorrectionVk::Upload(const TexturePtr& texture, const cv::Mat& image) {
  return texture->Upload(image, false, false);
}

Status UnderwaterCorrectionVk::Download(const TexturePtr& texture, cv::Mat& image) { return texture->Download(image); }

Status UnderwaterCorrectionVk::Init(int width, int height) {
  Status st = UnderwaterCorrectionBase::Init(width, height);
  if (!st.ok()) return st;
  // Runs after the base Init because the frame and analysis sizes used for the textures are base
  // state. The specific cause of a failure is logged; the caller gets one fixed message.
  st = InitVulkanResources();
  if (!st.ok()) {
    LLOG(VERBOSE) << "InitVulkanResources failed!";
    return Status(kVulkanError, "InitVulkanResources failed");
  }
  return Status(kOk);
}

Status UnderwaterCorrectionVk::InitVulkanResources() {
  ready_ = false;
  device_ = VulkanDevice::DefaultDevice();
  if (!device_) return Failed("DefaultDevice() failed!");
  Status st = InitCorrection();
  if (!st.ok()) return Failed("InitCorrection failed!");
  return st;
}

Status UnderwaterCorrectionVk::InitCorrection() {
  // Lowered first and raised last, so a setup that fails halfway leaves an object that refuses
  // frames instead of using missing resources. It also runs again from EnsurePictureSize when the
  // picture size changes.
  ready_ = false;
  gpu_size_ = picture_size();
  if (gpu_size_.width <= 0 || gpu_size_.height <= 0) return Failed("invalid frame size");
  if (!InitCorrectionTextureAndSampler().ok()) return Failed("InitCorrectionTextureAndSampler failed!");
  if (!InitCorrectionCommandBuffer().ok()) return Failed("InitCorrectionCommandBuffer failed!");
  ready_ = true;
  return Status(kOk);
}

Status UnderwaterCorrectionVk::InitCorrectionTextureAndSampler() {
  const cv::Size analysis(analysis_width_, analysis_height_);
  if (!MakeTexture(device_, Kind::kHostSampled, VK_FORMAT_R8G8B8A8_UNORM, gpu_size_, correction_src_tex_).ok()) {
    return Failed("correction_src_tex_->CreateTexture2D failed!");
  }
  // One float weight per analysis cell. The mask is smaller than the frame, and the shader
  // stretches it by sampling both with the same normalised coordinates.
  if (!MakeTexture(device_, Kind::kHostSampled, VK_FORMAT_R32_SFLOAT, analysis, correction_mask_tex_).ok()) {
    return Failed("correction_mask_tex_->CreateTexture2D failed!");
  }
  if (!MakeTexture(device_, Kind::kStorage, VK_FORMAT_R8G8B8A8_UNORM, gpu_size_, correction_dst_tex_).ok()) {
    return Failed("correction_dst_tex_->CreateTexture2D failed!");
  }
  correction_sampler_ = std::make_shared<VulkanSampler>(device_);
  // Nearest filtering returns the exact source pixel, as source and output have the same size, and
  // picks one mask cell without blending neighbours. Linear filtering of R32_SFLOAT is optional in
  // Vulkan, so switching the filter would need a format check.
  if (!correction_sampler_->Create(VK_FILTER_NEAREST, VK_FILTER_NEAREST, VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE, false,
                                   VK_DESCRIPTOR_TYPE_SAMPLER)
           .ok()) {
    return Failed("correction_sampler_->Create failed!");
  }
  correction_info_buffer_ = std::make_shared<VulkanBuffer>(device_);
  if (!correction_info_buffer_
           ->Create(sizeof(Param), VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT, VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT,
                    VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER)
           .ok()) {
    return Failed("correction_info_buffer_->Create failed!");
  }
  return Status(kOk);
}

Status UnderwaterCorrectionVk::RecordCorrection(const std::shared_ptr<VulkanComputePipeline>& pipeline,
                                                const TexturePtr& src, const TexturePtr& dst, bool to_stage,
                                                std::shared_ptr<VulkanCommandBuffer>& cmd) {
  // Recorded once and submitted for many frames: between submits just the image contents and the
  // uniform buffer change. src and dst must be the textures bound in the pipeline, since the
  // barriers name them here while the dispatch reaches them through the descriptors.
  cmd = std::make_shared<VulkanCommandBuffer>(device_);
  Status st = cmd->Begin();
  if (!st.ok()) return st;
  const VkCommandBuffer c = cmd->command_buffer;
  pipeline->Bind(c);
  ReadBarrier(c, src);
  ReadBarrier(c, correction_mask_tex_);
  WriteBarrier(c, dst);
  // Rounds up to whole groups of 16. For 1080 rows, (1080 + 15) / 16 = 68 groups cover 1088 rows,
  // and the shader returns early for the 8 rows outside the image.
  cmd->Dispatch(static_cast<uint32_t>((gpu_size_.width + 15) / 16), static_cast<uint32_t>((gpu_size_.height + 15) / 16));
  // The matrix path needs the result in host memory; the texture path leaves it in the caller's
  // image, ready for whatever reads it next.
  if (to_stage) {
    StageCopy(c, dst);
  } else {
    WrittenBarrier(c, dst);
  }
  if (cmd->End() != VK_SUCCESS) return Status(kVulkanError, "vkEndCommandBuffer failed!");
  return Status(kOk);
}

Status UnderwaterCorrectionVk::InitCorrectionCommandBuffer() {
  vector_pipeline_ = std::make_shared<VulkanComputePipeline>(device_);
  // The numbers are the binding numbers in the shader source and must change together with them.
  // InitResize later rebinds 4 to the caller's output.
  vector_pipeline_->Bind(0, correction_src_tex_);
  vector_pipeline_->Bind(1, correction_mask_tex_);
  vector_pipeline_->Bind(2, correction_sampler_);
  vector_pipeline_->Bind(3, correction_info_buffer_);
  vector_pipeline_->Bind(4, correction_dst_tex_);
  if (!vector_pipeline_->Create(kCorrectionShader, "main").ok()) return Failed("vector_pipeline_->Create failed!");
  return RecordCorrection(vector_pipeline_, correction_src_tex_, correction_dst_tex_, true, correction_cmd_buf_);
}

Status UnderwaterCorrectionVk::Ready() {
  if (!ready_) return Status(kVulkanError, kNotInitialised);
  return Status(kOk);
}

Status UnderwaterCorrectionVk::EnsurePictureSize() {
  Status st = Ready();
  if (!st.ok()) return st;
  // After InitResize the correction command buffer writes into the caller's texture and no longer
  // fills the staging buffer, so a matrix result could not be fetched.
  if (texture_setup_) return Status(kUnsupport, kTexturesOwnObject);
  // The picture size depends on the pixel format as well as on the dimensions. If the format
  // changes from BGRA to YUV420 with 1080 rows, the picture shrinks to 720 rows and textures and
  // command buffer are rebuilt.
  if (picture_size() == gpu_size_) return Status(kOk);
  if (!InitCorrection().ok()) return Status(kVulkanError, kNotInitialised);
  return Status(kOk);
}

Status UnderwaterCorrectionVk::RunCorrection(const cv::Mat& next_source, cv::Mat& destination) {
  // The order matters: the pass runs on the frame already in the source texture, its result is
  // fetched, and only then does next_source replace that frame. An empty next_source leaves the
  // texture as it is. destination must already have the frame size.
  Status st = SubmitAndWait(*correction_cmd_buf_);
  if (!st.ok()) return st;
  st = Download(correction_dst_tex_, destination);
  if (!st.ok()) return st;
  if (!next_source.empty()) st = Upload(correction_src_tex_, next_source);
  return st;
}

Status UnderwaterCorrectionVk::AnalyseScaled() {
  // The proxy is BGRA whatever the caller's layout.
  const int32_t format = pixel_format_;
  // The member holds a temporary value while Process runs. The GPU task that ProcessStream runs at
  // the same time must therefore not read pixel_format_; FromBgra, which does, is called after the
  // wait.
  pixel_format_ = kPixelBGRA32;
  const Status st = Process(scaled_mat_, own_empty_);
  pixel_format_ = format;
  return st;
}

Status UnderwaterCorrectionVk::Analyse(const cv::Mat& bgra) {
  cv::resize(bgra, scaled_mat_, cv::Size(analysis_width_, analysis_height_), 0, 0, cv::INTER_LINEAR);
  return AnalyseScaled();
}

Status UnderwaterCorrectionVk::UploadAnalysis() {
  // Parameters and mask belong to one frame and are replaced together. Call this when no
  // correction is in flight, or the pending frame would be corrected with the values of another
  // one.
  Status st = correction_info_buffer_->Upload(&param(), sizeof(Param));
  if (st.ok()) st = Upload(correction_mask_tex_, ratio_map());
  return st;
}

Status UnderwaterCorrectionVk::ToBgra(const cv::Mat& in, cv::Mat& bgra) {
  Status st = CheckInputType(in, false);
  if (!st.ok()) return st;
  st = ConvertPixelFormat(in, pixel_format_, kPixelBGRA32, bgra, false);
  if (!st.ok()) return st;
  // Checked after the conversion because a YUV420 matrix has more rows than its picture; only the
  // BGRA form can be compared with the texture size.
  if (bgra.size() != gpu_size_) return Status(kInvalidParam, "input image size change");
  // A view into a larger image has gaps between its rows; the clone packs them.
  if (!bgra.isContinuous()) bgra = bgra.clone();
  return Status(kOk);
}

void UnderwaterCorrectionVk::FromBgra(const cv::Mat& bgra, cv::Mat& out) {
  // Equal data pointers mean the result was downloaded directly into the caller's matrix, so
  // nothing is left to copy.
  if (bgra.data == out.data) return;
  if (pixel_format_ == kPixelBGRA32) {
    bgra.copyTo(out);
    return;
  }
  const Status st = ConvertPixelFormat(bgra, kPixelBGRA32, pixel_format_, out, false);
  if (!st.ok()) LLOG(VERBOSE) << "the result cannot be converted to the pixel format";
}

Status UnderwaterCorrectionVk::ProcessImage(const cv::Mat& in, cv::Mat& out) {
  Status st = EnsurePictureSize();
  if (!st.ok()) return st;
  st = CheckParam(in, out, true);
  if (!st.ok()) return st;
  mode_ = 0;
  cv::Mat f;
  st = ToBgra(in, f);
  if (!st.ok()) return st;
  st = Analyse(f);
  if (!st.ok()) return st;
  st = Upload(correction_src_tex_, f);
  if (st.ok()) st = UploadAnalysis();
  if (!st.ok()) return st;
  // A fitting BGRA output receives the download directly. Other outputs, such as YUV420, go
  // through host_result_, and FromBgra converts from there.
  cv::Mat& t = pixel_format_ == kPixelBGRA32 && HoldsFrame(out, gpu_size_) ? out : host_result_;
  if (&t == &host_result_) host_result_.create(gpu_size_, CV_8UC4);
  // A still image is done within the call: its own parameters are already uploaded, and the empty
  // matrix says that no next frame is to be loaded.
  st = RunCorrection(cv::Mat(), t);
  if (!st.ok()) return st;
  FromBgra(t, out);
  return Status(kOk);
}

// Results lag by one call. With frames A and B, the call with A returns kEagain, the call with B
// returns kOk with A corrected, an empty input returns kOk with B, and a further call returns
// kEof.
Status UnderwaterCorrectionVk::ProcessStream(const cv::Mat& in, cv::Mat& out) {
  Status st = EnsurePictureSize();
  if (!st.ok()) return st;
  st = CheckParam(in, out, false);
  if (!st.ok()) return st;
  if (IsEmptyImage(out)) return Status(kInvalidParam, "output frame is empty");
  if (end_of_stream_) return Status(kEof);
  mode_ = 1;
  cv::Mat& t = pixel_format_ == kPixelBGRA32 && HoldsFrame(out, gpu_size_) ? out : host_result_;
  if (&t == &host_result_) host_result_.create(gpu_size_, CV_8UC4);
  if (IsEmptyImage(in)) {
    // Set before the last correction runs, so the stream counts as ended even if that correction
    // fails.
    end_of_stream_ = true;
    // Nothing was uploaded: there is no frame to hand out.
    if (stream_frame_count_ == 0) return Status(kEof);
    st = RunCorrection(cv::Mat(), t);
    if (!st.ok()) return st;
    FromBgra(t, out);
    return Status(kOk);
  }
  cv::Mat f;
  st = ToBgra(in, f);
  if (!st.ok()) return st;
  Status gpu;
  const bool previous = stream_frame_count_ > 0;
  TaskGroup task;
  // While the new frame is analysed, the previous one is corrected with the parameters and mask
  // still on the device. The first frame has no predecessor and is just uploaded.
  task.run([&] { gpu = previous ? RunCorrection(f, t) : Upload(correction_src_tex_, f); });
  Status analysis;
  try {
    analysis = Analyse(f);
  } catch (...) {
    // The task holds references to f, t and gpu on this stack frame, so it has to finish before
    // the exception unwinds them.
    task.wait();
    throw;
  }
  task.wait();
  if (!analysis.ok()) return analysis;
  if (!gpu.ok()) return gpu;
  // Not before the wait: until then the task may still be correcting the previous frame with the
  // old parameters and mask.
  st = UploadAnalysis();
  if (!st.ok()) return st;
  if (previous) FromBgra(t, out);
  // The count is compared before it is raised: 0 for the first frame, which yields kEagain, and 1
  // or more afterwards.
  return stream_frame_count_++ == 0 ? Status(kEagain) : Status(kOk);
}

// ---- texture operations ----------------------------------------------------

Status UnderwaterCorrectionVk::InitResize(const TexturePtr& in, const TexturePtr& out) {
  // Ties the object to this pair of textures: in goes into the resize descriptors, out into those
  // of the correction, and the command buffers are recorded with both. CheckTextures therefore
  // rejects any other pair later.
  const cv::Size analysis(analysis_width_, analysis_height_);
  if (!MakeTexture(device_, Kind::kStorage, VK_FORMAT_R8G8B8A8_UNORM, analysis, scaled_vk_tex_).ok()) {
    return Failed("scaled_vk_tex_->CreateTexture2D failed!");
  }
  // Video needs a second source image, so that the new frame can be copied in while the previous
  // one is still being read.
  if (mode_ == 1 &&
      !MakeTexture(device_, Kind::kHostSampled, VK_FORMAT_R8G8B8A8_UNORM, gpu_size_, last_src_tex_).ok()) {
    return Failed("last_src_tex_->CreateTexture2D failed!");
  }
  resize_sampler_ = std::make_shared<VulkanSampler>(device_);
  if (!resize_sampler_->Create(VK_FILTER_LINEAR, VK_FILTER_LINEAR, VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE, false,
                               VK_DESCRIPTOR_TYPE_SAMPLER)
           .ok()) {
    return Failed("resize_sampler_->Create failed!");
  }
  resize_pipeline_ = std::make_shared<VulkanComputePipeline>(device_);
  resize_pipeline_->Bind(0, in);
  resize_pipeline_->Bind(1, resize_sampler_);
  resize_pipeline_->Bind(2, scaled_vk_tex_);
  if (!resize_pipeline_->Create(kResizeShader, "main").ok()) return Failed("resize_pipeline_->Create failed!");
  resize_cmd_buf_ = std::make_shared<VulkanCommandBuffer>(device_);
  if (!resize_cmd_buf_->Begin().ok()) return Failed("resize_cmd_buf_->Begin failed!");
  const VkCommandBuffer c = resize_cmd_buf_->command_buffer;
  resize_pipeline_->Bind(c);
  ReadBarrier(c, in);
  WriteBarrier(c, scaled_vk_tex_);
  resize_cmd_buf_->Dispatch(static_cast<uint32_t>((analysis_width_ + 15) / 16),
                            static_cast<uint32_t>((analysis_height_ + 15) / 16));
  StageCopy(c, scaled_vk_tex_);
  if (resize_cmd_buf_->End() != VK_SUCCESS) return Failed("resize_cmd_buf_->End failed!");
  // The correction writes straight into the caller's output texture.
  vector_pipeline_->Bind(4, out);
  // Updating a descriptor set invalidates command buffers recorded with it, so the correction is
  // recorded anew right after, this time without the staging copy.
  if (!vector_pipeline_->UpdateDescriptorSets().ok()) return Failed("vector_pipeline_->UpdateDescriptorSets failed!");
  if (!RecordCorrection(vector_pipeline_, correction_src_tex_, out, false, correction_cmd_buf_).ok()) {
    return Failed("correction_cmd_buf_ record failed!");
  }
  // A twin of the correction that differs in its source image alone. Swapping the twins between
  // frames avoids any recording per frame.
  if (mode_ == 1) {
    last_pipeline_ = std::make_shared<VulkanComputePipeline>(device_);
    last_pipeline_->Bind(0, last_src_tex_);
    last_pipeline_->Bind(1, correction_mask_tex_);
    last_pipeline_->Bind(2, correction_sampler_);
    last_pipeline_->Bind(3, correction_info_buffer_);
    last_pipeline_->Bind(4, out);
    if (!last_pipeline_->Create(kCorrectionShader, "main").ok()) return Failed("last_pipeline_->Create failed!");
    if (!RecordCorrection(last_pipeline_, last_src_tex_, out, false, last_cmd_buf_).ok()) {
      return Failed("last_cmd_buf_ record failed!");
    }
  }
  texture_in_ = in;
  texture_out_ = out;
  texture_mode_ = mode_;
  texture_setup_ = true;
  return Status(kOk);
}

Status UnderwaterCorrectionVk::CheckTextures(const TexturePtr& in, const TexturePtr& out, uint8_t mode) {
  Status st = Ready();
  if (!st.ok()) return st;
  if (!out) return Status(kInvalidParam, "output texture is empty");
  // Setup happens on the first call with an input. After that textures are compared by pointer,
  // and a null input passes, because the video path uses it to flush the last frame.
  if (texture_setup_) {
    if (texture_mode_ != mode) return Status(kUnsupport, kOtherTextureUse);
    if (out != texture_out_ || (in && in != texture_in_)) return Status(kInvalidParam, "textures changed");
    return Status(kOk);
  }
  // Succeeds without any setup, so a caller that allows a null input has to test texture_setup_
  // itself.
  if (!in) return Status(kOk);
  const auto sized = [&](const TexturePtr& t) {
    return static_cast<int>(t->Width()) == gpu_size_.width && static_cast<int>(t->Height()) == gpu_size_.height;
  };
  if (!sized(in) || !sized(out)) return Status(kInvalidParam, "texture size change");
  // Must precede InitResize, which reads mode_ to decide whether the second source and pipeline
  // are built.
  mode_ = mode;
  if (!InitResize(in, out).ok()) return Status(kVulkanError);
  return Status(kOk);
}

Status UnderwaterCorrectionVk::ProxyAnalysis() {
  if (scaled_mat_.type() != CV_8UC4 || scaled_mat_.cols != analysis_width_ || scaled_mat_.rows != analysis_height_ ||
      !scaled_mat_.isContinuous()) {
    scaled_mat_.create(analysis_height_, analysis_width_, CV_8UC4);
  }
  // The device shrinks the frame and only the small proxy is read back, so the full picture never
  // passes through host memory.
  Status st = SubmitAndWait(*resize_cmd_buf_);
  if (st.ok()) st = Download(scaled_vk_tex_, scaled_mat_);
  if (st.ok()) st = AnalyseScaled();
  return st;
}

Status UnderwaterCorrectionVk::CopyTexture(const TexturePtr& from, const TexturePtr& to) {
  VulkanCommandBuffer once(device_);
  Status st = once.Begin();
  if (!st.ok()) return st;
  const VkCommandBuffer c = once.command_buffer;
  from->CopyTo(c, to);
  // The copy leaves both images in transfer layouts. They return to GENERAL because the recorded
  // passes and the descriptors expect them there.
  ToGeneral(c, from, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, VK_ACCESS_TRANSFER_READ_BIT, VK_ACCESS_MEMORY_READ_BIT,
            VK_PIPELINE_STAGE_TRANSFER_BIT, kShaderStages);
  ToGeneral(c, to, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, VK_ACCESS_TRANSFER_WRITE_BIT,
            VK_ACCESS_SHADER_READ_BIT | VK_ACCESS_TRANSFER_READ_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT, kShaderStages);
  if (once.End() != VK_SUCCESS) return Status(kVulkanError, "vkEndCommandBuffer failed!");
  return SubmitAndWait(once);
}

Status UnderwaterCorrectionVk::SubmitTextureCorrection() {
  // Uses the saved copy instead of param(), which the analysis of the next frame may be rewriting
  // at the same moment in the video path.
  Status st = correction_info_buffer_->Upload(&texture_param_, sizeof(Param));
  if (st.ok()) st = SubmitAndWait(*correction_cmd_buf_);
  return st;
}

Status UnderwaterCorrectionVk::ProcessTexture(TexturePtr in, TexturePtr out) {
  if (!ready_) return Status(kVulkanError, kNotInitialised);
  if (!in) {
    end_of_stream_ = true;
    return Status(kEof);
  }
  if (end_of_stream_) return Status(kEof);
  Status st = CheckTextures(in, out, 0);
  if (!st.ok()) return st;
  mode_ = 0;
  Status copied;
  TaskGroup task;
  // The full-size copy overlaps with the proxy analysis. The correction reads that copy, hence the
  // wait before it is submitted.
  task.run([&] { copied = CopyTexture(in, correction_src_tex_); });
  Status analysis = ProxyAnalysis();
  if (analysis.ok()) {
    texture_param_ = param();
    analysis = Upload(correction_mask_tex_, ratio_map());
  }
  task.wait();
  if (!analysis.ok()) return analysis;
  if (!copied.ok()) return copied;
  return SubmitTextureCorrection();
}

// Works one frame behind like ProcessStream: the first input gives kEagain, each later one puts
// the previous frame into out, the first null input delivers the last frame with kOk, and the next
// null returns kEof.
Status UnderwaterCorrectionVk::ProcessVideoTexture(TexturePtr in, TexturePtr out) {
  Status st = CheckTextures(in, out, 1);
  if (!st.ok()) return st;
  // Nothing accepted yet: nothing to hand out.
  if (!texture_setup_ || (!in && first_texture_)) return Status(kEof);
  mode_ = 1;
  Status corrected, copied, analysis;
  TaskGroup task;
  // The two tasks use different source images: the correction reads correction_src_tex_ while the
  // copy fills last_src_tex_.
  if (!first_texture_ && !end_of_stream_) task.run([&] { corrected = SubmitTextureCorrection(); });
  if (in) task.run([&] { copied = CopyTexture(in, last_src_tex_); });
  if (in) analysis = ProxyAnalysis();
  task.wait();
  // Errors leave before the swap below, so a failed call does not advance to the new frame.
  if (!analysis.ok()) return analysis;
  if (!corrected.ok()) return corrected;
  if (!copied.ok()) return copied;
  if (in) {
    const Status result = first_texture_ ? Status(kEagain) : Status(kOk);
    first_texture_ = false;
    // The copy of `in` is the next pass's source.
    std::swap(correction_src_tex_, last_src_tex_);
    // Command buffer and pipeline move along with the texture, since each recorded buffer reads
    // the source bound in its own pipeline. Swapping fewer than all three would break that
    // pairing.
    std::swap(correction_cmd_buf_, last_cmd_buf_);
    std::swap(vector_pipeline_, last_pipeline_);
    // Stored after the wait, as the correction task reads texture_param_ and the mask. They now
    // describe the frame just copied, which the next call corrects.
    texture_param_ = param();
    st = Upload(correction_mask_tex_, ratio_map());
    if (!st.ok()) return st;
    return result;
  }
  if (!end_of_stream_) {
    end_of_stream_ = true;
    return Status(kOk);
  }
  end_of_stream_ = false;
  return Status(kEof);
}

}  // namespace rir
