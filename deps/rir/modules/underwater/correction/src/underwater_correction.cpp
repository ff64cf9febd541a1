/*
 * Forwards frames to one back end, which Open picks by compute type and which then stays for the
 * life of the object. Matrix calls reach the back end through Guarded, so an exception from OpenCV
 * comes back as a kException status. Texture calls need the Vulkan back end. Before Open has made
 * a back end, processing calls return kUninited and the setters do nothing.
 */
#include "rir/underwater_correction.h"

#include <exception>
#include <sstream>

#include "llog/llog.h"
#include "rir/gpu_availability.h"
#include "rir/underwater_correction_cpu.h"
#include "rir/underwater_correction_simd.h"
#if COR_UNDERWATER_VULKAN
#include "rir/underwater_correction_vulkan.h"
#endif

namespace rir {

std::vector<int32_t> UnderwaterCorrection2::GetComputeTypes() {
  return KeptAutomaticList("underwater_correction", [] {
    std::vector<int32_t> types;
#if COR_UNDERWATER_VULKAN
    // Order matters: Open takes the front entry for kComputeAuto, so Vulkan goes ahead of the CPU.
    // The SIMD back end is not put in this list and has to be asked for by type.
    if (IsVulkanAvailable()) types.push_back(kComputeVulkan);
#endif
    types.push_back(kComputeCpu);
    return HostFirstOnSoftwareDevices(types, "underwater correction");
  });
}

Status UnderwaterCorrection2::Open(int width, int height, ComputeType type) {
  // A second call returns kOk without looking at its arguments, so it changes neither the size nor
  // the back end.
  if (backend_) return Status(kOk);
  int32_t t = type;
  if (t == kComputeAuto) t = GetComputeTypes().front();
  std::ostringstream name;
  PrintComputeType(name, t);
  LLOG(INFO) << "underwater correction compute type:" << name.str();
  if (t == kComputeCpu) {
    backend_ = std::make_shared<UnderwaterCorrectionCpu>();
  } else if (t == kComputeSimd) {
    backend_ = std::make_shared<UnderwaterCorrectionSimd>();
#if COR_UNDERWATER_VULKAN
  } else if (t == kComputeVulkan) {
    backend_ = std::make_shared<UnderwaterCorrectionVk>();
#endif
  } else {
    return Status(kUnsupport);
  }
  return backend_->Init(width, height);
}

void UnderwaterCorrection2::SetTemporalWeight(float weight) {
  if (backend_) backend_->SetTemporalWeight(weight);
}

// Call after Open: an earlier format is dropped, and GetPixelFormat goes on reporting kPixelBGRA32
// until a back end exists.
void UnderwaterCorrection2::SetPixelFormat(int32_t format) {
  if (backend_) backend_->SetPixelFormat(format);
}

int32_t UnderwaterCorrection2::GetPixelFormat() const { return backend_ ? backend_->pixel_format() : kPixelBGRA32; }

namespace {

// A frame OpenCV cannot work on (an odd I420 matrix, say) is a failed call.
template <class Call>
Status Guarded(Call call) {
  try {
    return call();
  } catch (const std::exception& e) {
    LLOG(VERBOSE) << "underwater correction exception:" << e.what();
    return Status(kException, e.what());
  }
}

}  // namespace

Status UnderwaterCorrection2::ProcessImage(const cv::Mat& in, cv::Mat& out) {
  if (!backend_) return Status(kUninited);
  return Guarded([&] { return backend_->ProcessImage(in, out); });
}

Status UnderwaterCorrection2::ProcessVideoFrame(const cv::Mat& in, cv::Mat& out) {
  if (!backend_) return Status(kUninited);
  return Guarded([&] { return backend_->ProcessStream(in, out); });
}

Status UnderwaterCorrection2::ProcessTexture(std::shared_ptr<VulkanTexture> src, std::shared_ptr<VulkanTexture> dst) {
  if (!backend_) return Status(kUninited);
#if COR_UNDERWATER_VULKAN
  // Textures are not part of the common back-end interface, hence the cast; with another back end
  // the call falls through to kUnsupport.
  if (auto* vk = dynamic_cast<UnderwaterCorrectionVk*>(backend_.get())) {
    return Guarded([&] { return vk->ProcessTexture(std::move(src), std::move(dst)); });
  }
#endif
  return Status(kUnsupport);
}

Status UnderwaterCorrection2::ProcessVideoTexture(std::shared_ptr<VulkanTexture> src,
                                                  std::shared_ptr<VulkanTexture> dst) {
  if (!backend_) return Status(kUninited);
#if COR_UNDERWATER_VULKAN
  if (auto* vk = dynamic_cast<UnderwaterCorrectionVk*>(backend_.get())) {
    return Guarded([&] { return vk->ProcessVideoTexture(std::move(src), std::move(dst)); });
  }
#endif
  return Status(kUnsupport);
}

}  // namespace rir
