/*
 * Drives several lenses by keeping one renderer per lens and forwarding each call to it. The
 * factory picks the variant for a platform, and the constructor fills renderers_, whose index is
 * the lens number. Lenses and the shared gyro are set before maps are asked for. A slot can be
 * empty when its renderer could not be made, so calls check slots before using them.
 */
#include "steadix/steadixPro.h"

#include "llog/llog.h"
#include "steadix/steadix_cuda.h"
#include "steadix/steadix_vulkan.h"

namespace steadix {

std::shared_ptr<SteadixRenderProImpl> SteadixRenderProImpl::create(int lensCount, int platform) {
  // Back ends of other platforms add their variants here.
  switch (platform) {
#if COR_WITH_CUDA
    case kPlatformCuda:
      // Availability is tested before construction, so a missing device yields a null result and a
      // log line instead of an object with empty slots.
      if (cuda::DeviceAvailable()) return std::make_shared<SteadixRenderPro_CUDA>(lensCount);
      break;
#endif
    case kPlatformCpu:
      return std::make_shared<SteadixRenderPro_CPU>(lensCount);
    case kPlatformOpenCL2:
      return std::make_shared<SteadixRenderPro_OPENCL2>(lensCount);
    case kPlatformVulkan:
      // The renderer made here serves only as a probe and is dropped at once; the constructor
      // makes the ones that are kept.
      if (vulkan::MakeRender()) return std::make_shared<SteadixRenderPro_VULKAN>(lensCount);
      break;
    default:
      break;
  }
  LLOG(ERROR) << "unsupport platform:" << platform;
  return nullptr;
}

std::shared_ptr<SteadixRenderProImpl> CreateRenderPro(int lensCount, int platform) {
  return SteadixRenderProImpl::create(lensCount, platform);
}

SteadixRenderProImpl::SteadixRenderProImpl(int lensCount, int platform) : platform_(platform) {
  // A null renderer is stored too, which keeps index i equal to lens i. A count of zero or less
  // leaves the list empty.
  for (int i = 0; i < lensCount; ++i) renderers_.push_back(SteadixRenderBase::create(platform));
}

bool SteadixRenderProImpl::HasLens(int lens) const {
  // The range test must come first, since it guards the index into renderers_.
  if (lens >= 0 && lens < LensCount() && renderers_[lens]) return true;
  LLOG(VERBOSE) << "steadix: no lens " << lens << " (lens count " << LensCount() << ")";
  return false;
}

bool SteadixRenderProImpl::HasMapsForAllLenses(size_t maps) const {
  // Spare maps are accepted and left alone: 3 maps for 2 lenses pass, 1 map does not.
  if (maps >= renderers_.size()) return true;
  LLOG(VERBOSE) << "steadix: " << maps << " maps for " << renderers_.size()
                << " lenses, nothing written";
  return false;
}

void SteadixRenderProImpl::InitLenses(const std::vector<std::shared_ptr<FisheyeModel>>& models,
                                      const float* rotation, int cubeSize, float cubeFocal) {
  bool complete = models.size() >= renderers_.size();
  // Everything is checked before the first InitLens, so a gap leaves all lenses as they were
  // rather than half of them changed. Starting from the size test also keeps models[i] in range;
  // surplus models are ignored.
  for (size_t i = 0; complete && i < renderers_.size(); ++i) complete = models[i] && renderers_[i];
  if (!complete) {
    LLOG(VERBOSE) << "steadix: " << models.size() << " lens models for " << renderers_.size()
                  << " lenses, nothing initialised";
    return;
  }
  for (size_t i = 0; i < renderers_.size(); ++i) {
    renderers_[i]->InitLens(*models[i], rotation, cubeSize, cubeFocal);
  }
}

void SteadixRenderProImpl::InitLenses(const std::string& offset, const float* rotation,
                                      int cubeSize, float cubeFocal) {
  std::vector<std::shared_ptr<FisheyeModel>> models;
  ParseFisheyeModels(offset, models);
  // Too few parsed models end in the same refusal as a short list passed directly.
  InitLenses(models, rotation, cubeSize, cubeFocal);
}

void SteadixRenderProImpl::SetSharedResource(const std::shared_ptr<GyroStabilizer>& gyro) {
  for (auto& r : renderers_) {
    // All lenses share ownership of one gyro, so their maps follow the same motion record.
    if (r) r->SetSharedResource(gyro);
  }
}

void SteadixRenderProImpl::ComputeMaps(cv::OutputArray map, const float* r_w_f0,
                                       const float* r_m_i, int lens, double time, double sweep,
                                       bool horizontal) {
  if (!HasLens(lens)) return;
  renderers_[lens]->ComputeMap(map, r_w_f0, r_m_i, time, sweep, horizontal);
}

void SteadixRenderProImpl::ComputeAllMaps(std::vector<cv::Mat>& maps, const float* r_w_f0,
                                          const float* r_m_i, double time, double sweep,
                                          bool horizontal) {
  if (!HasMapsForAllLenses(maps.size())) return;
  for (int j = 0; j < LensCount(); ++j) {
    // An empty slot is logged and its map left untouched, while the other lenses are still
    // computed.
    if (HasLens(j)) renderers_[j]->ComputeMap(maps[j], r_w_f0, r_m_i, time, sweep, horizontal);
  }
}

}  // namespace steadix
