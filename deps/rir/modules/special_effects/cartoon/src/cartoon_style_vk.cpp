/*
 * Splits the effect between the CPU and three GPU stages that are recorded once in Init and
 * replayed for each frame. PrepareFrame makes the edge image and the flow field of a new frame,
 * SmoothEdges convolves the previous frame's edges on the GPU while the CPU flattens its luma, and
 * ComposeFrame joins the two for the frame before that. Each GPU stage owns its textures, command
 * buffer and pending flag, so stages can be in flight together; a submission has to be followed by
 * its own read before the next one of that stage. ProcessFrame collects one status per step, waits
 * for the tasks and then rotates the images.
 */
#include "rir/cartoon_style_vk.h"

#include <cmath>
#include <utility>

#include <opencv2/imgproc.hpp>

#include "llog/llog.h"
#include "rir/parallel_for.h"
#include "rir/pixel_convert.h"

namespace rir {
namespace {

// Line integral convolution, forward along the field: the weighted mean of
// `val0` edge samples along the streamline, starting at the pixel. Both
// textures are addressed with the frame size, so the flow field is stretched
// over the frame and its vectors are steps in frame pixels.
const char kLicShader[] = R"GLSL(#version 450 core
layout(local_size_x = 16, local_size_y = 16, local_size_z = 1) in;
layout(binding = 0) uniform texture2D edge;
layout(binding = 1) uniform texture2D vfield;
layout(binding = 2) uniform sampler samp;
layout(std140, binding = 3) uniform LicParams {
  int val0;
  int val1;
};
layout(binding = 4, r8) uniform writeonly image2D lic;

const float w[10] = float[10](1.0, 0.969233, 0.882497, 0.75484, 0.606531, 0.457833, 0.324652, 0.216265,
                              0.135335, 0.0795595);

void main() {
  ivec2 size = imageSize(lic);
  ivec2 g = ivec2(gl_GlobalInvocationID.xy);
  if (g.x >= size.x || g.y >= size.y) return;
  vec2 p = vec2(g);
  float sum = 0.0;
  float wsum = 0.0;
  int steps = min(val0, 10);
  for (int i = 0; i < steps; ++i) {
    vec2 s = (p + 0.5) / vec2(size);
    float e = textureLod(sampler2D(edge, samp), s, 0.0).r;
    sum += e * w[i];
    wsum += w[i];
    vec4 f = textureLod(sampler2D(vfield, samp), s, 0.0);
    p += f.xy;
  }
  imageStore(lic, g, vec4(wsum > 0.0 ? sum / wsum : 0.0, 0.0, 0.0, 0.0));
}
)GLSL";

// Normalised Gaussians of the red channel along rows: narrow into red, wide
// into green; texel centres, columns outside read the nearest edge column.
const char kGaussianXShader[] = R"GLSL(#version 450 core
layout(local_size_x = 16, local_size_y = 16, local_size_z = 1) in;
layout(binding = 0) uniform texture2D src;
layout(binding = 1) uniform sampler samp;
layout(binding = 2, rgba8) uniform writeonly image2D dst;
layout(push_constant) uniform Iter {
  float sigma_max_double_square;
  float sigma_min_double_square;
  int width_max;
  int width_min;
} iter;

ivec2 size;

// The texel (u, v), columns outside the image replaced by the nearest edge
// column: what the clamping sampler gives at the texel's centre.
float at(int u, int v) {
  return texelFetch(sampler2D(src, samp), clamp(ivec2(u, v), ivec2(0), size - 1), 0).r;
}

void main() {
  size = imageSize(dst);
  ivec2 g = ivec2(gl_GlobalInvocationID.xy);
  if (g.x >= size.x || g.y >= size.y) return;
  // Both blurs from one walk over the wider reach.
  int rn = (iter.width_min - 1) / 2;
  int rw = (iter.width_max - 1) / 2;
  float centre = at(g.x, g.y);
  float narrow = centre, wide = centre, wn = 0.0, ww = 0.0;
  for (int i = 1; i <= max(rn, rw); ++i) {
    float pair = at(g.x + i, g.y) + at(g.x - i, g.y);
    if (i <= rn) {
      float k = exp(-float(i * i) / iter.sigma_min_double_square);
      narrow += k * pair;
      wn += k;
    }
    if (i <= rw) {
      float k = exp(-float(i * i) / iter.sigma_max_double_square);
      wide += k * pair;
      ww += k;
    }
  }
  imageStore(dst, g, vec4(narrow / (1.0 + 2.0 * wn), wide / (1.0 + 2.0 * ww), 0.0, 0.0));
}
)GLSL";

// The same along columns: narrow from red, wide from green.
const char kGaussianYShader[] = R"GLSL(#version 450 core
layout(local_size_x = 16, local_size_y = 16, local_size_z = 1) in;
layout(binding = 0) uniform texture2D src;
layout(binding = 1) uniform sampler samp;
layout(binding = 2, rgba8) uniform writeonly image2D dst;
layout(push_constant) uniform Iter {
  float sigma_max_double_square;
  float sigma_min_double_square;
  int height_max;
  int height_min;
} iter;

ivec2 size;

vec4 at(int u, int v) {
  return texelFetch(sampler2D(src, samp), clamp(ivec2(u, v), ivec2(0), size - 1), 0);
}

void main() {
  size = imageSize(dst);
  ivec2 g = ivec2(gl_GlobalInvocationID.xy);
  if (g.x >= size.x || g.y >= size.y) return;
  int rn = (iter.height_min - 1) / 2;
  int rw = (iter.height_max - 1) / 2;
  vec2 centre = at(g.x, g.y).rg;
  float narrow = centre.r, wide = centre.g, wn = 0.0, ww = 0.0;
  for (int i = 1; i <= max(rn, rw); ++i) {
    vec2 pair = at(g.x, g.y + i).rg + at(g.x, g.y - i).rg;
    if (i <= rn) {
      float k = exp(-float(i * i) / iter.sigma_min_double_square);
      narrow += k * pair.r;
      wn += k;
    }
    if (i <= rw) {
      float k = exp(-float(i * i) / iter.sigma_max_double_square);
      wide += k * pair.g;
      ww += k;
    }
  }
  imageStore(dst, g, vec4(narrow / (1.0 + 2.0 * wn), wide / (1.0 + 2.0 * ww), 0.0, 0.0));
}
)GLSL";

