/*
 * OpenCL C text that turns float weights into a byte mask of 0 or 255.
 */
#include "programs.h"

namespace cor::opencl_color_adjustment {

// NaN compares false and gives 0; work-items beyond width or height write nothing.
const char kMaskProgram[] = R"CLC(
__kernel void kernel_getMaskFromAlpha(__global const float* alpha, __global uchar* mask,
                                      int width, int height) {
  const int x = get_global_id(0);
  const int y = get_global_id(1);
  if (x >= width || y >= height) return;
  const int i = y * width + x;
  mask[i] = alpha[i] > 0.0f ? (uchar)255 : (uchar)0;
}
)CLC";

}  // namespace cor::opencl_color_adjustment
