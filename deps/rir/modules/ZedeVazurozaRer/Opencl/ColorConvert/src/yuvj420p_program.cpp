#include "convert_programs.h"

namespace cor::color_convert {

// Full range, planar, 8-bit and 10-bit (values in the low bits of 16-bit
// samples). Results saturate to the sample range (255 or 1023).
const char kYuvJ420pProgram[] = R"CLC(
#define INVERSE(NAME, T, C, TOP)                                                            \
  __kernel void NAME(__global T* bgr, __global const T* yPlane, __global const T* uPlane,   \
                     __global const T* vPlane, int outWidth, int outHeight, int yWidthStep, \
                     int uWidthStep, int vWidthStep) {                                      \
    const int x = get_global_id(0);                                                         \
    const int y = get_global_id(1);                                                         \
    if (x >= outWidth || y >= outHeight) return;                                            \
    const float Y = (float)yPlane[y * yWidthStep + x];                                      \
    const float U = (float)uPlane[(y / 2) * uWidthStep + x / 2] - C;                        \
    const float V = (float)vPlane[(y / 2) * vWidthStep + x / 2] - C;                        \
    const int R = (int)(Y + 1.40200f * V + 0.5f);                                           \
    const int G = (int)(Y - 0.71414f * V - 0.34414f * U + 0.5f);                            \
    const int B = (int)(Y + 1.772f * U + 0.5f);                                             \
    const int p = 3 * (y * outWidth + x);                                                   \
    bgr[p] = (T)clamp(B, 0, (int)TOP);                                                      \
    bgr[p + 1] = (T)clamp(G, 0, (int)TOP);                                                  \
    bgr[p + 2] = (T)clamp(R, 0, (int)TOP);                                                  \
  }

#define FORWARD(NAME, T, C, TOP)                                                            \
  __kernel void NAME(__global const T* bgr, __global T* yPlane, __global T* uPlane,         \
                     __global T* vPlane, int width, int height, int yWidthStep,             \
                     int uWidthStep, int vWidthStep) {                                      \
    const int x = get_global_id(0);                                                         \
    const int y = get_global_id(1);                                                         \
    if (x >= width || y >= height) return;                                                  \
    const int p = 3 * (y * width + x);                                                      \
    const float B = bgr[p], G = bgr[p + 1], R = bgr[p + 2];                                 \
    yPlane[y * yWidthStep + x] =                                                            \
        (T)clamp(0.299f * R + 0.587f * G + 0.114f * B + 0.5f, 0.0f, TOP);                   \
    if (((x | y) & 1) == 0) {                                                               \
      uPlane[(y / 2) * uWidthStep + x / 2] =                                                \
          (T)clamp(-0.16874f * R - 0.33126f * G + 0.5f * B + 0.5f + C, 0.0f, TOP);          \
      vPlane[(y / 2) * vWidthStep + x / 2] =                                                \
          (T)clamp(0.5f * R - 0.41869f * G - 0.08131f * B + 0.5f + C, 0.0f, TOP);           \
    }                                                                                       \
  }

INVERSE(YUVJ420PToBGR, uchar, 128.0f, 255.0f)
FORWARD(BGRToYUVJ420P, uchar, 128.0f, 255.0f)
INVERSE(YUVJ420PToBGR10, ushort, 512.0f, 1023.0f)
FORWARD(BGRToYUVJ420P10, ushort, 512.0f, 1023.0f)
)CLC";

}  // namespace cor::color_convert
