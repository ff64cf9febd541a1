// GLSL source text to SPIR-V (shaderc) and to a Vulkan shader module.
#pragma once

#include <cstdint>
#include <vector>

#include "rir/status.h"
#include "rir/vulkan_runtime.h"

namespace rir {

class VulkanShader {
 public:
  // shaderc's value for compute shaders.
  static constexpr int32_t kComputeShaderKind = 2;

  // Compiles zero-terminated GLSL of the given shaderc kind; true when `spirv`
  // holds the binary. Logs "compile shader error:" and the compiler's message.
  static bool CompileShader(const char* source, int32_t kind, std::vector<uint32_t>& spirv);
  // Compiles and creates the module (owned by the caller).
  static rir::Status CreateShaderModule(VkDevice device, const char* source, int32_t kind, VkShaderModule* module);
};

}  // namespace rir
