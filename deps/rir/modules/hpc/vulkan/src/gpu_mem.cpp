/*
 * Wraps either an OpenGL texture or a Vulkan texture in one copyable value. The OpenGL side is
 * only a name, a target and two size values, and nothing here deletes that texture; the Vulkan
 * side is shared through its shared_ptr. createClMem attaches an OpenCL image to an OpenGL texture
 * on request, and from then on copies, assignment and the destructor keep one OpenCL reference per
 * object.
 */
#include "rir/gpu_mem.h"

#include "rir/opencl_core.h"

namespace rir {

GpuMem::GpuMem(uint32_t name, uint32_t target, int32_t first, int32_t second)
    : kind(kOpenGLTexture), texture_name(name), texture_target(target), value0(first), value1(second) {}

GpuMem::GpuMem(std::shared_ptr<VulkanTexture> texture) : kind(kVulkanTexture), vulkan_texture(std::move(texture)) {}

namespace {

void retainImage(cl_mem image) {
  if (!image) return;
  try {
    clRetainMemObject(image);
  } catch (const CLException&) {
  }
}

void releaseImage(cl_mem image) {
  if (!image) return;
  try {
    // Runs from the destructor, where an escaping exception would end the process, so a failed
    // release is dropped.
    clReleaseMemObject(image);
  } catch (const CLException&) {
  }
}

}  // namespace

GpuMem::GpuMem(const GpuMem& other)
    : kind(other.kind),
      texture_name(other.texture_name),
      texture_target(other.texture_target),
      value0(other.value0),
      value1(other.value1),
      cl_image(other.cl_image),
      vulkan_texture(other.vulkan_texture) {
  retainImage(cl_image);
}

GpuMem& GpuMem::operator=(const GpuMem& other) {
  if (this == &other) return *this;
  // Retaining before releasing keeps the count from dipping when both objects already hold the
  // same image.
  retainImage(other.cl_image);
  releaseImage(cl_image);
  kind = other.kind;
  texture_name = other.texture_name;
  texture_target = other.texture_target;
  value0 = other.value0;
  value1 = other.value1;
  cl_image = other.cl_image;
  vulkan_texture = other.vulkan_texture;
  return *this;
}

GpuMem::~GpuMem() { releaseImage(cl_image); }

int32_t GpuMem::createClMem(void* context, uint64_t flags) const {
  // Repeat calls keep the first image, whatever context or flags they pass; a Vulkan texture also
  // returns 0 but gets no image.
  if (kind != kOpenGLTexture || cl_image) return 0;
  cl_int err = CL_SUCCESS;
  cl_mem made = nullptr;
  try {
    made = clCreateFromGLTexture(static_cast<cl_context>(context), static_cast<cl_mem_flags>(flags),
                                 texture_target, 0, texture_name, &err);
  } catch (const CLException&) {
    err = CL_INVALID_OPERATION;
  }
  // Success with a null handle counts as a failure, so cl_image is set only to a real image.
  if (err == CL_SUCCESS && !made) err = CL_INVALID_OPERATION;
  if (err != CL_SUCCESS) {
    releaseImage(made);
    return err;
  }
  cl_image = made;
  return 0;
}

std::shared_ptr<VulkanTexture> GpuMem::GetVulkanTexture() const {
  return kind == kVulkanTexture ? vulkan_texture : nullptr;
}

namespace {

// Without the clamp a size of -1 would turn into 4294967295.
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