// The step of length 2 perpendicular to the eigenvector of the tensor's
// eigenvalue of larger magnitude: along the image's edges.
const char kVectorShader[] = R"GLSL(#version 440
layout(local_size_x = 16, local_size_y = 16, local_size_z = 1) in;
layout(binding = 0) uniform texture2D src;
layout(binding = 1) uniform sampler samp;
layout(binding = 2, rgba16f) uniform writeonly image2D dst;

void main() {
  ivec2 size = imageSize(dst);
  ivec2 g = ivec2(gl_GlobalInvocationID.xy);
  if (g.x >= size.x || g.y >= size.y) return;
  vec4 t = textureLod(sampler2D(src, samp), vec2(g) + 0.5, 0.0);
  float E = t.x, F = t.y, G = t.z;
  float D = sqrt((E - G) * (E - G) + 4.0 * F * F);
  float l1 = (E + G + D) * 0.5;
  float l2 = (E + G - D) * 0.5;
  float lambda = abs(l1) > abs(l2) ? l1 : l2;
  float y = -F;
  float x = lambda - E;
  float theta = (x == 0.0 && y == 0.0) ? 0.0 : atan(y, x);
  imageStore(dst, g, vec4(2.0 * cos(theta), 2.0 * sin(theta), t.z, t.w));
}
)GLSL";

// Has to equal local_size_x and local_size_y in the four shaders, or the dispatches would cover
// too little or too much.
constexpr uint32_t kGroup = 16;

// Rounds up so that a partial group at the right or bottom still runs: 1920 gives 120 groups and
// 1080 gives 68, which cover 1088 rows. The shaders return early for the 8 rows outside the image.
uint32_t Groups(int32_t n) { return static_cast<uint32_t>((n + kGroup - 1) / kGroup); }

void Transition(VkCommandBuffer c, const CartoonStyleVk::TexturePtr& t, uint32_t old_layout, uint32_t new_layout,
                uint32_t src_access, uint32_t dst_access, uint32_t src_stage, uint32_t dst_stage) {
  // Takes the arguments in before/after pairs: layouts, then accesses, then pipeline stages.
  VulkanImageLayoutTransition{old_layout, new_layout, src_access, dst_access, src_stage, dst_stage}.Record(c, t->image);
}

// Before a dispatch that samples what the host or a copy wrote.
void ToShaderRead(VkCommandBuffer c, const CartoonStyleVk::TexturePtr& t, uint32_t old_layout) {
  // The wide source scope lets one helper serve images in different earlier states; the caller
  // names the layout, which is GENERAL for uploaded images and TRANSFER_DST_OPTIMAL after a copy
  // on the GPU.
  Transition(c, t, old_layout, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, VK_ACCESS_MEMORY_WRITE_BIT,
             VK_ACCESS_SHADER_READ_BIT, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT);
}

// After the dispatch: back to GENERAL, where the host (linear images) or the
// next frame's copy writes again.
void SampledBack(VkCommandBuffer c, const CartoonStyleVk::TexturePtr& t) {
  // The command buffers are replayed unchanged, so an image has to end each run in the layout the
  // recording expects at its start. Without this step the second frame would begin with a barrier
  // naming the wrong old layout.
  Transition(c, t, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, VK_IMAGE_LAYOUT_GENERAL, VK_ACCESS_SHADER_READ_BIT,
             VK_ACCESS_TRANSFER_WRITE_BIT, VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT);
}

// After a copy out of a storage image: GENERAL again for the next dispatch.
void CopiedBack(VkCommandBuffer c, const CartoonStyleVk::TexturePtr& t) {
  // The old contents need not survive, since the next dispatch writes the whole image, but the
  // layout does have to match the one a storage image is written in.
  Transition(c, t, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, VK_IMAGE_LAYOUT_GENERAL, VK_ACCESS_TRANSFER_READ_BIT,
             VK_ACCESS_SHADER_WRITE_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT);
}

// The read-back copy of a storage result, the image back in GENERAL.
void ReadBack(VkCommandBuffer c, const CartoonStyleVk::TexturePtr& t) {
  // Recorded into the same command buffer as the dispatch, so once the fence has signalled the
  // result is already in the read-back buffer.
  t->CopyToStageBuffer(c);
  CopiedBack(c, t);
}

// The role of a texture decides its memory and usage. Host inputs are linear and host-visible, so
// an upload can write them directly; storage images are written by a shader and then copied out;
// sampled device images are filled by a copy on the GPU and then read by a shader.
enum class Kind { kHostInput, kDeviceStorage, kDeviceSampled };

// One texture of a stage as the stage tables give it.
bool MakeTexture(const std::shared_ptr<VulkanDevice>& device, Kind kind, uint32_t format, int32_t w, int32_t h,
                 CartoonStyleVk::TexturePtr& out) {
  // Assigned before creation, so after a failure the member holds a texture that was not created.
  // That is why a failed set-up step has to end Init with ready_ still false.
  out = std::make_shared<VulkanTexture>(device);
  const auto uw = static_cast<uint32_t>(w), uh = static_cast<uint32_t>(h);
  Status s;
  switch (kind) {
    case Kind::kHostInput:
      // PREINITIALIZED lets bytes written by the host survive the first layout transition, which
      // UNDEFINED would not promise.
      s = out->CreateTexture2D(format, uw, uh, VK_IMAGE_USAGE_SAMPLED_BIT, VK_IMAGE_TILING_LINEAR,
                               VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT, VK_IMAGE_LAYOUT_PREINITIALIZED,
                               VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE, format);
      break;
    case Kind::kDeviceStorage:
      // There is no SAMPLED usage here, so a later shader cannot sample this image; its contents
      // have to be copied to a kDeviceSampled image first.
      s = out->CreateTexture2D(format, uw, uh, VK_IMAGE_USAGE_STORAGE_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT,
                               VK_IMAGE_TILING_OPTIMAL, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT, VK_IMAGE_LAYOUT_UNDEFINED,
                               VK_DESCRIPTOR_TYPE_STORAGE_IMAGE, format);
      break;
    case Kind::kDeviceSampled:
      s = out->CreateTexture2D(format, uw, uh, VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT,
                               VK_IMAGE_TILING_OPTIMAL, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT, VK_IMAGE_LAYOUT_UNDEFINED,
                               VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE, format);
      break;
  }
  return s.ok();
}

