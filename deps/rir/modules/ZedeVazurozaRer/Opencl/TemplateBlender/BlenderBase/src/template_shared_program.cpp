/*
 * Holds the helpers that other kernel texts call. cor_cell finds the four neighbours and fractions
 * of a sample, and the COR_SLERP macro builds one sampler per pixel type on it.
 * kernel_RotationCoord uses the float sampler to read a direction, and getImageIndex gathers the
 * index bits of the neighbours. All of them treat a map as closed horizontally and bounded
 * vertically.
 */
#include "template_programs.h"

namespace cor::opencl_template::programs {

// In cor_cell a and b are the weights of the left column and upper row: x = 2.25, y = 3.5 gives
// 0.75 and 0.5, so the cells weigh 0.375, 0.125, 0.375 and 0.125. A tiny negative x can round up
// to exactly w after wrapping, hence the second check of i. kernel_RotationCoord inverts
// getSphereMap's layout, so its 2π - phi and mapHeight - 1 must change together with that kernel;
// phi = 0 yields X = mapWidth, which the samplers wrap to column 0. getImageIndex ORs four cells
// so that an image present in only one neighbour is still found.
const char* const kShared = R"CLC(
// Cell of a bilinear sample of a w × h image at (x, y): x wraps around the
// width, y is clamped to [0, h - 1].
inline void cor_cell(float x, float y, int w, int h, int* ix, int* iy, int* nx, int* ny,
                     float* a, float* b)
{
  if (x < 0.0f) x = fmod(x, (float)w) + (float)w;
  else if (x >= (float)w) x = fmod(x, (float)w);
  y = clamp(y, 0.0f, (float)(h - 1));
  int i = (int)x;
  if (i >= w) { i = 0; x = 0.0f; }
  *ix = i;
  *iy = (int)y;
  *nx = i + 1 >= w ? i + 1 - w : i + 1;
  *ny = min(*iy + 1, h - 1);
  *a = 1.0f - (x - (float)i);
  *b = 1.0f - (y - (float)*iy);
}

#define COR_SLERP(NAME, T)                                                             \
inline void NAME(__global const T* p, int w, int h, int c, float x, float y, float* r) \
{                                                                                      \
  int ix, iy, nx, ny; float a, b;                                                      \
  cor_cell(x, y, w, h, &ix, &iy, &nx, &ny, &a, &b);                                    \
  const float w00 = a * b, w10 = b - a * b, w01 = a - a * b, w11 = 1.0f - a - b + a * b; \
  const size_t r0 = (size_t)iy * w, r1 = (size_t)ny * w;                               \
  for (int k = 0; k < c; ++k) {                                                        \
    r[k] = w00 * (float)p[(r0 + ix) * c + k] + w10 * (float)p[(r0 + nx) * c + k] +     \
           w01 * (float)p[(r1 + ix) * c + k] + w11 * (float)p[(r1 + nx) * c + k];      \
  }                                                                                    \
}
COR_SLERP(opencl_slerp_floatn, float)
COR_SLERP(opencl_slerp_ucharn, uchar)
COR_SLERP(opencl_slerp_ushortn, ushort)

// Template point (X, Y) turned by the rotation through the direction map.
inline void kernel_RotationCoord(__global const float* sphereMap, __global const float* rotation,
                                 int mapWidth, int mapHeight, float* X, float* Y)
{
  float d[3];
  opencl_slerp_floatn(sphereMap, mapWidth, mapHeight, 3, *X, *Y, d);
  float r0 = rotation[0] * d[0] + rotation[1] * d[1] + rotation[2] * d[2];
  float r1 = rotation[3] * d[0] + rotation[4] * d[1] + rotation[5] * d[2];
  float r2 = rotation[6] * d[0] + rotation[7] * d[1] + rotation[8] * d[2];
  const float n = sqrt(r0 * r0 + r1 * r1 + r2 * r2);
  r0 /= n; r1 /= n; r2 /= n;
  const float theta = acos(clamp(r2, -1.0f, 1.0f));
  const float phi = fmod(atan2(r1, r0) + 2.0f * M_PI_F, 2.0f * M_PI_F);
  *X = (2.0f * M_PI_F - phi) / (2.0f * M_PI_F) * (float)mapWidth;
  *Y = theta / M_PI_F * (float)(mapHeight - 1);
}

// OR of the alpha-index bytes of the four cells around (X, Y).
inline uint getImageIndex(__global const uchar* index, int mapWidth, int mapHeight, float X, float Y)
{
  int ix = (int)X;
  if (X < 0.0f || ix >= mapWidth) {
    float x = X < 0.0f ? fmod(X, (float)mapWidth) + (float)mapWidth : fmod(X, (float)mapWidth);
    ix = (int)x;
    if (ix >= mapWidth) ix = 0;
  }
  const int iy = clamp((int)Y, 0, mapHeight - 1);
  const int nx = ix + 1 >= mapWidth ? 0 : ix + 1;
  const int ny = min(iy + 1, mapHeight - 1);
  return index[iy * mapWidth + ix] | index[iy * mapWidth + nx] | index[ny * mapWidth + ix] |
         index[ny * mapWidth + nx];
}
)CLC";

}  // namespace cor::opencl_template::programs
