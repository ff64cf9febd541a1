#include "programs.h"

namespace cor::opencl_color_adjustment {

// Samplers: columns wrap, rows clamp (a position that is not finite reads element 0); n = 1
// to 4 channels (other n write nothing).
const char kSamplingProgram[] = R"CLC(
#define COR_SLERP(NAME, T)                                                                  \
  inline void NAME(__global const T* src, int width, int height, float x, float y, int n,   \
                   float* out) {                                                            \
    if (n < 1 || n > 4) return;                                                             \
    const float w = (float)width;                                                           \
    if (!isfinite(x)) x = 0.0f; /* never read outside the source */                          \
    if (!isfinite(y)) y = 0.0f;                                                               \
    if (x < 0.0f) x = fmod(x, w) + w;                                                       \
    else if (x >= w) x = fmod(x, w);                                                        \
    if (x >= w) x = 0.0f;                                                                   \
    y = clamp(y, 0.0f, (float)(height - 1));                                                \
    const int ix = (int)x;                                                                  \
    const int iy = (int)y;                                                                  \
    const int nx = ix + 1 >= width ? 0 : ix + 1;                                            \
    const int ny = min(iy + 1, height - 1);                                                 \
    const float ratioX = 1.0f - (x - (float)ix);                                            \
    const float ratioY = 1.0f - (y - (float)iy);                                            \
    const float ratio0 = ratioX * ratioY;                                                   \
    const float ratio1 = ratioY - ratio0;                                                   \
    const float ratio2 = ratioX - ratio0;                                                   \
    const float ratio3 = 1.0f - ratioX - ratioY + ratio0;                                   \
    const int p0 = (iy * width + ix) * n, p1 = (iy * width + nx) * n;                       \
    const int p2 = (ny * width + ix) * n, p3 = (ny * width + nx) * n;                       \
    for (int c = 0; c < n; ++c) {                                                           \
      out[c] = ratio0 * (float)src[p0 + c] + ratio1 * (float)src[p1 + c] +                  \
               ratio2 * (float)src[p2 + c] + ratio3 * (float)src[p3 + c];                   \
    }                                                                                       \
  }

COR_SLERP(slerp10_floatn, float)

__kernel void kernel_getRotMap(__global float* map, __global const float* sphereMap,
                               __global const float* rotation, int outWidth, int outHeight,
                               int mapWidth, int mapHeight) {
  const int x = get_global_id(0);
  const int y = get_global_id(1);
  if (x >= outWidth || y >= outHeight) return;
  float v[3];
  slerp10_floatn(sphereMap, mapWidth, mapHeight, (float)x, (float)y, 3, v);
  float3 r = (float3)(rotation[0] * v[0] + rotation[1] * v[1] + rotation[2] * v[2],
                      rotation[3] * v[0] + rotation[4] * v[1] + rotation[5] * v[2],
                      rotation[6] * v[0] + rotation[7] * v[1] + rotation[8] * v[2]);
  r /= sqrt(r.x * r.x + r.y * r.y + r.z * r.z);
  const float twoPi = 2.0f * M_PI_F;
  const float theta = acos(r.z);
  const float phi = fmod(atan2(r.y, r.x) + twoPi, twoPi);
  const int i = y * outWidth + x;
  map[2 * i] = (twoPi - phi) / twoPi * (float)mapWidth;
  map[2 * i + 1] = theta / M_PI_F * (float)(mapHeight - 1);
}

__kernel void kernel_MulCompensate(__global float* bgrAlpha, __global const float* compensation,
                                   int outWidth, int outHeight) {
  const int x = get_global_id(0);
  const int y = get_global_id(1);
  if (x >= outWidth || y >= outHeight) return;
  const int i = y * outWidth + x;
  vstore3(vload3(i, bgrAlpha) * compensation[i], i, bgrAlpha);
}

COR_SLERP(slerp00_ucharn, uchar)

// Source position of output pixel (x, y): the map entry itself when the map
// has the output's size, else the map interpolated at the scaled position.
inline float2 mapPosition(__global const float* map, int x, int y, int outWidth, int outHeight,
                          int mapWidth, int mapHeight) {
  if (mapWidth == outWidth && mapHeight == outHeight) {
    return vload2(y * mapWidth + x, map);
  }
  float p[2];
  slerp10_floatn(map, mapWidth, mapHeight, (float)(x * mapWidth) / (float)outWidth,
                 (float)(y * mapHeight) / (float)outHeight, 2, p);
  return (float2)(p[0], p[1]);
}

inline void remapUchar(__global const uchar* in, __global uchar* out, __global const float* map,
                       int inWidth, int inHeight, int cn, int outWidth, int outHeight,
                       int mapWidth, int mapHeight, int x, int y) {
  if (cn < 1 || cn > 4) return;
  const float2 p = mapPosition(map, x, y, outWidth, outHeight, mapWidth, mapHeight);
  float v[4];
  slerp00_ucharn(in, inWidth, inHeight, p.x * (float)inWidth, p.y * (float)inHeight, cn, v);
  const int o = (y * outWidth + x) * cn;
  for (int c = 0; c < cn; ++c) out[o + c] = convert_uchar_sat(v[c] + 0.5f);
}

// kernel_getImage and kernel_getImage_uchar are the same 8-bit remap.
#define COR_REMAP_UCHAR(NAME)                                                                \
  __kernel void NAME(__global const uchar* in, __global uchar* out, __global const float* map, \
                     int inWidth, int inHeight, int cn, int outWidth, int outHeight,          \
                     int mapWidth, int mapHeight) {                                           \
    const int x = get_global_id(0);                                                           \
    const int y = get_global_id(1);                                                           \
    if (x >= outWidth || y >= outHeight) return;                                              \
    remapUchar(in, out, map, inWidth, inHeight, cn, outWidth, outHeight, mapWidth, mapHeight, \
               x, y);                                                                         \
  }

COR_REMAP_UCHAR(kernel_getImage_uchar)

__kernel void kernel_getImage_float(__global const float* in, __global float* out,
                                    __global const float* map, int inWidth, int inHeight, int cn,
                                    int outWidth, int outHeight, int mapWidth, int mapHeight) {
  const int x = get_global_id(0);
  const int y = get_global_id(1);
  if (x >= outWidth || y >= outHeight || cn < 1 || cn > 3) return;
  const float2 p = mapPosition(map, x, y, outWidth, outHeight, mapWidth, mapHeight);
  float v[4];
  slerp10_floatn(in, inWidth, inHeight, p.x, p.y, cn, v);
  const int o = (y * outWidth + x) * cn;
  for (int c = 0; c < cn; ++c) out[o + c] = v[c];
}

COR_REMAP_UCHAR(kernel_getImage)

__kernel void kernel_getImage_fromMask(__global const uchar* in, __global uchar* out,
                                       __global const float* map, __global const uchar* mask,
                                       int inWidth, int inHeight, int cn, int outWidth,
                                       int outHeight, int mapWidth, int mapHeight) {
  const int x = get_global_id(0);
  const int y = get_global_id(1);
  if (x >= outWidth || y >= outHeight || mask[y * outWidth + x] == 0) return;
  remapUchar(in, out, map, inWidth, inHeight, cn, outWidth, outHeight, mapWidth, mapHeight, x, y);
}

__kernel void kernel_setBGRAlphaCompensate(__global const float* fisheyeMap, __global float* left,
                                           __global float* right, int width, int height,
                                           int offsetWidth, int offsetHeight, float cx0,
                                           float cy0, float radius0, float cx1, float cy1,
                                           float radius1, float minRadius) {
  const int x = get_global_id(0);
  const int y = get_global_id(1);
  if (x >= width || y >= height) return;
  const int i = y * width + x;
  const int n = width * height;
  const float2 scale = (float2)((float)offsetWidth, (float)offsetHeight);
  const float2 pl = vload2(i, fisheyeMap) * scale;
  const float2 pr = vload2(i + n, fisheyeMap) * scale;
  const float leftRadius = length(pl - (float2)(cx0, cy0)) / radius0;
  const float rightRadius = length(pr - (float2)(cx1, cy1)) / radius1;
  if (leftRadius > minRadius) left[i] += leftRadius - minRadius;
  if (rightRadius > minRadius) right[i] += rightRadius - minRadius;
}
)CLC";

}  // namespace cor::opencl_color_adjustment
