#include "programs.h"

namespace cor::opencl_color_adjustment {

// kernel_getBGRAlpha: a column's ramp does not depend on the work-item's row,
// so each work-item computes its column's averaged means and stores its own
// row of both lenses (the same output as one work-item writing the column).
const char kGainProgram[] = R"CLC(
__kernel void kernel_getBGRAlphaVect(__global const float* leftMeans,
                                     __global const float* rightMeans,
                                     __global float* leftBGRAlpha, __global float* rightBGRAlpha,
                                     int leftIndex, int rightIndex, int sx0, int ex0, int sx1,
                                     int ex1, float addYaw, int size, int width, int height,
                                     int meanWidth, int meanHeight) {
  const int y = get_global_id(1);
  if (get_global_id(0) != 0 || y >= height) return;
  float3 L = (float3)(0.0f), R = (float3)(0.0f);
  int count = 0;
  for (int r = max(0, y - 8); r <= min(height - 1, y + 8); ++r) {
    L += vload3(r * meanWidth + rightIndex, leftMeans);
    R += vload3(r * meanWidth + leftIndex, rightMeans);
    ++count;
  }
  L /= (float)count;
  R /= (float)count;
  float3 M = (L + R) * 0.5f;
  M = select(M, (float3)(1.0f), M <= (float3)(0.0f));
  const float3 g0 = L / M;
  const float3 g1 = R / M;
  const float step = (float)(180 / size);
  for (int x = sx1; x >= ex1; --x) {
    const float f = (float)(x - sx1) * addYaw / step;
    const int xx = x >= width ? x - width : x;
    vstore3((float3)(1.0f) + f * ((float3)(1.0f) - g1), y * width + xx, rightBGRAlpha);
  }
  for (int x = sx0; x <= ex0; ++x) {
    const float f = (float)(x - sx0) * addYaw / step;
    const int xx = x >= width ? x - width : x;
    vstore3((float3)(1.0f) + f * (g0 - (float3)(1.0f)), y * width + xx, leftBGRAlpha);
  }
}

__kernel void kernel_getBGRAlpha(__global const float* leftMeans, __global const float* rightMeans,
                                 __global float* BGRAlpha, int topIndex, int bottomIndex,
                                 int width, int height, int meanWidth) {
  const int x = get_global_id(0);
  const int y = get_global_id(1);
  if (x >= width || y >= height) return;
  float3 L = (float3)(0.0f), R = (float3)(0.0f);
  for (int c = x - 10; c <= x + 10; ++c) {
    const int cc = (c + width) % width;
    L += vload3(cc * meanWidth, leftMeans);
    R += vload3(cc * meanWidth, rightMeans);
  }
  L /= 21.0f;
  R /= 21.0f;
  float3 M = (L + R) * 0.5f;
  M = select(M, (float3)(1.0f), M <= (float3)(0.0f));
  const float3 gTop = 4.0f * ((float3)(1.0f) - L / M) / (float)height;
  const float3 gBottom = 4.0f * ((float3)(1.0f) - R / M) / (float)height;
  const int quarter = height / 4;
  const int t = max(0, y - quarter);
  const int b = max(0, height - 1 - y - quarter);
  const float3 top = fmax((float3)(1.0f) + (float)t * gTop, (float3)(0.0f));
  const float3 bottom = fmax((float3)(1.0f) + (float)b * gBottom, (float3)(0.0f));
  const int plane = width * height;
  vstore3(top, topIndex * plane + y * width + x, BGRAlpha);
  vstore3(bottom, bottomIndex * plane + y * width + x, BGRAlpha);
}
)CLC";

}  // namespace cor::opencl_color_adjustment
