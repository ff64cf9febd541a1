/*
 * Computes the equirectangular (u, v) map with a Vulkan compute shader where the Vulkan layer is
 * available; elsewhere MakeRender returns null. InitVulkanResources creates the textures, buffers
 * and pipeline and records one command buffer, which is then submitted again for each map.
 * getSteadixEquirectMap_HorizonalMode rebuilds that set when the lens, map size or angle steps
 * change, and otherwise only uploads the rotations, submits and downloads. A false result from it
 * tells the fallback helper that the device attempt failed.
 */
#include "steadix/steadix_vulkan.h"

// The renderer exists where the Vulkan layer is built.
#if __has_include("rir/vulkan_device.h")

#include <cstring>

#include <opencv2/imgproc.hpp>

#include "llog/llog.h"
#include "rir/vulkan_buffer.h"
#include "rir/vulkan_command_buffer.h"
#include "rir/vulkan_compute_pipeline.h"
#include "rir/vulkan_device.h"
#include "rir/vulkan_layout_transition.h"
#include "rir/vulkan_sampler.h"
#include "rir/vulkan_texture.h"
#include "steadix/steadix.h"

namespace steadix::vulkan {
namespace {

// Three quaternions take 48 bytes and 52 samples take 832, together 880. Under std140 a vec4 array
// has a stride of 16 bytes, so the block has no padding and can be filled as a flat float array.
constexpr uint32_t kStabParamsBytes = 880;  // three quaternions and the 52 samples

// One invocation per map element; ties between faces go to x, then y.
constexpr const char* kShaderSource = R"GLSL(#version 450
#define TIMESTAMP_BUFFER_SIZE 52
const float PI = 3.1415926535897932384626433832795;
layout(local_size_x = 16, local_size_y = 16, local_size_z = 1) in;
layout(binding = 0) uniform texture2D cube_map0;
layout(binding = 1) uniform texture2D cube_map1;
layout(binding = 2) uniform texture2D cube_map2;
layout(binding = 3) uniform texture2D cube_map3;
layout(binding = 4) uniform texture2D cube_map4;
layout(binding = 5) uniform texture2D cube_map5;
layout(binding = 6) uniform sampler samp;
layout(binding = 7, rg32f) uniform writeonly image2D dst_map;
layout(std140, binding = 8) uniform CubeParams { int size; float focal; float theta_step; float phi_step; } cube_params;
layout(std140, binding = 9) uniform StabilizerParams {
  vec4 r_m_f0; vec4 r_m_i; vec4 r_w_f0; vec4 quats_buffer[TIMESTAMP_BUFFER_SIZE];
} stab_params;

vec4 QuatCrossProduct(vec4 a, vec4 b) {
  return vec4(a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
              a.w * b.y + a.y * b.w + a.z * b.x - a.x * b.z,
              a.w * b.z + a.z * b.w + a.x * b.y - a.y * b.x,
              a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z);
}
vec3 CrossProductV4xV3(vec4 q, vec3 v) {
  vec3 c1 = cross(q.xyz, v);
  vec3 c2 = cross(q.xyz, c1);
  return v + 2.0 * (q.w * c1 + c2);
}
vec4 GetQuatAt(float f) {
  float fi = f * 50.0;
  float k = floor(fi);
  if (!(k >= 0.0)) return stab_params.quats_buffer[0];
  if (k >= 50.0) return stab_params.quats_buffer[50];
  int i = int(k);
  float alpha = fi - k;
  vec4 a = stab_params.quats_buffer[i];
  vec4 b = stab_params.quats_buffer[i + 1];
  float d = dot(a, b);
  float w0, w1;
  if (abs(d) >= 1.0 - 1.19209290e-07) {
    w0 = 1.0 - alpha;
    w1 = alpha;
  } else {
    float t = acos(abs(d));
    float s = sin(t);
    w0 = sin((1.0 - alpha) * t) / s;
    w1 = sin(alpha * t) / s;
  }
  if (d < 0.0) w1 = -w1;
  return w0 * a + w1 * b;
}
float GetCubeIndexAndUV(vec3 p, out vec2 uv) {
  vec3 a = abs(p);
  float index;
  vec2 ab;
  if (a.z > a.x && a.z > a.y) {
    index = 4.0 + 0.51 - 0.5 * sign(p.z);
    ab = vec2(sign(p.z) * p.x, p.y) / a.z;
  } else if (a.y > a.x) {
    index = 2.0 + 0.51 - 0.5 * sign(p.y);
    ab = vec2(p.x, -sign(p.y) * p.z) / a.y;
  } else {
    index = 0.51 - 0.5 * sign(p.x);
    ab = vec2(-sign(p.x) * p.z, p.y) / a.x;
  }
  float s = float(cube_params.size);
  uv = 0.5 * (cube_params.focal * s * ab + s);
  return floor(index);
}
vec4 BilinearInterp(float index, vec2 uv) {
  vec2 c = uv + 0.5;
  int f = int(index);
  if (f == 0) return textureLod(sampler2D(cube_map0, samp), c, 0.0);
  if (f == 1) return textureLod(sampler2D(cube_map1, samp), c, 0.0);
  if (f == 2) return textureLod(sampler2D(cube_map2, samp), c, 0.0);
  if (f == 3) return textureLod(sampler2D(cube_map3, samp), c, 0.0);
  if (f == 4) return textureLod(sampler2D(cube_map4, samp), c, 0.0);
  if (f == 5) return textureLod(sampler2D(cube_map5, samp), c, 0.0);
  return vec4(0.0);
}
void main() {
  ivec2 g = ivec2(gl_GlobalInvocationID.xy);
  ivec2 dims = imageSize(dst_map);
  if (g.x >= dims.x || g.y >= dims.y) return;
  float theta = float(g.y) * cube_params.theta_step;
  float phi = 2.0 * PI - float(g.x) * cube_params.phi_step;
  vec3 ray = vec3(sin(theta) * cos(phi), sin(theta) * sin(phi), cos(theta));
  vec2 uv;
  float index = GetCubeIndexAndUV(CrossProductV4xV3(stab_params.r_m_f0, ray), uv);
  vec4 c = BilinearInterp(index, uv);
  if (c.z >= 1.17549E-38) {
    vec4 r_m_f1 = QuatCrossProduct(QuatCrossProduct(stab_params.r_m_i, GetQuatAt(c.y)), stab_params.r_w_f0);
    index = GetCubeIndexAndUV(CrossProductV4xV3(r_m_f1, ray), uv);
    c = BilinearInterp(index, uv);
    imageStore(dst_map, g, vec4(clamp(c.x, 0.0, 1.0), clamp(c.y, 0.0, 1.0), 0.0, 0.0));
  } else {
    imageStore(dst_map, g, vec4(0.0));
  }
}
)GLSL";

// Lets a failing status be logged and returned in a single expression.
rir::Status Logged(const rir::Status& s) {
  LLOG(VERBOSE) << s;
  return s;
}

}  // namespace

