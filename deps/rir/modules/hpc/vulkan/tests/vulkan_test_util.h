// Helpers of the Vulkan tests.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "rir/vulkan_device.h"

namespace vktest {

// The default device; fails the current test when there is none.
std::shared_ptr<rir::VulkanDevice> Device();

// Runs spirv-val on the words; true when it accepts them. *output gets what it printed.
bool SpirvValAccepts(const std::vector<uint32_t>& words, std::string* output);

// Text the validation layer has reported since the last call that consumed it.
std::string TakeValidationReport();
// Whether the validation layer's report is captured by this test program.
bool ValidationCaptured();

}  // namespace vktest
