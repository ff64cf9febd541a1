// Platform seam of the adapter inventory: the DXGI adapters with their
// Direct3D feature levels and, for an AMD first adapter, the AMF caps.
#pragma once

#include <vector>

#include "av_toolbox/hwaccel_util.h"

namespace cor {
namespace platform {

// Adapters in DXGI order (at most four); empty where the platform has none.
std::vector<GPUDeviceInfo> EnumerateGpuAdapters(bool only_with_output);
std::vector<AMFCodecCap> QueryAmfCodecCaps();

}  // namespace platform
}  // namespace cor
