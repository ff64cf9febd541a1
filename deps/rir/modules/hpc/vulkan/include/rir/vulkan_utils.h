// Names and sizes of Vulkan values for log lines and buffer sizes.
#pragma once

#include <cstdint>
#include <string>

#include "rir/vulkan_runtime.h"

namespace rir::vulkan_utils {

// The result's enumerator name without "VK_"; "UNKNOWN_ERROR" for 0 and any
// code outside the table.
std::string VkResultName(int32_t result);
// "OTHER", "INTEGRATED_GPU", "DISCRETE_GPU", "VIRTUAL_GPU"; "UNKNOWN_DEVICE_TYPE" else.
std::string DeviceTypeName(int32_t type);
// The format's enumerator name without "VK_FORMAT_" for the 8-bit formats;
// "unknow format:<value>" for the others.
std::string FormatName(int32_t format);
// "SAMPLED_IMAGE", ...; "unknow description type:<value>" for the others.
std::string DescriptorTypeName(int32_t type);
// Bytes per pixel; 0 and an E line "unsupport format:<value>" for formats
// outside the table.
uint32_t FormatBytes(int32_t format);
// Vulkan format of an OpenCV type code; 0 and an E line for other types.
int32_t ConvertOpencvImageType(int32_t cv_type);

}  // namespace rir::vulkan_utils
