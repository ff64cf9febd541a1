/*
 * Holds the kernels that prepare a blend. getSphereMap writes a unit direction per panorama pixel;
 * getMapNorm turns those directions into normalised lens coordinates, which the flip and convert
 * kernels then correct in place. The alpha kernels derive blend weights from the same direction
 * map, and kernel_getAlphaIndex condenses the weight planes into one byte per pixel. The text
 * calls cl_fov2Radius and opencl_slerp_floatn without defining them, so the lens text and the
 * shared text must precede it when it is built. Work items beyond the given size return at once,
 * so a rounded-up global size is harmless.
 */
#include "template_programs.h"

namespace cor::opencl_template::programs {

// In getSphereMap theta divides by height - 1, so the first and last rows are the poles and height
// must exceed 1; phi divides by width, so the seam column is not stored twice. getMapNorm indexes
// sphereMap by outWidth, so both maps share one size. Directions beyond showFov / 2 get (0, 0),
// and convertFisheye2SphereMap_4KTo57K leaves u = 0 alone. It stretches each half of the u range
// to the full width: u = 0.3 in a row above height_half becomes 0.6, and u = 0.8 in a lower row
// also becomes 0.6.
const char* const kMaps = R"CLC(
__kernel void getSphereMap(__global float* map, int width, int height)
{
  const int x = get_global_id(0), y = get_global_id(1);
  if (x >= width || y >= height) return;
  const float theta = (float)y * M_PI_F / (float)(height - 1);
  const float phi = 2.0f * M_PI_F - (float)x * 2.0f * M_PI_F / (float)width;
  const float st = sin(theta);
  __global float* e = map + 3 * ((size_t)y * width + x);
  e[0] = st * cos(phi);
  e[1] = st * sin(phi);
  e[2] = cos(theta);
}

__kernel void getMapNorm(__global float* mapImage, __global const float* sphereMap,
                         __global const float* rotation, int outWidth, int outHeight, float cx,
                         float cy, int width, int height, float ratioRDE, float showFov,
                         int lensType)
{
  const int x = get_global_id(0), y = get_global_id(1);
  if (x >= outWidth || y >= outHeight) return;
  const size_t i = (size_t)y * outWidth + x;
  const float px = sphereMap[3 * i], py = sphereMap[3 * i + 1], pz = sphereMap[3 * i + 2];
  float qx = rotation[0] * px + rotation[1] * py + rotation[2] * pz;
  float qy = rotation[3] * px + rotation[4] * py + rotation[5] * pz;
  float qz = rotation[6] * px + rotation[7] * py + rotation[8] * pz;
  const float n = sqrt(qx * qx + qy * qy + qz * qz);
  qx /= n; qy /= n; qz /= n;
  const float theta = acos(clamp(qz, -1.0f, 1.0f)) * 180.0f / M_PI_F;
  const float phi = atan2(qy, qx);
  float u = 0.0f, v = 0.0f;
  if (theta >= 0.0f && theta <= showFov / 2.0f) {
    const float r = ratioRDE * cl_fov2Radius(theta, lensType);
    u = clamp((r * cos(phi) + cx) / (float)width, 0.0f, (float)(width - 1) / (float)width);
    v = clamp((r * sin(phi) + cy) / (float)height, 0.0f, (float)(height - 1) / (float)height);
  }
  mapImage[2 * i] = u;
  mapImage[2 * i + 1] = v;
}

__kernel void kernel_flipLeftMap(__global float* map, int width, int height)
{
  const int x = get_global_id(0), y = get_global_id(1);
  if (x >= width || y >= height) return;
  const size_t i = (size_t)y * width + x;
  map[2 * i] = 0.5f - map[2 * i];
}

__kernel void kernel_flipMapTopBottom(__global float* map, int width, int height)
{
  const int x = get_global_id(0), y = get_global_id(1);
  if (x >= width || y >= height) return;
  const size_t i = (size_t)y * width + x;
  map[2 * i + 1] = 1.0f - map[2 * i + 1];
}

__kernel void convertFisheye2SphereMap_4KTo57K(__global float* map, int width, int height,
                                               int height_half)
{
  const int x = get_global_id(0), y = get_global_id(1);
  if (x >= width || y >= height) return;
  const size_t i = (size_t)y * width + x;
  const float u = map[2 * i];
  if (u > 0.0f) map[2 * i] = y < height_half ? 2.0f * u : 2.0f * (u - 0.5f);
}

// The ramp of one half: 1 up to 90 - cur degrees from the axis, 0 at 90 + cur.
inline void cor_ramp(__global float* e, __global const float* rot, float px, float py, float pz,
                     float cur)
{
  const float d = -(rot[0] * px + rot[1] * py + rot[2] * pz);
  const float theta = acos(clamp(d, -1.0f, 1.0f)) * 180.0f / M_PI_F;
  if (theta >= 0.0f && theta <= 90.0f + cur)
    *e = theta <= 90.0f - cur ? 1.0f : 1.0f - (theta - (90.0f - cur)) / (2.0f * cur);
}

inline void cor_weight(__global float* alpha, __global const float* sphereMap,
                       __global const float* rot0, __global const float* rot1, int width,
                       int height, float blendAngle, float minBlendAngle, float indexAngle,
                       int banded, float specificAngle, float sZ, float eZ)
{
  const int x = get_global_id(0), y = get_global_id(1);
  if (x >= width || y >= height) return;
  const size_t i = (size_t)y * width + x;
  const float px = sphereMap[3 * i], py = sphereMap[3 * i + 1], pz = sphereMap[3 * i + 2];
  const float fi1 = fmod(atan2(py, px) * 180.0f / M_PI_F + 360.0f + indexAngle, 360.0f);
  float cur = blendAngle;
  if (pz < 0.0f) cur = cur + (blendAngle - minBlendAngle) * pz;
  if (fi1 >= 180.0f && fi1 <= 360.0f) cor_ramp(alpha + i, rot0, px, py, pz, cur);
  if (banded) {
    const float sZp = sZ + 0.1f * (eZ - sZ), eZp = eZ - 0.1f * (eZ - sZ);
    const float As = sZ < 0.0f ? blendAngle + (blendAngle - minBlendAngle) * sZ : blendAngle;
    const float Ae = eZ < 0.0f ? blendAngle + (blendAngle - minBlendAngle) * eZ : blendAngle;
    const float z = pz;
    if (eZp < z && z < eZ && specificAngle < Ae)
      cur = specificAngle + (Ae - specificAngle) * (z - eZp) / (eZ - eZp);
    else if (sZ < z && z < sZp && specificAngle < As)
      cur = specificAngle + (As - specificAngle) * (sZp - z) / (sZp - sZ);
    else if (sZp < z && z < eZp && specificAngle < cur)
      cur = specificAngle;
  }
  if (fi1 >= 0.0f && fi1 < 180.0f) cor_ramp(alpha + i, rot1, px, py, pz, cur);
}

__kernel void kernel_getLeftSphereAlpha(__global float* alpha, __global const float* sphereMap,
                                        __global const float* rot0, __global const float* rot1,
                                        int width, int height, float blendAngle,
                                        float minBlendAngle, float indexAngle)
{
  cor_weight(alpha, sphereMap, rot0, rot1, width, height, blendAngle, minBlendAngle, indexAngle,
             0, 0.0f, 0.0f, 0.0f);
}

__kernel void kernel_getLeftSphereAlpha2(__global float* alpha, __global const float* sphereMap,
                                         __global const float* rot0, __global const float* rot1,
                                         int width, int height, float blendAngle,
                                         float minBlendAngle, float indexAngle,
                                         float specificAngle, float sZ, float eZ)
{
  cor_weight(alpha, sphereMap, rot0, rot1, width, height, blendAngle, minBlendAngle, indexAngle,
             1, specificAngle, sZ, eZ);
}

__kernel void kernel_getAlphaIndex(__global const float* alphaVect, __global uchar* alphaIndex,
                                   int outWidth, int outHeight, int vectSize)
{
  const int x = get_global_id(0), y = get_global_id(1);
  if (x >= outWidth || y >= outHeight) return;
  const size_t plane = (size_t)outWidth * outHeight, i = (size_t)y * outWidth + x;
  uint value = 0;
  const int n = min(vectSize, 8);
  for (int k = 0; k < n; ++k)
    if (alphaVect[k * plane + i] > 0.0f) value |= 1u << k;
  alphaIndex[i] = (uchar)value;
}

inline float kernel_gamma(float t)
{
  const float g = t <= 0.5f ? 0.5f * pow(2.0f * t, 2.5f) : 1.0f - 0.5f * pow(2.0f * (1.0f - t), 2.5f);
  return pow(g, 1.0f);
}

__kernel void kernel_getVR180MaskAlpha(__global float* VR180MaskAlpha,
                                       __global const float* sphereMap, int mapWidth,
                                       int mapHeight)
{
  const int x = get_global_id(0), y = get_global_id(1);
  if (!(x > mapWidth / 4 && x < mapWidth * 3 / 4) || y >= mapHeight) return;
  float s[3];
  opencl_slerp_floatn(sphereMap, mapWidth, mapHeight, 3, (float)x, (float)y, s);
  const float a = acos(clamp(-s[0], -1.0f, 1.0f)) * 2.0f / M_PI_F;
  const float d = a <= 0.8f ? 1.0f : 1.0f - (a - 0.8f) / (1.0f - 0.8f);
  VR180MaskAlpha[(size_t)y * mapWidth + x] = kernel_gamma(max(0.0f, d));
}
)CLC";

}  // namespace cor::opencl_template::programs