// The shader text. A first cube read with r_m_f0 gives a texel whose z decides whether the element
// is mapped at all and whose y is the sweep fraction for GetQuatAt; a second read with the
// resulting rotation gives the stored pair. Face coordinates are in texels: for size 256 and a
// centred ray, uv is 128. BilinearInterp adds 0.5 because texel centres lie at half positions, so
// uv = 10 falls exactly on texel 10.
const char* SteadixShaderSource() { return kShaderSource; }

// Holds 880 / 4 = 220 floats for the rotation block. Without a device the object is still usable:
// InitVulkanResources then returns an error and the device path reports false.
SteadixRender::SteadixRender()
    : cube_map_(std::make_shared<Cubic2FisheyeMap>()), stab_params_(kStabParamsBytes / 4, 0.0f) {
  device_ = rir::VulkanDevice::DefaultDevice();
  if (!device_) LLOG(VERBOSE) << "Get default device failed";
}

// Lets go of device_ last, after the objects that were created from it.
SteadixRender::~SteadixRender() {
  sampler_.reset();
  stab_params_buffer_.reset();
  cube_params_buffer_.reset();
  tx_dst_map_.reset();
  vec_tx_cube_maps_.clear();
  command_buffer_.reset();
  pipeline_.reset();
  device_.reset();
}

void SteadixRender::InitLens(const FisheyeModel& model, const float* rotation, int cubeSize,
                             float cubeFocal) {
  // Changes the cube in place and leaves the textures alone; they keep the old faces until the
  // flag below triggers a rebuild in the next device run.
  cube_map_->Init(model, rotation, cubeSize, cubeFocal);
  faces_stale_ = true;
}

