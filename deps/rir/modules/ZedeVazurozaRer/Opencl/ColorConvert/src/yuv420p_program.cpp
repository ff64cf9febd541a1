#include "convert_programs.h"

namespace cor::color_convert {

// Limited range, planar, 8-bit. The inverse truncates the scaled luma to an
// integer before adding chroma.
const char kYuv420pProgram[] = R"CLC(
__kernel void YUV420PToBGR(__global uchar* bgr, __global const uchar* yPlane,
                           __global const uchar* uPlane, __global const uchar* vPlane,
                           int outWidth, int outHeight, int yWidthStep, int uWidthStep,
                           int vWidthStep) {
  const int x = get_global_id(0);
  const int y = get_global_id(1);
  if (x >= outWidth || y >= outHeight) return;
  const int Y = (int)(max(0, (int)yPlane[y * yWidthStep + x] - 16) * 1.163999557f);
  const int U = (int)uPlane[(y / 2) * uWidthStep + x / 2] - 128;
  const int V = (int)vPlane[(y / 2) * vWidthStep + x / 2] - 128;
  const int R = (int)((float)Y + 1.5959997177f * (float)V + 0.5f);
  const int G = (int)((float)Y - 0.812999725f * (float)V - 0.390999794f * (float)U + 0.5f);
  const int B = (int)((float)Y + 2.017999649f * (float)U + 0.5f);
  const int p = 3 * (y * outWidth + x);
  bgr[p] = (uchar)clamp(B, 0, 255);
  bgr[p + 1] = (uchar)clamp(G, 0, 255);
  bgr[p + 2] = (uchar)clamp(R, 0, 255);
}

__kernel void BGRToYUV420P(__global const uchar* bgr, __global uchar* yPlane,
                           __global uchar* uPlane, __global uchar* vPlane, int width, int height,
                           int yWidthStep, int uWidthStep, int vWidthStep) {
  const int x = get_global_id(0);
  const int y = get_global_id(1);
  if (x >= width || y >= height) return;
  const int p = 3 * (y * width + x);
  const float B = bgr[p], G = bgr[p + 1], R = bgr[p + 2];
  yPlane[y * yWidthStep + x] =
      convert_uchar_sat(0.256999969f * R + 0.50399971f * G + 0.09799957f * B + 0.5f + 16.0f);
  if (((x | y) & 1) == 0) {
    uPlane[(y / 2) * uWidthStep + x / 2] = convert_uchar_sat(
        -0.1479988098f * R - 0.2909994125f * G + 0.438999176f * B + 0.5f + 128.0f);
    vPlane[(y / 2) * vWidthStep + x / 2] = convert_uchar_sat(
        0.438999176f * R - 0.3679990768f * G - 0.0709991455f * B + 0.5f + 128.0f);
  }
}
)CLC";

}  // namespace cor::color_convert
