#include "programs.h"

namespace cor::opencl_color_adjustment {

// A window is lines first .. end - 1 of `length` pixels each; pixel k of line
// r is element r * lineStep + k * pixelStep. Rows of an image are lines with
// (lineStep, pixelStep) = (width, 1), its columns lines with (1, width).
const char kMeanProgram[] = R"CLC(
inline void kernel_meanImage_uchar3(__global const uchar* left, __global const uchar* right,
                                    __global const uchar* mask, int first, int end,
                                    int lineStep, int length, int pixelStep, int threshold,
                                    float* meanL, float* meanR) {
  float s[6] = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
  int count = 0;
  for (int r = first; r < end; ++r) {
    for (int k = 0; k < length; ++k) {
      const int p = r * lineStep + k * pixelStep;
      if (mask[p] == 0) continue;
      const int q = 3 * p;
      const int d = max(max(abs((int)left[q] - (int)right[q]),
                            abs((int)left[q + 1] - (int)right[q + 1])),
                        abs((int)left[q + 2] - (int)right[q + 2]));
      if (d >= threshold) continue;
      for (int c = 0; c < 3; ++c) {
        s[c] += (float)left[q + c];
        s[3 + c] += (float)right[q + c];
      }
      ++count;
    }
  }
  for (int c = 0; c < 3; ++c) {
    meanL[c] = count > 0 ? s[c] / (float)count : 0.0f;
    meanR[c] = count > 0 ? s[3 + c] / (float)count : 0.0f;
  }
}

// The window of `line`: lines / 20 / 2 lines either side, cut at the ends.
inline void meanWindow(int line, int lines, int* first, int* end) {
  const int halfWidth = lines / 20 / 2;
  *first = max(0, line - halfWidth);
  *end = min(lines, line + halfWidth);
}

inline void windowMeans_uchar3(__global const uchar* left, __global const uchar* right,
                               __global const uchar* mask, int line, int lines, int lineStep,
                               int length, int pixelStep, __global float* outL,
                               __global float* outR) {
  int first, end;
  meanWindow(line, lines, &first, &end);
  float mL[3], mR[3];
  kernel_meanImage_uchar3(left, right, mask, first, end, lineStep, length, pixelStep, 255, mL, mR);
  const float d = fmax(fmax(fabs(mL[0] - mR[0]), fabs(mL[1] - mR[1])), fabs(mL[2] - mR[2]));
  kernel_meanImage_uchar3(left, right, mask, first, end, lineStep, length, pixelStep,
                          (int)(d + 30.0f), mL, mR);
  for (int c = 0; c < 3; ++c) {
    outL[c] = mL[c];
    outR[c] = mR[c];
  }
}


inline void kernel_meanImage_ushort(__global const ushort* left, __global const ushort* right,
                                    __global const uchar* mask, int first, int end,
                                    int lineStep, int length, int pixelStep, int threshold,
                                    float* meanL, float* meanR) {
  float sL = 0.0f, sR = 0.0f;
  int count = 0;
  for (int r = first; r < end; ++r) {
    for (int k = 0; k < length; ++k) {
      const int p = r * lineStep + k * pixelStep;
      if (mask[p] == 0) continue;
      if (abs((int)left[p] - (int)right[p]) >= threshold) continue;
      sL += (float)left[p];
      sR += (float)right[p];
      ++count;
    }
  }
  *meanL = count > 0 ? sL / (float)count : 0.0f;
  *meanR = count > 0 ? sR / (float)count : 0.0f;
}

inline void windowMeans_ushort(__global const ushort* left, __global const ushort* right,
                               __global const uchar* mask, int line, int lines, int lineStep,
                               int length, int pixelStep, __global float* outL,
                               __global float* outR) {
  int first, end;
  meanWindow(line, lines, &first, &end);
  float mL, mR;
  kernel_meanImage_ushort(left, right, mask, first, end, lineStep, length, pixelStep, 10000,
                          &mL, &mR);
  const int d = (int)fabs(mL - mR);
  kernel_meanImage_ushort(left, right, mask, first, end, lineStep, length, pixelStep, d + 1000,
                          &mL, &mR);
  outL[0] = mL;
  outL[1] = 0.0f;
  outL[2] = 0.0f;
  outR[0] = mR;
  outR[1] = 0.0f;
  outR[2] = 0.0f;
}

// Per row y: leftMean(y, rightIndex) and rightMean(y, leftIndex). Per column
// x of images that are not transposed: column 0 of both tables.
#define COR_MEAN_KERNELS(SUFFIX, T)                                                          \
  __kernel void kernel_getMean_##SUFFIX(__global const T* left, __global const T* right,     \
                                        __global const uchar* mask, __global float* leftMean, \
                                        __global float* rightMean, int leftIndex,            \
                                        int rightIndex, int width, int height,               \
                                        int meanWidth, int meanHeight) {                     \
    const int y = get_global_id(1);                                                          \
    if (get_global_id(0) != 0 || y >= height) return;                                        \
    windowMeans_##SUFFIX(left, right, mask, y, height, width, width, 1,                      \
                         leftMean + 3 * (y * meanWidth + rightIndex),                        \
                         rightMean + 3 * (y * meanWidth + leftIndex));                       \
  }                                                                                          \
  __kernel void kernel_getColumnMean_##SUFFIX(                                               \
      __global const T* left, __global const T* right, __global const uchar* mask,           \
      __global float* leftMean, __global float* rightMean, int width, int height,            \
      int maskWidth, int maskHeight, int meanWidth, int meanHeight) {                        \
    const int x = get_global_id(1);                                                          \
    if (get_global_id(0) != 0 || x >= width) return;                                         \
    windowMeans_##SUFFIX(left, right, mask, x, width, 1, height, width,                      \
                         leftMean + 3 * (x * meanWidth), rightMean + 3 * (x * meanWidth));   \
  }

COR_MEAN_KERNELS(uchar3, uchar)
COR_MEAN_KERNELS(ushort, ushort)
)CLC";

}  // namespace cor::opencl_color_adjustment