void SteadixRender::ComputeMap(cv::OutputArray map, const float* r_w_f0, const float* r_m_i,
                               double time, double sweep, bool horizontal) {
  // A true result from the lambda also covers a refused output, for which there is nothing left to
  // compute.
  ComputeMapWithCpuFallback(*cube_map_, gyro_.get(), map, r_w_f0, r_m_i, time, sweep, horizontal,
                            "vulkan", [&] {
                              return getSteadixEquirectMap_HorizonalMode(map, r_w_f0, r_m_i, time,
                                                                         sweep);
                            });
}

void SteadixRender::getSteadixEquirectMap_VerticalMode(cv::OutputArray map, const float* r_w_f0,
                                                       const float* r_m_i, double time,
                                                       double sweep) {
  ComputeMapOnCpu(*cube_map_, gyro_.get(), map, r_w_f0, r_m_i, time, sweep, false);
}

// Creates the whole device set for one lens, map size and pair of steps. The remembered sizes and
// steps are stored before anything can fail, so they don't prove that the set is complete; the
// caller tracks that with initialized_. Face texels and the initial image layouts are also left to
// the caller.
rir::Status SteadixRender::InitVulkanResources(int size, float focal, int width, int height,
                                               float thetaStep, float phiStep) {
  if (!device_) return rir::Status(-60, "device is null");
  map_width_ = width;
  map_height_ = height;
  theta_step_ = thetaStep;
  phi_step_ = phiStep;
  // The recorded commands and the pipeline refer to the textures and buffers, so they are released
  // before those are replaced.
  command_buffer_.reset();
  pipeline_.reset();
  vec_tx_cube_maps_.assign(6, nullptr);
  for (auto& tx : vec_tx_cube_maps_) {
    tx = std::make_shared<rir::VulkanTexture>(device_);
    // Linear tiling in host-visible memory lets the CPU write the texels directly, and the
    // preinitialised layout is what allows them to survive the first layout transition. Four
    // floats per texel is why the three-channel faces are expanded before upload.
    const rir::Status s = tx->CreateTexture2D(
        VK_FORMAT_R32G32B32A32_SFLOAT, size, size, VK_IMAGE_USAGE_SAMPLED_BIT, VK_IMAGE_TILING_LINEAR,
        VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT, VK_IMAGE_LAYOUT_PREINITIALIZED,
        VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE);
    if (!s.ok()) {
      LLOG(VERBOSE) << "vec_tx_cube_maps_ CreateTexture2D failed!";
      return Logged(rir::Status(-60));
    }
  }
  sampler_ = std::make_shared<rir::VulkanSampler>(device_);
  // Linear filtering does the bilinear blend that the shader asks for with texel coordinates.
  // Clamping to the edge matters because the shader doesn't limit uv itself: a direction beyond a
  // face reads its border texel.
  rir::Status s = sampler_->Create(VK_FILTER_LINEAR, VK_FILTER_LINEAR,
                                   VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE, true,
                                   VK_DESCRIPTOR_TYPE_SAMPLER);
  if (!s.ok()) return Logged(s);
  tx_dst_map_ = std::make_shared<rir::VulkanTexture>(device_);
  // Storage usage is for the shader's writes, transfer-source usage for the copy to the stage
  // buffer. The image is device-local, so the CPU gets the result through that copy.
  s = tx_dst_map_->CreateTexture2D(VK_FORMAT_R32G32_SFLOAT, width, height,
                                   VK_IMAGE_USAGE_STORAGE_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT,
                                   VK_IMAGE_TILING_OPTIMAL, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT,
                                   VK_IMAGE_LAYOUT_UNDEFINED, VK_DESCRIPTOR_TYPE_STORAGE_IMAGE);
  if (!s.ok()) return Logged(s);
  tx_dst_map_->CreateStageBuffer(VK_IMAGE_LAYOUT_GENERAL);
  cube_params_buffer_ = std::make_shared<rir::VulkanBuffer>(device_);
  s = cube_params_buffer_->Create(16, VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT,
                                  VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT,
                                  VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER);
  if (!s.ok()) return Logged(s);
  // Mirrors the shader's CubeParams block: an int at offset 0, then floats at 4, 8 and 12. The
  // steps are uploaded only here, which is why a changed step forces a rebuild.
  uint8_t cube[16];
  const int32_t S = size;
  std::memcpy(cube, &S, 4);
  std::memcpy(cube + 4, &focal, 4);
  std::memcpy(cube + 8, &thetaStep, 4);
  std::memcpy(cube + 12, &phiStep, 4);
  s = cube_params_buffer_->Upload(cube, sizeof(cube));
  if (!s.ok()) return Logged(s);
  // Only allocated here; the rotations differ from map to map and are uploaded before each submit.
  stab_params_buffer_ = std::make_shared<rir::VulkanBuffer>(device_);
  s = stab_params_buffer_->Create(kStabParamsBytes, VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT,
                                  VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT,
                                  VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER);
  if (!s.ok()) return Logged(s);
  pipeline_ = std::make_shared<rir::VulkanComputePipeline>(device_);
  // Binding numbers must match the layout qualifiers in the shader: 0 to 5 faces, 6 sampler, 7
  // map, 8 cube parameters, 9 rotations.
  for (int i = 0; i < 6; ++i) pipeline_->Bind(i, vec_tx_cube_maps_[i]);
  pipeline_->Bind(6, sampler_);
  pipeline_->Bind(7, tx_dst_map_);
  pipeline_->Bind(8, cube_params_buffer_);
  pipeline_->Bind(9, stab_params_buffer_);
  s = pipeline_->Create(kShaderSource, "main");
  if (!s.ok()) return Logged(s);

  // The per-map work: the map starts and ends in the general layout.
  command_buffer_ = std::make_shared<rir::VulkanCommandBuffer>(device_);
  s = command_buffer_->Begin();
  if (!s.ok()) return Logged(s);
  const VkCommandBuffer cb = command_buffer_->command_buffer;
  pipeline_->Bind(cb);
  // Rounds up to whole groups of 16 by 16. A width of 100 gives 115 / 16 = 7 groups, or 112
  // columns; the shader returns early for the 12 columns past the edge. The counts are fixed in
  // the recording, so a new size needs a new one.
  command_buffer_->Dispatch((width + 15) / 16, (height + 15) / 16);
  tx_dst_map_->CopyToStageBuffer(cb);
  // The copy leaves the map in the transfer-source layout. Without this step back, the next submit
  // of the same commands would start with the image in a layout the shader cannot write to.
  const rir::VulkanImageLayoutTransition backToGeneral{
      VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, VK_IMAGE_LAYOUT_GENERAL, VK_ACCESS_TRANSFER_READ_BIT,
      VK_ACCESS_SHADER_WRITE_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT,
      VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT};
  backToGeneral.Record(cb, tx_dst_map_->image);
  const VkResult end = command_buffer_->End();
  if (end != VK_SUCCESS) return Logged(rir::Status(-60, "vkEndCommandBuffer failed"));
  return rir::Status();
}

