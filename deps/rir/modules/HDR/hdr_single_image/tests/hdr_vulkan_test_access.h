// The two Vulkan back ends with their state in reach, and a seam on their
// submissions: a chosen submission fails as a refused vkQueueSubmit would,
// and a wait on the fence of a submission that did not happen is counted
// instead of hanging.
#pragma once

#include <algorithm>
#include <vector>

#include "SingleImageHdrVulkanV2.h"
#include "singleImageHdrVulkan.h"

namespace rir {

template <class Backend>
class HdrVulkanSeam : public Backend {
 public:
  int failSubmitAt = 0;   // 1-based number of the submission that fails (0: none)
  int submits = 0;
  int waits = 0;
  int waitsOnFailed = 0;  // waits on a fence whose submission failed

 protected:
  Status submitPass(VulkanCommandBuffer& cmd, bool wait) override {
    failed_.erase(std::remove(failed_.begin(), failed_.end(), &cmd), failed_.end());
    if (++submits == failSubmitAt) {
      failed_.push_back(&cmd);
      return Status(kVulkanError, "VK_ERROR_DEVICE_LOST vkQueueSubmit failed!");
    }
    return Backend::submitPass(cmd, wait);
  }
  void waitPass(VulkanCommandBuffer& cmd) override {
    waits++;
    if (std::find(failed_.begin(), failed_.end(), &cmd) != failed_.end()) {
      waitsOnFailed++;
      return;
    }
    Backend::waitPass(cmd);
  }

 private:
  std::vector<VulkanCommandBuffer*> failed_;
};

class HdrVulkanProbe : public HdrVulkanSeam<singleImageHdrVulkan> {
 public:
  using singleImageHdrBase::effectWeight_;
  using singleImageHdrBase::enableSkin_;
  using singleImageHdrBase::enhancedLum_;
  using singleImageHdrBase::grayLevels_;
  using singleImageHdrBase::height_;
  using singleImageHdrBase::skinConf_;
  using singleImageHdrBase::smallHeight_;
  using singleImageHdrBase::smallWidth_;
  using singleImageHdrBase::width_;
  using singleImageHdrBase::toBgraAndGray;
  using singleImageHdrVulkan::enhanceSync;
  using singleImageHdrVulkan::enhanceTexture_;
  using singleImageHdrVulkan::frameCount_;
  using singleImageHdrVulkan::grayCommands_;
  using singleImageHdrVulkan::grayTextures_;
  using singleImageHdrVulkan::hdrCommands_;
  using singleImageHdrVulkan::hdrPipelines_;
  using singleImageHdrVulkan::outTexture_;
  using singleImageHdrVulkan::pendingBgra_;
  using singleImageHdrVulkan::resourcesReady_;
  using singleImageHdrVulkan::sharedSrcTextures_;
  using singleImageHdrVulkan::sharedTextureCache_;
  using singleImageHdrVulkan::srcTextures_;
};

class HdrVulkanV2Probe : public HdrVulkanSeam<SingleImageHdrVulkanV2> {
 public:
  using singleImageHdrBase::enhancedLum_;
  using singleImageHdrBase::grayLevels_;
  using singleImageHdrBase::height_;
  using singleImageHdrBase::initV2Tables;
  using singleImageHdrBase::smallHeight_;
  using singleImageHdrBase::smallWidth_;
  using singleImageHdrBase::width_;
  using SingleImageHdrVulkanV2::currentPackage_;
  using SingleImageHdrVulkanV2::pendingPackage_;
  using SingleImageHdrVulkanV2::sharedDstTexture_;
  using SingleImageHdrVulkanV2::sharedSrcTextures_;
  using SingleImageHdrVulkanV2::sharedTextureCache_;
  using SingleImageHdrVulkanV2::taskPackages_;
};

}  // namespace rir
