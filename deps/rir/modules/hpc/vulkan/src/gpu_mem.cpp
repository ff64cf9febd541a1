#include "rir/gpu_mem.h"

namespace rir {

GpuMem::GpuMem(uint32_t name, uint32_t target, int32_t first, int32_t second)
    : kind(kOpenGLTexture), texture_name(name), texture_target(target), value0(first), value1(second) {}

GpuMem::GpuMem(std::shared_ptr<VulkanTexture> texture) : kind(kVulkanTexture), vulkan_texture(std::move(texture)) {}

std::shared_ptr<VulkanTexture> GpuMem::GetVulkanTexture() const {
  return kind == kVulkanTexture ? vulkan_texture : nullptr;
}

namespace {

uint32_t glSize(int32_t value) { return value > 0 ? static_cast<uint32_t>(value) : 0u; }

}  // namespace

uint32_t GpuMem::Width() const {
  if (kind == kOpenGLTexture) return glSize(value0);
  return vulkan_texture ? vulkan_texture->Width() : 0;
}

uint32_t GpuMem::Height() const {
  if (kind == kOpenGLTexture) return glSize(value1);
  return vulkan_texture ? vulkan_texture->Height() : 0;
}

}  // namespace rir
