/*
 * Turns shader source text into a Vulkan shader module by compiling it to SPIR-V in memory with
 * shaderc. CreateShaderModule runs CompileShader and passes the words on to the device; a failure
 * of either step is logged and returned as a status.
 */
#include "rir/vulkan_shader.h"

#include <shaderc/shaderc.h>

#include <cstring>

#include "llog/llog.h"
#include "rir/vulkan_utils.h"

namespace rir {

// The entry point is main. A null source is compiled as empty text, and a failure returns false
// with spirv unchanged.
bool VulkanShader::CompileShader(const char* source, int32_t kind, std::vector<uint32_t>& spirv) {
  shaderc_compiler_t compiler = shaderc_compiler_initialize();
  shaderc_compile_options_t options = shaderc_compile_options_initialize();
  const size_t length = source != nullptr ? std::strlen(source) : 0;
  shaderc_compilation_result_t result =
      compiler != nullptr ? shaderc_compile_into_spv(compiler, source != nullptr ? source : "", length,
                                                     static_cast<shaderc_shader_kind>(kind), "shader_spv", "main",
                                                     options)
                          : nullptr;
  bool ok = false;
  if (result == nullptr || shaderc_result_get_compilation_status(result) != shaderc_compilation_status_success) {
    // The message belongs to the result, so it is logged before the release below.
    const char* message = result != nullptr ? shaderc_result_get_error_message(result) : nullptr;
    LLOG(ERROR) << "compile shader error:" << (message != nullptr ? message : "");
  } else {
    const size_t bytes = shaderc_result_get_length(result);
    // shaderc reports bytes while SPIR-V is made of 32-bit words: 1200 bytes become 300 elements.
    spirv.resize(bytes / 4);
    if (!spirv.empty()) std::memcpy(spirv.data(), shaderc_result_get_bytes(result), spirv.size() * 4);
    ok = true;
  }
  if (result != nullptr) shaderc_result_release(result);
  if (options != nullptr) shaderc_compile_options_release(options);
  if (compiler != nullptr) shaderc_compiler_release(compiler);
  return ok;
}

// The caller owns the module and must destroy it. If compiling fails, *module is not written.
rir::Status VulkanShader::CreateShaderModule(VkDevice device, const char* source, int32_t kind,
                                             VkShaderModule* module) {
  std::vector<uint32_t> spirv;
  if (!CompileShader(source, kind, spirv)) return rir::Status(rir::kVulkanError, "compile shader fail");
  VkShaderModuleCreateInfo info{};
  info.sType = VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO;
  // Vulkan wants bytes here, so 300 words give 1200.
  info.codeSize = spirv.size() * sizeof(uint32_t);
  info.pCode = spirv.data();
  VkResult result = vkCreateShaderModule(device, &info, nullptr, module);
  if (result != VK_SUCCESS) {
    *module = VK_NULL_HANDLE;
    const std::string name = vulkan_utils::VkResultName(result);
    LLOG(ERROR) << "vulkan error " << static_cast<int32_t>(result) << " :" << name << " vkCreateShaderModule failed";
    return rir::Status(rir::kVulkanError, name + " vkCreateShaderModule failed");
  }
  return rir::Status();
}

}  // namespace rir
