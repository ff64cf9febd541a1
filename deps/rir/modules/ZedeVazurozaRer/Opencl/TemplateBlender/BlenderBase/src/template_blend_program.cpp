/*
 * Holds OpenCL C source, as one string, for kernels that turn two lens images into panoramas, cube
 * faces, stacked panoramas or side-by-side half pictures. The panorama and cube kernels are thin
 * wrappers that pass flags and null pointers to one shared per-pixel routine, generated for uchar
 * and ushort. That routine maps the output pixel to a template point, looks up each lens's weight
 * and source position there, sums the weighted samples and normalises on writing. The stacked and
 * side-by-side kernels take each pixel from a single lens instead. Sampling, rotation and index
 * helpers are not defined in the string, so their source must precede it in the program.
 */
#include "template_programs.h"

namespace cor::opencl_template::programs {

// In the panorama and cube path, color stays a weighted sum until RESTORE divides it by sum:
// samples 100 and 40 with weights 0.5 and 0.25 give 60 / 0.75 = 80. The added 0.5 rounds, because
// the conversion truncates. The logo is scaled by sum so that this division cancels out. With no
// contributing lens, sum becomes 1 to avoid dividing by zero, and the pixel is still written; the
// stacked kernels return early and leave it untouched. Tables are stored lens after lens, so lens
// i starts at i, 2i or 3i planes for weights, positions or gains. index_offset counts pixels, not
// elements.
const char* const kBlends = R"CLC(
#define COR_RESTORE(NAME, T, CONV)                                                    \
inline void NAME(__global T* out, size_t pixel, int channels, const float* color, float sum) \
{                                                                                     \
  for (int c = 0; c < channels; ++c) out[pixel * channels + c] = CONV(color[c] / sum + 0.5f); \
}
COR_RESTORE(blend_restore_ucharn, uchar, convert_uchar_sat)
COR_RESTORE(blend_restore_ushort, ushort, convert_ushort_sat)

// Logo strip over the bottom band of the panorama.
inline void cor_logo(__global const uchar* logoImage, __global const uchar* logoAlpha,
                     int logoWidth, int logoHeight, int mapWidth, int mapHeight, int channels,
                     float X, float Y, float sum, float* color)
{
  const float ratio = (float)logoHeight / ((float)logoWidth / 2.0f);
  float Ly = Y - (1.0f - ratio) * (float)mapHeight;
  if (Ly < 0.0f) return;
  const float scale = (float)logoWidth / (float)mapWidth;
  const float Lx = X * scale + 0.5f;
  Ly = Ly * scale + 0.5f;
  float l[4], a;
  opencl_slerp_ucharn(logoImage, logoWidth, logoHeight, channels, Lx, Ly, l);
  opencl_slerp_ucharn(logoAlpha, logoWidth, logoHeight, 1, Lx, Ly, &a);
  a /= 255.0f;
  for (int c = 0; c < channels; ++c) color[c] = color[c] * (1.0f - a) + l[c] * sum * a + 0.5f;
}

// Cube face pixel (x, y) of an output of outWidth columns to a template point.
inline void kernel_cube2SphereCoord(int x, int y, int outWidth, __global const float* rotation,
                                    int useRotation, int mapWidth, int mapHeight, float* X,
                                    float* Y)
{
  const int s = outWidth / 3;
  const int k = x < s ? 0 : (x < 2 * s ? 1 : 2);
  const int row = y < s ? 0 : 1;
  const float u = (((float)(x - k * s) + 0.5f) / (float)s - 0.5f) * 1.01f;
  const float v = (((float)(y - row * s) + 0.5f) / (float)s - 0.5f) * 1.01f;
  float dx, dy, dz;
  switch (row * 3 + k) {
    case 0: dx = u; dy = 0.5f; dz = -v; break;
    case 1: dx = -u; dy = -0.5f; dz = -v; break;
    case 2: dx = -v; dy = u; dz = 0.5f; break;
    case 3: dx = v; dy = u; dz = -0.5f; break;
    case 4: dx = -0.5f; dy = u; dz = -v; break;
    default: dx = 0.5f; dy = -u; dz = -v; break;
  }
  if (useRotation) {
    const float a = rotation[0] * dx + rotation[1] * dy + rotation[2] * dz;
    const float b = rotation[3] * dx + rotation[4] * dy + rotation[5] * dz;
    const float c = rotation[6] * dx + rotation[7] * dy + rotation[8] * dz;
    dx = a; dy = b; dz = c;
  }
  const float n = sqrt(dx * dx + dy * dy + dz * dz);
  dx /= n; dy /= n; dz /= n;
  float phi = atan2(-dy, dx) / (2.0f * M_PI_F);
  if (phi < 0.0f) phi += 1.0f;
  const float theta = acos(clamp(dz, -1.0f, 1.0f)) / M_PI_F;
  *X = phi * (float)mapWidth;
  *Y = min(theta * (float)(mapHeight - 1), (float)(mapHeight - 1));
}

// One output pixel of the panorama and cube blends. gainMode 0: no gains; 1:
// gains on channels 0 to 2, channel 3 not accumulated; 2: gains on channels 0
// to 2, channel 3 accumulated without a gain. Only lenses 0 and 1 have images:
// further lenses take no part in the weights either.
#define COR_PANO(NAME, T, SLERP, RESTORE)                                              \
inline void NAME(__global const T* image0, __global const T* image1, __global T* outImage,    \
                 __global const uchar* logoImage, __global const uchar* logoAlpha,            \
                 __global const float* SphereMapVect, __global const float* SphereAlpha,      \
                 __global const float* BGRAlphaVect, int gainMode,                            \
                 __global const uchar* sphereAlphaIndex, __global const float* sphereMap,     \
                 __global const float* rotation, int mapWidth, int mapHeight, int inWidth,    \
                 int inHeight, int outWidth, int outHeight, int logoWidth, int logoHeight,    \
                 int rotWidth, int rotHeight, int channels, int circleNum, int index_offset,  \
                 int cube)                                                                    \
{                                                                                             \
  const int x = get_global_id(0), y = get_global_id(1);                                       \
  if (x >= outWidth || y >= outHeight) return;                                                \
  const int useRotation = rotWidth == 3 && rotHeight == 3;                                    \
  float X, Y;                                                                                 \
  if (cube) {                                                                                 \
    kernel_cube2SphereCoord(x, y, outWidth, rotation, useRotation, mapWidth, mapHeight, &X, &Y); \
  } else {                                                                                    \
    X = (float)x * ((float)mapWidth / (float)outWidth);                                       \
    Y = outHeight > 1 ? (float)y * ((float)(mapHeight - 1) / (float)(outHeight - 1)) : 0.0f;  \
    if (useRotation) kernel_RotationCoord(sphereMap, rotation, mapWidth, mapHeight, &X, &Y);  \
    Y = min(Y, (float)(mapHeight - 1));                                                       \
  }                                                                                           \
  const uint bits = getImageIndex(sphereAlphaIndex, mapWidth, mapHeight, X, Y);               \
  float color[4] = {0.0f, 0.0f, 0.0f, 0.0f};                                                  \
  float sum = 0.0f;                                                                           \
  const size_t plane = (size_t)mapWidth * mapHeight;                                          \
  const int lenses = min(circleNum, 2);                                                       \
  for (int i = 0; i < lenses; ++i) {                                                          \
    if (!((bits >> i) & 1u)) continue;                                                        \
    float w;                                                                                  \
    opencl_slerp_floatn(SphereAlpha + i * plane, mapWidth, mapHeight, 1, X, Y, &w);           \
    if (!(w > 0.0f)) continue;                                                                \
    float uv[2], t[4];                                                                        \
    opencl_slerp_floatn(SphereMapVect + 2 * i * plane, mapWidth, mapHeight, 2, X, Y, uv);     \
    SLERP(i == 0 ? image0 : image1, inWidth, inHeight, channels, uv[0] * (float)(inWidth - 1), \
          uv[1] * (float)(inHeight - 1), t);                                                  \
    if (gainMode) {                                                                           \
      float g[3];                                                                             \
      opencl_slerp_floatn(BGRAlphaVect + 3 * i * plane, mapWidth, mapHeight, 3, X, Y, g);     \
      for (int c = 0; c < min(channels, 3); ++c) color[c] += w * g[c] * t[c];                 \
      if (channels == 4 && gainMode == 2) color[3] += w * t[3];                               \
    } else {                                                                                  \
      for (int c = 0; c < channels; ++c) color[c] += w * t[c];                                \
    }                                                                                         \
    sum += w;                                                                                 \
  }                                                                                           \
  if (sum <= 0.0f) sum = 1.0f;                                                                \
  if (logoImage)                                                                              \
    cor_logo(logoImage, logoAlpha, logoWidth, logoHeight, mapWidth, mapHeight, channels, X, Y, \
             sum, color);                                                                     \
  RESTORE(outImage, (size_t)y * outWidth + x + index_offset, channels, color, sum);           \
}
COR_PANO(cor_pano_uchar, uchar, opencl_slerp_ucharn, blend_restore_ucharn)
COR_PANO(cor_pano_ushort, ushort, opencl_slerp_ushortn, blend_restore_ushort)

#define COR_PLAIN_ARGS(T)                                                                     \
  __global const T* image0, __global const T* image1, __global T* outImage,                   \
  __global const float* SphereMapVect, __global const float* SphereAlpha,                     \
  __global const uchar* sphereAlphaIndex, __global const float* sphereMap,                    \
  __global const float* rotation, int mapWidth, int mapHeight, int inWidth, int inHeight,     \
  int outWidth, int outHeight, int rotWidth, int rotHeight, int channels, int circleNum,      \
  int index_offset

__kernel void kernel_template_alphaBlend_ucharN(COR_PLAIN_ARGS(uchar))
{
  cor_pano_uchar(image0, image1, outImage, 0, 0, SphereMapVect, SphereAlpha, 0, 0,
                 sphereAlphaIndex, sphereMap, rotation, mapWidth, mapHeight, inWidth, inHeight,
                 outWidth, outHeight, 0, 0, rotWidth, rotHeight, channels, circleNum,
                 index_offset, 0);
}

__kernel void kernel_template_alphaBlend_ushort(COR_PLAIN_ARGS(ushort))
{
  cor_pano_ushort(image0, image1, outImage, 0, 0, SphereMapVect, SphereAlpha, 0, 0,
                  sphereAlphaIndex, sphereMap, rotation, mapWidth, mapHeight, inWidth, inHeight,
                  outWidth, outHeight, 0, 0, rotWidth, rotHeight, channels, circleNum,
                  index_offset, 0);
}

__kernel void kernel_template_alphaBlend_ucharN_BGRAlpha(
    __global const uchar* image0, __global const uchar* image1, __global uchar* outImage,
    __global const float* SphereMapVect, __global const float* SphereAlpha,
    __global const float* BGRAlphaVect, __global const uchar* sphereAlphaIndex,
    __global const float* sphereMap, __global const float* rotation, int mapWidth, int mapHeight,
    int inWidth, int inHeight, int outWidth, int outHeight, int rotWidth, int rotHeight,
    int channels, int circleNum, int index_offset)
{
  cor_pano_uchar(image0, image1, outImage, 0, 0, SphereMapVect, SphereAlpha, BGRAlphaVect, 1,
                 sphereAlphaIndex, sphereMap, rotation, mapWidth, mapHeight, inWidth, inHeight,
                 outWidth, outHeight, 0, 0, rotWidth, rotHeight, channels, circleNum,
                 index_offset, 0);
}

__kernel void kernel_template_alphaBlend_ucharN_logo(
    __global const uchar* image0, __global const uchar* image1, __global uchar* outImage,
    __global const uchar* logoImage, __global const uchar* logoAlpha,
    __global const float* SphereMapVect, __global const float* SphereAlpha,
    __global const uchar* sphereAlphaIndex, __global const float* sphereMap,
    __global const float* rotation, int mapWidth, int mapHeight, int inWidth, int inHeight,
    int outWidth, int outHeight, int logoWidth, int logoHeight, int rotWidth, int rotHeight,
    int channels, int circleNum, int index_offset)
{
  cor_pano_uchar(image0, image1, outImage, logoImage, logoAlpha, SphereMapVect, SphereAlpha, 0, 0,
                 sphereAlphaIndex, sphereMap, rotation, mapWidth, mapHeight, inWidth, inHeight,
                 outWidth, outHeight, logoWidth, logoHeight, rotWidth, rotHeight, channels,
                 circleNum, index_offset, 0);
}

__kernel void kernel_template_alphaBlend_ucharN_BGRAlpha_logo(
    __global const uchar* image0, __global const uchar* image1, __global uchar* outImage,
    __global const uchar* logoImage, __global const uchar* logoAlpha,
    __global const float* SphereMapVect, __global const float* SphereAlpha,
    __global const float* BGRAlphaVect, __global const uchar* sphereAlphaIndex,
    __global const float* sphereMap, __global const float* rotation, int mapWidth, int mapHeight,
    int inWidth, int inHeight, int outWidth, int outHeight, int logoWidth, int logoHeight,
    int rotWidth, int rotHeight, int channels, int circleNum, int index_offset)
{
  cor_pano_uchar(image0, image1, outImage, logoImage, logoAlpha, SphereMapVect, SphereAlpha,
                 BGRAlphaVect, 2, sphereAlphaIndex, sphereMap, rotation, mapWidth, mapHeight,
                 inWidth, inHeight, outWidth, outHeight, logoWidth, logoHeight, rotWidth,
                 rotHeight, channels, circleNum, index_offset, 0);
}

#define COR_CUBE_ARGS(T)                                                                      \
  __global const T* image0, __global const T* image1, __global T* outImage,                   \
  __global const float* SphereMapVect, __global const float* SphereAlpha,                     \
  __global const uchar* sphereAlphaIndex, __global const float* rotation, int mapWidth,       \
  int mapHeight, int inWidth, int inHeight, int outWidth, int outHeight, int rotWidth,        \
  int rotHeight, int channels, int circleNum, int index_offset

__kernel void kernel_template_alphaBlend_cube_ucharN(COR_CUBE_ARGS(uchar))
{
  cor_pano_uchar(image0, image1, outImage, 0, 0, SphereMapVect, SphereAlpha, 0, 0,
                 sphereAlphaIndex, 0, rotation, mapWidth, mapHeight, inWidth, inHeight, outWidth,
                 outHeight, 0, 0, rotWidth, rotHeight, channels, circleNum, index_offset, 1);
}

__kernel void kernel_template_alphaBlend_cube_ushort(COR_CUBE_ARGS(ushort))
{
  cor_pano_ushort(image0, image1, outImage, 0, 0, SphereMapVect, SphereAlpha, 0, 0,
                  sphereAlphaIndex, 0, rotation, mapWidth, mapHeight, inWidth, inHeight, outWidth,
                  outHeight, 0, 0, rotWidth, rotHeight, channels, circleNum, index_offset, 1);
}

__kernel void kernel_template_alphaBlend_cube_ucharN_logo(
    __global const uchar* image0, __global const uchar* image1, __global uchar* outImage,
    __global const uchar* logoImage, __global const uchar* logoAlpha,
    __global const float* SphereMapVect, __global const float* SphereAlpha,
    __global const uchar* sphereAlphaIndex, __global const float* rotation, int mapWidth,
    int mapHeight, int inWidth, int inHeight, int outWidth, int outHeight, int logoWidth,
    int logoHeight, int rotWidth, int rotHeight, int channels, int circleNum, int index_offset)
{
  cor_pano_uchar(image0, image1, outImage, logoImage, logoAlpha, SphereMapVect, SphereAlpha, 0, 0,
                 sphereAlphaIndex, 0, rotation, mapWidth, mapHeight, inWidth, inHeight, outWidth,
                 outHeight, logoWidth, logoHeight, rotWidth, rotHeight, channels, circleNum,
                 index_offset, 1);
}

// Two panoramas stacked: lens 0 in the upper outHeight rows, lens 1 below.
#define COR_STACKED(NAME, T, SLERP, RESTORE)                                                  \
__kernel void NAME(COR_PLAIN_ARGS(T))                                                         \
{                                                                                             \
  const int x = get_global_id(0);                                                             \
  int y = get_global_id(1);                                                                   \
  if (x >= outWidth || y >= 2 * outHeight) return;                                            \
  int i = 0;                                                                                  \
  if (y >= outHeight) { i = 1; y -= outHeight; }                                              \
  float X = (float)x * ((float)mapWidth / (float)outWidth);                                   \
  float Y = outHeight > 1 ? (float)y * ((float)(mapHeight - 1) / (float)(outHeight - 1)) : 0.0f; \
  if (rotWidth == 3 && rotHeight == 3)                                                        \
    kernel_RotationCoord(sphereMap, rotation, mapWidth, mapHeight, &X, &Y);                   \
  Y = min(Y, (float)(mapHeight - 1));                                                         \
  if (getImageIndex(sphereAlphaIndex, mapWidth, mapHeight, X, Y) == 0 || i >= circleNum) return; \
  const size_t plane = (size_t)mapWidth * mapHeight;                                          \
  float w;                                                                                    \
  opencl_slerp_floatn(SphereAlpha + i * plane, mapWidth, mapHeight, 1, X, Y, &w);             \
  if (!(w > 0.0f)) return;                                                                    \
  float uv[2], t[4];                                                                          \
  opencl_slerp_floatn(SphereMapVect + 2 * i * plane, mapWidth, mapHeight, 2, X, Y, uv);       \
  SLERP(i == 0 ? image0 : image1, inWidth, inHeight, channels, uv[0] * (float)(inWidth - 1),  \
        uv[1] * (float)(inHeight - 1), t);                                                    \
  RESTORE(outImage, (size_t)i * outWidth * outHeight + (size_t)y * outWidth + x + index_offset, \
          channels, t, 1.0f);                                                                 \
}
COR_STACKED(kernel_template_alphaBlend3d_ucharN, uchar, opencl_slerp_ucharn, blend_restore_ucharn)
COR_STACKED(kernel_template_alphaBlend3d_ushort, ushort, opencl_slerp_ushortn, blend_restore_ushort)

// Two half-width pictures side by side, each the front half of one lens.
#define COR_LEFT_RIGHT(NAME, T, CN, SLERP, CONV)                                              \
__kernel void NAME(__global const T* image0, __global const T* image1, __global T* outImage,  \
                   __global const float* SphereMapVect, __global const float* vr180Mask,      \
                   __global const float* sphereMap, __global const float* rotation,           \
                   int mapWidth, int mapHeight, int inWidth, int inHeight, int outWidth,      \
                   int outHeight, int rotWidth, int rotHeight, int blackVal, int circleNum,   \
                   int panoType)                                                              \
{                                                                                             \
  const int x = get_global_id(0), y = get_global_id(1);                                       \
  if (x >= outWidth || y >= outHeight) return;                                                \
  const int halfW = outWidth / 2;                                                             \
  int lens = 0, x0 = x;                                                                       \
  if (panoType == 0) { if (x >= halfW) { lens = 1; x0 = x - halfW; } }                          \
  else if (panoType == 1) { if (x < halfW) lens = 1; else x0 = x - halfW; }                     \
  if (lens >= circleNum) lens = 0;                                                            \
  float X = (float)(x0 + outWidth / 4) * ((float)mapWidth / (float)outWidth);                 \
  float Y = outHeight > 1 ? (float)y * ((float)(mapHeight - 1) / (float)(outHeight - 1)) : 0.0f; \
  const float X0 = X, Y0 = Y;                                                                 \
  if (rotWidth == 3 && rotHeight == 3)                                                        \
    kernel_RotationCoord(sphereMap, rotation, mapWidth, mapHeight, &X, &Y);                   \
  Y = min(Y, (float)(mapHeight - 1));                                                         \
  float m, uv[2], c[4];                                                                       \
  opencl_slerp_floatn(vr180Mask, mapWidth, mapHeight, 1, X0, Y0, &m);                         \
  opencl_slerp_floatn(SphereMapVect + 2 * (size_t)lens * mapWidth * mapHeight, mapWidth,      \
                      mapHeight, 2, X, Y, uv);                                                \
  SLERP(lens == 0 ? image0 : image1, inWidth, inHeight, CN, uv[0] * (float)(inWidth - 1),     \
        uv[1] * (float)(inHeight - 1), c);                                                    \
  const size_t p = (size_t)y * outWidth + x;                                                  \
  for (int k = 0; k < CN; ++k)                                                                \
    outImage[p * CN + k] = CONV(c[k] * m + (float)blackVal * (1.0f - m) + 0.5f);              \
}
COR_LEFT_RIGHT(kernel_template_alphaBlend3d_PanoLeftRight_uchar1, uchar, 1, opencl_slerp_ucharn, convert_uchar_sat)
COR_LEFT_RIGHT(kernel_template_alphaBlend3d_PanoLeftRight_uchar2, uchar, 2, opencl_slerp_ucharn, convert_uchar_sat)
COR_LEFT_RIGHT(kernel_template_alphaBlend3d_PanoLeftRight_uchar3, uchar, 3, opencl_slerp_ucharn, convert_uchar_sat)
COR_LEFT_RIGHT(kernel_template_alphaBlend3d_PanoLeftRight_ushort1, ushort, 1, opencl_slerp_ushortn, convert_ushort_sat)
)CLC";

}  // namespace cor::opencl_template::programs
