// Windows: the device shares its images through Win32 handles (either
// extension of the pair).
#include "rir/gpu_availability.h"
#include "singleImageHdrVulkanCommon.h"

namespace rir::hdrvk {

bool SharedImagesSupported() { return IsVulkanExternalMemorySupported(); }

}  // namespace rir::hdrvk
