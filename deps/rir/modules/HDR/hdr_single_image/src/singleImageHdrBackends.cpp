/*
 * Holds the table of compiled-in back ends and the functions that create them. Build switches
 * decide which rows exist, and the row order is the order of preference for the automatic choice.
 * Each row pairs an availability test with a maker, so a device can be tested without creating a
 * back end.
 */
#include "singleImageHdrBackends.h"

#include "singleImageHdrCpu.h"
#if COR_HDR_VULKAN || COR_HDR_OPENCL || COR_HDR_CUDA
#include "rir/gpu_availability.h"
#endif
#if COR_HDR_CUDA
#include "SingleImageHdrCuda.h"
#endif
#if COR_HDR_OPENCL
#include "singleImageHdrCl.h"
#endif
#if COR_HDR_VULKAN
#include "SingleImageHdrVulkanV2.h"
#include "singleImageHdrVulkan.h"
#endif

namespace rir::hdr {

namespace {

bool always() { return true; }

std::shared_ptr<singleImageHdrBase> makeCpu(int32_t version) {
  return std::make_shared<singleImageHdrCpu>(version);
}

#if COR_HDR_CUDA
// Null for other versions makes open answer kUnsupport; the row's firstVersionOnly flag says the
// same before the maker is called.
std::shared_ptr<singleImageHdrBase> makeCuda(int32_t version) {
  if (version != 1) return nullptr;
  return std::make_shared<SingleImageHdrCuda>();
}
#endif

#if COR_HDR_OPENCL
std::shared_ptr<singleImageHdrBase> makeOpenCl(int32_t version) {
  if (version != 1) return nullptr;
  return std::make_shared<singleImageHdrCl>();
}
#endif

#if COR_HDR_VULKAN
std::shared_ptr<singleImageHdrBase> makeVulkan(int32_t version) {
  if (version == 1) return std::make_shared<singleImageHdrVulkan>();
  return std::make_shared<SingleImageHdrVulkanV2>();
}
#endif

}  // namespace

const std::vector<BackendEntry>& Backends() {
  // Vulkan first (both versions), then CUDA and OpenCL (first version only),
  // then the CPU, which is always there and always last.
  static const std::vector<BackendEntry> table = {
#if COR_HDR_VULKAN
      {kComputeVulkan, &IsVulkanAvailable, false, &makeVulkan},
#endif
#if COR_HDR_CUDA
      {kComputeCuda, &IsCudaAvailable, true, &makeCuda},
#endif
#if COR_HDR_OPENCL
      {kComputeOpenCL, &IsOpencl2Available, true, &makeOpenCl},
#endif
      {kComputeCpu, &always, false, &makeCpu},
  };
  return table;
}

// The pointer refers to the static table and stays valid while the program runs. Availability is
// not tested here.
const BackendEntry* FindBackend(ComputeType type) {
  for (const BackendEntry& e : Backends()) {
    if (e.type == type) return &e;
  }
  return nullptr;
}

}  // namespace rir::hdr
