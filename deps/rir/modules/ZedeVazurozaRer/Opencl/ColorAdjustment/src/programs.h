// OpenCL C program texts of the colour adjustment kernels, one per source file.
#pragma once

namespace cor::opencl_color_adjustment {

extern const char kMaskProgram[];      // kernel_getMaskFromAlpha
extern const char kMeanProgram[];      // the paired window means
extern const char kGainProgram[];      // kernel_getBGRAlphaVect, kernel_getBGRAlpha
extern const char kSamplingProgram[];  // rotation map, remaps, compensation factors

}  // namespace cor::opencl_color_adjustment
