#include "convert_programs.h"

namespace cor::color_convert {

// Limited range, semi-planar, 8-bit. The BGR image has pitch W pixels; the
// planes have widthStep samples per row.
const char kYuv420spProgram[] = R"CLC(
__kernel void BGR2YUV420sp(__global const uchar* bgr, __global uchar* luma,
                           __global uchar* chroma, int width, int height, int widthStep) {
  const int x = get_global_id(0);
  const int y = get_global_id(1);
  if (x >= width || y >= height) return;
  const int p = 3 * (y * width + x);
  const float B = bgr[p], G = bgr[p + 1], R = bgr[p + 2];
  luma[y * widthStep + x] =
      convert_uchar_sat(0.256999969f * R + 0.50399971f * G + 0.09799957f * B + 0.5f + 16.0f);
  if (((x | y) & 1) == 0) {
    const int c = (y / 2) * widthStep + x;
    chroma[c] = convert_uchar_sat(-0.1479988098f * R - 0.2909994125f * G + 0.438999176f * B +
                                  0.5f + 128.0f);
    chroma[c + 1] = convert_uchar_sat(0.438999176f * R - 0.3679990768f * G - 0.0709991455f * B +
                                      0.5f + 128.0f);
  }
}

__kernel void YUV420sp2BGR(__global uchar* bgr, __global const uchar* luma,
                           __global const uchar* chroma, int width, int height, int widthStep) {
  const int x = get_global_id(0);
  const int y = get_global_id(1);
  if (x >= width || y >= height) return;
  const int c = (y / 2) * widthStep + x - (x & 1);
  const float Y = fmax(0.0f, (float)luma[y * widthStep + x] - 16.0f) * 1.163999557f;
  const float U = (float)chroma[c] - 128.0f;
  const float V = (float)chroma[c + 1] - 128.0f;
  const int R = (int)(Y + 1.5959997177f * V + 0.5f);
  const int G = (int)(Y - 0.812999725f * V - 0.390999794f * U + 0.5f);
  const int B = (int)(Y + 2.017999649f * U + 0.5f);
  const int p = 3 * (y * width + x);
  bgr[p] = (uchar)clamp(B, 0, 255);
  bgr[p + 1] = (uchar)clamp(G, 0, 255);
  bgr[p + 2] = (uchar)clamp(R, 0, 255);
}
)CLC";

}  // namespace cor::color_convert
