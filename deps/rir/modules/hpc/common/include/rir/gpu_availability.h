// Whether each GPU back end can work on this machine. Any thread may ask.
// Each device layer defines its own queries (opencl/, vulkan/, cuda/).
#pragma once

#include <string>
#include <vector>

namespace rir {

bool IsOpencl2Available();
bool isOpencl2Avaliable();
// Throws rir::CLException when the OpenCL device cannot be created.
bool IsOpenclGlShareAvailable();
bool isOpenclGlShareSupported();

bool IsCudaAvailable();

bool IsVulkanAvailable();
bool IsVulkanExternalMemorySupported();

// Pieces between separators, left to right; an empty piece between adjacent
// separators and before a leading one; the last piece only when not empty.
std::vector<std::string> SplitString(const std::string& text, const std::string& separator);

}  // namespace rir
