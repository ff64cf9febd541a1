// A handle to an image that already lives on the graphics card: an OpenGL
// texture (kind 0) or a Vulkan texture (kind 5), handed to image algorithms
// without a trip through host memory.
#pragma once

#include <cstdint>
#include <memory>

#include "rir/vulkan_texture.h"

typedef struct _cl_mem* cl_mem;

namespace rir {

struct GpuMem {
  enum Kind : int32_t { kOpenGLTexture = 0, kVulkanTexture = 5 };

  GpuMem() = default;
  // An OpenGL texture with the two values carried beside it: its width and
  // height in pixels.
  GpuMem(uint32_t texture_name, uint32_t texture_target, int32_t value0 = 0, int32_t value1 = 0);
  // A Vulkan texture, shared.
  explicit GpuMem(std::shared_ptr<VulkanTexture> texture);
  // The OpenCL image over an OpenGL texture belongs to the record: a copy
  // holds its own reference, and the last one releases it.
  GpuMem(const GpuMem& other);
  GpuMem& operator=(const GpuMem& other);
  ~GpuMem();

  // For an OpenGL texture without its OpenCL image yet: makes it on the
  // context with the access flags (clCreateFromGLTexture, mip level 0).
  // 0 when there is nothing to make or it was made, else the OpenCL code
  // (the image stays null; a runtime without the entry point gives
  // CL_INVALID_OPERATION).
  int32_t createClMem(void* context, uint64_t flags) const;

  std::shared_ptr<VulkanTexture> GetVulkanTexture() const;
  // Size of the image: the Vulkan texture's, or for an OpenGL texture the two
  // values carried with it (0 for a negative one).
  uint32_t Width() const;
  uint32_t Height() const;

  int32_t kind = kOpenGLTexture;
  uint32_t texture_name = 0;
  uint32_t texture_target = 0;
  int32_t value0 = 0;
  int32_t value1 = 0;
  // Filled by the OpenCL back end with the image it creates from the texture
  // (also through a const record: the image is a cache of the texture).
  mutable cl_mem cl_image = nullptr;
  std::shared_ptr<VulkanTexture> vulkan_texture;
};

}  // namespace rir
