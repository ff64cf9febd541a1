// The one report of a failed Vulkan call: an E line
// "vulkan error <result> :<name> <text>" under the caller's file and line,
// and a status -60 "<name> <text>".
#pragma once

#include "llog/llog.h"
#include "rir/status.h"
#include "rir/vulkan_utils.h"

namespace rir::vulkan_internal {

inline rir::Status VulkanFailure(const char* file, const char* function, int line, VkResult result,
                                 const char* text) {
  const std::string name = rir::vulkan_utils::VkResultName(static_cast<int32_t>(result));
  LogMessage(file, function, line, LLOG_ERROR).stream()
      << "vulkan error " << static_cast<int32_t>(result) << " :" << name << " " << text;
  return rir::Status(rir::kVulkanError, name + " " + text);
}

}  // namespace rir::vulkan_internal

#define RIR_VULKAN_FAILURE(result, text) \
  ::rir::vulkan_internal::VulkanFailure(LLOG_FILE, __func__, __LINE__, (result), (text))