// A read-back buffer for a storage result, copied from GENERAL.
bool MakeReadBack(const CartoonStyleVk::TexturePtr& t) {
  t->CreateStageBuffer(VK_IMAGE_LAYOUT_GENERAL);
  // The outcome of creating the buffer is judged by the handle.
  return t->out_stage_buffer && t->out_stage_buffer->buffer() != VK_NULL_HANDLE;
}

bool MakeSampler(const std::shared_ptr<VulkanDevice>& device, uint32_t filter, bool unnormalised,
                 std::shared_ptr<VulkanSampler>& out) {
  out = std::make_shared<VulkanSampler>(device);
  // Minification and magnification share one filter and addressing clamps to the edge. Vulkan
  // demands both of a sampler with unnormalised coordinates, which the flow stage uses.
  return out->Create(filter, filter, VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE, unnormalised, VK_DESCRIPTOR_TYPE_SAMPLER)
      .ok();
}

int32_t Fail(const char* what) {
  // Logs and hands back -1, so that a set-up step can report and leave in one statement.
  LLOG(VERBOSE) << what;
  return -1;
}

// The host image a texture can take as it is: continuous, of its size and type.
bool Fits(const cv::Mat& m, int32_t w, int32_t h, int type) {
  return m.dims == 2 && m.cols == w && m.rows == h && m.type() == type && m.isContinuous();
}

void Ensure(cv::Mat& m, int32_t w, int32_t h, int type) {
  // A matching image keeps its memory from frame to frame. The pixels are not cleared either way,
  // so a caller has to write all of them or fill the image first, as GaussianEdge does.
  if (!Fits(m, w, h, type)) m.create(h, w, type);
}

template <class Fn>
void ForRows(int begin, int end, const Fn& fn) {
  // Callers that skip the border pass rows 1 to rows - 1, which is an empty range for a picture of
  // two rows.
  if (end <= begin) return;
  ParallelRows(begin, end, fn);
}

}  // namespace

CartoonStyleVk::CartoonStyleVk() = default;
CartoonStyleVk::~CartoonStyleVk() = default;

const char* CartoonStyleVk::LicShader() { return kLicShader; }
const char* CartoonStyleVk::GaussianXShader() { return kGaussianXShader; }
const char* CartoonStyleVk::GaussianYShader() { return kGaussianYShader; }
const char* CartoonStyleVk::VectorShader() { return kVectorShader; }

bool CartoonStyleVk::AcceptsFrame(const cv::Mat& frame) const {
  if (pixel_format_ == kPixelYUV420) {
    // An I420 matrix has 3/2 of the picture's rows: 1620 for 1080. Each chroma plane takes a sixth
    // of them, here 270, and rows / 3 being even (540) makes that a whole number of rows.
    return frame.type() == CV_8UC1 && frame.rows % 3 == 0 && frame.cols % 2 == 0 && (frame.rows / 3) % 2 == 0;
  }
  return CartoonStyleBase::AcceptsFrame(frame);
}

// ---- seams ------------------------------------------------------------------

Status CartoonStyleVk::UploadTexture(const TexturePtr& texture, const cv::Mat& image) {
  return texture->Upload(image, false, true);
}

Status CartoonStyleVk::DownloadTexture(const TexturePtr& texture, cv::Mat& image) { return texture->Download(image); }

// Does not wait here; the wait comes later in Wait, which leaves the CPU free to work in between.
Status CartoonStyleVk::SubmitCommands(VulkanCommandBuffer& commands) { return commands.Submit(false); }

Status CartoonStyleVk::Submit(VulkanCommandBuffer& commands, bool& pending) {
  // Cleared first, so that neither a failed submission nor an exception leaves a flag that would
  // make the next read wait for a fence nobody signals.
  pending = false;
  Status st = SubmitCommands(commands);
  pending = st.ok();
  return st;
}

Status CartoonStyleVk::Wait(VulkanCommandBuffer& commands, bool& pending) {
  // A submission that failed or never happened signals nothing.
  if (!pending) return Status(kVulkanError, "nothing submitted");
  // Each submission can be waited for once. A second read without a new submission gets the error
  // above instead of an old result, and a failed wait is not repeated.
  pending = false;
  const VkResult r = commands.Wait();
  if (r != VK_SUCCESS) return Status(kVulkanError, "vkWaitForFences failed!");
  return Status(kOk);
}

// ---- set-up -----------------------------------------------------------------

Status CartoonStyleVk::Init(int32_t width, int32_t height) {
  // Stays false until everything below has succeeded, so ProcessFrame and the Submit functions
  // refuse to use a half-built set of GPU objects.
  ready_ = false;
  // These two must be in place before the base Init, which builds edge_table_ from them.
  dog_params_[2] = 0.97f;
  dog_params_[3] = 10.0f;
  input_size_ = cv::Size(width, height);
  // An I420 matrix holds the picture on top of its two chroma planes.
  const int32_t picture_height = pixel_format_ == kPixelYUV420 ? height * 2 / 3 : height;
  // The base gets the picture's height, not the matrix's: for I420 input of 1620 rows that is
  // 1080. The caller's own size is kept in input_size_ for the check in ProcessFrame.
  CartoonStyleBase::Init(width, picture_height);
  frame_width_ = width;
  frame_height_ = picture_height;
  // A 1920 x 1080 picture gets a flow field of 1344 x 756. The fraction is cut off, so a side of 1
  // becomes 0 and is refused below.
  flow_width_ = static_cast<int32_t>(static_cast<float>(width) * vk_scale_);
  flow_height_ = static_cast<int32_t>(static_cast<float>(picture_height) * vk_scale_);
  if (flow_width_ < 1 || flow_height_ < 1) return Status(kInvalidParam, "frame too small");
  // The pipeline holds frames as I420, whose planes need even sides.
  if (width % 2 != 0 || picture_height % 2 != 0) return Status(kInvalidParam, "odd frame size");
  // A new Init starts a new stream: stage 0 makes the next frame pass through all three stages
  // again before anything is composed.
  stage_ = 0;
  flush_countdown_ = -1;
  lic_pending_ = gaussian_pending_ = vector_pending_ = false;
  Status st = InitVk();
  if (!st.ok()) {
    LLOG(VERBOSE) << "InitVk failed!";
    return st;
  }
  ready_ = true;
  return Status(kOk);
}

