/*
 * Derives the fisheye-to-line maps and the belt images with two Vulkan compute passes, and hands
 * the belts to the base class for the seam update. init builds the map pass; GenFish2LineMap feeds
 * it the lens maps, filters the downloaded result on the host and uploads it for the belt pass.
 * setFrame converts a frame to grey, builds or reuses the belt pass, uploads the grey image and
 * calls processFrame. Each pass is recorded once and submitted repeatedly, so new data must go
 * into the textures it was recorded with. vulkanReady_ guards the map pass, and map_line_cmd_
 * stays null while there is no usable belt pass.
 */
#include "seamless_blender/seamless_blender_vulkan.h"

#include <opencv2/imgproc.hpp>

#include "llog/llog.h"
#include "rir/gpu_availability.h"
#include "seamless_blender_vulkan_shaders.h"

namespace cor {

namespace {

// These formats must agree with the shader declarations. A map texel is two floats (rg32f). A
// source texel is read as a raw integer from 0 to 255 through utexture2D. A belt texel is a
// normalised byte (r8), so the shader divides its truncated sum by 255: level 90 is written as
// 90/255 and stored as 90 again.
constexpr uint32_t kMapFormat = VK_FORMAT_R32G32_SFLOAT;
constexpr uint32_t kSourceFormat = VK_FORMAT_R8_UINT;
constexpr uint32_t kBeltFormat = VK_FORMAT_R8_UNORM;

rir::Status vulkanFailure(const std::string& message) {
  return rir::Status(rir::kVulkanError, message);
}

// The texture features the shaders need, or the first one missing.
rir::Status checkFormats(rir::VulkanDevice& device) {
  struct Need {
    uint32_t format;
    bool linear;
    VkFormatFeatureFlags feature;
    const char* what;
  } needs[] = {
      {kMapFormat, true, VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT, "sampled linear R32G32_SFLOAT"},
      {kSourceFormat, true, VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT, "sampled linear R8_UINT"},
      {kBeltFormat, false, VK_FORMAT_FEATURE_STORAGE_IMAGE_BIT, "storage R8_UNORM"},
      {kMapFormat, false, VK_FORMAT_FEATURE_STORAGE_IMAGE_BIT, "storage R32G32_SFLOAT"},
  };
  for (const Need& n : needs) {
    VkFormatProperties p{};
    vkGetPhysicalDeviceFormatProperties(device.physical_device, static_cast<VkFormat>(n.format),
                                        &p);
    // Inputs are created with linear tiling and outputs with optimal tiling, and a device reports
    // the features of each separately. Checking the wrong set could pass a format that the texture
    // creation cannot use.
    const VkFormatFeatureFlags have = n.linear ? p.linearTilingFeatures : p.optimalTilingFeatures;
    if ((have & n.feature) == 0)
      return vulkanFailure(std::string("the device has no ") + n.what + " textures");
  }
  return rir::Status();
}

}  // namespace

SeamlessBlenderVulkan::SeamlessBlenderVulkan() = default;

// Members go in reverse order: the sampler first, the device last.
SeamlessBlenderVulkan::~SeamlessBlenderVulkan() = default;

// ---------------------------------------------------------------------------
// Textures and passes

rir::Status SeamlessBlenderVulkan::makeInput(std::shared_ptr<rir::VulkanTexture>& tex,
                                             uint32_t format, int width, int height) {
  // A new object replaces the old texture, so a pass recorded with the old one does not see later
  // uploads. Callers must bind and record again after this.
  tex = std::make_shared<rir::VulkanTexture>(vk_device_);
  // Linear tiling in host-visible memory lets the CPU write the texels directly, and coherent
  // memory needs no explicit flush. The preinitialised layout is the one toGeneral expects as its
  // starting point.
  rir::Status s = tex->CreateTexture2D(
      format, static_cast<uint32_t>(width), static_cast<uint32_t>(height),
      VK_IMAGE_USAGE_SAMPLED_BIT, VK_IMAGE_TILING_LINEAR,
      VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT,
      VK_IMAGE_LAYOUT_PREINITIALIZED, VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE);
  // Host writes and shader reads share the general layout, so the recorded
  // passes can be submitted again after every upload.
  tex->descriptor_image_info.imageLayout = VK_IMAGE_LAYOUT_GENERAL;
  return s;
}

rir::Status SeamlessBlenderVulkan::makeOutput(std::shared_ptr<rir::VulkanTexture>& tex,
                                              uint32_t format, int width, int height) {
  tex = std::make_shared<rir::VulkanTexture>(vk_device_);
  // Storage usage is for the shader's imageStore, transfer source for the copy into the staging
  // buffer. The texels are in device-local memory, so the host reads results through that buffer.
  rir::Status s = tex->CreateTexture2D(
      format, static_cast<uint32_t>(width), static_cast<uint32_t>(height),
      VK_IMAGE_USAGE_STORAGE_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT, VK_IMAGE_TILING_OPTIMAL,
      VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT, VK_IMAGE_LAYOUT_UNDEFINED,
      VK_DESCRIPTOR_TYPE_STORAGE_IMAGE);
  // The staging buffer is checked by its pointer, because the call's own outcome is not taken
  // here. Without the buffer the recorded copy would have no destination.
  if (s.ok()) tex->CreateStageBuffer(VK_IMAGE_LAYOUT_GENERAL);
  if (s.ok() && !tex->out_stage_buffer) s = vulkanFailure("staging buffer not created");
  return s;
}

// Moves freshly created inputs to the general layout, once per texture and before any pass that
// reads them is submitted. The transition names the preinitialised layout as the old one, so it
// must not be applied again to a texture already in the general layout.
rir::Status SeamlessBlenderVulkan::toGeneral(
    const std::vector<std::shared_ptr<rir::VulkanTexture>>& inputs) {
  rir::VulkanCommandBuffer once(vk_device_);
  rir::Status s = once.Begin();
  if (!s.ok()) return s;
  const rir::VulkanImageLayoutTransition t{
      VK_IMAGE_LAYOUT_PREINITIALIZED, VK_IMAGE_LAYOUT_GENERAL,       VK_ACCESS_HOST_WRITE_BIT,
      VK_ACCESS_SHADER_READ_BIT,      VK_PIPELINE_STAGE_HOST_BIT, VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT};
  for (const auto& tex : inputs) t.Record(once.command_buffer, tex->image);
  if (once.End() != VK_SUCCESS) return vulkanFailure("vkEndCommandBuffer failed");
  return once.Submit(true);
}

void SeamlessBlenderVulkan::recordPassBarriers(
    VkCommandBuffer cmd, const std::vector<std::shared_ptr<rir::VulkanTexture>>& inputs,
    const std::vector<std::shared_ptr<rir::VulkanTexture>>& outputs) {
  // The layout stays the same; the barrier is there to make host writes visible to the compute
  // shader. It is part of the recording and so takes effect at every submission.
  const rir::VulkanImageLayoutTransition in{
      VK_IMAGE_LAYOUT_GENERAL,   VK_IMAGE_LAYOUT_GENERAL,    VK_ACCESS_HOST_WRITE_BIT,
      VK_ACCESS_SHADER_READ_BIT, VK_PIPELINE_STAGE_HOST_BIT, VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT};
  // An undefined old layout discards the previous texels, which is fine because the shader writes
  // every texel of the belt. It also makes the recording valid for the first run and for repeats,
  // whatever layout the last copy left. The transfer stage as source makes a repeat wait for the
  // earlier copy to the staging buffer.
  const rir::VulkanImageLayoutTransition out{
      VK_IMAGE_LAYOUT_UNDEFINED,     VK_IMAGE_LAYOUT_GENERAL,
      0,                             VK_ACCESS_SHADER_WRITE_BIT,
      VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT};
  for (const auto& tex : inputs) in.Record(cmd, tex->image);
  for (const auto& tex : outputs) out.Record(cmd, tex->image);
}

rir::Status SeamlessBlenderVulkan::uploadLens(const std::shared_ptr<rir::VulkanTexture>& tex,
                                              int lens) {
  // lens is 0 or 1, and both rectangles must exist before either is used as an index.
  if (lensRects_.size() < 2) return vulkanFailure("no lens rectangles");
  const cv::Mat view = fish2SphereMap_(lensRects_[static_cast<size_t>(lens)]);
  // A rectangle narrower than the map leaves gaps between its rows, so it is packed into fishLens_
  // first. fishLens_ is a member, and copyTo reuses its memory while size and type stay the same.
  if (view.isContinuous()) return tex->Upload(view, false, false);
  view.copyTo(fishLens_);
  return tex->Upload(fishLens_, false, false);
}

// ---------------------------------------------------------------------------
// Set-up

rir::Status SeamlessBlenderVulkan::InitVulkan() {
  // Stays false on every early return, so a half-built map pass is not used by GenFish2LineMap or
  // initMapLineInputSources.
  vulkanReady_ = false;
  auto fail = [](const rir::Status& s) {
    LLOG(VERBOSE) << s;
    return s;
  };
  vk_device_ = rir::VulkanDevice::DefaultDevice();
  if (!vk_device_) return fail(vulkanFailure("Get default device failed"));
  rir::Status s = checkFormats(*vk_device_);
  if (!s.ok()) return fail(s);

  const int W = panoramaWidth_, H = panoramaHeight_;
  const int Bw = beltWidth_, Bh = beltHeight_;
  // The chain stops at the first failure and s keeps that status. The lens maps have the panorama
  // size; the sphere-to-line maps and all outputs have the belt size. The two line images made
  // here belong to the belt pass, which binds them later.
  if (!(s = makeInput(left_fish_sphere_map_tex_, kMapFormat, W, H)).ok() ||
      !(s = makeInput(right_fish_sphere_map_tex_, kMapFormat, W, H)).ok() ||
      !(s = makeInput(left_sphere_line_map_tex_, kMapFormat, Bw, Bh)).ok() ||
      !(s = makeInput(right_sphere_line_map_tex_, kMapFormat, Bw, Bh)).ok() ||
      !(s = makeOutput(left_fish_line_map_tex_, kMapFormat, Bw, Bh)).ok() ||
      !(s = makeOutput(right_fish_line_map_tex_, kMapFormat, Bw, Bh)).ok() ||
      !(s = makeOutput(left_line_image_tex_, kBeltFormat, Bw, Bh)).ok() ||
      !(s = makeOutput(right_line_image_tex_, kBeltFormat, Bw, Bh)).ok())
    return fail(s);
  const std::vector<std::shared_ptr<rir::VulkanTexture>> inputs = {
      left_fish_sphere_map_tex_, right_fish_sphere_map_tex_, left_sphere_line_map_tex_,
      right_sphere_line_map_tex_};
  if (!(s = toGeneral(inputs)).ok()) return fail(s);

  // The shaders address texels as x + 0.5 in texel units and weight the four neighbours
  // themselves, so the sampler must return single texels. Linear filtering is also not available
  // for the integer source format. Both passes share this sampler.
  sampler_ = std::make_shared<rir::VulkanSampler>(vk_device_);
  if (!(s = sampler_->Create(VK_FILTER_NEAREST, VK_FILTER_NEAREST,
                             VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE, true, 0))
           .ok())
    return fail(s);

  // The shader wraps positions at this panorama size. The range below is 8 bytes, two 4-byte
  // integers.
  gen_map_push_[0] = W;
  gen_map_push_[1] = H;
  gen_map_pipeline_ = std::make_shared<rir::VulkanComputePipeline>(vk_device_);
  rir::VulkanComputePipeline& p = *gen_map_pipeline_;
  // The numbers must match the binding numbers in kGenMapBody.
  p.Bind(0, left_fish_sphere_map_tex_);
  p.Bind(1, right_fish_sphere_map_tex_);
  p.Bind(2, left_sphere_line_map_tex_);
  p.Bind(3, right_sphere_line_map_tex_);
  p.Bind(4, sampler_);
  p.Bind(5, left_fish_line_map_tex_);
  p.Bind(6, right_fish_line_map_tex_);
  p.push_constant_range = {VK_SHADER_STAGE_COMPUTE_BIT, 0, 8};
  if (!(s = p.Create(vkseam::genMapSource().c_str(), "main")).ok()) return fail(s);

  gen_map_cmd_ = std::make_shared<rir::VulkanCommandBuffer>(vk_device_);
  if (!(s = gen_map_cmd_->Begin()).ok()) return fail(s);
  const VkCommandBuffer cmd = gen_map_cmd_->command_buffer;
  recordPassBarriers(cmd, inputs, {left_fish_line_map_tex_, right_fish_line_map_tex_});
  p.Bind(cmd);
  p.PushConstants(cmd, gen_map_push_);
  // Rounds up to whole 16 × 16 groups. A belt 100 texels wide gives (100 + 15) / 16 = 7 groups, or
  // 112 invocations, and the shader returns early for columns 100 to 111.
  gen_map_cmd_->Dispatch(static_cast<uint32_t>((Bw + 15) / 16),
                         static_cast<uint32_t>((Bh + 15) / 16));
  // The copies belong to the same recording, so one submission both computes the maps and stages
  // them for Download.
  left_fish_line_map_tex_->CopyToStageBuffer(cmd);
  right_fish_line_map_tex_->CopyToStageBuffer(cmd);
  if (gen_map_cmd_->End() != VK_SUCCESS) return fail(vulkanFailure("vkEndCommandBuffer failed"));

  // These two maps are uploaded here and not by GenFish2LineMap, which refreshes just the lens
  // maps. A change to them needs InitVulkan again.
  if (!(s = left_sphere_line_map_tex_->Upload(leftSphere2LineMap_, false, false)).ok() ||
      !(s = right_sphere_line_map_tex_->Upload(rightSphere2LineMap_, false, false)).ok())
    return fail(s);
  vulkanReady_ = true;
  return rir::Status();
}

int SeamlessBlenderVulkan::init(const std::string& offset) {
  // With the flag cleared, a calcFisheye2LineMap call made during the base init takes the CPU
  // path.
  vulkanReady_ = false;
  // The old belt pass is bound to line images that InitVulkan replaces. Dropping it makes the next
  // setFrame build a new one.
  map_line_pipeline_.reset();
  map_line_cmd_.reset();
  if (SeamlessBlenderImpl::init(offset) != 0) return -1;
  ensureBelts();
  const rir::Status s = InitVulkan();
  return s.ok() ? 0 : -1;
}

// Builds the belt pass for grey images of this size and the current inputLayout_. On failure both
// members stay null, so the next setFrame of an image tries again.
bool SeamlessBlenderVulkan::initMapLineInputSources(int width, int height) {
  auto fail = [](const rir::Status& s) {
    LLOG(VERBOSE) << s;
    return false;
  };
  if (!vulkanReady_) return fail(vulkanFailure("InitVulkan did not succeed"));
  map_line_pipeline_.reset();
  map_line_cmd_.reset();
  const int Bw = beltWidth_, Bh = beltHeight_;
  rir::Status s;
  if (!(s = makeInput(left_src_image_tex_, kSourceFormat, width, height)).ok()) return fail(s);
  if (inputLayout_ == 1) {
    if (!(s = makeInput(right_src_image_tex_, kSourceFormat, width, height)).ok())
      return fail(s);
  } else {
    // In layout 0 both lenses look up their positions in the one frame, so both bindings share a
    // texture.
    right_src_image_tex_ = left_src_image_tex_;
  }
  if (!(s = makeInput(left_fish_line_input_tex_, kMapFormat, Bw, Bh)).ok() ||
      !(s = makeInput(right_fish_line_input_tex_, kMapFormat, Bw, Bh)).ok())
    return fail(s);
  std::vector<std::shared_ptr<rir::VulkanTexture>> inputs = {
      left_fish_line_input_tex_, right_fish_line_input_tex_, left_src_image_tex_};
  // A shared texture must be listed once, since toGeneral would otherwise transition it a second
  // time from a layout it has already left.
  if (inputLayout_ == 1) inputs.push_back(right_src_image_tex_);
  if (!(s = toGeneral(inputs)).ok()) return fail(s);

  // Map entries are normalised and the shader multiplies them by this size. With a width of 960,
  // an entry of 0.5 reads column 480, and 1.0 gives 960, clamped to 959.
  map_line_push_[0] = width;
  map_line_push_[1] = height;
  auto pipeline = std::make_shared<rir::VulkanComputePipeline>(vk_device_);
  pipeline->Bind(0, left_src_image_tex_);
  pipeline->Bind(1, right_src_image_tex_);
  pipeline->Bind(2, left_fish_line_input_tex_);
  pipeline->Bind(3, right_fish_line_input_tex_);
  pipeline->Bind(4, sampler_);
  pipeline->Bind(5, left_line_image_tex_);
  pipeline->Bind(6, right_line_image_tex_);
  pipeline->push_constant_range = {VK_SHADER_STAGE_COMPUTE_BIT, 0, 8};
  if (!(s = pipeline->Create(vkseam::mapLineSource().c_str(), "main")).ok()) return fail(s);

  auto command = std::make_shared<rir::VulkanCommandBuffer>(vk_device_);
  if (!(s = command->Begin()).ok()) return fail(s);
  const VkCommandBuffer cmd = command->command_buffer;
  recordPassBarriers(cmd, inputs, {left_line_image_tex_, right_line_image_tex_});
  pipeline->Bind(cmd);
  pipeline->PushConstants(cmd, map_line_push_);
  command->Dispatch(static_cast<uint32_t>((Bw + 15) / 16), static_cast<uint32_t>((Bh + 15) / 16));
  left_line_image_tex_->CopyToStageBuffer(cmd);
  right_line_image_tex_->CopyToStageBuffer(cmd);
  if (command->End() != VK_SUCCESS) return fail(vulkanFailure("vkEndCommandBuffer failed"));
  // The members are set after recording has succeeded, so setFrame can take a non-null pipeline as
  // a complete pass.
  map_line_pipeline_ = pipeline;
  map_line_cmd_ = command;
  srcLayout_ = inputLayout_;
  // The current maps may have been derived before these textures existed, so they are uploaded
  // now.
  if (!(s = refreshMapLineInputs()).ok()) {
    map_line_pipeline_.reset();
    map_line_cmd_.reset();
    return fail(s);
  }
  return true;
}

rir::Status SeamlessBlenderVulkan::refreshMapLineInputs() {
  // Before the first belt pass is built there is nothing to refresh, and that counts as success.
  // initMapLineInputSources uploads the maps once it has created the textures.
  if (!left_fish_line_input_tex_ || !right_fish_line_input_tex_) return rir::Status();
  rir::Status s = left_fish_line_input_tex_->Upload(leftFish2LineMap_, false, false);
  if (s.ok()) s = right_fish_line_input_tex_->Upload(rightFish2LineMap_, false, false);
  return s;
}

// ---------------------------------------------------------------------------
// Maps

rir::Status SeamlessBlenderVulkan::GenFish2LineMap() {
  if (!vulkanReady_) return vulkanFailure("InitVulkan did not succeed");
  rir::Status s;
  // The order matters: both lens maps go up before the submission, and the downloads read what its
  // copies staged. The first failure skips the rest.
  if (!(s = uploadLens(left_fish_sphere_map_tex_, 0)).ok() ||
      !(s = uploadLens(right_fish_sphere_map_tex_, 1)).ok() ||
      !(s = gen_map_cmd_->Submit(true)).ok() ||
      !(s = left_fish_line_map_tex_->Download(leftFish2LineMap_)).ok() ||
      !(s = right_fish_line_map_tex_->Download(rightFish2LineMap_)).ok()) {
    LLOG(VERBOSE) << s;
    return s;
  }
  // The filter works on host memory, which is why the belt pass reads its own input textures and
  // not the map pass's outputs. The upload below must follow it, or the belts would be sampled
  // with unfiltered maps.
  filterFisheye2LineMaps(leftFish2LineMap_, rightFish2LineMap_, workerPool_, 4);
  fisheyeToLineMapsChanged();
  if (!(s = refreshMapLineInputs()).ok()) LLOG(VERBOSE) << s;
  return s;
}

// Without a working device the CPU keeps the maps current.
void SeamlessBlenderVulkan::calcFisheye2LineMap() {
  if (!vulkanReady_) {
    SeamlessBlenderImpl::calcFisheye2LineMap();
    return;
  }
  GenFish2LineMap();
}

// ---------------------------------------------------------------------------
// Per frame

rir::Status SeamlessBlenderVulkan::MapLineImage(cv::Mat& left, cv::Mat& right) {
  if (!map_line_cmd_) return vulkanFailure("the line mapping is not set up");
  rir::Status s;
  // The recording is submitted unchanged; it picks up whatever setFrame and refreshMapLineInputs
  // last wrote to its input textures.
  if (!(s = map_line_cmd_->Submit(true)).ok() ||
      !(s = left_line_image_tex_->Download(left)).ok() ||
      !(s = right_line_image_tex_->Download(right)).ok())
    LLOG(VERBOSE) << s;
  return s;
}

// The source textures must already hold the frame. If the belts cannot be mapped, it returns -1
// before the seam update.
int SeamlessBlenderVulkan::processFrame(cv::Mat& map, bool flag) {
  if (!frameStepReady(map, true, "cor::SeamlessBlenderVulkan::processFrame")) return -1;
  ensureBelts();
  if (!MapLineImage(leftBelt_, rightBelt_).ok()) return -1;
  updateSeamFromBelts(map, flag, true);
  return 0;
}

bool SeamlessBlenderVulkan::layoutFits(bool pair) const {
  // A pair needs layout 1 and a single image layout 0; any other layout value refuses both.
  if (inputLayout_ == (pair ? 1 : 0)) return true;
  LLOG(VERBOSE) << "fisheyeArrangeType is incorrect.";
  return false;
}

int SeamlessBlenderVulkan::setFrame(cv::InputArray images) {
  // The layout is tested first, so a refused call neither converts the frame nor touches the belt
  // pass.
  if (!layoutFits(false) || takeFrameGrey(images, cv::noArray(), false, LLOG_VERBOSE) != 0)
    return -1;
  const cv::Mat& g = greyImages_[0];
  // The pipeline test comes first because it guards the texture pointer used after it. A changed
  // size or layout forces a rebuild; otherwise a new frame costs just an upload.
  const bool fits = map_line_pipeline_ && srcLayout_ == inputLayout_ &&
                    static_cast<int>(left_src_image_tex_->Width()) == g.cols &&
                    static_cast<int>(left_src_image_tex_->Height()) == g.rows;
  if (!fits && !initMapLineInputSources(g.cols, g.rows)) return -1;
  const rir::Status s = left_src_image_tex_->Upload(g, false, false);
  if (!s.ok()) {
    LLOG(VERBOSE) << s;
    return -1;
  }
  return processFrame(fish2SphereMap_, true);
}

int SeamlessBlenderVulkan::setFrame(cv::InputArray left, cv::InputArray right) {
  if (!layoutFits(true) || takeFrameGrey(left, right, true, LLOG_VERBOSE) != 0) return -1;
  const cv::Mat& g = greyImages_[0];
  const bool fits = map_line_pipeline_ && srcLayout_ == inputLayout_ &&
                    static_cast<int>(left_src_image_tex_->Width()) == g.cols &&
                    static_cast<int>(left_src_image_tex_->Height()) == g.rows;
  if (!fits && !initMapLineInputSources(g.cols, g.rows)) return -1;
  // Both source textures were created with the size of the left image, so the right image must
  // have that size too.
  rir::Status s = left_src_image_tex_->Upload(greyImages_[0], false, false);
  if (s.ok()) s = right_src_image_tex_->Upload(greyImages_[1], false, false);
  if (!s.ok()) {
    LLOG(VERBOSE) << s;
    return -1;
  }
  return processFrame(fish2SphereMap_, true);
}

int SeamlessBlenderVulkan::setFrame(const std::vector<ClImageSource>& sources) {
  // One or two sources pass. The count is tested before the device support, so a list of three
  // reports its size even where external memory is not supported.
  if (sources.empty() || sources.size() > 2) {
    LLOG(VERBOSE) << "Invalid param frame size:" << sources.size() << " < 2";
    return -1;
  }
  if (!rir::IsVulkanExternalMemorySupported()) {
    LLOG(VERBOSE) << "VulkanGlShare is not support on this device.";
    return -1;
  }
  if (!left_src_image_tex_ || !map_line_cmd_) return -1;
  return processFrame(fish2SphereMap_, true);
}

}  // namespace cor
