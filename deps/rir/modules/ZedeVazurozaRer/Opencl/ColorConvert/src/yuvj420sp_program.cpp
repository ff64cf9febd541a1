#include "convert_programs.h"

namespace cor::color_convert {

// Full range, semi-planar, 8-bit and 10-bit (values in the low bits of 16-bit
// samples). Results saturate to the sample range (255 or 1023).
const char kYuvJ420spProgram[] = R"CLC(
#define FORWARD(NAME, T, C, TOP)                                                            \
  __kernel void NAME(__global const T* bgr, __global T* luma, __global T* chroma,           \
                     int width, int height, int widthStep) {                                \
    const int x = get_global_id(0);                                                         \
    const int y = get_global_id(1);                                                         \
    if (x >= width || y >= height) return;                                                  \
    const int p = 3 * (y * width + x);                                                      \
    const float B = bgr[p], G = bgr[p + 1], R = bgr[p + 2];                                 \
    luma[y * widthStep + x] =                                                               \
        (T)clamp(0.299f * R + 0.587f * G + 0.114f * B + 0.5f, 0.0f, TOP);                   \
    if (((x | y) & 1) == 0) {                                                               \
      const int c = (y / 2) * widthStep + x;                                                \
      chroma[c] = (T)clamp(-0.16874f * R - 0.33126f * G + 0.5f * B + 0.5f + C, 0.0f, TOP);  \
      chroma[c + 1] =                                                                       \
          (T)clamp(0.5f * R - 0.41869f * G - 0.08131f * B + 0.5f + C, 0.0f, TOP);           \
    }                                                                                       \
  }

#define INVERSE(NAME, T, C, TOP)                                                            \
  __kernel void NAME(__global T* bgr, __global const T* luma, __global const T* chroma,     \
                     int width, int height, int widthStep) {                                \
    const int x = get_global_id(0);                                                         \
    const int y = get_global_id(1);                                                         \
    if (x >= width || y >= height) return;                                                  \
    const int c = (y / 2) * widthStep + x - (x & 1);                                        \
    const float Y = (float)luma[y * widthStep + x];                                         \
    const float U = (float)chroma[c] - C;                                                   \
    const float V = (float)chroma[c + 1] - C;                                               \
    const int R = (int)(Y + 1.40200f * V + 0.5f);                                           \
    const int G = (int)(Y - 0.71414f * V - 0.34414f * U + 0.5f);                            \
    const int B = (int)(Y + 1.772f * U + 0.5f);                                             \
    const int p = 3 * (y * width + x);                                                      \
    bgr[p] = (T)clamp(B, 0, (int)TOP);                                                      \
    bgr[p + 1] = (T)clamp(G, 0, (int)TOP);                                                  \
    bgr[p + 2] = (T)clamp(R, 0, (int)TOP);                                                  \
  }

FORWARD(BGR2YUVJ420sp, uchar, 128.0f, 255.0f)
INVERSE(YUVJ420sp2BGR, uchar, 128.0f, 255.0f)
FORWARD(BGR2YUVJ420sp10, ushort, 512.0f, 1023.0f)
INVERSE(YUVJ420sp2BGR10, ushort, 512.0f, 1023.0f)
)CLC";

}  // namespace cor::color_convert