Status CartoonStyleVk::InitVk() {
  // The device is kept when Init is tried again; the textures, pipelines and command buffers are
  // made anew.
  if (!device_) device_ = VulkanDevice::DefaultDevice();
  if (!device_) return Status(kVulkanError, "Get default device failed");
  // The three stages do not use each other's objects. The first one that fails ends the set-up and
  // is named in the status.
  if (InitLicVk() != 0) {
    LLOG(VERBOSE) << "InitLicVk failed!";
    return Status(kVulkanError, "InitLicVk failed");
  }
  if (InitGaussianEdgeVk() != 0) {
    LLOG(VERBOSE) << "InitGaussianEdgeVk failed!";
    return Status(kVulkanError, "InitGaussianEdgeVk failed");
  }
  if (InitVectorVk() != 0) {
    LLOG(VERBOSE) << "InitVectorVk failed!";
    return Status(kVulkanError, "InitVectorVk failed");
  }
  return Status(kOk);
}

// Has to run before the first frame is submitted, because the recorded command buffers take their
// images to be in GENERAL from the start.
int32_t CartoonStyleVk::SettleLayouts(std::initializer_list<TexturePtr> textures) {
  VulkanCommandBuffer once(device_);
  if (!once.Begin().ok()) return -1;
  for (const TexturePtr& t : textures) {
    // Host images may already hold written bytes, so the barrier waits for host writes. Device
    // images start as UNDEFINED with nothing to keep, hence access 0 and the top of the pipe.
    const bool host = t->initial_layout == VK_IMAGE_LAYOUT_PREINITIALIZED;
    Transition(once.command_buffer, t, t->initial_layout, VK_IMAGE_LAYOUT_GENERAL, host ? VK_ACCESS_HOST_WRITE_BIT : 0,
               VK_ACCESS_SHADER_READ_BIT | VK_ACCESS_SHADER_WRITE_BIT | VK_ACCESS_TRANSFER_WRITE_BIT,
               host ? VK_PIPELINE_STAGE_HOST_BIT : VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT,
               VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT | VK_PIPELINE_STAGE_TRANSFER_BIT);
  }
  if (once.End() != VK_SUCCESS) return -1;
  // Passes true where the per-frame path passes false: this command buffer is a local object that
  // is gone when the function returns.
  return once.Submit(true).ok() ? 0 : -1;
}

int32_t CartoonStyleVk::InitLicVk() {
  // The order matters: the command buffer step binds the textures, the sampler and the uniform
  // buffer that the first two steps create.
  if (InitLicTexAndSampler() != 0) return Fail("InitLicTexAndSampler failed!");
  if (InitLicParamsBuffer() != 0) return Fail("InitLicParamsBuffer failed!");
  if (InitLicCommandBuffer() != 0) return Fail("InitLicCommandBuffer failed!");
  return 0;
}

int32_t CartoonStyleVk::InitLicTexAndSampler() {
  const int32_t W = frame_width_, H = frame_height_;
  if (!MakeTexture(device_, Kind::kHostInput, VK_FORMAT_R8_UNORM, W, H, edge_tex_)) {
    return Fail("edge_tex_->CreateTexture2D failed!");
  }
  // Smaller than the edge image. The shader addresses both with normalised coordinates, so the
  // linear sampler stretches and interpolates the field over the whole frame.
  if (!MakeTexture(device_, Kind::kHostInput, VK_FORMAT_R16G16B16A16_SFLOAT, flow_width_, flow_height_, vfeild_tex_)) {
    return Fail("vfeild_tex_->CreateTexture2D failed!");
  }
  // Only this texture is read by the host, so only it needs a read-back buffer.
  if (!MakeTexture(device_, Kind::kDeviceStorage, VK_FORMAT_R8_UNORM, W, H, lic_tex_) || !MakeReadBack(lic_tex_)) {
    return Fail("lic_tex_->CreateTexture2D failed!");
  }
  if (!MakeSampler(device_, VK_FILTER_LINEAR, false, lic_sampler_)) return Fail("lic_sampler_->Create failed!");
  if (SettleLayouts({edge_tex_, vfeild_tex_, lic_tex_}) != 0) return Fail("lic textures: layout change failed!");
  return 0;
}

int32_t CartoonStyleVk::InitLicParamsBuffer() {
  lic_params_buffer_ = std::make_shared<VulkanBuffer>(device_);
  // Only allocated here; SubmitLic writes the values before each submission.
  if (!lic_params_buffer_
           ->Create(sizeof(LicParams), VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT, VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT,
                    VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER)
           .ok()) {
    return Fail("lic_params_buffer_->Create failed!");
  }
  return 0;
}

int32_t CartoonStyleVk::InitLicCommandBuffer() {
  lic_pipeline_ = std::make_shared<VulkanComputePipeline>(device_);
  // The slot numbers have to match the binding numbers in kLicShader. The later Bind that takes a
  // command buffer does something else: it records the pipeline for the dispatch.
  lic_pipeline_->Bind(0, edge_tex_);
  lic_pipeline_->Bind(1, vfeild_tex_);
  lic_pipeline_->Bind(2, lic_sampler_);
  lic_pipeline_->Bind(3, lic_params_buffer_);
  lic_pipeline_->Bind(4, lic_tex_);
  if (!lic_pipeline_->Create(kLicShader, "main").ok()) return Fail("lic_pipeline->Create failed!");
  lic_command_buffer_ = std::make_shared<VulkanCommandBuffer>(device_);
  if (!lic_command_buffer_->Begin().ok()) return Fail("lic_command_buffer_->Begin failed!");
  const VkCommandBuffer c = lic_command_buffer_->command_buffer;
  // Everything from here to End is recorded once and replayed for each frame. The order is fixed:
  // inputs become readable, the shader runs, the inputs go back to GENERAL for the next upload,
  // and the result is copied out.
  ToShaderRead(c, edge_tex_, VK_IMAGE_LAYOUT_GENERAL);
  ToShaderRead(c, vfeild_tex_, VK_IMAGE_LAYOUT_GENERAL);
  lic_pipeline_->Bind(c);
  lic_command_buffer_->Dispatch(Groups(frame_width_), Groups(frame_height_));
  SampledBack(c, edge_tex_);
  SampledBack(c, vfeild_tex_);
  ReadBack(c, lic_tex_);
  if (lic_command_buffer_->End() != VK_SUCCESS) return Fail("lic_command_buffer_->End failed!");
  return 0;
}