// Returns true when the map was written or the output was refused, false when a Vulkan step
// failed. last_on_device_ tells the first two apart.
bool SteadixRender::getSteadixEquirectMap_HorizonalMode(cv::OutputArray map, const float* r_w_f0,
                                                        const float* r_m_i, double time,
                                                        double sweep) {
  last_on_device_ = false;
  cv::Mat image;
  if (!PrepareMapImage(map, image)) return true;  // refused, nothing to compute
  const FramePreparation frame =
      PrepareFrame(*gyro_, image.rows, image.cols, r_w_f0, r_m_i, time, sweep);
  const float thetaStep = static_cast<float>(frame.thetaStep);
  const float phiStep = static_cast<float>(frame.phiStep);
  // The float steps are compared exactly, which works because equal inputs give equal values; a
  // needless mismatch would cost only a rebuild.
  if (!initialized_ || faces_stale_ || image.cols != map_width_ || image.rows != map_height_ ||
      thetaStep != theta_step_ || phiStep != phi_step_) {
    // Cleared before the rebuild, since InitVulkanResources has already stored the new sizes and
    // steps by the time it can fail. Without this, the next call would see matching values and
    // submit an incomplete set.
    initialized_ = false;
    const rir::Status s = InitVulkanResources(cube_map_->Size(), cube_map_->Focal(), image.cols,
                                              image.rows, thetaStep, phiStep);
    if (!s.ok()) {
      LLOG(VERBOSE) << s;
      return false;
    }
    std::vector<cv::Mat> faces;
    for (int f = 0; f < cube_map_->FaceCount(); ++f) {
      cv::Mat bgra;
      // Keeps channels 0 to 2 in place and adds a fourth, so the shader still finds u, v and the
      // validity value in x, y and z.
      cv::cvtColor(cube_map_->Face(f), bgra, cv::COLOR_BGR2BGRA);
      faces.push_back(bgra);
    }
    // Guards the loop below, which indexes the textures by face number.
    if (faces.size() != vec_tx_cube_maps_.size()) {
      LLOG(VERBOSE) << "cube maps size not match!";
      return false;
    }
    for (size_t f = 0; f < faces.size(); ++f) {
      const rir::Status u = vec_tx_cube_maps_[f]->Upload(faces[f], false, true);
      if (!u.ok()) {
        LLOG(VERBOSE) << u;
        return false;
      }
    }
    // One-time layouts: faces from pre-initialised to shader-read, the map
    // from undefined to general.
    rir::VulkanCommandBuffer once(device_);
    if (!once.Begin().ok()) return false;
    const rir::VulkanImageLayoutTransition faceToRead{
        VK_IMAGE_LAYOUT_PREINITIALIZED, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL,
        VK_ACCESS_HOST_WRITE_BIT, VK_ACCESS_SHADER_READ_BIT, VK_PIPELINE_STAGE_HOST_BIT,
        VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT};
    for (const auto& tx : vec_tx_cube_maps_) faceToRead.Record(once.command_buffer, tx->image);
    // Starting from the undefined layout discards the old contents, which is harmless because the
    // shader stores a value for every element of the map.
    const rir::VulkanImageLayoutTransition mapToGeneral{
        VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_GENERAL, 0, VK_ACCESS_SHADER_WRITE_BIT,
        VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT, VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT};
    mapToGeneral.Record(once.command_buffer, tx_dst_map_->image);
    if (once.End() != VK_SUCCESS || !once.Submit(true).ok()) {
      LLOG(VERBOSE) << "steadix vulkan: layout set-up failed";
      return false;
    }
    initialized_ = true;
    faces_stale_ = false;
  }
  // Offsets count floats, not bytes. The three fixed quaternions start at 0, 4 and 8 and sample k
  // at 12 + 4k, so the last one, k = 51, fills 216 to 219 and ends exactly at the array's 220
  // entries.
  const auto put = [&](int at, const Quatf& q) {
    stab_params_[at] = q.x;
    stab_params_[at + 1] = q.y;
    stab_params_[at + 2] = q.z;
    stab_params_[at + 3] = q.w;
  };
  put(0, frame.r_m_f0);
  put(4, frame.r_m_i);
  put(8, frame.r_w_f0);
  for (int k = 0; k < kSweepSamples; ++k) {
    const Quatd& q = frame.samples[k];
    put(12 + 4 * k, Quatf{static_cast<float>(q.x), static_cast<float>(q.y),
                          static_cast<float>(q.z), static_cast<float>(q.w)});
  }
  // The upload must come before the submit, because the recorded shader reads the rotations from
  // this buffer when it runs.
  rir::Status s = stab_params_buffer_->Upload(stab_params_.data(), kStabParamsBytes);
  if (s.ok()) s = command_buffer_->Submit(true);
  if (!s.ok()) {
    LLOG(VERBOSE) << s;
    return false;
  }
  cv::Mat result(image.rows, image.cols, CV_32FC2);
  s = tx_dst_map_->Download(result);
  if (!s.ok()) {
    LLOG(VERBOSE) << s;
    return false;
  }
  result.copyTo(image);
  last_on_device_ = true;
  return true;
}

std::shared_ptr<SteadixRenderBase> MakeRender() { return std::make_shared<SteadixRender>(); }

}  // namespace steadix::vulkan

#else

namespace steadix::vulkan {
// Callers must be ready for a null renderer on builds without the Vulkan layer.
std::shared_ptr<SteadixRenderBase> MakeRender() { return nullptr; }
}  // namespace steadix::vulkan

#endif
