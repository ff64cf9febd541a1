// OpenCL C texts of the template blender's kernels.
#pragma once

#include <string>

namespace cor::opencl_template::programs {

// The bilinear samplers, the template-point rotation and the alpha-index
// look-up that every kernel text starts with.
extern const char* const kShared;
// Direction map, lens maps, map corrections, weights, alpha index, VR180 mask
// (the lens table's text is put in front of it).
extern const char* const kMaps;
// Panorama, gain, logo, stacked stereo, side-by-side and cube blends.
extern const char* const kBlends;

}  // namespace cor::opencl_template::programs
