// What the two Vulkan back ends share: their textures, the barriers of their
// recorded passes, the shared-image cache and the submission seam.
//
// Layouts: every image of a back end, and every shared image it is handed,
// is in the GENERAL layout between submissions. Host-written textures are
// moved there once when they are made; storage images likewise; a recorded
// pass returns every image it copies to GENERAL before it ends, so the same
// command buffers can be submitted again after every upload. Shared images
// are expected in GENERAL too (sources with transfer-source usage, the
// destination a storage image).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include <opencv2/core.hpp>

#include "llog/llog.h"
#include "rir/gpu_mem.h"
#include "rir/status.h"
#include "rir/vulkan_command_buffer.h"
#include "rir/vulkan_compute_pipeline.h"
#include "rir/vulkan_device.h"
#include "rir/vulkan_sampler.h"
#include "rir/vulkan_texture.h"

namespace rir::hdrvk {

using TexturePtr = std::shared_ptr<VulkanTexture>;

// Frames refused until a set-up succeeds (-11), and the Mat operations
// refused in shared mode (-3).
inline constexpr const char* kNotReady = "vulkan resources not ready";
inline constexpr const char* kSharedOnly = "Do not call this api in shared mode";

// Whether this machine can share Vulkan images with the back ends: the
// platform's external-memory extension (one file per platform).
bool SharedImagesSupported();

enum class TextureKind {
  kHostSampled,      // linear, host-visible, written in place by the host, sampled
  kHostSampledCopy,  // the same, also the target of copies on the device
  kStorage,          // optimal, device-local storage image, read back through a staging buffer
};

// Makes a texture of the device (already in GENERAL when it succeeds).
Status MakeTexture(const std::shared_ptr<VulkanDevice>& device, TextureKind kind, uint32_t format, int width,
                   int height, TexturePtr& out);

// The linear, clamped, normalised sampler of the shaders.
Status MakeSampler(const std::shared_ptr<VulkanDevice>& device, std::shared_ptr<VulkanSampler>& out);

// Barriers of a recorded pass (every image stays in GENERAL):
// before a dispatch that reads what the host wrote or a copy made;
void RecordReadBarrier(VkCommandBuffer cmd, const TexturePtr& texture);
// before a dispatch that overwrites an image earlier work read or copied;
void RecordWriteBarrier(VkCommandBuffer cmd, const TexturePtr& texture);
// after a dispatch whose result later work or the caller reads.
void RecordWrittenBarrier(VkCommandBuffer cmd, const TexturePtr& texture);
// VulkanTexture::CopyTo with both images back in GENERAL afterwards.
void RecordCopy(VkCommandBuffer cmd, const TexturePtr& from, const TexturePtr& to);
// VulkanTexture::CopyToStageBuffer with the image back in GENERAL afterwards.
void RecordStageCopy(VkCommandBuffer cmd, const TexturePtr& texture);

// Images accepted by SetSharedResource, one key per image.
struct ImageOrder {
  bool operator()(const GpuMem& a, const GpuMem& b) const {
    return a.GetVulkanTexture().get() < b.GetVulkanTexture().get();
  }
};
using SharedImageCache = std::map<GpuMem, TexturePtr, ImageOrder>;

// The image of a shared record, through the cache: a record seen before
// gives its cached image; a new one is checked (an image, and once the back
// end is set up, its size) and cached. mismatch is the size message.
Status AcceptSharedImage(SharedImageCache& cache, const GpuMem& record, bool checkSize, int32_t width,
                         int32_t height, const char* mismatch, TexturePtr& out);

// The failure rule of the back ends: a failed step is logged and its status
// returned at once.
#define HDRVK_TRY(expr)       \
  do {                        \
    rir::Status hdrvk_s = (expr); \
    if (!hdrvk_s.ok()) {      \
      LLOG(ERROR) << hdrvk_s; \
      return hdrvk_s;         \
    }                         \
  } while (0)

// Whether m can take a result of rows x cols as it is (8-bit BGRA, continuous).
bool HoldsFrame(const cv::Mat& m, int rows, int cols);

// The first steps of SetSharedResource: the platform's capability, the
// device (fetched once), the cache emptied beyond eight images, then every
// source record into slots through the cache (resized to the sources).
// changed: a slot, or the number of slots, changed.
Status AcceptSharedSources(std::shared_ptr<VulkanDevice>& device, SharedImageCache& cache,
                           std::vector<TexturePtr>& slots, const std::vector<GpuMem>& sources, bool checkSize,
                           int32_t width, int32_t height, bool& changed);

// Submission and fence wait of the recorded passes, a seam for the tests:
// a submission that failed is never waited for.
class PassRunner {
 public:
  virtual ~PassRunner() = default;

 protected:
  virtual Status submitPass(VulkanCommandBuffer& cmd, bool wait) { return cmd.Submit(wait); }
  virtual void waitPass(VulkanCommandBuffer& cmd) { cmd.Wait(); }
};

}  // namespace rir::hdrvk