int32_t CartoonStyleVk::InitGaussianEdgeVk() {
  if (InitGaussianEdgeTexAndSampler() != 0) return Fail("InitGaussianEdgeTexAndSampler failed!");
  // Must come before the command buffer step, which records the values as push constants. Changing
  // the fields after that has no effect on the recorded commands.
  InitGaussianEdgeParams();
  if (InitGaussianEdgeCommandBuffer() != 0) return Fail("InitGaussianEdgeCommandBuffer failed!");
  return 0;
}

int32_t CartoonStyleVk::InitGaussianEdgeTexAndSampler() {
  const int32_t W = frame_width_, H = frame_height_;
  if (!MakeTexture(device_, Kind::kHostInput, VK_FORMAT_R8_UNORM, W, H, gaussian_x_edge_src_)) {
    return Fail("gaussian_x_edge_src_->CreateTexture2D failed!");
  }
  // The horizontal result is written to one texture and sampled from another, since a storage
  // texture made by MakeTexture lacks the sampled usage. Both have the same format and size, as
  // the copy between them needs.
  if (!MakeTexture(device_, Kind::kDeviceStorage, VK_FORMAT_R8G8B8A8_UNORM, W, H, gaussian_x_edge_dst_)) {
    return Fail("gaussian_x_edge_dst_->CreateTexture2D failed!");
  }
  if (!MakeTexture(device_, Kind::kDeviceSampled, VK_FORMAT_R8G8B8A8_UNORM, W, H, gaussian_y_edge_src_)) {
    return Fail("gaussian_y_edge_src_->CreateTexture2D failed!");
  }
  if (!MakeTexture(device_, Kind::kDeviceStorage, VK_FORMAT_R8G8B8A8_UNORM, W, H, gaussian_y_edge_dst_) ||
      !MakeReadBack(gaussian_y_edge_dst_)) {
    return Fail("gaussian_y_edge_dst_->CreateTexture2D failed!");
  }
  if (!MakeSampler(device_, VK_FILTER_LINEAR, false, gaussian_sampler_)) {
    return Fail("gaussian_sampler_->Create failed!");
  }
  if (SettleLayouts({gaussian_x_edge_src_, gaussian_x_edge_dst_, gaussian_y_edge_src_, gaussian_y_edge_dst_}) != 0) {
    return Fail("gaussian textures: layout change failed!");
  }
  return 0;
}

void CartoonStyleVk::InitGaussianEdgeParams() {
  // The first two values are 2 * sigma * sigma: 2 * 3.6 * 3.6 = 25.92 and 2 * 0.8 * 0.8 = 1.28.
  // The widths 23 and 7 reach 11 and 3 pixels to each side. They are written out and not derived
  // from dog_params_, so a change of the sigmas there has to be repeated here.
  gaussian_x_params_ = {25.92f, 1.28f, 23, 7};
  gaussian_y_params_ = {25.92f, 1.28f, 23, 7};
}

int32_t CartoonStyleVk::InitGaussianEdgeCommandBuffer() {
  gaussian_x_edge_pipeline_ = std::make_shared<VulkanComputePipeline>(device_);
  gaussian_x_edge_pipeline_->Bind(0, gaussian_x_edge_src_);
  gaussian_x_edge_pipeline_->Bind(1, gaussian_sampler_);
  gaussian_x_edge_pipeline_->Bind(2, gaussian_x_edge_dst_);
  // The range covers the four 4-byte members of the shader's Iter block, so the struct and both
  // GLSL blocks have to keep the same order.
  gaussian_x_edge_pipeline_->push_constant_range = {VK_SHADER_STAGE_COMPUTE_BIT, 0, sizeof(Iter)};
  if (!gaussian_x_edge_pipeline_->Create(kGaussianXShader, "main").ok()) {
    return Fail("gaussian_x_edge_pipeline_->Create failed!");
  }
  gaussian_y_edge_pipeline_ = std::make_shared<VulkanComputePipeline>(device_);
  gaussian_y_edge_pipeline_->Bind(0, gaussian_y_edge_src_);
  gaussian_y_edge_pipeline_->Bind(1, gaussian_sampler_);
  gaussian_y_edge_pipeline_->Bind(2, gaussian_y_edge_dst_);
  gaussian_y_edge_pipeline_->push_constant_range = {VK_SHADER_STAGE_COMPUTE_BIT, 0, sizeof(Iter)};
  if (!gaussian_y_edge_pipeline_->Create(kGaussianYShader, "main").ok()) {
    return Fail("gaussian_y_edge_pipeline_->Create failed!");
  }
  gaussian_edge_command_buffer_ = std::make_shared<VulkanCommandBuffer>(device_);
  if (!gaussian_edge_command_buffer_->Begin().ok()) return Fail("gaussian_edge_command_buffer_->Begin failed!");
  const VkCommandBuffer c = gaussian_edge_command_buffer_->command_buffer;
  // Both passes write images of the frame's size, so they share one group count.
  const uint32_t gx = Groups(frame_width_), gy = Groups(frame_height_);
  // Horizontal pass.
  gaussian_x_edge_pipeline_->Bind(c);
  ToShaderRead(c, gaussian_x_edge_src_, VK_IMAGE_LAYOUT_GENERAL);
  // Stored in the command buffer while recording, so each replay uses these values without another
  // call.
  gaussian_x_edge_pipeline_->PushConstants(c, &gaussian_x_params_);
  gaussian_edge_command_buffer_->Dispatch(gx, gy);
  SampledBack(c, gaussian_x_edge_src_);
  // Its result becomes the vertical pass's input on the GPU.
  gaussian_x_edge_dst_->CopyTo(c, gaussian_y_edge_src_);
  // The copy source returns to GENERAL, where the horizontal pass of the next replay expects to
  // write it.
  CopiedBack(c, gaussian_x_edge_dst_);
  // Vertical pass.
  gaussian_y_edge_pipeline_->Bind(c);
  // The copy has just filled this image, so its old layout is the transfer one, not GENERAL. The
  // barrier also holds the vertical pass back until the copy has finished.
  ToShaderRead(c, gaussian_y_edge_src_, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
  gaussian_y_edge_pipeline_->PushConstants(c, &gaussian_y_params_);
  gaussian_edge_command_buffer_->Dispatch(gx, gy);
  SampledBack(c, gaussian_y_edge_src_);
  // Only the vertical result leaves the GPU; the horizontal one stays there.
  ReadBack(c, gaussian_y_edge_dst_);
  if (gaussian_edge_command_buffer_->End() != VK_SUCCESS) return Fail("gaussian_edge_command_buffer_->End failed!");
  return 0;
}

int32_t CartoonStyleVk::InitVectorVk() {
  if (InitVectorTexAndSampler() != 0) return Fail("InitVectorTexAndSampler failed!");
  if (InitVectorCommandBuffer() != 0) return Fail("InitVectorCommandBuffer failed!");
  return 0;
}

int32_t CartoonStyleVk::InitVectorTexAndSampler() {
  // Four floats per texel, which is why ComputeStructureTensor pads its three values with a
  // fourth.
  if (!MakeTexture(device_, Kind::kHostInput, VK_FORMAT_R32G32B32A32_SFLOAT, flow_width_, flow_height_, vector_src_)) {
    return Fail("vector_src_->CreateTexture2D failed!");
  }
  if (!MakeTexture(device_, Kind::kDeviceStorage, VK_FORMAT_R16G16B16A16_SFLOAT, flow_width_, flow_height_,
                   vector_dst_) ||
      !MakeReadBack(vector_dst_)) {
    return Fail("vector_dst_->CreateTexture2D failed!");
  }
  // The shader passes texel positions, vec2(g) + 0.5, so the sampler takes unnormalised
  // coordinates. Nearest filtering returns each tensor unmixed.
  if (!MakeSampler(device_, VK_FILTER_NEAREST, true, vector_sampler_)) return Fail("vector_sampler_->Create failed!");
  if (SettleLayouts({vector_src_, vector_dst_}) != 0) return Fail("vector textures: layout change failed!");
  return 0;
}

int32_t CartoonStyleVk::InitVectorCommandBuffer() {
  vector_pipeline_ = std::make_shared<VulkanComputePipeline>(device_);
  vector_pipeline_->Bind(0, vector_src_);
  vector_pipeline_->Bind(1, vector_sampler_);
  vector_pipeline_->Bind(2, vector_dst_);
  if (!vector_pipeline_->Create(kVectorShader, "main").ok()) return Fail("vector_pipeline_->Create failed!");
  vector_command_buffer_ = std::make_shared<VulkanCommandBuffer>(device_);
  if (!vector_command_buffer_->Begin().ok()) return Fail("vector_command_buffer_->Begin failed!");
  const VkCommandBuffer c = vector_command_buffer_->command_buffer;
  vector_pipeline_->Bind(c);
  // Only the host writes this texture, so the barrier names host writes instead of the wide scope
  // of ToShaderRead.
  Transition(c, vector_src_, VK_IMAGE_LAYOUT_GENERAL, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, VK_ACCESS_HOST_WRITE_BIT,
             VK_ACCESS_SHADER_READ_BIT, VK_PIPELINE_STAGE_HOST_BIT, VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT);
  // Runs over the flow field's size, not the frame's: 1344 x 756 needs 84 x 48 groups.
  vector_command_buffer_->Dispatch(Groups(flow_width_), Groups(flow_height_));
  SampledBack(c, vector_src_);
  ReadBack(c, vector_dst_);
  if (vector_command_buffer_->End() != VK_SUCCESS) return Fail("vector_command_buffer_->End failed!");
  return 0;
}

// ---- per-frame GPU operations -------------------------------------------------

Status CartoonStyleVk::SubmitLic(const cv::Mat& edges, const cv::Mat& flow) {
  // Cleared before any step that can fail, so that after a failed upload ReadLic reports an error
  // and does not return the previous frame's result.
  lic_pending_ = false;
  if (!ready_) return Status(kVulkanError, "not initialised");
  // Ten steps use the shader's whole weight table; the shader caps the count at 10, so a larger
  // value changes nothing.
  const LicParams params{10, 5};
  Status st = lic_params_buffer_->Upload(&params, sizeof(params));
  // Each step runs only if the one before it succeeded, and the first error is the one returned.
  // Nothing is submitted with only one of the two inputs replaced.
  if (st.ok()) st = UploadTexture(edge_tex_, edges);
  if (st.ok()) st = UploadTexture(vfeild_tex_, flow);
  if (st.ok()) st = Submit(*lic_command_buffer_, lic_pending_);
  return st;
}

Status CartoonStyleVk::ReadLic(cv::Mat& out) {
  Status st = Wait(*lic_command_buffer_, lic_pending_);
  if (!st.ok()) return st;
  // The wait comes first, so a caller may pass the image it submitted: by then its upload is over
  // and it can be overwritten, as SmoothEdges does.
  Ensure(out, frame_width_, frame_height_, CV_8UC1);
  return DownloadTexture(lic_tex_, out);
}

Status CartoonStyleVk::SubmitGaussianEdge(const cv::Mat& grey) {
  gaussian_pending_ = false;
  if (!ready_) return Status(kVulkanError, "not initialised");
  Status st = UploadTexture(gaussian_x_edge_src_, grey);
  if (st.ok()) st = Submit(*gaussian_edge_command_buffer_, gaussian_pending_);
  return st;
}

Status CartoonStyleVk::ReadGaussianEdge(cv::Mat& out) {
  Status st = Wait(*gaussian_edge_command_buffer_, gaussian_pending_);
  if (!st.ok()) return st;
  // Channel 0 receives the narrow blur and channel 1 the wide one, and the other two are 0. Four
  // channels match the texture's format.
  Ensure(out, frame_width_, frame_height_, CV_8UC4);
  return DownloadTexture(gaussian_y_edge_dst_, out);
}

Status CartoonStyleVk::SubmitVector(const cv::Mat& tensor) {
  vector_pending_ = false;
  if (!ready_) return Status(kVulkanError, "not initialised");
  Status st = UploadTexture(vector_src_, tensor);
  if (st.ok()) st = Submit(*vector_command_buffer_, vector_pending_);
  return st;
}

Status CartoonStyleVk::ReadVector(cv::Mat& out) {
  Status st = Wait(*vector_command_buffer_, vector_pending_);
  if (!st.ok()) return st;
  // The type matches the texture's four 16-bit floats, so the field can go back to the GPU in
  // SubmitLic without a conversion.
  Ensure(out, flow_width_, flow_height_, CV_16FC4);
  return DownloadTexture(vector_dst_, out);
}

// ---- the frame's steps ----------------------------------------------------------

void CartoonStyleVk::ComputeStructureTensor(const cv::Mat& small, int box) {
  cv::Sobel(small, grad_x_, CV_16S, 1, 0, 3, 1, 0, cv::BORDER_REFLECT_101);
  cv::Sobel(small, grad_y_, CV_16S, 0, 1, 3, 1, 0, cv::BORDER_REFLECT_101);
  Ensure(tensor_, small.cols, small.rows, CV_32FC4);
  ForRows(0, small.rows, [&](int y) {
    const int16_t* gx = grad_x_.ptr<int16_t>(y);
    const int16_t* gy = grad_y_.ptr<int16_t>(y);
    cv::Vec4f* t = tensor_.ptr<cv::Vec4f>(y);
    for (int x = 0; x < small.cols; ++x) {
      const float fx = gx[x] / 255.0f, fy = gy[x] / 255.0f;
      // The fourth channel carries nothing; it is kept at 0.
      t[x] = {fx * fx, fx * fy, fy * fy, 0.0f};
    }
  });
  // A normalised mean over box x box pixels, with the border mirrored. Averaging tensors and not
  // gradients keeps opposite gradients on the two sides of a thin line from cancelling out, since
  // fx * fx has no sign.
  cv::boxFilter(tensor_, tensor_blur_, -1, cv::Size(box, box), cv::Point(-1, -1), true, cv::BORDER_REFLECT_101);
}

Status CartoonStyleVk::ComputeFlow(const cv::Mat& grey, cv::Mat& flow) {
  cv::Mat small;
  // The tensor is built at the reduced size and on the CPU; only the direction is computed on the
  // GPU. The vectors keep a length of 2, which the LIC shader takes as frame pixels and not as
  // pixels of this smaller image.
  cv::resize(grey, small, cv::Size(flow_width_, flow_height_), 0, 0, cv::INTER_LINEAR);
  ComputeStructureTensor(small, 11);
  Status st = SubmitVector(tensor_blur_);
  // A failed submission is not waited for.
  if (st.ok()) st = ReadVector(flow);
  return st;
}

Status CartoonStyleVk::GaussianEdge(const cv::Mat& grey, cv::Mat& edges) {
  Status st = SubmitGaussianEdge(grey);
  // One four-channel image holds both blurs here, despite the member's name; blur_wide_ is not
  // touched.
  if (st.ok()) st = ReadGaussianEdge(blur_narrow_);
  if (!st.ok()) return st;
  Ensure(edges, blur_narrow_.cols, blur_narrow_.rows, CV_8UC1);
  // The loop below skips the outer ring, which therefore keeps the value for no edge.
  edges.setTo(255);
  ForRows(1, blur_narrow_.rows - 1, [&](int y) {
    const cv::Vec4b* b = blur_narrow_.ptr<cv::Vec4b>(y);
    uint8_t* e = edges.ptr<uint8_t>(y);
    for (int x = 1; x < blur_narrow_.cols - 1; ++x) e[x] = edge_table_[b[x][0]][b[x][1]];
  });
  return Status(kOk);
}

Status CartoonStyleVk::PrepareFrame(const cv::Mat& in) {
  // The flow stage rewrites the luma plane, so the I420 image always holds
  // pixels of its own.
  Status st = ConvertPixelFormat(in, pixel_format_, kPixelYUV420, front_yuv_, true);
  if (st.ok()) st = ConvertPixelFormat(in, pixel_format_, kPixelGray, front_luma_, true);
  if (!st.ok()) return st;
  // The luma goes to a texture as it is, and Fits describes such an image as continuous.
  if (!front_luma_.isContinuous()) front_luma_ = front_luma_.clone();
  // Each task writes a status of its own, so they need no lock. If both fail, the flow's error is
  // returned.
  Status flow, edges;
  // The two tasks can overlap because they use different GPU stages and different member images;
  // both only read front_luma_.
  ParallelInvoke([&] { flow = ComputeFlow(front_luma_, front_flow_); },
                 [&] { edges = GaussianEdge(front_luma_, front_edges_); });
  return flow.ok() ? edges : flow;
}

Status CartoonStyleVk::SmoothEdges() {
  Status st = SubmitLic(mid_edges_, mid_flow_);
  // The colours are smoothed on the CPU while the GPU convolves the edges.
  if (!mid_yuv_.empty()) {
    cv::Mat a, b;
    // The source is the separate grey image, while the result goes into the Y plane of the I420
    // image. The chroma planes are left as they are.
    cv::resize(mid_luma_, a, cv::Size(), color_scale_, color_scale_, cv::INTER_LINEAR);
    cv::bilateralFilter(a, b, 7, 9.0, 7.0, cv::BORDER_REFLECT_101);
    // A view of the picture rows, 1080 of 1620, not a copy. It already has the size and type of
    // the results below, so OpenCV writes into mid_yuv_ itself.
    cv::Mat y = mid_yuv_.rowRange(0, 2 * mid_yuv_.rows / 3);
    cv::resize(b, y, y.size(), 0, 0, cv::INTER_LINEAR);
    cv::blur(y, y, cv::Size(5, 5), cv::Point(-1, -1), cv::BORDER_REFLECT_101);
    ForRows(0, y.rows, [&](int r) {
      uint8_t* p = y.ptr<uint8_t>(r);
      // The blur before this evens out the enlarged image, so the six levels get smooth outlines;
      // the small blur after it softens the steps between them.
      for (int x = 0; x < y.cols; ++x) p[x] = quant_lut_[p[x]];
    });
    cv::blur(y, y, cv::Size(2, 2), cv::Point(-1, -1), cv::BORDER_REFLECT_101);
  }
  if (!st.ok()) return st;
  // Replaces the raw edges with the convolved ones in the same image. The rotation in ProcessFrame
  // then carries them to ComposeFrame.
  st = ReadLic(mid_edges_);
  if (!st.ok()) return st;
  cv::blur(mid_edges_, mid_edges_, cv::Size(2, 2), cv::Point(-1, -1), cv::BORDER_REFLECT_101);
  return Status(kOk);
}

Status CartoonStyleVk::ComposeFrame(cv::Mat& out) {
  const int rows = 2 * back_yuv_.rows / 3;
  // A frame whose GPU steps failed earlier has no outline image to apply.
  if (back_yuv_.empty() || back_edges_.rows != rows || back_edges_.cols != back_yuv_.cols ||
      back_edges_.type() != CV_8UC1) {
    return Status(kVulkanError, "no outlines for this frame");
  }
  ForRows(0, rows, [&](int r) {
    uint8_t* p = back_yuv_.ptr<uint8_t>(r);
    const uint8_t* e = back_edges_.ptr<uint8_t>(r);
    // The luma was already quantised in SmoothEdges, so only the outlines are applied here: an
    // edge value of 0 gives black, 128 halves the luma.
    for (int x = 0; x < back_yuv_.cols; ++x) p[x] = static_cast<uint8_t>((p[x] * e[x]) >> 8);
  });
  cv::cvtColor(back_yuv_, out, cv::COLOR_YUV2BGR_I420);
  // The table needs three channels, so it runs on the BGR image before any conversion to the
  // caller's format.
  ApplyColorLut(out);
  if (pixel_format_ == kPixelBGR24) return Status(kOk);
  cv::Mat converted;
  const Status st = ConvertPixelFormat(out, kPixelBGR24, pixel_format_, converted, false);
  if (st.ok()) out = converted;
  return st;
}

Status CartoonStyleVk::ProcessFrame(cv::Mat in, cv::Mat* out) {
  if (!ready_) return Status(kVulkanError, "not initialised");
  const bool empty = in.empty();
  // Every texture, read-back image and dispatch is made for Init's size.
  if (!empty && in.size() != input_size_) return Status(kInvalidParam, "frame size change");
  if (!empty && !AcceptsFrame(in)) return Status(kInvalidParam, "unsupported pixel format");
  if (!empty && out == nullptr) return Status(kInvalidParam, "no output frame");
  // With nothing in the pipeline there is nothing to drain, and the state stays as it was.
  if (stage_ == 0 && empty) return Status(kEagain);
  // Each step has its own status, written by one thread and read only after the wait. A step that
  // does not run in this call leaves its status at the default.
  Status status(kEagain), front, flow, compose;
  TaskGroup group;
  try {
    switch (stage_) {
      case 0:
        front = PrepareFrame(in);
        stage_ = 1;
        break;
      case 1:
        group.run([&] { flow = SmoothEdges(); });
        if (empty) {
          // The countdown is -1 on entering this stage, so an empty frame sets it to 1: one more
          // call is needed to compose the only frame.
          flush_countdown_ = flush_countdown_ == -1 ? 1 : -1;
        } else {
          front = PrepareFrame(in);
        }
        stage_ = 2;
        break;
      default: {
        // In a stream A, B, C, the call with C smooths B and composes A. The first empty call then
        // smooths C, composes B and sets the countdown to 1; the second only composes C, reaches 0
        // and returns kEof together with that frame.
        if (flush_countdown_ == -1) group.run([&] { flow = SmoothEdges(); });
        if (flush_countdown_ == -1 || flush_countdown_ >= 1) {
          cv::Mat* target = out;
          group.run([&, target] {
            // While draining, the caller may pass no output. The frame is then composed into a
            // throwaway image, so that the pipeline still advances.
            cv::Mat scratch;
            compose = ComposeFrame(target ? *target : scratch);
          });
        }
        if (!empty) {
          front = PrepareFrame(in);
          status = Status(kOk);
        } else if (flush_countdown_ == -1) {
          flush_countdown_ = 1;
          status = Status(kOk);
        } else {
          --flush_countdown_;
          status = Status(kOk);
        }
        if (flush_countdown_ == 0) {
          // Back at stage 0, the next frame starts a new stream with the same GPU objects and no
          // new Init.
          stage_ = 0;
          flush_countdown_ = -1;
          status = Status(kEof);
        }
        break;
      }
    }
  } catch (...) {
    // The tasks hold references to the local statuses, so they must finish before the exception
    // unwinds this function.
    group.wait();
    throw;
  }
  group.wait();
  // Swapping mid with back first and front with mid second moves each frame one slot on and hands
  // the oldest buffers to front for reuse. Only the image headers change places. In the reverse
  // order the new frame would land in back with its edges unsmoothed.
  std::swap(mid_yuv_, back_yuv_);
  std::swap(mid_edges_, back_edges_);
  std::swap(front_yuv_, mid_yuv_);
  // Luma and flow have no back slot, because ComposeFrame needs neither.
  std::swap(front_luma_, mid_luma_);
  std::swap(front_flow_, mid_flow_);
  std::swap(front_edges_, mid_edges_);
  in.release();
  // A GPU step that failed spoils this call's result; the pipeline moves on.
  for (const Status* s : {&front, &flow, &compose}) {
    if (!s->ok()) return *s;
  }
  return status;
}

}  // namespace rir
